#!/usr/bin/python3
"""Runs COMMAND as a root shell a login gave a session keyring of its own (as pam_keyinit does for
`sudo -i`), with a secret key in it. The ids of the keyring and of the key are written to IDS as
"keyring N" and "key N" before COMMAND replaces this process (so that it holds that keyring).

    session_keyring.py KEY_NAME IDS COMMAND [ARGUMENT...]

Exits with 77 when no session keyring can be made here.
"""
import ctypes
import os
import sys

SYS_ADD_KEY, SYS_KEYCTL = 248, 250
KEYCTL_GET_KEYRING_ID, KEYCTL_JOIN_SESSION_KEYRING = 0, 1
KEY_SPEC_SESSION_KEYRING = -3

libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long


def main():
    name, ids, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    keyring = libc.syscall(SYS_KEYCTL, KEYCTL_JOIN_SESSION_KEYRING, b"harlune-test-root-shell")
    if keyring < 0:
        print("no session keyring can be made: %s" % os.strerror(ctypes.get_errno()), file=sys.stderr)
        sys.exit(77)
    payload = b"root-only-secret"
    key = libc.syscall(SYS_ADD_KEY, b"user", name.encode(), payload, len(payload),
                       ctypes.c_long(KEY_SPEC_SESSION_KEYRING))
    if key < 0:
        print("the key cannot be added: %s" % os.strerror(ctypes.get_errno()), file=sys.stderr)
        sys.exit(1)
    with open(ids, "w") as out:
        out.write("keyring %d\nkey %d\n" % (keyring, key))
    os.execvp(command[0], command)


main()
