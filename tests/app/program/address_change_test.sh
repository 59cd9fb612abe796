#!/usr/bin/env bash
# The computer's address changes, in every order a network gives, while the whole program is
# connected through its window. A table of rows, each a change (or changes) on the client's link
# c0: each row counts the datagrams that leave c0 with a source that is not one of c0's (there
# must be none: such a datagram carries the tunnel's address outside it), and the time from the
# row's last change to the first ping answered through the tunnel (under 3 s). The program signs
# in and connects with a link-local address listed before c0's own, and starts again with
# another subnet's address listed first; the window shows its connected page at the end. Its log
# and pictures stay in <build>/program-address-change/<run>.
#   address_change_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-address-change
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping iperf3 unshare
with_own_named_objects HARLUNE_ADDRESS_CHANGE_OWN_OBJECTS "$@"
prepare_program_folder
ns=hac$$
start_service_and_screen "${ns:0:10}"

# Every IPv4 datagram that leaves c0 from an address c0 never has in this test is counted.
in_client nft -f - <<'EOF'
table ip harlune_test_sources {
  chain leaving {
    type filter hook postrouting priority 0; policy accept;
    oifname "c0" ip saddr != { 192.0.2.0/24, 169.254.7.7, 10.9.9.2 } counter
  }
}
EOF
foreign_datagrams() {
  in_client nft list chain ip harlune_test_sources leaving | grep -o 'packets [0-9]*' | grep -o '[0-9]*'
}

# c0's addresses as given, in that order, with the default route through 192.0.2.1.
link_addresses() {
  in_client ip addr flush dev c0
  for address in "$@"; do in_client ip addr add "$address" dev c0; done
  in_client ip route replace default via 192.0.2.1 dev c0
}

# The first answer through the tunnel after $1 (ms), in ms; empty when none within 8 s.
first_answer_after() {
  local since=$1
  while [ $(($(now_ms) - since)) -lt 8000 ]; do
    if answers; then
      echo $(($(now_ms) - since))
      return
    fi
  done
}

# The program's own repair of the server's route is part of the row: it ends once the route
# goes through the gateway again.
server_route_back() { server_route_via 192.0.2.1 c0; }

current=192.0.2.2
last_change=0
# A row: its name, then the command that makes its changes (it sets last_change). Prints the row.
row() {
  local name=$1 before after answered
  shift
  before=$(foreign_datagrams)
  "$@"
  answered=$(first_answer_after "$last_change")
  eventually 10 server_route_back || fail "$name: the server's route did not come back through the gateway"
  after=$(foreign_datagrams)
  echo "ROW | $name | first answer ${answered:-none} ms after the last change | $((after - before)) datagrams left c0 from another address"
  if [ -z "$answered" ] || [ "$answered" -ge 3000 ]; then
    fail "$name: no answer through the tunnel within 3 s of the last change"
    grep -a 'openSockets\|followLocalAddress\|the socket fd' "$out/harlune.log" | tail -5 >&2
  fi
  [ "$after" = "$before" ] || fail "$name: $((after - before)) datagrams left c0 with an address not its own"
}

# A renewed lease: the new address comes before the old one goes (the old test's change).
new_before_old() {
  in_client sysctl -qw net.ipv4.conf.c0.promote_secondaries=1
  in_client ip addr add "$1/24" dev c0
  in_client ip addr del "$current/24" dev c0
  last_change=$(now_ms)
  current=$1
}
# A DHCP client's order: the old address goes (and the routes through it), the new one comes
# GAP seconds later, then the default route.
dhcp_order() {
  local new=$1 gap=${2:-0}
  in_client ip addr del "$current/24" dev c0
  [ "$gap" = 0 ] || sleep "$gap"
  in_client ip addr add "$new/24" dev c0
  in_client ip route replace default via 192.0.2.1 dev c0
  last_change=$(now_ms)
  current=$new
}
three_in_six_seconds() {
  dhcp_order 192.0.2.5
  sleep 2.5
  dhcp_order 192.0.2.6
  sleep 2.5
  dhcp_order 192.0.2.7
}
# From the network, none of which may end the session: an address of another interface comes
# and goes, c0 holds a second address for 100 ms, and another interface is renamed.
noise() {
  local logins_before
  logins_before=$(logins)
  in_client ip link add x0 type veth peer name x1
  in_client ip addr add 198.18.0.77/24 dev x0
  in_client ip link set x0 up
  in_client ip addr add 192.0.2.99/24 dev c0
  sleep 0.1
  in_client ip addr del 192.0.2.99/24 dev c0
  in_client ip link set x0 down
  in_client ip link set x0 name x2
  in_client ip link del x2
  last_change=$(now_ms)
  answers || fail "noise from the network: the tunnel does not answer at once"
  [ "$(logins)" = "$logins_before" ] || fail "noise from the network: the tunnel logged in again"
}
behind_arp_ignore() {
  ip netns exec "$ns-s" sysctl -qw net.ipv4.conf.s0.arp_ignore=1 net.ipv4.conf.all.arp_ignore=1
  dhcp_order "$1"
}
iperf3_listening() { ip netns exec "$ns-s" ss -ltn | grep -q '203.0.113.5:5201 '; }
# A DHCP order once iperf3 has carried a second of traffic through the tunnel, 6 s in all (ARGS:
# iperf3's direction); the load goes on while the row looks for the first answer.
load=
load_log=
carried_a_second() { grep -q ' 0\.00-1\.0[0-9] ' "$load_log"; }
under_iperf3() {
  local new=$1
  shift
  load_log=$out/iperf3-$new.log
  in_client iperf3 -c 203.0.113.5 -t 6 --forceflush "$@" >"$load_log" 2>&1 &
  load=$!
  pids+=("$load")
  eventually 5 carried_a_second || fail "iperf3 carried nothing through the tunnel: $(tail -n 3 "$load_log")"
  dhcp_order "$new"
}
load_ended() { wait "$load" 2>/dev/null; }

# Signed in and connected with a link-local address before c0's own.
link_addresses 169.254.7.7/16 192.0.2.2/24
before=$(foreign_datagrams)
start_program
sign_in || exit 1
connect_and_picture || exit 1
echo "ROW | signed in and connected with 169.254.7.7/16 listed before 192.0.2.2/24 | $(($(foreign_datagrams) - before)) datagrams left c0 from another address"
[ "$(foreign_datagrams)" = "$before" ] || fail "datagrams left c0 with an address not its own during the sign-in and connect"
in_client ip addr del 169.254.7.7/16 dev c0

row "a new address before the old one goes" new_before_old 192.0.2.3
row "a DHCP client's order" dhcp_order 192.0.2.4
row "a DHCP client's order, 2 s without an address" dhcp_order 192.0.2.2 2
row "no address for 10 s" dhcp_order 192.0.2.3 10
row "three changes in 6 s" three_in_six_seconds
row "an address of another interface, one of 100 ms, a renamed interface" noise
row "a DHCP client's order behind a router that answers ARP for its own link only" behind_arp_ignore 192.0.2.4
row "and a second change there" dhcp_order 192.0.2.3
ip netns exec "$ns-s" iperf3 -s -B 203.0.113.5 >"$out/iperf3-server.log" 2>&1 &
pids+=("$!")
eventually 10 iperf3_listening || fail "iperf3 did not start"
row "a DHCP client's order under iperf3 up" under_iperf3 192.0.2.4
load_ended
row "a DHCP client's order under iperf3 down" under_iperf3 192.0.2.3 -R
load_ended
tunnel_takes_the_default_route || fail "the traffic leaves outside the tunnel after the changes"
if eventually 10 shows_connected; then
  cp "$out/now.png" "$out/after-address-changes.png"
else
  fail "the window does not show its connected page after the address changes"
fi

# Started again with another subnet's address first: its service calls, the connect, traffic.
kill -KILL "$program_pid"
eventually 10 ended "$program_pid" || fail "the program did not end on SIGKILL"
link_addresses 10.9.9.2/24 192.0.2.2/24
before=$(foreign_datagrams)
start_program
connect_and_picture || exit 1
echo "ROW | started and connected with 10.9.9.2/24 listed before 192.0.2.2/24 | $(($(foreign_datagrams) - before)) datagrams left c0 from another address"
[ "$(foreign_datagrams)" = "$before" ] || fail "datagrams left c0 with an address not its own with another subnet's address first"
if [ "$failures" = 0 ]; then echo "address change: all checks passed"; fi
[ "$failures" = 0 ]
