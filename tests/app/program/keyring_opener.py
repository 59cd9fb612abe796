#!/usr/bin/python3
"""A stand-in for the desktop's opener that reports what of root's it was handed: its user, every
variable of its environment, and whether it can see root's key (in /proc/keys), read it, or link
root's session keyring into its own user keyring (the link is taken out again at once).

    keyring_opener.py ADDRESS   (OPENER_ANSWERS_AT, ROOT_KEY_NAME and ROOT_KEY_IDS_AT, the file
                                 with the ids of root's keyring and key, are written into this
                                 file by the test)
"""
import ctypes
import errno
import os

ANSWERS = "OPENER_ANSWERS_AT"
KEY_NAME = "ROOT_KEY_NAME"
with open("ROOT_KEY_IDS_AT") as ids:
    IDS = dict(line.split() for line in ids if line.strip())
KEY_ID, KEYRING_ID = int(IDS["key"]), int(IDS["keyring"])

SYS_KEYCTL = 250
KEYCTL_DESCRIBE, KEYCTL_LINK, KEYCTL_UNLINK, KEYCTL_READ = 6, 8, 9, 11
KEY_SPEC_SESSION_KEYRING, KEY_SPEC_USER_KEYRING = -3, -4

libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long


def keyctl(*args):
    result = libc.syscall(SYS_KEYCTL, *[ctypes.c_long(a) if isinstance(a, int) else a for a in args])
    return result, ctypes.get_errno()


def code(e):
    return errno.errorcode.get(e, str(e))


facts = ["uid %d" % os.getuid()]
facts += sorted("env " + name + "=" + value for name, value in os.environ.items())
with open("/proc/keys") as keys:
    facts.append("root-key-visible " + ("yes" if any(KEY_NAME in line for line in keys) else "no"))
buffer = ctypes.create_string_buffer(256)
got, e = keyctl(KEYCTL_READ, KEY_ID, buffer, 256)
facts.append("root-key-read " + ("yes" if got >= 0 else "refused " + code(e)))
got, e = keyctl(KEYCTL_LINK, KEYRING_ID, KEY_SPEC_USER_KEYRING)
if got >= 0:
    keyctl(KEYCTL_UNLINK, KEYRING_ID, KEY_SPEC_USER_KEYRING)
facts.append("root-keyring-linked " + ("yes" if got >= 0 else "refused " + code(e)))
got, e = keyctl(KEYCTL_DESCRIBE, KEY_SPEC_SESSION_KEYRING, buffer, 256)
# type;uid;gid;perm;description
described = buffer.value.decode(errors="replace").split(";") if got >= 0 else []
facts.append("session-keyring " + (("uid %s name %s" % (described[1], described[4])) if len(described) >= 5
                                   else "none " + code(e)))
with open("%s/facts.%d" % (ANSWERS, os.getpid()), "w") as out:
    out.write("\n".join(facts) + "\n")
os.rename("%s/facts.%d" % (ANSWERS, os.getpid()), ANSWERS + "/facts")
