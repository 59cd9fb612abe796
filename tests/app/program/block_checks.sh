# Sourced by the whole-program tests of the blocks that hold while connected, after
# connected_program.sh: a network with IPv6 beside IPv4 (the client has 2001:db8:1::2/64 on c0
# and a default IPv6 route through 2001:db8:1::1, the service side, with 2001:db8:2::11 behind
# it), probes of what is answered (the service side's resolvers answer www.brimsel.test at
# 192.0.2.1, outside the tunnel, and 203.0.113.53, through it), and the ends of a connection.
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

# The ends of a connection, each after a connect and the test's checks of it: a disconnect, a
# kill -9 and the next start, a SIGTERM. Expects the program connected and checked once, main
# its main window, and the test's functions connected_checks WHAT (while connected) and
# as_before WHAT (once the program let go).
connection_ends() {
  click_at "$main" "${main_connect[@]}"
  eventually 10 no_server_route || fail "the disconnect left the server's route"
  as_before "after a disconnect"

  connect || return 1
  connected_checks "connected again"
  kill -KILL "$program_pid"
  eventually 10 ended "$program_pid" || fail "the program did not end on SIGKILL"
  start_program
  main=$(window_of_size 370 600) || { fail "no main window after the next start"; return 1; }
  as_before "the next start after a kill -9"

  connect || return 1
  connected_checks "connected once more"
  kill -TERM "$program_pid"
  eventually 10 ended "$program_pid" || fail "the program did not end on SIGTERM"
  as_before "after a SIGTERM"
}
