#!/usr/bin/env python3
"""The figures run.sh takes from one iperf3 run (its -J output on standard input), on one line:
receiver rate in Mbit/s (the measured seconds), the sender's retransmits, the bytes the client
moved over the whole run (warm-up included, to set against the wire's bytes and the CPU time
of the same span), and the client socket's MSS."""
import json
import sys

try:
    run = json.load(sys.stdin)
    end = run["end"]
    rate = end["sum_received"]["bits_per_second"] / 1e6
    retransmits = end["sum_sent"].get("retransmits", 0)
    moved = sum(interval["sum"]["bytes"] for interval in run["intervals"])
    mss = run["start"].get("tcp_mss_default", 0)
except (ValueError, KeyError, TypeError) as error:
    detail = run.get("error", error) if isinstance(locals().get("run"), dict) else error
    print(f"iperf3 gave no figures: {detail}", file=sys.stderr)
    sys.exit(1)
print(f"{rate:.0f} {retransmits} {moved} {mss}")
