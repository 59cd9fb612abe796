#!/usr/bin/env bash
# The whole program on a network with IPv6 beside IPv4: the client has 2001:db8:1::2/64 on c0
# and a default IPv6 route through 2001:db8:1::1 (the service side), with 2001:db8:2::11 behind
# it answering ping and TCP. The tunnel carries IPv4 only, so while connected no IPv6 may leave
# outside it: a ping and a TCP connect to 2001:db8:2::11 fail at once (the connect within
# 100 ms, so that programs fall back to IPv4 without waiting), a datagram's send fails, and a
# connection opened before the connect is cut, while IPv4 goes through the tunnel and the
# computer itself (::1) and its link (fe80::/10, ff02::/16) still answer. After a disconnect,
# a kill -9 and the next start, and a SIGTERM, IPv6 answers again and the network is as
# before. Its log stays in <build>/program-ipv6-block/<run>.
#   ipv6_block_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-ipv6-block
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping python3
[ -e /proc/sys/net/ipv6 ] || skip "this kernel has no IPv6"
with_own_named_objects HARLUNE_IPV6_BLOCK_OWN_OBJECTS "$@"
prepare_program_folder
ns=h6b$$
start_service_and_screen "${ns:0:10}"
. "$root/scripts/network_state.sh"

. "$root/tests/app/program/block_checks.sh"
peer=$root/tests/app/program/ipv6_peer.py
far=$far6

# --- The network's IPv6 --------------------------------------------------------------------
add_ipv6_network || { echo "the IPv6 network could not be made"; exit 1; }
# Not through in_service: ending a function in the background would leave its child running.
ip netns exec "$ns-s" python3 "$peer" serve "$far" 8080 "$out/peer.ready" >"$out/peer.log" 2>&1 &
pids+=("$!")
eventually 10 file_exists "$out/peer.ready" || { echo "the IPv6 host did not start"; cat "$out/peer.log"; exit 1; }
# The service side's own link-local address, once it is settled (the kernel's address check
# ends on its own time): read again on every look.
link_peer() { in_service ip -6 -o addr show dev s0 scope link | grep -v tentative | awk '{print $4}' | cut -d/ -f1; }
has_link_local() { [ -n "$(link_peer)" ]; }
eventually 10 has_link_local || { echo "the service side has no link-local address"; exit 1; }
service_link=$(link_peer)%c0

pings6() { in_client ping -6 -n -c 1 -W 2 "$1" >/dev/null 2>&1; }
connects6() { [ "$(in_client python3 "$peer" connect "$far" 8080 | cut -d' ' -f1)" = connected ]; }
answers6() { pings6 "$far" && connects6; }
through_tunnel() { tunnel_takes_the_default_route && in_client ping -n -c 1 -W 2 203.0.113.5 >/dev/null 2>&1; }

# IPv6 answers again and the network is as before the connect.
as_before() {
  local check=same_network_state_as
  if eventually 10 answers6; then
    echo "ROW | $1 | ping -6 $far answers, the TCP connect is made"
  else
    fail "$1: $far does not answer over IPv6"
  fi
  if ! eventually 10 "$check" "$before"; then
    fail "$1: the network is not as before the connect"
    diff <(echo "$before") <(network_state) >&2
  fi
}

# --- Before the connect --------------------------------------------------------------------
eventually 10 answers6 || fail "before the connect: $far does not answer over IPv6"
echo "ROW | before the connect | ping -6 $far answers, the TCP connect is made"
before=$(network_state)

start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window"; exit 1; }
# A connection of another program, open from before the connect.
# Not through in_client: ending a function in the background would leave its child running.
ip netns exec "$ns-c" python3 "$peer" hold "$far" 8080 "$out/held" >"$out/held.log" 2>&1 &
pids+=("$!")
# What the held connection has come to: open, then cut.
held_says() { grep -q "$1" "$out/held" 2>/dev/null; }
eventually 10 held_says open || fail "the held connection did not open"

# --- Connected -----------------------------------------------------------------------------
# A ping and a TCP connect over IPv6 fail at once. A ping that waits out its 5 s for a reply was
# dropped without a word; a refused one says why and ends (ping itself lingers for its second's
# interval). The connect's number is the time the program waited.
refused6() {
  local start code
  start=$(now_ms)
  in_client ping -6 -n -c 1 -W 5 "$far" >"$out/ping6.txt" 2>&1
  code=$?
  ping_ms=$(($(now_ms) - start))
  ping_said=$(grep -oE 'Operation not permitted|Administratively prohibited' "$out/ping6.txt" | sort -u | paste -sd, -)
  connect6=$(in_client python3 "$peer" connect "$far" 8080)
  [ "$code" != 0 ] && [ -n "$ping_said" ] && [ "$ping_ms" -lt 2500 ] && [ "${connect6%% *}" != connected ]
}
connected_checks() {
  local what=$1 connect_ms send6
  if ! eventually 10 refused6; then
    fail "$what: IPv6 leaves outside the tunnel (ping: $(tail -n 2 "$out/ping6.txt" | tr '\n' ' ') after $ping_ms ms; connect: $connect6)"
    in_client ip -6 route get "$far" >&2
    return
  fi
  connect_ms=${connect6#* }
  send6=$(in_client python3 "$peer" send "$far" 9)
  echo "ROW | $what | ping -6 $far fails ($ping_said) and ends after $ping_ms ms; the TCP connect fails with ${connect6% *} after $connect_ms ms; a UDP send: $send6"
  # Generous: a refused connect takes about a millisecond, a dropped one a minute.
  python3 -c "import sys; sys.exit(0 if float('$connect_ms') < 100 else 1)" ||
    fail "$what: the TCP connect over IPv6 took $connect_ms ms to fail"
  [ "${send6%% *}" != sent ] || fail "$what: a UDP datagram over IPv6 was sent"
  # The tunnel carries traffic once its login is through, which the routes do not wait for.
  eventually 10 through_tunnel || fail "$what: IPv4 does not go through the tunnel"
  pings6 ::1 || fail "$what: ::1 does not answer"
  pings6 "$service_link" || fail "$what: the link-local address of the link does not answer"
  pings6 ff02::1%c0 || fail "$what: the link's all-nodes group does not answer"
}

connect || exit 1
connected_checks "connected"
if eventually 10 held_says cut; then
  echo "ROW | connected | the connection open from before the connect: $(cat "$out/held")"
else
  fail "the IPv6 connection open from before the connect still carries data outside the tunnel"
fi
eventually 10 dns_block || fail "no DNS block while connected"

# --- A disconnect, a kill -9 and the next start, a SIGTERM ---------------------------------
connection_ends || exit 1

if [ "$failures" = 0 ]; then echo "IPv6 block: all checks passed"; fi
[ "$failures" = 0 ]
