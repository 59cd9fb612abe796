#!/bin/sh
# Throughput through the program's tunnel beside a userspace WireGuard tunnel (wireguard-go)
# over the same veth link of the test namespaces, in one run; prints both and their ratio.
#
#   bench/app_tunnel/run.sh [BUILD_DIR] [--seconds N] [--runs N] [--profile] [--per-packet]
#
# With --runs N (default 1) both tunnels are measured N times, alternately, and each run and
# the medians are printed.
# BUILD_DIR (default: build) must hold harlune-tunnel-service and harlune-headless. Needs root,
# iperf3, wireguard-go and wg (wireguard-tools). With --profile, perf records both ends of our
# tunnel during each run and prints where their time goes, by symbol and by thread (with
# PROFILE_KEEP=DIR in the environment the recordings and the log's last lines are kept there;
# PERF_RECORD_OPTIONS replaces perf record's "-g", e.g. "--call-graph dwarf -F 499"). With
# --per-packet, perf counts the client's system calls, futex calls, context switches, log lines and CPU time in each of
# our runs and prints them per packet that crossed its TUN device (either way).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
seconds=10
runs=1
profile=0
per_packet=0
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    --per-packet) per_packet=1; shift ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
service_program=$build/servicepeer/harlune-tunnel-service
client_program=$build/tests/app/harlune-headless
for tool in iperf3 wireguard-go wg ip; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done
[ -x "$service_program" ] && [ -x "$client_program" ] ||
  { echo "$0: build harlune-tunnel-service and harlune-headless in $build first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "$0: needs root (network namespaces)" >&2; exit 2; }

. "$here/tunnels.sh"

$in_s iperf3 -s >"$scratch/iperf3.out" 2>&1 &
started $!
for _ in $(seq 50); do $in_s ss -ltn | grep -q ':5201 ' && break; sleep 0.1; done
$in_s ss -ltn | grep -q ':5201 ' || { echo "$0: iperf3 server did not start" >&2; exit 1; }

# iperf3's receiver rate in Mbit/s for one run against ADDRESS (extra iperf3 arguments after).
rate() {
  address=$1
  shift
  $in_c iperf3 -c "$address" -t "$seconds" -f m "$@" | awk '/receiver/ { rate = $(NF-2) } END { print rate }'
}


# perf records both ends of our tunnel into files named after the run (DIRECTION).
profile_start() {
  client_pid=$(pgrep -f "harlune-headless --state $scratch/state" | head -1)
  service_pid=$(pgrep -f "harlune-tunnel-service .*$scratch/service.ready" | head -1)
  perf record ${PERF_RECORD_OPTIONS:--g} -o "$scratch/client-$1.perf" -p "$client_pid" >/dev/null 2>&1 &
  perf_client=$!
  perf record ${PERF_RECORD_OPTIONS:--g} -o "$scratch/service-$1.perf" -p "$service_pid" >/dev/null 2>&1 &
  perf_service=$!
}
profile_stop() {
  kill -INT "$perf_client" "$perf_service"
  wait "$perf_client" "$perf_service" 2>/dev/null || true
}
# The frames that crossed the tunnel (both ways), counted on the service's TUN device, which
# takes and gives them one by one; then the client's write calls on its own TUN device (none
# are write calls when the device has offloads: it is then written with writev).
tun_packets() {
  frames=$($in_s sh -c 'd=/sys/class/net/stun0/statistics; echo $(( $(cat $d/rx_packets) + $(cat $d/tx_packets) ))')
  $in_c sh -c 'for d in /sys/class/net/*; do [ -e "$d/tun_flags" ] || continue;
    if [ $(( $(cat "$d/tun_flags") & 0x4000 )) -ne 0 ]; then echo 0; else cat "$d/statistics/rx_packets"; fi; done' |
    head -1 | { read -r written; echo "$frames $written"; }
}
# A file's identity: its inode number and birth time, as a new file may get the inode of one
# the log deleted a moment before.
file_id() { stat -c '%i %w' "$1"; }
# Lines the client's log gained per TUN packet over a fifth of a second, counting the lines that
# went to app.log.1 when the log switched files meanwhile ("?" when no try saw a clean window).
log_lines_per_packet() {
  log=$scratch/state/app.log
  for _ in 1 2 3 4 5; do
    set -- $(tun_packets)
    first_packets=$1
    first_file=$(file_id "$log")
    first_lines=$(wc -l <"$log")
    [ "$(file_id "$log")" = "$first_file" ] || continue
    sleep 0.2
    set -- $(tun_packets)
    packets=$(($1 - first_packets))
    last_file=$(file_id "$log")
    last_lines=$(wc -l <"$log")
    older_file=$(file_id "$log.1" 2>/dev/null || true)
    older_lines=$(wc -l <"$log.1" 2>/dev/null || echo 0)
    # The log must not have switched while it was being counted.
    [ "$(file_id "$log")" = "$last_file" ] || continue
    if [ "$last_file" = "$first_file" ]; then
      lines=$((last_lines - first_lines))
    elif [ "$older_file" = "$first_file" ]; then
      lines=$((older_lines - first_lines + last_lines))
    else
      continue
    fi
    if [ "$packets" -gt 0 ] && [ "$lines" -ge 0 ]; then
      awk -v l="$lines" -v p="$packets" 'BEGIN { printf "%.2f", l / p }'
      return
    fi
  done
  echo "?"
}
# Runs one rate measurement (its arguments) while perf counts the client in its middle; prints
# the rate, and the per-packet figures on standard error.
counted_rate() {
  label=$1
  shift
  rate "$@" >"$scratch/rate.out" &
  rate_job=$!
  sleep 1
  pid=$(pgrep -f "harlune-headless --state $scratch/state" | head -1)
  lines=$(log_lines_per_packet)
  set -- $(tun_packets)
  packets_before=$1
  written_before=$2
  perf stat -x, -o "$scratch/stat.txt" -p "$pid" -e raw_syscalls:sys_enter,syscalls:sys_enter_futex \
    -e syscalls:sys_enter_write,context-switches,task-clock -- sleep $((seconds - 3)) 2>/dev/null
  set -- $(tun_packets)
  packets=$(($1 - packets_before))
  written=$(($2 - written_before))
  wait "$rate_job"
  awk -F, -v label="$label" -v packets="$packets" -v written="$written" -v lines="$lines" '
    $3 == "raw_syscalls:sys_enter" { calls = $1 } $3 == "syscalls:sys_enter_futex" { futex = $1 }
    $3 == "syscalls:sys_enter_write" { writes = $1 } $3 == "context-switches" { switches = $1 }
    $3 == "task-clock" { cpu = $1 }
    END { if (packets > 0) printf "%s per packet (%d packets): %.2f syscalls, %.2f futex, %.2f context switches, %s log lines in %.2f log writes, %.1f us client CPU\n",
          label, packets, calls / packets, futex / packets, switches / packets, lines, (writes - written) / packets, 1000 * cpu / packets }' \
    "$scratch/stat.txt" >&2
  cat "$scratch/rate.out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.0f%%", 100 * a / b; else print "n/a" }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
all_wg_up="" all_wg_down="" all_ours_up="" all_ours_down=""
run=1
while [ "$run" -le "$runs" ]; do
  wireguard_up
  wg_up=$(rate 10.200.0.1)
  wg_down=$(rate 10.200.0.1 -R)
  wireguard_down
  [ "$run" = 1 ] && our_tunnel_up
  if [ "$per_packet" = 1 ]; then
    ours_up=$(counted_rate upload 203.0.113.5)
    ours_down=$(counted_rate download 203.0.113.5 -R)
  elif [ "$profile" = 1 ]; then
    profile_start upload
    ours_up=$(rate 203.0.113.5)
    profile_stop
    profile_start download
    ours_down=$(rate 203.0.113.5 -R)
    profile_stop
  else
    ours_up=$(rate 203.0.113.5)
    ours_down=$(rate 203.0.113.5 -R)
  fi
  [ "$runs" -gt 1 ] && echo "run $run:"
  echo "upload   (client -> service): ours $ours_up Mbit/s, wireguard-go $wg_up Mbit/s, ratio $(ratio "$ours_up" "$wg_up")"
  echo "download (service -> client): ours $ours_down Mbit/s, wireguard-go $wg_down Mbit/s, ratio $(ratio "$ours_down" "$wg_down")"
  all_wg_up="$all_wg_up $wg_up" all_wg_down="$all_wg_down $wg_down"
  all_ours_up="$all_ours_up $ours_up" all_ours_down="$all_ours_down $ours_down"
  run=$((run + 1))
done
if [ "$runs" -gt 1 ]; then
  # The median of each direction's ratios, run by run.
  up_ratios="" down_ratios=""
  set -- $all_wg_up
  for ours in $all_ours_up; do up_ratios="$up_ratios $(awk -v a="$ours" -v b="$1" 'BEGIN { if (b > 0) print 100 * a / b; else print 0 }')"; shift; done
  set -- $all_wg_down
  for ours in $all_ours_down; do down_ratios="$down_ratios $(awk -v a="$ours" -v b="$1" 'BEGIN { if (b > 0) print 100 * a / b; else print 0 }')"; shift; done
  echo "medians of $runs runs:"
  echo "upload   ours $(median $all_ours_up) Mbit/s, wireguard-go $(median $all_wg_up) Mbit/s, ratio $(median $up_ratios | awk '{ printf "%.0f%%", $1 }')"
  echo "download ours $(median $all_ours_down) Mbit/s, wireguard-go $(median $all_wg_down) Mbit/s, ratio $(median $down_ratios | awk '{ printf "%.0f%%", $1 }')"
fi
echo "goal: at least 100% of the WireGuard figure upload and 80% download (median of three runs)"

if [ "$profile" = 1 ]; then
  for direction in upload download; do
    for side in client service; do
      echo "--- where the $side's time goes during the $direction (perf, by symbol) ---"
      perf report -i "$scratch/$side-$direction.perf" --no-children -g none --sort dso,symbol --stdio 2>/dev/null |
        grep -v '^#' | grep '%' | head -25
      echo "--- the $side's threads during the $direction (perf, share of samples) ---"
      perf report -i "$scratch/$side-$direction.perf" --no-children -g none --sort comm,tid --stdio 2>/dev/null |
        grep -v '^#' | grep '%' | head -8
    done
  done
  if [ -n "${PROFILE_KEEP:-}" ]; then
    cp "$scratch"/*.perf "$PROFILE_KEEP"/
    tail -n 400 "$scratch/state/app.log" >"$PROFILE_KEEP/app.log.tail"
  fi
fi
