#!/usr/bin/env bash
# The whole program beside a TUN device of the user's: tun1, persistent, up, with an address
# and a host route 172.31.0.99 through it (a private network, as a company's VPN carries: while
# connected, the internet goes through the tunnel alone), no process attached. A start, a
# connect, a disconnect, a kill -9 while connected and the next start leave tun1 exactly as it
# was (its flags as `ip -d link` and /sys show them, vnet_hdr among them; its address; its
# routes; its IPv4 and IPv6 settings, ignore_routes_with_linkdown among them), and a ping to
# 172.31.0.99 still goes into tun1 and nowhere else. The program's own adapter, tun0, is down
# after the kill -9 and the next start. Its log stays in <build>/program-user-tun/<run>.
#   user_tun_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-user-tun
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping
with_own_named_objects HARLUNE_USER_TUN_OWN_OBJECTS "$@"
prepare_program_folder
ns=hut$$
start_service_and_screen "${ns:0:10}"

# --- The user's device, and what counts the pings to its route -------------------------------
user_host=172.31.0.99
in_client ip tuntap add dev tun1 mode tun
in_client ip addr add 10.77.0.1/24 dev tun1
in_client ip link set dev tun1 up
in_client ip route add "$user_host/32" dev tun1
in_client nft -f - <<EOF
table inet user_tun {
  counter into_tun1 {}
  counter elsewhere {}
  chain out {
    type filter hook output priority 0; policy accept;
    ip daddr $user_host oifname "tun1" counter name into_tun1
    ip daddr $user_host oifname != "tun1" counter name elsewhere
  }
}
EOF

# Everything of tun1 that the program could change.
user_device() {
  in_client sh -c 'ip -d link show dev tun1; cat /sys/class/net/tun1/tun_flags; ip addr show dev tun1;
                   ip route show table all dev tun1;
                   grep -r . /proc/sys/net/ipv4/conf/tun1/ /proc/sys/net/ipv6/conf/tun1/ 2>/dev/null'
}
packets_of() { in_client nft list counter inet user_tun "$1" | awk '/packets/ {print $2}'; }
# A ping to the user's host enters tun1 (nothing answers it there), and none ever went elsewhere.
ping_enters_tun1() {
  local before
  before=$(packets_of into_tun1)
  in_client ping -n -c 1 -W 1 "$user_host" >/dev/null 2>&1
  [ "$(packets_of into_tun1)" -gt "$before" ] && [ "$(packets_of elsewhere)" = 0 ]
}

before=$(user_device)
grep -q 'vnet_hdr off' <<<"$before" || { echo "tun1 was not made as the user's device is: $before"; exit 1; }
ping_enters_tun1 || { echo "the user's route does not carry the ping before the program starts"; exit 1; }

# tun1 exactly as before and still carrying its route's traffic.
as_before() {
  local now
  now=$(user_device)
  if [ "$now" = "$before" ]; then
    echo "ROW | $1 | tun1 as before: flags $(grep -o 'vnet_hdr [a-z]*' <<<"$now"), $(grep -o 'ipv4/conf/tun1/ignore_routes_with_linkdown:[0-9]' <<<"$now")"
  else
    fail "$1: tun1 changed"
    diff <(echo "$before") <(echo "$now") >&2
  fi
  ping_enters_tun1 || fail "$1: a ping to $user_host does not go into tun1 ($(packets_of elsewhere) went elsewhere)"
}
tun0_down() { ! in_client ip link show dev tun0 | grep -qE '[<,]UP[,>]'; }

# --- A start, a connect, a disconnect ----------------------------------------------------------
start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window"; exit 1; }
as_before "started"
connect || exit 1
as_before "connected"
click_at "$main" "${main_connect[@]}"
eventually 10 no_server_route || fail "the disconnect left the server's route"
as_before "after a disconnect"

# --- A kill -9 while connected and the next start ----------------------------------------------
connect || exit 1
kill_and_start_again || exit 1
as_before "the next start after a kill -9"
if eventually 10 tun0_down; then
  echo "ROW | the next start after a kill -9 | tun0 down: $(in_client ip -o link show dev tun0 | grep -o '<[^>]*>')"
else
  fail "tun0 is still up after the kill -9 and the next start: $(in_client ip -o link show dev tun0)"
fi

if [ "$failures" = 0 ]; then echo "user's TUN device: all checks passed"; fi
[ "$failures" = 0 ]
