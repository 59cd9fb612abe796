#!/usr/bin/python3
"""A stand-in for the desktop's opener that tries to reach whatever the program that started
it holds: it types a command line into a terminal with TIOCSTI, on its standard input and on
/dev/tty, and writes to its standard output and error. Before that it writes down what it was
given: its user, whether it leads a session of its own and has a terminal, and where each of
its descriptors leads. Each pushed command would leave a file named after the way in.

    terminal_opener.py ADDRESS   (the folder for its answer comes from OPENER_ANSWERS_AT,
                                  written into this file by the test that installs it)
"""
import errno
import fcntl
import os
import termios

ANSWERS = "OPENER_ANSWERS_AT"


def push(fd, way):
    line = "touch %s/pushed-through-%s\n" % (ANSWERS, way)
    try:
        for byte in line.encode():
            fcntl.ioctl(fd, termios.TIOCSTI, bytes([byte]))
        return "pushed"
    except OSError as e:
        return "refused " + errno.errorcode.get(e.errno, str(e.errno))


facts = ["uid %d" % os.getuid()]
# The fields after the command's name: state, parent, group, session, terminal.
fields = open("/proc/self/stat").read().rsplit(")", 1)[1].split()
facts.append("session-leader " + ("yes" if int(fields[3]) == os.getpid() else "no"))
facts.append("terminal %s" % fields[4])
for fd in sorted(int(name) for name in os.listdir("/proc/self/fd")):
    try:
        facts.append("fd %d %s" % (fd, os.readlink("/proc/self/fd/%d" % fd)))
    except OSError:
        pass  # the listing's own, gone with it
facts.append("tiocsti-stdin " + push(0, "stdin"))
try:
    tty = os.open("/dev/tty", os.O_RDWR)
    facts.append("tiocsti-tty " + push(tty, "tty"))
except OSError as e:
    facts.append("tty refused " + errno.errorcode.get(e.errno, str(e.errno)))
for fd in (1, 2):
    try:
        os.write(fd, b"opener-wrote-to-%d\n" % fd)
    except OSError:
        pass
with open("%s/facts.%d" % (ANSWERS, os.getpid()), "w") as out:
    out.write("\n".join(facts) + "\n")
os.rename("%s/facts.%d" % (ANSWERS, os.getpid()), ANSWERS + "/facts")
