#!/usr/bin/env bash
# The engine's log keeps the session's story under load: connected through the window, iperf3
# through the tunnel for SECONDS each way (default 20; the fault shows within a second of a
# transfer: a log line per packet rotated app.log every 16 MiB, some 80 MiB a second). After it,
# app.log and app.log.1 together still hold the connect's lines, and fewer than 32 MiB were
# written to them during the transfer. Its log stays in <build>/program-log-budget/<run> (or OUT).
#   log_budget_test.sh <source dir> <build dir> [SECONDS]
set -uo pipefail
root=$1
build=$2
seconds=${3:-20}
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-log-budget "${LOG_BUDGET_OUT:-}"
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip iperf3 python3
with_own_named_objects HARLUNE_LOG_BUDGET_OWN_OBJECTS "$@"
prepare_program_folder
ns=hlb$$
start_service_and_screen "${ns:0:10}"

limit=$((32 * 1024 * 1024))
log=$out/program/app.log

# The lines of the connect that the log must keep: the device opened, its address, the server's
# route and the DNS block made.
story_patterns=('device \[tun0\] opened' 'open_tun, tt->ipv6' 'set tun by pass route' 'Blocking outside DNS')
story_lines() {
  local pattern
  for pattern in "${story_patterns[@]}"; do
    grep -m1 -a "$pattern" "$log" 2>/dev/null | tr -d '\r'
  done
}
# Every line given is in app.log or app.log.1 (the second may not be there).
kept() {
  local line
  cat "$log" "$log.1" 2>/dev/null | tr -d '\r' >"$out/both-logs.txt"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -qaF -- "$line" "$out/both-logs.txt" || { echo "lost: $line"; return 1; }
  done
}
iperf3_listening() { ip netns exec "$ns-s" ss -ltn | grep -q '203.0.113.5:5201 '; }

start_program
sign_in || exit 1
connect || exit 1
eventually 20 more_logins_than 0 || { fail "no tunnel login"; exit 1; }
eventually 10 answers || { fail "no answer through the tunnel after the connect"; exit 1; }

story=$(story_lines)
[ "$(echo "$story" | grep -c .)" = "${#story_patterns[@]}" ] || {
  fail "app.log does not tell of the connect:"
  echo "$story"
}
ip netns exec "$ns-s" iperf3 -s -B 203.0.113.5 >"$out/iperf3-server.log" 2>&1 &
pids+=("$!")
eventually 10 iperf3_listening || { fail "iperf3 did not start"; exit 1; }

python3 "$root/tests/app/program/log_written.py" "$log" >"$out/written" &
counter=$!
pids+=("$counter")
for direction in upload download; do
  reverse=
  [ "$direction" = download ] && reverse=-R
  in_client iperf3 -c 203.0.113.5 -t "$seconds" $reverse >"$out/iperf3-$direction.log" 2>&1 ||
    fail "iperf3 $direction did not run"
  echo "ROW | $direction ${seconds} s | $(grep -a 'receiver' "$out/iperf3-$direction.log" | awk '{ print $7, $8 }')"
done
kill -TERM "$counter"
wait "$counter"
written=$(cat "$out/written")
echo "ROW | written to app.log and app.log.1 during $((2 * seconds)) s of iperf3 | $written bytes"
[ -n "$written" ] && [ "$written" -lt "$limit" ] || fail "$written bytes written to the log, $limit allowed"
echo "$story" | kept || fail "app.log and app.log.1 no longer hold the connect"

main=$(window_of_size 370 600) && click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
if [ "$failures" = 0 ]; then echo "log budget: all checks passed"; fi
[ "$failures" = 0 ]
