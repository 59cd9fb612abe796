#!/usr/bin/env bash
# The whole program on a computer that hosts a guest (a container or virtual machine: the
# namespace NAME-g on a veth behind the client, 10.77.0.2/24 and 2001:db8:3::2/64, the client
# forwarding IPv4 and IPv6 and masquerading the guest's IPv4), on a network with IPv6 beside
# IPv4. While connected, the guest's IPv6 and its DNS to the resolver outside the tunnel
# (192.0.2.1) get nothing out of the client's physical link, while its IPv4 and its DNS to the
# tunnel's resolver answer through the tunnel. After a disconnect, a kill -9 and the next start,
# and a SIGTERM, the guest's IPv6 and DNS work again and the network is as before.
# Its log stays in <build>/program-guest-block/<run>.
#   guest_block_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-guest-block
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping dig
[ -e /proc/sys/net/ipv6 ] || skip "this kernel has no IPv6"
with_own_named_objects HARLUNE_GUEST_BLOCK_OWN_OBJECTS "$@"
prepare_program_folder
ns=gbt$$
start_service_and_screen "${ns:0:10}"
guest=$ns-g
cleanup_with_guest() {
  local code=$?
  ip netns del "$guest" 2>/dev/null
  (exit "$code")
  cleanup
}
trap cleanup_with_guest EXIT
. "$root/scripts/network_state.sh"
. "$root/tests/app/program/block_checks.sh"

# --- The network: IPv6, the guest behind the client, and what the outside counts ------------
# The guest's IPv6 beside its IPv4, forwarded by the client.
add_guest_ipv6() {
  in_client ip -6 addr add 2001:db8:3::1/64 dev cg0 nodad &&
    in_guest ip -6 addr add 2001:db8:3::2/64 dev g0 nodad &&
    in_guest ip -6 route add default via 2001:db8:3::1 dev g0 &&
    in_service ip -6 route add 2001:db8:3::/64 via 2001:db8:1::2 dev s0 &&
    in_client sysctl -qw net.ipv6.conf.all.forwarding=1
}
# On the service side: the guest's IPv6 and its DNS queries (sent from port 5353, which the
# masquerade keeps) as they arrive from the client's link, and its pings out of the tunnel.
add_counters() {
  in_service nft -f - <<'RULES'
table inet outside {
  counter guest6 {}
  counter guest_dns {}
  counter guest_tunnel {}
  chain seen {
    type filter hook prerouting priority raw; policy accept;
    iifname "s0" ip6 saddr 2001:db8:3::/64 counter name guest6
    iifname "s0" udp sport 5353 udp dport 53 counter name guest_dns
    iifname "stun0" ip daddr 203.0.113.5 icmp type echo-request counter name guest_tunnel
  }
}
RULES
}
add_ipv6_network || { echo "the IPv6 network could not be made"; exit 1; }
add_guest && add_guest_ipv6 || { echo "the guest could not be made"; exit 1; }
add_counters || { echo "the counters could not be made"; exit 1; }
counted() { in_service nft list counter inet outside "$1" | awk '/packets/ { print $2 }'; }

guest_resolves() {
  in_guest dig -b 10.77.0.2#5353 @"$1" +tries=1 +time=2 +short www.brimsel.test 2>/dev/null |
    grep -qE '^[0-9]+(\.[0-9]+){3}$'
}
guest_answered() { pings6_from in_guest "$far6" && guest_resolves 192.0.2.1; }

# The guest's IPv6 and DNS answer again, and the network is as before the connect.
as_before() {
  if eventually 10 guest_answered; then
    echo "ROW | $1 | the guest's ping -6 $far6 and DNS to 192.0.2.1 answered"
  else
    fail "$1: the guest's ping -6 $far6 or DNS to 192.0.2.1 is not answered"
  fi
  network_as_before "$1"
}

# --- Before the connect --------------------------------------------------------------------
v6_before=$(counted guest6) dns_before=$(counted guest_dns)
eventually 10 guest_answered || fail "before the connect: the guest's ping -6 $far6 or DNS to 192.0.2.1 is not answered"
[ "$(counted guest6)" -gt "$v6_before" ] && [ "$(counted guest_dns)" -gt "$dns_before" ] ||
  fail "before the connect: the outside did not count the guest's packets"
echo "ROW | before the connect | the guest's ping -6 $far6 and DNS to 192.0.2.1 answered"
before=$(network_state)

start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window"; exit 1; }

# --- Connected -----------------------------------------------------------------------------
guest_refused() { ! pings6_from in_guest "$far6" && ! guest_resolves 192.0.2.1; }
guest_through_tunnel() {
  local sent
  sent=$(counted guest_tunnel)
  in_guest ping -n -c 3 -i 0.2 -W 2 203.0.113.5 >"$out/guest-ping.txt" 2>&1 &&
    [ "$(counted guest_tunnel)" -ge $((sent + 3)) ] && guest_resolves 203.0.113.53
}
connected_checks() {
  local what=$1 v6 dns
  # The block is awaited: the default route can come before it.
  eventually 10 guest_refused || fail "$what: the guest's IPv6 or DNS to 192.0.2.1 is answered"
  v6=$(counted guest6) dns=$(counted guest_dns)
  pings6_from in_guest "$far6" && fail "$what: the guest's ping -6 $far6 answered"
  guest_resolves 192.0.2.1 && fail "$what: the guest's DNS to 192.0.2.1 answered"
  if [ "$(counted guest6)" = "$v6" ] && [ "$(counted guest_dns)" = "$dns" ]; then
    echo "ROW | $what | the guest's ping -6 $far6 and DNS to 192.0.2.1 refused, nothing of them outside the tunnel"
  else
    fail "$what: the guest's packets left outside the tunnel ($(($(counted guest6) - v6)) IPv6, $(($(counted guest_dns) - dns)) DNS)"
  fi
  if eventually 10 guest_through_tunnel; then
    echo "ROW | $what | the guest's IPv4 ($(grep -oE '[0-9]+ received' "$out/guest-ping.txt")) and DNS to 203.0.113.53 answered through the tunnel"
  else
    fail "$what: the guest's IPv4 or DNS does not go through the tunnel"
  fi
}

connect || exit 1
connected_checks "connected"

# --- A disconnect, a kill -9 and the next start, a SIGTERM ---------------------------------
connection_ends || exit 1

if [ "$failures" = 0 ]; then echo "guest blocks: all checks passed"; fi
[ "$failures" = 0 ]
