#!/usr/bin/env python3
"""Counts the bytes written to a log that is switched to LOG.1 when full: it looks at both
names every few milliseconds and keeps the largest size seen of every file (by inode), until
SIGTERM; then prints the bytes written since it started (a file switched and replaced between
two looks is missed, so the count is a lower bound while files switch faster than it looks).

  log_written.py FOLDER/app.log
"""
import os
import signal
import sys
import time

path = sys.argv[1]
names = (path, path + ".1")
largest = {}
start = {}


def look(into):
    for name in names:
        try:
            st = os.stat(name)
        except FileNotFoundError:
            continue
        into[st.st_ino] = max(into.get(st.st_ino, 0), st.st_size)


look(start)
largest.update(start)
running = True


def stop(*_):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
while running:
    look(largest)
    time.sleep(0.005)
look(largest)
print(sum(size - start.get(inode, 0) for inode, size in largest.items()))
