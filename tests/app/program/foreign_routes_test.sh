#!/usr/bin/env bash
# Another program's routes never hide behind "connected". One table, a row per case:
# - another program's 0.0.0.0/1 and 128.0.0.0/1 through the gateway, put in place of the
#   tunnel's at their metric while connected;
# - the same there before the connect, at metric 0 and at metric 1 (as a second VPN leaves them);
# - a default route of a lower metric than the user's while connected (the halves still win);
# - the tunnel's halves deleted in a loop for 20 s.
# In every row no echo request for 198.51.100.11 reaches the service outside the tunnel while the
# window says connected (in the loop, at most 3 before the connection ends), a connection that
# another program's routes take ends (or is refused) with a message box, the log grows by less
# than 20 KB, and the network is as before once the other program's routes are gone.
# Its log and pictures stay in <build>/program-foreign-routes/<run>.
#   foreign_routes_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-foreign-routes
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_FOREIGN_ROUTES_OWN_OBJECTS "$@"
prepare_program_folder
ns=hfr$$
start_service_and_screen "${ns:0:10}"
. "$root/scripts/network_state.sh"

# The service counts the echo requests for 198.51.100.11 that reach it outside the tunnel (on
# s0 or s1; the tunnel's arrive on stun0).
ip netns exec "$ns-s" nft -f - <<'NFT' || { echo "the service's counter could not be made"; exit 1; }
table inet outside_watch {
  counter echoes {}
  chain watch {
    type filter hook prerouting priority -300;
    iifname { "s0", "s1" } ip daddr 198.51.100.11 icmp type echo-request counter name echoes
  }
}
NFT
outside_echoes() {
  ip netns exec "$ns-s" nft list counter inet outside_watch echoes | sed -n 's/.*packets \([0-9]*\).*/\1/p'
}

log_bytes() { stat -c %s "$out/harlune.log"; }
click_connect() { click_at "$main" "${main_connect[@]}"; }
# The window's connect button reads "connected" now, or not.
not_connected_page() { ! shows_connected; }
no_message_box() { ! message_box >/dev/null; }
close_message_box() {
  answer_message_box || fail "$1: the message box could not be answered"
  eventually 5 no_message_box || fail "$1: the message box did not close"
}
# The log since the row began (begin_row).
begin_row() { row_line=$(wc -l <"$out/harlune.log"); row_bytes=$(log_bytes); }
row_log() { tail -n +"$((row_line + 1))" "$out/harlune.log"; }
said_other_programs_routes() { row_log | grep -qE "another program('s route| keeps removing)"; }
log_grew_little() {
  local grown=$(($(log_bytes) - row_bytes))
  [ "$grown" -lt 20480 ] || fail "$1: the log grew by $grown bytes"
}

# While the window says connected, 20 pings to 198.51.100.11 all go through the tunnel.
nothing_outside_while_connected() {
  local before_count
  shows_connected || return 0
  before_count=$(outside_echoes)
  in_client ping -n -c 20 -i 0.05 -W 1 198.51.100.11 >/dev/null 2>&1
  local outside=$(($(outside_echoes) - before_count))
  [ "$outside" = 0 ] || { fail "$1: $outside of 20 pings to 198.51.100.11 left outside the tunnel while the window says connected"; return 1; }
}

# The other program's work is undone; the network is then as before the row.
as_before() {
  if eventually 10 same_network_state_as "$before"; then
    echo "ROW | $1 | the network as before"
  else
    fail "$1: the network is not as before"
    diff <(echo "$before") <(network_state) >&2
  fi
}

# The connection ended (or was refused) because of another program's routes: the log and a
# message box say so, and the window leaves its connected page.
ended_for_other_routes() { said_other_programs_routes && message_box >/dev/null; }
expect_ended() {
  if eventually 10 ended_for_other_routes; then
    echo "ROW | $1 | ended with a message: $(row_log | grep -m1 -E "another program('s route| keeps removing)" | cut -c1-150)"
  else
    fail "$1: no message that another program's routes take the traffic"
  fi
  eventually 5 not_connected_page || fail "$1: the window still shows its connected page"
  nothing_outside_while_connected "$1"
  local box
  box=$(message_box) && picture_of "$box" "$out/message-$(echo "$1" | tr ' ' '-').png"
  close_message_box "$1"
  log_grew_little "$1"
}

# The tunnel's metric, as it made its halves.
tunnel_metric() { in_client ip -4 route show 0.0.0.0/1 dev tun0 | sed -n 's/.* metric \([0-9]*\).*/\1/p' | head -n1; }

second_router
start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window"; exit 1; }

# --- Replaced at the tunnel's metric while connected -------------------------------------------
before=$(network_state)
connect_and_picture || exit 1
begin_row
metric=$(tunnel_metric)
metric=${metric:-0}
in_client ip route replace 0.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
in_client ip route replace 128.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
expect_ended "halves replaced at metric $metric while connected"
in_client ip route del 0.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
in_client ip route del 128.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
as_before "halves replaced at metric $metric while connected"

# --- There before the connect, at metric 0 and at metric 1 --------------------------------------
for metric in 0 1; do
  in_client ip route add 0.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
  in_client ip route add 128.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
  before=$(network_state)
  before_logins=$(logins)
  begin_row
  click_connect
  refused_or_logged_in() { message_box >/dev/null || more_logins_than "$before_logins"; }
  eventually 30 refused_or_logged_in || fail "halves at metric $metric before the connect: neither refused nor logged in"
  expect_ended "halves at metric $metric before the connect"
  as_before "halves at metric $metric before the connect, refused"
  in_client ip route del 0.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
  in_client ip route del 128.0.0.0/1 via 192.0.2.1 dev c0 metric "$metric"
done

# --- A default of a lower metric than the user's, while connected -------------------------------
in_client ip route replace default via 192.0.2.1 dev c0 metric 10
in_client ip route del default via 192.0.2.1 dev c0 metric 0 2>/dev/null
before=$(network_state)
connect_and_picture || exit 1
begin_row
in_client ip link set c1 up
in_client ip route add default via 172.16.7.1 dev c1 metric 1
# The halves are narrower than any default: the tunnel keeps the traffic, and the window says so.
eventually 10 answers || fail "a lower default: nothing answers through the tunnel"
eventually 10 shows_connected || fail "a lower default: the window left its connected page"
if said_other_programs_routes; then fail "a lower default: the connection ended though the halves still win"; fi
nothing_outside_while_connected "a lower default while connected" &&
  echo "ROW | a default of a lower metric while connected | connected, every ping through the tunnel"
click_connect
eventually 10 not_connected_page || fail "a lower default: the window did not disconnect"
in_client ip route del default via 172.16.7.1 dev c1 metric 1
in_client ip link set c1 down
as_before "a default of a lower metric, disconnected"
in_client ip route replace default via 192.0.2.1 dev c0
in_client ip route del default via 192.0.2.1 dev c0 metric 10
log_grew_little "a default of a lower metric"

# --- Deleted in a loop for 20 s -----------------------------------------------------------------
# Counted by the kernel's own times, not by when this script notices: every echo request that
# reaches the service outside the tunnel is stamped on arrival, and the connection's end is the
# moment the program deletes its route to the server (its first step in ending). Echoes after
# that are the computer's own traffic again, rightly outside.
before=$(network_state)
connect_and_picture || exit 1
begin_row
stamps=$out/loop-outside-echoes.txt
ip netns exec "$ns-s" python3 "$root/tests/app/program/echo_stamps.py" 198.51.100.11 s0 s1 >"$stamps" &
sniffer=$!
pids+=("$sniffer")
# Real-time, so that its stamps (taken as it reads) are not late on a loaded machine.
routes_seen=$out/loop-route-changes.txt
ip netns exec "$ns-c" chrt -f 10 ip -ts monitor route >"$routes_seen" &
monitor=$!
pids+=("$monitor")
sniffer_ready() { grep -q '^ready' "$stamps"; }
eventually 10 sniffer_ready || fail "deleted in a loop: the echo sniffer did not start"
# A route of a table nobody reads shows when the monitor listens.
in_client ip route add blackhole 192.0.2.250/32 table 250
monitor_ready() { grep -q '192.0.2.250' "$routes_seen"; }
eventually 10 monitor_ready || fail "deleted in a loop: the route monitor did not start"
in_client ip route del blackhole 192.0.2.250/32 table 250
ip netns exec "$ns-c" ping -n -i 0.05 -W 1 198.51.100.11 >"$out/ping-loop.txt" 2>&1 &
pinger=$!
pids+=("$pinger")
loop_start=$(date +%s%N)
ip netns exec "$ns-c" bash -c 'end=$((SECONDS + 20)); while [ "$SECONDS" -lt "$end" ]; do
  ip route del 0.0.0.0/1 dev tun0 2>/dev/null; ip route del 128.0.0.0/1 dev tun0 2>/dev/null; done' &
looper=$!
pids+=("$looper")
# The time (ns) the program deleted its route to the server; fails before.
end_ns() {
  local line
  line=$(grep -m1 'Deleted 198.51.100.10 via 192.0.2.1' "$routes_seen") || return 1
  date -d "$(echo "$line" | sed -n 's/^\[\([^]]*\)\].*/\1/p')" +%s%N
}
connection_ended() { end_ns >/dev/null; }
# Echo requests outside, stamped before / after the given time (ns).
echoes_before() { awk -v end="$1" '$1 ~ /^[0-9]+$/ && $1 < end' "$stamps" | wc -l; }
all_echoes() { grep -c '^[0-9]' "$stamps"; }
echo_after() { [ "$(awk -v end="$1" '$1 ~ /^[0-9]+$/ && $1 >= end' "$stamps" | wc -l)" -gt 0 ]; }
if ! eventually 5 connection_ended; then
  fail "deleted in a loop: the connection did not end within 5 s ($(all_echoes) pings outside meanwhile)"
else
  ended=$(end_ns)
  # The pings go on outside after the end: one stamped after it shows that the sniffer has
  # written every echo that arrived before.
  eventually 10 echo_after "$ended" || fail "deleted in a loop: no echo outside after the end"
  outside=$(echoes_before "$ended")
  if [ "$outside" -gt 3 ]; then
    fail "deleted in a loop: $outside pings to 198.51.100.11 left outside the tunnel before the connection ended ($(((ended - loop_start) / 1000000)) ms after the loop began)"
  else
    echo "ROW | the halves deleted in a loop | ended $(((ended - loop_start) / 1000000)) ms after the loop began, $outside ping(s) outside before"
  fi
fi
wait "$looper"
kill "$pinger" "$sniffer" "$monitor"
grown=$(($(log_bytes) - row_bytes))
if [ "$grown" -lt 20480 ]; then
  echo "ROW | the halves deleted in a loop for 20 s | the log grew by $grown bytes"
else
  fail "deleted in a loop: the log grew by $grown bytes"
fi
said_other_programs_routes || fail "deleted in a loop: the log does not say another program removes the routes"
message_box >/dev/null || fail "deleted in a loop: no message box"
close_message_box "deleted in a loop"
eventually 5 not_connected_page || fail "deleted in a loop: the window still shows its connected page"
as_before "the halves deleted in a loop for 20 s"

click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
if [ "$failures" = 0 ]; then echo "foreign routes: all checks passed"; fi
[ "$failures" = 0 ]
