#!/usr/bin/python3
"""A terminal for a test: runs COMMAND on a new pseudo-terminal as its controlling terminal,
copies all the terminal shows into TRANSCRIPT, and types into it each line written to the
fifo TYPED. Ends with the command, with its exit status.

    pty_shell.py TRANSCRIPT TYPED COMMAND [ARGUMENT...]
"""
import os
import pty
import select
import sys


def main():
    transcript, typed, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    # Opened for writing too, so that no writer closing it ends the typing.
    keys = os.open(typed, os.O_RDWR | os.O_NONBLOCK)
    with open(transcript, "ab", buffering=0) as shown:
        while True:
            ready, _, _ = select.select([master, keys], [], [], 0.2)
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:  # the terminal's last holder closed it
                    data = b""
                if not data:
                    break
                shown.write(data)
            if keys in ready:
                os.write(master, os.read(keys, 4096))
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


main()
