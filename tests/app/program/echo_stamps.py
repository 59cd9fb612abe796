#!/usr/bin/env python3
"""Prints a line for every echo request to ADDRESS that arrives on one of the named interfaces:
the kernel's arrival time (CLOCK_REALTIME, nanoseconds), the interface and the ping's sequence.
The kernel's stamp, not the time this script reads the packet, so a late reader on a loaded
machine moves no echo past another event. "ready" comes first, once it listens.

  echo_stamps.py ADDRESS INTERFACE...
"""
import socket
import struct
import sys

SO_TIMESTAMPNS = 35
ETH_P_IP = 0x0800
PACKET_OUTGOING = 4

target = socket.inet_aton(sys.argv[1])
interfaces = set(sys.argv[2:])
sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
print("ready", flush=True)
while True:
    data, ancillary, _, address = sock.recvmsg(2048, socket.CMSG_SPACE(16))
    ifname, pkttype = address[0], address[2]
    if ifname not in interfaces or pkttype == PACKET_OUTGOING or len(data) < 20:
        continue
    header = (data[0] & 0x0F) * 4
    if data[9] != 1 or data[16:20] != target or len(data) < header + 8 or data[header] != 8:
        continue
    stamp = next((d for level, kind, d in ancillary if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS), None)
    if stamp is None:
        print(f"no kernel stamp for an echo on {ifname}", file=sys.stderr, flush=True)
        sys.exit(1)
    seconds, nanoseconds = struct.unpack("qq", stamp[:16])
    sequence = struct.unpack("!H", data[header + 6:header + 8])[0]
    print(f"{seconds * 1000000000 + nanoseconds} {ifname} {sequence}", flush=True)
