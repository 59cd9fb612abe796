# Sourced by the whole-program tests of the blocks that hold while connected, after
# connected_program.sh: a network with IPv6 beside IPv4 (the client has 2001:db8:1::2/64 on c0
# and a default IPv6 route through 2001:db8:1::1, the service side, with 2001:db8:2::11 behind
# it), probes of what is answered (the service side's resolvers answer www.brimsel.test at
# 192.0.2.1, outside the tunnel, and 203.0.113.53, through it), a guest behind the client, and
# the ends of a connection. Expects ns (the namespaces' name).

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

# A guest behind the client (a container or virtual machine: the namespace $guest on a veth,
# 10.77.0.2/24), its IPv4 forwarded and masqueraded by the client. Expects guest (its name).
in_guest() { ip netns exec "$guest" "$@"; }
add_guest() {
  ip netns add "$guest" &&
    in_guest ip link set lo up &&
    in_client ip link add cg0 type veth peer name g0 netns "$guest" &&
    in_client ip addr add 10.77.0.1/24 dev cg0 &&
    in_client ip link set cg0 up &&
    in_guest ip addr add 10.77.0.2/24 dev g0 &&
    in_guest ip link set g0 up &&
    in_guest ip route add default via 10.77.0.1 dev g0 &&
    in_client sysctl -qw net.ipv4.ip_forward=1 &&
    in_client nft -f - <<'RULES'
table ip guest_nat {
  chain post { type nat hook postrouting priority srcnat; policy accept; ip saddr 10.77.0.0/24 masquerade; }
}
RULES
}

# The ends of a connection. Expect the program connected and checked, main its main window,
# and the test's functions connected_checks WHAT (while connected) and as_before WHAT (once the
# program let go); after_kill WHAT, what holds while a killed program's leftovers are there,
# may be given too.
after_kill() { :; }

# The network is as the test recorded it before the connect (before, from network_state).
network_as_before() {
  eventually 10 same_network_state_as "$before" && return 0
  fail "$1: the network is not as before the connect"
  diff <(echo "$before") <(network_state) >&2
}

# A disconnect: the server's route goes and the network is as before.
disconnected() {
  click_at "$main" "${main_connect[@]}"
  eventually 10 no_server_route || fail "the disconnect left the server's route"
  as_before "after a disconnect"
}

# A kill -9 and the next start, then a SIGTERM, each after a connect (CONNECT, a function;
# connect where none is named) and the test's checks of it.
#   ended_by_signals [CONNECT]
ended_by_signals() {
  local connect_with=${1:-connect}
  "$connect_with" || return 1
  connected_checks "connected again"
  kill -KILL "$program_pid"
  eventually 10 ended "$program_pid" || fail "the program did not end on SIGKILL"
  after_kill "after a kill -9"
  start_program
  main=$(window_of_size 370 600) || { fail "no main window after the next start"; return 1; }
  as_before "the next start after a kill -9"

  "$connect_with" || return 1
  connected_checks "connected once more"
  kill -TERM "$program_pid"
  eventually 10 ended "$program_pid" || fail "the program did not end on SIGTERM"
  as_before "after a SIGTERM"
}

connection_ends() {
  disconnected
  ended_by_signals
}
