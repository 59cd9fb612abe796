#!/usr/bin/env python3
"""Both ends of the IPv6 checks of the whole-program test.

  ipv6_peer.py serve ADDRESS PORT READY_FILE   echoes every TCP connection (service side)
  ipv6_peer.py connect ADDRESS PORT            one TCP connect: "connected MS" or "ERRNAME MS"
  ipv6_peer.py send ADDRESS PORT               one UDP datagram: "sent MS" or "ERRNAME MS"
  ipv6_peer.py hold ADDRESS PORT STATE_FILE    keeps a connection, a byte echoed every 100 ms;
                                               STATE_FILE says "open", then "cut REASON"
"""
import errno
import os
import socket
import sys
import threading
import time


def error_name(e):
    return errno.errorcode.get(e.errno, "timeout") if e.errno else "timeout"


def serve(address, port, ready):
    listener = socket.socket(socket.AF_INET6)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(16)
    open(ready, "w").close()

    def echo(c):
        with c:
            while True:
                data = c.recv(64)
                if not data:
                    return
                c.sendall(data)

    while True:
        c, _ = listener.accept()
        threading.Thread(target=echo, args=(c,), daemon=True).start()


def timed(kind, address, port):
    s = socket.socket(socket.AF_INET6, kind)
    s.settimeout(5)
    start = time.monotonic()
    try:
        if kind == socket.SOCK_STREAM:
            s.connect((address, port))
            result = "connected"
        else:
            s.sendto(b"x", (address, port))
            result = "sent"
    except OSError as e:
        result = error_name(e)
    print(result, round((time.monotonic() - start) * 1000, 1))


def hold(address, port, state):
    def say(text):
        with open(state + ".new", "w") as f:
            f.write(text)
        os.replace(state + ".new", state)

    s = socket.create_connection((address, port), timeout=3)
    say("open")
    while True:
        try:
            s.sendall(b"x")
            if s.recv(1) != b"x":
                raise OSError(0, "closed by the other side")
        except OSError as e:
            say("cut " + (error_name(e) if e.errno != 0 else str(e)))
            return
        time.sleep(0.1)


def main():
    what, address, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if what == "serve":
        serve(address, port, sys.argv[4])
    elif what == "connect":
        timed(socket.SOCK_STREAM, address, port)
    elif what == "send":
        timed(socket.SOCK_DGRAM, address, port)
    elif what == "hold":
        hold(address, port, sys.argv[4])
    else:
        sys.exit(__doc__)


main()
