#!/usr/bin/env bash
# The tunnel's own datagrams never enter the tunnel, whatever the network does while the whole
# program is connected through its window. While a ping goes into the tunnel every 0.2 s, the
# client's link goes down for 5 s and for 90 s, flaps 10 times in 20 s, and the computer moves
# between two networks 10 times. Throughout, nothing the kernel routes into tun0 is a datagram
# to a tunnel server (a counter in the client's namespace), the program's CPU over the 90 s
# away stays under 2 s, the window says the network is away, and its log still holds the
# connect; after each return a ping through the tunnel answers again. Its log and pictures stay
# in <build>/program-no-loop/<run> (or $HARLUNE_TEST_OUT).
#   no_loop_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-no-loop "${HARLUNE_TEST_OUT:-}"
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_NO_LOOP_OWN_OBJECTS "$@"
prepare_program_folder
ns=hnl$$
start_service_and_screen "${ns:0:10}"

second_router

# What the kernel routes into tun0, counted as it leaves: every packet, the pings of the test,
# and the datagrams to the tunnel's servers (the tunnel's own, which must never be there).
in_client nft -f - <<'EOF'
table ip noloop_count {
  counter into_tunnel {}
  counter pings {}
  counter own_datagrams {}
  chain out {
    type filter hook postrouting priority 0; policy accept;
    oifname "tun0" counter name into_tunnel
    oifname "tun0" ip daddr 203.0.113.5 icmp type echo-request counter name pings
    oifname "tun0" ip daddr { 198.51.100.10, 198.51.100.11 } udp dport { 443, 53 } counter name own_datagrams
  }
}
EOF
packets() { in_client nft list counter ip noloop_count "$1" | awk '/packets/ { print $2 }'; }
reset_counters() { in_client nft reset counters table ip noloop_count >/dev/null; }

# Clock ticks of CPU the program has used (user and system): all of it, and its window's (its
# UI thread, the one that started it, and the thread that draws on the display).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
ui_ticks() {
  local task ticks=0
  for task in "/proc/$program_pid/task/"*; do
    if [ "${task##*/}" = "$program_pid" ] || [ "$(cat "$task/comm" 2>/dev/null)" = x-display ]; then
      ticks=$((ticks + $(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null || echo 0)))
    fi
  done
  echo "$ticks"
}
ticks_per_second=$(getconf CLK_TCK)
ms_of() { echo $(($1 * 1000 / ticks_per_second)); }

away_line_shown() { grep -q 'the network is away, the tunnel waits for it' "$out/harlune.log"; }

# While the network is away: what went into tun0 since the counters were reset, SECONDS ago.
# WHAT names the case; prints its row.
nothing_of_its_own_in_tunnel() {
  local what=$1 seconds=$2 own total pings
  own=$(packets own_datagrams)
  total=$(packets into_tunnel)
  pings=$(packets pings)
  echo "ROW | $what | into tun0: $total packets, $pings of them the pings, $own the tunnel's own datagrams"
  [ "$own" = 0 ] || fail "$what: $own of the tunnel's own datagrams went into the tunnel"
  # Besides the pings only what the program's other sessions send while no route leads
  # elsewhere (the service calls and their keep-alive): a few a second, never a flood.
  [ "$total" -le $((pings + 20 + 5 * seconds)) ] || fail "$what: $total packets went into the tunnel, $pings of them pings"
}

# The tunnel carries the ping again within 15 s of the network's return.
answers_again() {
  local what=$1 returned=$2
  if eventually 15 answers; then
    echo "ROW | $what | first ping through the tunnel $(($(now_ms) - returned)) ms after the network's return"
  else
    fail "$what: no answer through the tunnel within 15 s of the network's return"
    in_client ip -4 route show >&2
  fi
}

link_back() {
  in_client ip link set c0 up
  in_client ip route replace default via 192.0.2.1 dev c0
}

# The link goes down for SECONDS and comes back with its default route.
link_down_for() {
  local seconds=$1 what="link down $1 s" ticks ui returned
  reset_counters
  ticks=$(cpu_ticks)
  ui=$(ui_ticks)
  in_client ip link set c0 down
  sleep "$seconds"
  ticks=$(($(cpu_ticks) - ticks))
  ui=$(($(ui_ticks) - ui))
  nothing_of_its_own_in_tunnel "$what" "$seconds"
  echo "ROW | $what | CPU of the program while away: $(ms_of "$ticks") ms, $(ms_of "$ui") ms of it the window's" \
    "(its connecting page), $(ms_of $((ticks - ui))) ms the tunnel's and the network's threads"
  # The window's connecting page animates as at any connect; what a loop would burn is the
  # other threads' time.
  if [ "$seconds" -ge 90 ] && [ "$(ms_of $((ticks - ui)))" -ge 2000 ]; then
    fail "$what: the program's threads but the window's used $(ms_of $((ticks - ui))) ms of CPU while away"
  fi
  if [ "$seconds" -ge 5 ]; then
    # The window's own line says whose fault it is (the link is still down: a late line may come).
    if picture_of "$main" "$out/away-$seconds-s.png" && eventually 5 away_line_shown; then
      :
    else
      fail "$what: the window does not say the network is away"
    fi
  fi
  link_back
  returned=$(now_ms)
  answers_again "$what" "$returned"
}

# A weak Wi-Fi: down 1 s, up 1 s, ten times.
link_flapping() {
  local what="link flapping 10 times in 20 s" i returned started
  reset_counters
  started=$(now_ms)
  for i in 1 2 3 4 5 6 7 8 9 10; do
    in_client ip link set c0 down
    sleep 1
    link_back
    sleep 1
  done
  returned=$(now_ms)
  nothing_of_its_own_in_tunnel "$what" $(((returned - started) / 1000))
  answers_again "$what" "$returned"
}

# The default route moves to NEW (through GATEWAY) and the link OLD goes down.
move_to() {
  local new=$1 old=$2 gateway=$3 what="moved to $1 ($4)" returned started
  reset_counters
  started=$(now_ms)
  in_client ip link set "$new" up
  in_client ip route replace default via "$gateway" dev "$new"
  in_client ip link set "$old" down
  returned=$(now_ms)
  answers_again "$what" "$returned"
  nothing_of_its_own_in_tunnel "$what" $((($(now_ms) - started) / 1000))
}

start_program
sign_in || exit 1
connect_and_picture || exit 1
# The engine's log of the connect, which a flood of lines would push out of app.log; the log is
# written on the program's own time.
connect_logged() { grep -qF 'device [tun0] opened' "$out/program/app.log" 2>/dev/null; }
eventually 10 connect_logged || fail "app.log does not tell of the connect"
connect_line=$(grep -m1 -F 'device [tun0] opened' "$out/program/app.log" 2>/dev/null)

# Not through in_client: ending a function in the background would leave its ping running.
ip netns exec "$ns-c" ping -n -i 0.2 203.0.113.5 >/dev/null 2>&1 &
pids+=("$!")

link_down_for 5
link_down_for 90
grep -qF "$connect_line" "$out/program/app.log" || fail "app.log no longer holds the connect"
echo "ROW | app.log after 90 s away | $(stat -c %s "$out/program/app.log") bytes$(
  [ -e "$out/program/app.log.1" ] && echo ", and app.log.1")"
link_flapping
for i in 1 2 3 4 5; do
  move_to c1 c0 172.16.7.1 "move $((2 * i - 1))"
  move_to c0 c1 192.0.2.1 "move $((2 * i))"
done
eventually 10 shows_connected || fail "the window does not show the connected page at the end"

click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
if [ "$failures" = 0 ]; then echo "no loop: all checks passed"; fi
[ "$failures" = 0 ]
