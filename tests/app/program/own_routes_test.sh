#!/usr/bin/env bash
# The whole program keeps the tunnel's own routes and removes only the routes it made.
# - Routes there before the connect (the user's host route to the server through the same gateway
#   and link, one through another gateway, and one of the program's own that an earlier run left
#   in its record): after a disconnect, and after a kill -9 and the next start (and a SIGTERM,
#   with the user's route), the network is as before; with the user's route, a move to another network whose old link reaches nothing
#   leaves the log and the window saying what is so.
# - Another program removes the tunnel's routes (0.0.0.0/1, 128.0.0.0/1, 8.8.8.8 through tun0)
#   while a ping goes to 198.51.100.11 every 0.2 s: they are back within 2 s, in the route record
#   too, and the service never sees an echo request for that address outside the tunnel.
# - The tunnel's link is taken down, so its routes cannot be made again: the connection ends
#   within 2 s, the window says so, and the network is as before the connect.
# Its log and pictures stay in <build>/program-own-routes/<run>.
#   own_routes_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-own-routes
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_OWN_ROUTES_OWN_OBJECTS "$@"
prepare_program_folder
ns=hor$$
start_service_and_screen "${ns:0:10}"
. "$root/scripts/network_state.sh"

record=$out/program/brimsel.routes

# The service counts the echo requests for 198.51.100.11 that reach it outside the tunnel (on
# s0; the tunnel's arrive on stun0).
ip netns exec "$ns-s" nft -f - <<'NFT' || { echo "the service's counter could not be made"; exit 1; }
table inet outside_watch {
  counter echoes {}
  chain watch {
    type filter hook prerouting priority -300;
    iifname "s0" ip daddr 198.51.100.11 icmp type echo-request counter name echoes
  }
}
NFT
outside_echoes() {
  ip netns exec "$ns-s" nft list counter inet outside_watch echoes | sed -n 's/.*packets \([0-9]*\).*/\1/p'
}

# The three routes into the tunnel in the record (addresses in host order).
tunnel_routes_recorded() {
  grep -q '^0 2147483648 ' "$record" && grep -q '^2147483648 2147483648 ' "$record" &&
    grep -q '^134744072 4294967295 ' "$record"
}

disconnect() { click_at "$main" "${main_connect[@]}"; }

# After a disconnect, or after the next start: the network as before, the adapter's address
# included.
as_before() {
  local check=same_network_state_as
  if eventually 10 "$check" "$before"; then
    echo "ROW | $1 | the network as before"
  else
    fail "$1: the network is not as before the connect"
    diff <(echo "$before") <(network_state) >&2
  fi
}

# Connect and disconnect, then connect, kill -9 and start again: the network as before each time.
both_ends() {
  connect_and_picture || return 1
  disconnect
  as_before "$1, connect and disconnect"
  connect_and_picture || return 1
  kill_and_start_again || return 1
  as_before "$1, connect, kill -9 and the next start"
}

second_router
before=$(network_state)
start_program
sign_in || exit 1

# --- The user's host route to the server through the same gateway and link ---------------------
in_client ip route add 198.51.100.10 via 192.0.2.1 dev c0
before=$(network_state)
both_ends "the user's route to the server through the same gateway"
# SIGTERM, as a log-out sends it: the program ends as a disconnect leaves the network.
connect_and_picture || exit 1
kill -TERM "$program_pid"
eventually 10 ended "$program_pid" || fail "the program did not end on SIGTERM"
as_before "the user's route to the server through the same gateway, SIGTERM"
start_program
main=$(window_of_size 370 600) || { fail "no main window after the start"; exit 1; }

# The same, and a move to another network while the old link stays up but reaches nothing.
connect_and_picture || exit 1
lines_before=$(wc -l <"$out/harlune.log")
ip netns exec "$ns-s" nft -f - <<'NFT'
table inet dead_link {
  chain drop_all {
    type filter hook prerouting priority -200;
    iifname "s0" drop
  }
}
NFT
in_client ip link set c1 up
in_client ip route replace default via 172.16.7.1 dev c1
moved=$(now_ms)
# The access session keeps to the interface of the default route, where the user's route (on
# c0) takes none of its traffic: the program's own route through 172.16.7.1 carries it, and the
# log and the window say so.
eventually 10 answers || fail "nothing goes through the tunnel $(($(now_ms) - moved)) ms after the move"
# The repair pass writes its line on its own time, which may be after the first answer.
said_since_move() { logged_after "$lines_before" "$1" >/dev/null; }
eventually 10 said_since_move 'server 198.51.100.10 goes through 172.16.7.1 again' ||
  fail "the log does not say that the server's traffic goes through 172.16.7.1"
after_move=$(tail -n +"$((lines_before + 1))" "$out/harlune.log")
if grep -q 'this program did not make (through 192.0.2.1 .*the server.s traffic goes there' <<<"$after_move"; then
  fail "the log says the user's route on the link left takes the server's traffic"
fi
grep -E 'server 198.51.100.10|did not make' <<<"$after_move"
eventually 10 shows_connected || fail "traffic flows through the tunnel but the window does not say connected"
echo "ROW | the user's route, moved to another network | traffic through the tunnel via 172.16.7.1, the log and the window say so"
ip netns exec "$ns-s" nft delete table inet dead_link
in_client ip route replace default via 192.0.2.1 dev c0
in_client ip link set c1 down
connected_again() { answers && shows_connected; }
eventually 20 connected_again || fail "back on the first network, the tunnel or the window is not connected again"
disconnect
as_before "the user's route, moved to another network and back, disconnected"
in_client ip route del 198.51.100.10 via 192.0.2.1 dev c0

# --- The user's host route to the server through another gateway --------------------------------
in_client ip link set c1 up
in_client ip route add 198.51.100.10 via 172.16.7.1 dev c1
before=$(network_state)
both_ends "the user's route to the server through another gateway"
in_client ip route del 198.51.100.10 via 172.16.7.1 dev c1
in_client ip link set c1 down

# --- One of the program's own routes that an earlier run left in its record ---------------------
main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
before=$(network_state)
in_client ip route add 198.51.100.10 via 192.0.2.1 dev c0 proto static metric 1
sleep 0 &
gone=$!
wait "$gone"
# The earlier version's record: its writer (a process that has ended), routes without a metric.
printf 'writer %s 1\n3325256714 4294967295 3221225985 %s\n' "$gone" "$(in_client cat /sys/class/net/c0/ifindex)" \
  >"$record"
chmod 600 "$record"
start_program
main=$(window_of_size 370 600) || { fail "no main window after the start"; exit 1; }
eventually 10 same_routes_as "$before" || fail "the start did not remove the route the earlier run recorded"
both_ends "the program's own route left by an earlier run"

# --- Another program removes the tunnel's routes ------------------------------------------------
before=$(network_state)
connect_and_picture || exit 1
# Not through in_client: a function in the background is a shell of its own, and ending it
# would leave the ping running.
pings=$out/ping-198.51.100.11.txt
ip netns exec "$ns-c" ping -n -i 0.2 -W 1 198.51.100.11 >"$pings" 2>&1 &
pinger=$!
pids+=("$pinger")
# Echo replies the ping has seen so far; whether there are more than N.
replies() { grep -c 'bytes from' "$pings"; }
replies_beyond() { [ "$(replies)" -gt "$1" ]; }
eventually 5 replies_beyond 0 || fail "198.51.100.11 does not answer through the tunnel"
outside_before=$(outside_echoes)
removed=$(now_ms)
in_client ip -batch - <<'IP'
route del 0.0.0.0/1 dev tun0
route del 128.0.0.0/1 dev tun0
route del 8.8.8.8 dev tun0
IP
if eventually 2 tunnel_routes_in_place; then
  echo "ROW | the tunnel's routes removed by another program | made again $(($(now_ms) - removed)) ms after"
else
  fail "the tunnel's routes are not made again within 2 s"
  in_client ip -4 route show >&2
fi
# Pings sent after the routes came back have crossed the tunnel, so any sent before them has
# arrived wherever it went.
answered=$(replies)
eventually 5 replies_beyond "$((answered + 1))" || true
kill "$pinger"
outside=$(($(outside_echoes) - outside_before))
[ "$outside" = 0 ] || fail "$outside echo requests for 198.51.100.11 reached the service outside the tunnel"
eventually 5 tunnel_routes_recorded || { fail "the record does not hold the tunnel's routes"; cat "$record" >&2; }
eventually 5 shows_connected || fail "the window left its connected page"
in_client ping -n -c 1 -W 2 198.51.100.11 >/dev/null 2>&1 || fail "198.51.100.11 does not answer through the tunnel"
[ "$(($(outside_echoes) - outside_before))" = 0 ] || fail "198.51.100.11 answered outside the tunnel"

# --- The tunnel's routes cannot be made again ---------------------------------------------------
in_client ip link set tun0 down
lost=$(now_ms)
ended_and_said() { grep -q 'the connection ended: the routes into the tunnel' "$out/harlune.log" && message_box >/dev/null; }
if eventually 2 ended_and_said; then
  echo "ROW | the tunnel's routes cannot be made again | the connection ended and said so $(($(now_ms) - lost)) ms after"
else
  fail "the connection did not end, or said nothing, within 2 s of its routes becoming impossible"
fi
answer_message_box || fail "the message box could not be answered"
no_message_box() { ! message_box >/dev/null; }
eventually 5 no_message_box || fail "the message box did not close"
not_connected_page() { ! shows_connected; }
eventually 5 not_connected_page || fail "the window still shows its connected page"
as_before "the tunnel's link taken down"

main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
if [ "$failures" = 0 ]; then echo "own routes: all checks passed"; fi
[ "$failures" = 0 ]
