#!/usr/bin/env bash
# The whole program ended the way a log-out or shutdown ends it: connected through its window,
# it gets SIGTERM. Within 2 s the computer reaches a host through its own default route again,
# no route on the tunnel device is in use, the DNS block is gone and the servers' recorded
# routes are already removed; the next start connects again. The files the program made are
# the user's alone. Its log stays in <build>/program-session-end.
#   session_end_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
out=$build/program-session-end
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_SESSION_END_OWN_OBJECTS "$@"
prepare_program_folder
ns=hse$$
start_service_and_screen "${ns:0:10}"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A listing can come back empty when it races a change of the ruleset elsewhere on the machine
# (an interrupted dump): ask again before concluding.
dns_block() {
  for _ in 1 2 3 4 5; do
    in_client nft list ruleset 2>/dev/null | grep -q 'dport 53' && return 0
    sleep 0.2
  done
  return 1
}
tunnel_routes() { in_client ip -4 route show table all 2>/dev/null | grep 'dev tun0' | grep -v 'proto kernel'; }

# --- Signed in and connected ---------------------------------------------------------------
start_program
sign_in || exit 1
connect || exit 1
in_client ping -c 2 -W 2 203.0.113.5 >/dev/null || fail "no answer through the tunnel"
dns_block || fail "no DNS block while connected"
in_client ip -4 route show | grep -q '198.51.100.10 via 192.0.2.1' || fail "no route around the tunnel for the server"

for file in brimsel.cfg brimsel.routes app.log dns.cfg; do
  if [ -e "$out/program/$file" ]; then
    mode=$(stat -c %a "$out/program/$file")
    [ "$mode" = 600 ] || fail "$file has mode $mode, not 600"
  else
    [ "$file" = dns.cfg ] || fail "$file was not made"
  fi
done

# --- SIGTERM, as a log-out or shutdown sends it -----------------------------------------------
killed_at=$(now_ms)
kill -TERM "$program_pid"
back_ms=
for _ in $(seq 100); do
  if in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev c0' &&
     in_client ping -c 1 -W 0.2 203.0.113.5 >/dev/null 2>&1; then
    back_ms=$(($(now_ms) - killed_at))
    break
  fi
  sleep 0.05
done
if [ -z "$back_ms" ]; then
  fail "the host is not reached through the default route after SIGTERM"
elif [ "$back_ms" -gt 2000 ]; then
  fail "the host answered through the default route only after $back_ms ms"
else
  echo "after SIGTERM: the host answers through the default route after $back_ms ms"
fi
wait "$program_pid"
status=$?
echo "the program ended with status $status"
[ "$status" = 143 ] || fail "the program did not end by SIGTERM (status $status)"
left=$(tunnel_routes)
[ -z "$left" ] || fail "routes on the tunnel device after SIGTERM: $left"
if dns_block; then fail "a DNS block is left after SIGTERM"; fi
if in_client ip -4 route show | grep -q '198.51.100'; then fail "the servers' routes are left after SIGTERM"; fi
[ ! -s "$out/program/brimsel.routes" ] || fail "the route record is left after SIGTERM"

# --- The next start connects again -----------------------------------------------------------
start_program
if connect; then
  in_client ping -c 2 -W 2 203.0.113.5 >/dev/null || fail "no answer through the tunnel after the next start"
  echo "the next start connects and carries traffic"
  main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end when its window closed"
fi

if [ "$failures" = 0 ]; then echo "session end: all checks passed"; fi
[ "$failures" = 0 ]
