# Sourced by the whole-program scripts: the client namespace's network as a text, to tell
# whether a connection left it as it was. Expects in_client (runs a command in the client's
# namespace).

# The IPv4 routes of the client namespace but the tunnel adapter's own address routes, each
# line marked ROUTE4.
routes_of_the_system() {
  in_client ip -4 route show table all | grep -v 'dev tun0 .*proto kernel' | sed 's/^/ROUTE4 /'
}

# The routes, rules, addresses and DNS-block tables of the client namespace.
network_state() {
  routes_of_the_system
  # IPv6 link-local addresses settle by themselves after the namespace is made: not ours.
  in_client sh -c 'ip -6 route show table all; ip rule show; ip -o addr show;
                   nft list ruleset | grep -vE "^table |^}$|^[[:space:]]*comment "' | grep -v 'fe80::'
}
same_network_state_as() { [ "$(network_state)" = "$1" ]; }
# Whether the IPv4 routes are those of a network state taken before.
same_routes_as() { [ "$(routes_of_the_system)" = "$(echo "$1" | grep -F ROUTE4)" ]; }
