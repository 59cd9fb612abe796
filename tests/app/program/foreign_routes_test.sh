#!/usr/bin/env bash
# Another program's routes never hide behind "connected". One table, a row per case:
# - another program's 0.0.0.0/1 and 128.0.0.0/1 through the gateway, put in place of the
#   tunnel's at their metric while connected;
# - the same there before the connect, at metric 0 and at metric 1 (as a second VPN leaves them);
# - a default route of a lower metric than the user's while connected (the halves still win);
# - narrower routes and rules that take some internet destination past the tunnel, each on a
#   connection of its own: four quarters through the gateway (as a rogue DHCP server's classless
#   routes make them), while connected and before the connect; one internet host's route; another
#   table's default with the rule added after it; an exit node switched on in a table whose rule
#   came before the connect; a rule for the upper half only; main's widest routes suppressed;
# - routes that are not the internet's, all on one connection, which stays: a private network
#   through the gateway, the user's own host route to the tunnel's server, a bridge's link route
#   (the LAN's own subnet is there throughout); one internet host's route added last ends it, and
#   only it (the watch heard every change before it);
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
said_other_programs_routes() { logged_after "$row_line" "another program('s route| keeps removing)" >/dev/null; }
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
    echo "ROW | $1 | ended with a message: $(logged_after "$row_line" "another program('s route| keeps removing)" | cut -c1-150)"
  else
    fail "$1: no message that another program's routes take the traffic"
  fi
  eventually 5 not_connected_page || fail "$1: the window still shows its connected page"
  nothing_outside_while_connected "$1"
  local box
  box=$(message_box) && picture_of "$box" "$out/message-$(echo "$1" | tr -cs 'A-Za-z0-9\n' '-').png"
  close_message_box "$1"
  log_grew_little "$1"
}

# The connect was refused (its message box shows) or its login went through.
refused_or_logged_in() { message_box >/dev/null || more_logins_than "$before_logins"; }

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

# --- Narrower routes and rules that take internet destinations past the tunnel -----------------
# A row that failed leaves its connection open: closed, so that the next row starts as it did.
close_if_connected() {
  shows_connected || return 0
  click_connect
  eventually 10 not_connected_page || fail "$1: the window did not disconnect"
}
# The other program's change is made while connected; the connection ends with the message, and
# once the change is undone the network is as before.
ends_while_connected() {
  local what=$1 change=$2 undo=$3
  before=$(network_state)
  connect_and_picture || return 1
  begin_row
  in_client sh -c "$change" || fail "$what: the change could not be made"
  expect_ended "$what while connected"
  close_if_connected "$what"
  in_client sh -c "$undo" || fail "$what: the change could not be undone"
  as_before "$what while connected"
}
quarters="for q in 0 64 128 192; do ip route add \$q.0.0.0/2 via 192.0.2.1 dev c0 proto dhcp; done"
no_quarters="for q in 0 64 128 192; do ip route del \$q.0.0.0/2 via 192.0.2.1 dev c0 proto dhcp; done"
ends_while_connected "four quarters through the gateway" "$quarters" "$no_quarters"
ends_while_connected "one internet host's route" "ip route add 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp" \
  "ip route del 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp"
ends_while_connected "another table's default, then its rule" \
  "ip route add default via 192.0.2.1 dev c0 table 51820 && ip rule add pref 100 lookup 51820" \
  "ip rule del pref 100 lookup 51820 && ip route del default via 192.0.2.1 dev c0 table 51820"
ends_while_connected "a rule for the upper half only" \
  "ip route add default via 192.0.2.1 dev c0 table 100 && ip rule add pref 100 to 128.0.0.0/1 lookup 100" \
  "ip rule del pref 100 to 128.0.0.0/1 lookup 100 && ip route del default via 192.0.2.1 dev c0 table 100"
ends_while_connected "main's widest routes suppressed" \
  "ip route add default via 192.0.2.1 dev c0 table 100 && ip rule add pref 40000 lookup 100 &&
   ip rule del pref 32766 && ip rule add pref 32766 lookup main suppress_prefixlength 1" \
  "ip rule del pref 32766 && ip rule add pref 32766 lookup main && ip rule del pref 40000 lookup 100 &&
   ip route del default via 192.0.2.1 dev c0 table 100"
# An exit node: its table's rule was there before the connect, its default comes later.
in_client ip rule add pref 5270 lookup 52
ends_while_connected "an exit node switched on in a table whose rule came first" \
  "ip route add default via 192.0.2.1 dev c0 table 52" "ip route del default via 192.0.2.1 dev c0 table 52"
in_client ip rule del pref 5270 lookup 52

# The four quarters there before the connect: it is refused.
in_client sh -c "$quarters"
before=$(network_state)
before_logins=$(logins)
begin_row
click_connect
eventually 30 refused_or_logged_in || fail "quarters before the connect: neither refused nor logged in"
expect_ended "four quarters before the connect"
close_if_connected "four quarters before the connect"
as_before "four quarters before the connect, refused"
in_client sh -c "$no_quarters"

# --- Routes that are not the internet's: the connection stays ------------------------------------
before=$(network_state)
connect_and_picture || exit 1
begin_row
in_client ip route add 10.50.0.0/16 via 192.0.2.1 dev c0
in_client ip route add 198.51.100.10/32 via 192.0.2.1 dev c0 metric 7
in_client sh -c 'ip link add br9 type bridge && ip addr add 172.17.0.1/16 dev br9 && ip link set br9 up'
nothing_outside_while_connected "routes that are not the internet's" || true
shows_connected || fail "routes that are not the internet's: the window left its connected page"
# Told of after the others: when it ends the connection, and names its route, none of them did.
in_client ip route add 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp
if eventually 10 ended_for_other_routes; then
  if logged_after "$row_line" "another program('s route| keeps removing)" | grep -q "198.51.100.11/255.255.255.255"; then
    echo "ROW | a private network, the user's route to the server, a bridge | connected; the internet host's route after them ended it"
  else
    fail "routes that are not the internet's: the connection ended for another of them: $(logged_after "$row_line" "another program")"
  fi
else
  fail "routes that are not the internet's: the internet host's route added after them did not end the connection"
fi
eventually 5 not_connected_page || fail "routes that are not the internet's: the window still shows its connected page"
close_message_box "routes that are not the internet's"
close_if_connected "routes that are not the internet's"
in_client ip route del 198.51.100.11/32 via 192.0.2.1 dev c0 proto dhcp
in_client ip link del br9
in_client ip route del 198.51.100.10/32 via 192.0.2.1 dev c0 metric 7
in_client ip route del 10.50.0.0/16 via 192.0.2.1 dev c0
as_before "routes that are not the internet's"
log_grew_little "routes that are not the internet's"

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
