# Sourced by the whole-program tests on a network with IPv6 beside IPv4, after
# connected_program.sh: the client has 2001:db8:1::2/64 on c0 and a default IPv6 route through
# 2001:db8:1::1 (the service side), with 2001:db8:2::11 behind it; the service side's resolvers
# answer www.brimsel.test at 192.0.2.1 (outside the tunnel) and 203.0.113.53 (through it).
# Expects ns (the namespaces' name).

far6=2001:db8:2::11
in_service() { ip netns exec "$ns-s" "$@"; }

add_ipv6_network() {
  in_client ip -6 addr add 2001:db8:1::2/64 dev c0 nodad &&
    in_service ip -6 addr add 2001:db8:1::1/64 dev s0 nodad &&
    in_service ip -6 addr add "$far6/128" dev lo &&
    in_client ip -6 route add default via 2001:db8:1::1 dev c0
}

# Whether one ping over IPv6, or one DNS query, run by RUNNER (a command that runs the rest in
# a namespace) is answered.
#   pings6_from RUNNER ADDRESS
#   resolves_from RUNNER RESOLVER
pings6_from() { "$1" ping -6 -n -c 1 -W 2 "$2" >/dev/null 2>&1; }
resolves_from() {
  "$1" dig @"$2" +tries=1 +time=2 +short www.brimsel.test 2>/dev/null | grep -qE '^[0-9]+(\.[0-9]+){3}$'
}

# Whether the client's host route to the tunnel's server is gone (a disconnect removes it).
server_route_gone() { [ -z "$(in_client ip -4 route show 198.51.100.10)" ]; }
