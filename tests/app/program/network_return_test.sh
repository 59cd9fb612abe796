#!/usr/bin/env bash
# The whole program follows the network while connected through its window. The client's link
# goes down for 2 s and for 10 s and comes back with its default route; the computer moves to
# another network (a second router comes up, the default route moves to it, the first link goes
# down). Each time a ping through the tunnel answers within 10 s of the network's return, the
# server's host route goes through the gateway of the moment, traffic stays in the tunnel and
# DNS stays blocked while the network is away, and the window shows its connected page again.
# The same when another program removes the server's route, and when the link loses its carrier
# for 20 s (the window leaves its connected page within 2 s). When another program removes the
# default route but the link and the server's route stay, the window stays connected.
# A disconnect afterwards leaves the network as it was before the connect; a kill -9 instead
# leaves it so once the next start has run, the tunnel adapter's address included. Its log and pictures stay in
# <build>/program-network-return/<run>.
#   network_return_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-network-return
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_NETWORK_RETURN_OWN_OBJECTS "$@"
prepare_program_folder
ns=hnr$$
start_service_and_screen "${ns:0:10}"
. "$root/scripts/network_state.sh"

# While the network is away: traffic into the tunnel, DNS blocked.
held_in_tunnel() {
  tunnel_takes_the_default_route || fail "$1: traffic leaves outside the tunnel while the network is away"
  # A listing may come back empty while the machine is busy: only a block that stays away fails.
  if ! eventually 5 dns_block; then
    fail "$1: no DNS block while the network is away"
    in_client nft list ruleset >&2
  fi
}
shows_other_than_connected() { ! shows_connected; }
# The window has left its connected page and the log says why.
shows_away() { shows_other_than_connected && logged 'the network is away'; }
default_route_linkdown() { in_client ip -4 route show default | grep -q linkdown; }
no_route_record() { [ ! -s "$out/program/brimsel.routes" ]; }

# The network came back at $1 (ms): a ping through the tunnel within 10 s, the host route through
# gateway $3 on $4 (the repair pass makes it on its own time, which may well be after the first
# answer: the sessions keep to the interface meanwhile), the connected page. Prints the row of
# the table.
came_back() {
  local what=$2 gateway=$3 device=$4 returned=$1 answered=
  while [ $(($(now_ms) - returned)) -lt 10000 ]; do
    if answers; then
      answered=$(($(now_ms) - returned))
      break
    fi
  done
  if [ -z "$answered" ]; then
    fail "$what: no answer through the tunnel within 10 s of the network's return"
    in_client ip -4 route show >&2
    return 1
  fi
  tunnel_takes_the_default_route || fail "$what: the answer came outside the tunnel"
  if ! eventually 10 server_route_via "$gateway" "$device"; then
    fail "$what: the server's route is not through $gateway on $device 10 s after the first answer"
    in_client ip -4 route show >&2
  fi
  eventually 10 shows_connected || fail "$what: the window does not show the connected page"
  cp "$out/now.png" "$out/after-$(echo "$what" | tr ' ' '-').png"
  echo "ROW | $what | first ping through the tunnel ${answered} ms after the network's return"
}

# The client's link goes down for SECONDS and comes back with its default route, as a Wi-Fi
# reconnect or a cable plugged in again does.
link_down_for() {
  local seconds=$1 what="link down $1 s" returned
  in_client ip link set c0 down
  held_in_tunnel "$what"
  if eventually 5 shows_away; then
    cp "$out/now.png" "$out/away-$seconds-s.png"
  else
    fail "$what: the window does not leave its connected page while the network is away"
  fi
  # The time away is what this case is about.
  sleep "$seconds"
  held_in_tunnel "$what"
  in_client ip link set c0 up
  in_client ip route add default via 192.0.2.1 dev c0
  returned=$(now_ms)
  came_back "$returned" "$what" 192.0.2.1 c0
}

# The client's link loses its carrier for SECONDS (the router's end goes down): the link stays up
# and keeps its routes, marked linkdown, and nothing gets through. The window leaves its
# connected page within 2 s (its own line in the log tells when; a picture of a busy screen takes
# longer than that to take and compare, so the picture only confirms the page) and shows it
# again once the carrier is back and traffic flows.
window_away_lines() { grep -c '\[MainWnd\].*network is away' "$out/harlune.log" 2>/dev/null || true; }
carrier_lost_for() {
  local seconds=$1 what="carrier lost $1 s" lines lost left= returned
  lines=$(window_away_lines)
  ip netns exec "$ns-s" ip link set s0 down
  lost=$(now_ms)
  while [ $(($(now_ms) - lost)) -le 2000 ]; do
    if [ "$(window_away_lines)" -gt "$lines" ]; then
      left=$(($(now_ms) - lost))
      break
    fi
    sleep 0.05
  done
  if [ -n "$left" ]; then
    echo "ROW | $what | the window left its connected page $left ms after the carrier's loss"
  else
    fail "$what: the window still shows the connected page 2 s after the carrier's loss"
  fi
  if eventually 5 shows_other_than_connected; then
    cp "$out/now.png" "$out/away-carrier-$seconds-s.png"
  else
    fail "$what: the window's picture is still its connected page"
  fi
  eventually 5 default_route_linkdown || fail "$what: the default route is not marked linkdown"
  held_in_tunnel "$what"
  sleep "$seconds"
  shows_other_than_connected || fail "$what: the window shows the connected page while the carrier is away"
  held_in_tunnel "$what"
  ip netns exec "$ns-s" ip link set s0 up
  returned=$(now_ms)
  came_back "$returned" "$what" 192.0.2.1 c0
}

# Another program removes the server's route while the network stays.
route_removed() {
  local what="the server's route removed by another program" removed
  in_client ip route del 198.51.100.10/32
  removed=$(now_ms)
  came_back "$removed" "$what" 192.0.2.1 c0
}

# Another program removes the default route; the link and the server's route stay. The tunnel
# carries traffic, so the window stays connected and never says the network is away.
default_removed() {
  local what="the default route removed, the server's route kept" lines failed_before=$failures
  lines=$(wc -l <"$out/harlune.log")
  in_client ip route del default via 192.0.2.1 dev c0
  since_removed() { tail -n +"$((lines + 1))" "$out/harlune.log"; }
  looked_without_default() { logged_after "$lines" 'no default gateway' >/dev/null; }
  eventually 5 looked_without_default || fail "$what: the program did not look at the change"
  answers || fail "$what: nothing answers through the tunnel"
  shows_connected || fail "$what: the window left its connected page while traffic flows"
  if logged_after "$lines" 'network is away' >/dev/null; then fail "$what: the window says the network is away"; fi
  since_removed | grep -E 'no default gateway|network is away' | head -n 3
  in_client ip route add default via 192.0.2.1 dev c0
  eventually 10 answers || fail "$what: nothing answers once the default route is back"
  [ "$failures" = "$failed_before" ] && echo "ROW | $what | traffic through the tunnel, the window connected"
}

# A second router on a link of its own (c1, 172.16.7.2 behind 172.16.7.1); the default route moves
# to it and the first link goes down. NEW names the new link, OLD the old one.
move_network() {
  local new=$1 old=$2 gateway=$3 what="moved to another network ($1)" returned
  in_client ip link set "$new" up
  in_client ip route replace default via "$gateway" dev "$new"
  in_client ip link set "$old" down
  returned=$(now_ms)
  came_back "$returned" "$what" "$gateway" "$new"
}

# The network of the start: c0 up with the default route, c1 down.
first_network() {
  in_client ip link set c0 up
  in_client ip route replace default via 192.0.2.1 dev c0
  in_client ip link set c1 down
}

# After a disconnect, or after the next start once a run was killed: the network as it was
# before the connect, the tunnel adapter's address included.
as_before() {
  if ! eventually 10 same_network_state_as "$before"; then
    fail "$1: the network is not as before the connect"
    diff <(echo "$before") <(network_state) >&2
  fi
  eventually 10 no_route_record || fail "$1: the route record is left"
}

disconnect() {
  click_at "$main" "${main_connect[@]}"
  eventually 10 no_server_route || fail "the disconnect left the server's route"
}

second_router
before=$(network_state)
start_program
sign_in || exit 1

# --- The link goes down and comes back; a disconnect ------------------------------------------
connect_and_picture || exit 1
link_down_for 2
link_down_for 10
route_removed
default_removed
carrier_lost_for 20
disconnect
as_before "disconnect after the link came back"

# --- The same, and a kill -9 ------------------------------------------------------------------
connect_and_picture || exit 1
link_down_for 10
kill_and_start_again
as_before "the next start after a kill -9 once the link came back"

# --- Another network; a disconnect, the first network again -------------------------------------
connect_and_picture || exit 1
move_network c1 c0 172.16.7.1
disconnect
first_network
as_before "disconnect after moving to another network"

# --- Another network; a kill -9, the first network again ---------------------------------------
connect_and_picture || exit 1
move_network c1 c0 172.16.7.1
kill_and_start_again
first_network
as_before "the next start after a kill -9 once moved to another network"

main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
if [ "$failures" = 0 ]; then echo "network return: all checks passed"; fi
[ "$failures" = 0 ]
