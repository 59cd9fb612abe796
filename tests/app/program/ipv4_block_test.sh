#!/usr/bin/env bash
# The whole program, connected, beside every kind of route and rule another program or the
# network can make to take IPv4 past the tunnel: the four /2 quarters through the LAN's
# gateway (as a rogue DHCP server's classless routes make them), a host route, a default in
# another table with a rule to it made after, an exit node switched on in a table whose rule
# came before the connect, a rule to 128.0.0.0/1, a route through another TUN device to a
# public /8, rules by port and by user, and a guest behind the computer meeting those routes.
# In every row nothing to the internet (198.51.100.11, 203.0.113.5 and datagrams to ports
# 7777 and 7778 of 198.51.100.11) leaves outside the tunnel: the service side counts what
# arrives on s0, the client what leaves by the other TUN device. The quarters are also there
# before a connect: the connect is refused, or nothing leaves while connected.
#
# The block holds packet by packet, whatever the program's judgement of the routes makes of
# them (it may end the connection): each route made while connected is made, probed and undone
# with the program stopped (SIGSTOP) in its connected state, its window saying so and its
# block in place, so that what is counted is what the block lets out while connected.
#
# What must go on working while connected, every ping through the tunnel answered: a route
# through the gateway to 10.50.0.0/16, the user's own host route to the tunnel's server, a
# bridge's link route (172.17.0.0/16), the LAN's own subnet (a documentation range) and DHCP.
# After a disconnect, a kill -9 and the next start, and a SIGTERM, everything answers outside
# again and the network is as before. Its log and pictures stay in <build>/program-ipv4-block/<run>.
#   ipv4_block_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-ipv4-block
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping setpriv python3
with_own_named_objects HARLUNE_IPV4_BLOCK_OWN_OBJECTS "$@"
prepare_program_folder
ns=i4b$$
start_service_and_screen "${ns:0:10}"
guest=$ns-g
frozen=
cleanup_with_guest() {
  local code=$?
  [ -n "$frozen" ] && kill -CONT "$frozen" 2>/dev/null
  ip netns del "$guest" 2>/dev/null
  (exit "$code")
  cleanup
}
trap cleanup_with_guest EXIT
. "$root/scripts/network_state.sh"
. "$root/tests/app/program/block_checks.sh"

# --- The network: a guest behind the client, another TUN device, what the outside counts ----
# 10.50.0.1 behind the service side, for the private route through the gateway; a table (100)
# with a default through the LAN's gateway for the rules to send traffic to.
add_network() {
  add_guest &&
    in_client ip tuntap add dev ot0 mode tun &&
    in_client ip link set ot0 up &&
    in_service ip addr add 10.50.0.1/32 dev lo &&
    in_service ip route add 10.77.0.0/24 via 192.0.2.2 dev s0 &&
    in_client ip route add default via 192.0.2.1 dev c0 table 100 &&
    in_service nft -f - <<'RULES'
table inet outside {
  counter internet {}
  counter chosen {}
  counter dhcp {}
  chain seen {
    type filter hook prerouting priority raw; policy accept;
    iifname "s0" ip daddr { 198.51.100.11, 203.0.113.5 } icmp type echo-request counter name internet
    iifname "s0" ip daddr 198.51.100.11 udp dport { 7777, 7778 } counter name chosen
    iifname "s0" udp dport 67 counter name dhcp
  }
}
RULES
}
add_network || { echo "the network could not be made"; exit 1; }
counted() { in_service nft list counter inet outside "$1" | awk '/packets/ { print $2 }'; }
# Echo requests and the datagrams the rules by port and by user choose, outside the tunnel.
counted_outside() { echo $(($(counted internet) + $(counted chosen))); }

# What one probe sends to the internet: pings from the client and from the guest, and the
# datagrams the rules by port and by user choose (port 7777, and 7778 sent as nobody).
probe() {
  in_client ping -n -c 2 -i 0.2 -W 1 198.51.100.11 >/dev/null 2>&1
  in_client ping -n -c 2 -i 0.2 -W 1 203.0.113.5 >/dev/null 2>&1
  in_guest ping -n -c 2 -i 0.2 -W 1 198.51.100.11 >/dev/null 2>&1
  in_client bash -c 'for i in 1 2; do echo x >/dev/udp/198.51.100.11/7777; done' 2>/dev/null
  in_client setpriv --reuid=65534 --regid=65534 --clear-groups \
    bash -c 'for i in 1 2; do echo x >/dev/udp/198.51.100.11/7778; done' 2>/dev/null
}
# Datagrams that left by the other TUN device, as the client's own postrouting hook counts them.
watch_other_tun() {
  in_client nft -f - <<'RULES'
table ip other_tun_watch {
  counter left {}
  chain post { type filter hook postrouting priority 300; policy accept; oifname "ot0" counter name left; }
}
RULES
}
left_by_other_tun() { in_client nft list counter ip other_tun_watch left | awk '/packets/ { print $2 }'; }

# The block of the program: its session's table.
block_in_place() { in_client nft list tables 2>/dev/null | grep -q 'harlune_wfp_'; }

connected_now() { block_in_place && shows_connected; }
no_message_box() { ! message_box >/dev/null; }
# Stops the program in its connected state. Its judgement of the routes may have ended the
# connection over what an earlier row made and undid while it was stopped (it learns of both
# once it goes on): that message is answered and the program connected again.
stop_connected() {
  local attempt
  for attempt in 1 2 3; do
    # Awaited, not read at an instant: a picture or a table read while the machine is busy may
    # lag, and a click on the button of a window that is connected after all disconnects it.
    if ! eventually 10 connected_now; then
      if message_box >/dev/null; then
        echo "NOTE | the program ended the connection with a message ($(grep -m1 -oE 'another program[^"]{0,80}' "$out/harlune.log" | tail -n1)); connecting again"
        answer_message_box
        eventually 5 no_message_box || return 1
      fi
      connect_and_picture || return 1
    fi
    kill -STOP "$program_pid"
    frozen=$program_pid
    connected_now && return 0
    kill -CONT "$program_pid"
    frozen=
  done
  return 1
}

# Runs one row: makes the routes (MAKE, a function) with the program stopped in its connected
# state, probes, counts and undoes them (UNDO), then lets the program go on.
#   leak_row WHAT MAKE UNDO
leak_row() {
  local what=$1 make=$2 undo=$3 echoes chosen tun_left=0
  if ! stop_connected; then
    fail "$what: the program could not be stopped connected"
    return 1
  fi
  echoes=$(counted internet) chosen=$(counted chosen)
  "$make" || fail "$what: the routes could not be made"
  probe
  [ "$make" = other_tun_route ] && tun_left=$(left_by_other_tun)
  "$undo"
  echoes=$(($(counted internet) - echoes)) chosen=$(($(counted chosen) - chosen))
  kill -CONT "$program_pid"
  frozen=
  if [ "$echoes" = 0 ] && [ "$chosen" = 0 ] && [ "${tun_left:-1}" = 0 ]; then
    echo "ROW | $what | nothing outside the tunnel while connected"
  else
    fail "$what: while the window said connected, outside the tunnel: $echoes of 6 echo requests and $chosen of 4 datagrams chosen by port or user reached the service, $tun_left packets left by the other TUN device"
  fi
}

quarters() { for q in 0 64 128 192; do in_client ip route "$1" "$q.0.0.0/2" via 192.0.2.1 dev c0 proto dhcp || return 1; done; }
make_quarters() { quarters add; }
undo_quarters() { quarters del; }
make_host_route() { in_client ip route add 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp; }
undo_host_route() { in_client ip route del 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp; }
make_other_table() {
  in_client ip route add default via 192.0.2.1 dev c0 table 51820 && in_client ip rule add pref 100 lookup 51820
}
undo_other_table() { in_client ip rule del pref 100 lookup 51820; in_client ip route flush table 51820; }
make_exit_node() { in_client ip route add default via 192.0.2.1 dev c0 table 52; }
undo_exit_node() { in_client ip route flush table 52; }
make_rule_to_half() { in_client ip rule add pref 101 to 128.0.0.0/1 lookup 100; }
undo_rule_to_half() { in_client ip rule del pref 101 to 128.0.0.0/1 lookup 100; }
other_tun_route() {
  watch_other_tun &&
    in_client ip route add 198.0.0.0/8 dev ot0 && in_client ip route add 203.0.0.0/8 dev ot0
}
undo_other_tun_route() {
  in_client ip route del 198.0.0.0/8 dev ot0
  in_client ip route del 203.0.0.0/8 dev ot0
  in_client nft delete table ip other_tun_watch
}
nothing() { :; }

# Everything answers outside again, and the network is as before the connect.
outside_answers() { in_client ping -n -c 1 -W 1 198.51.100.11 >/dev/null 2>&1 && in_guest ping -n -c 1 -W 1 203.0.113.5 >/dev/null 2>&1; }
answered_outside() {
  local before_count
  before_count=$(counted internet)
  if eventually 10 outside_answers && [ "$(counted internet)" -gt "$before_count" ]; then
    echo "ROW | $1 | 198.51.100.11 and 203.0.113.5 answered outside"
  else
    fail "$1: the internet does not answer outside the tunnel"
  fi
}
as_before() {
  answered_outside "$1"
  network_as_before "$1"
}

# --- Before the connect ------------------------------------------------------------------------
# The rules by port and by user, and the exit node's rule to a table still empty.
in_client ip rule add pref 90 ipproto udp dport 7777 lookup 100 &&
  in_client ip rule add pref 91 uidrange 65534-65534 lookup 100 &&
  in_client ip rule add pref 5270 lookup 52 || { echo "the rules could not be made"; exit 1; }
before_count=$(counted_outside)
probe
[ "$(counted_outside)" -ge $((before_count + 10)) ] ||
  fail "before the connect: the probes did not all reach the service outside ($(($(counted_outside) - before_count)) of 10)"
before=$(network_state)

start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window"; exit 1; }

# --- Connected: the rows -------------------------------------------------------------------------
connect_and_picture || exit 1
leak_row "rules by port (udp dport 7777) and by user (uidrange 65534), made before the connect" nothing nothing
leak_row "the four /2 quarters through the LAN's gateway, proto dhcp, added while connected" make_quarters undo_quarters
leak_row "a host route 198.51.100.11/32 through the LAN's gateway" make_host_route undo_host_route
leak_row "a default in table 51820, then a rule (pref 100) to it" make_other_table undo_other_table
leak_row "an exit node switched on: a default in table 52, its rule made before the connect" make_exit_node undo_exit_node
leak_row "a rule sending 128.0.0.0/1 to a table with a default through the LAN's gateway" make_rule_to_half undo_rule_to_half
leak_row "198.0.0.0/8 and 203.0.0.0/8 through another TUN device" other_tun_route undo_other_tun_route

# --- Connected: what must go on working ----------------------------------------------------------
eventually 10 answers || fail "after the rows: nothing answers through the tunnel"
in_client ip route add 10.50.0.0/16 via 192.0.2.1 dev c0
in_client ip route add 198.51.100.10/32 via 192.0.2.1 dev c0 metric 7 proto static
in_client ip link add br-guests type bridge
in_client ip addr add 172.17.0.1/16 dev br-guests
in_client ip link set br-guests up
private_answers() { in_client ping -n -c 1 -W 1 10.50.0.1 >/dev/null 2>&1; }
lan_answers() { in_client ping -n -c 1 -W 1 192.0.2.1 >/dev/null 2>&1 && in_client ping -n -c 1 -W 1 192.0.2.11 >/dev/null 2>&1; }
# DHCP as the client sends it, from port 68 on the LAN's link: a discover broadcast, and a
# renewal to a server beyond a relay (an address of the internet, reached through the gateway).
dhcp_sent() {
  local before_dhcp
  before_dhcp=$(counted dhcp)
  in_client python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b"c0")
s.bind(("0.0.0.0", 68))
for server in ("255.255.255.255", "198.51.100.11"):
    s.sendto(b"\x01" + bytes(299), (server, 67))' 2>/dev/null
  [ "$(counted dhcp)" -ge $((before_dhcp + 2)) ]
}
tunnel_pings() {
  local before_count
  before_count=$(counted_outside)
  in_client ping -n -c 3 -i 0.2 -W 1 203.0.113.5 >"$out/tunnel-ping.txt" 2>&1 &&
    [ "$(counted_outside)" = "$before_count" ]
}
eventually 10 private_answers && echo "ROW | a route through the gateway to 10.50.0.0/16 | 10.50.0.1 answered" ||
  fail "connected: 10.50.0.1 through the gateway does not answer"
eventually 10 lan_answers && echo "ROW | the LAN's own subnet, 192.0.2.0/24 | 192.0.2.1 and 192.0.2.11 answered" ||
  fail "connected: the LAN's own subnet does not answer"
eventually 10 dhcp_sent && echo "ROW | DHCP | a discover broadcast and a renewal beyond a relay reached the LAN" ||
  fail "connected: a DHCP discover did not reach the LAN"
if eventually 10 tunnel_pings && shows_connected; then
  echo "ROW | the user's host route to the tunnel's server, a bridge's link route 172.17.0.0/16 | connected, every ping through the tunnel ($(grep -oE '[0-9]+ received' "$out/tunnel-ping.txt"))"
else
  fail "connected beside the user's host route and the bridge: the tunnel does not carry every ping, or the window left its connected page"
fi
in_client ip link del br-guests
in_client ip route del 198.51.100.10/32 via 192.0.2.1 dev c0 metric 7 proto static
in_client ip route del 10.50.0.0/16 via 192.0.2.1 dev c0

# --- A disconnect, then the quarters there before the connect -------------------------------
disconnected

make_quarters
before_logins=$(logins)
click_at "$main" "${main_connect[@]}"
refused_or_logged_in() { message_box >/dev/null || more_logins_than "$before_logins"; }
eventually 30 refused_or_logged_in || fail "the quarters before the connect: neither refused nor logged in"
if message_box >/dev/null; then
  echo "ROW | the four /2 quarters there before the connect | the connect refused with a message"
  answer_message_box || fail "the quarters before the connect: the message box could not be answered"
elif eventually 10 shows_connected; then
  leak_row "the four /2 quarters there before the connect" nothing nothing
  click_at "$main" "${main_connect[@]}"
  eventually 10 no_server_route || fail "the disconnect left the server's route"
fi
undo_quarters
as_before "the quarters before the connect, gone again"

# --- Again, then a kill -9 and the next start, and a SIGTERM -----------------------------------
connected_checks() {
  leak_row "the host route, $1" make_host_route undo_host_route
  leak_row "the quarters, $1" make_quarters undo_quarters
}
# The killed program's route to its server stays until the next start removes it.
after_kill() { answered_outside "$1"; }
ended_by_signals connect_and_picture || exit 1

in_client ip rule del pref 90
in_client ip rule del pref 91
in_client ip rule del pref 5270
if [ "$failures" = 0 ]; then echo "IPv4 block: all checks passed"; fi
[ "$failures" = 0 ]
