#!/bin/sh
# Throughput through the program's tunnel beside a userspace WireGuard tunnel (wireguard-go)
# over the same veth link of the test namespaces, in one run; prints both and their ratio.
#
#   bench/app_tunnel/run.sh [BUILD_DIR] [--seconds N] [--profile] [--per-packet]
#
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
profile=0
per_packet=0
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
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

name=hlb$$
scratch=$(mktemp -d /tmp/harlune-bench-XXXXXX)
in_c="ip netns exec $name-c"
in_s="ip netns exec $name-s"
# Every program started here runs in the foreground of a background job, so that its pid is
# known: "ip netns exec" becomes the program it runs.
pids=""
started() { pids="$pids $1"; }
cleanup() {
  status=$?
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  "$root/scripts/app_netns" down "$name"
  rm -rf "$scratch"
  # The run's own check: nothing it started may outlive it.
  left=""
  for pid in $pids; do kill -0 "$pid" 2>/dev/null && left="$left $pid"; done
  if [ -n "$left" ] || ip netns list | grep -q "^$name-"; then
    echo "$0: left behind: processes [$left ] namespaces [$(ip netns list | grep "^$name-" | tr '\n' ' ')]" >&2
    status=1
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$root/scripts/app_netns" up "$name"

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

# --- WireGuard (userspace) over c0/s0 -------------------------------------------------------
export WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1
umask 077
wg genkey >"$scratch/s.key"
wg genkey >"$scratch/c.key"
wg pubkey <"$scratch/s.key" >"$scratch/s.pub"
wg pubkey <"$scratch/c.key" >"$scratch/c.pub"
$in_s wireguard-go -f wgs >"$scratch/wgs.log" 2>&1 &
started $!
$in_c wireguard-go -f wgc >"$scratch/wgc.log" 2>&1 &
started $!
for _ in $(seq 50); do $in_s ip link show wgs >/dev/null 2>&1 && $in_c ip link show wgc >/dev/null 2>&1 && break; sleep 0.1; done
$in_s wg set wgs private-key "$scratch/s.key" listen-port 51820 peer "$(cat "$scratch/c.pub")" allowed-ips 10.200.0.2/32
$in_c wg set wgc private-key "$scratch/c.key" peer "$(cat "$scratch/s.pub")" allowed-ips 10.200.0.1/32 \
  endpoint 192.0.2.1:51820
$in_s ip addr add 10.200.0.1/24 dev wgs
$in_c ip addr add 10.200.0.2/24 dev wgc
$in_s ip link set wgs up
$in_c ip link set wgc up
$in_c ping -c 2 -W 2 10.200.0.1 >/dev/null
wg_up=$(rate 10.200.0.1)
wg_down=$(rate 10.200.0.1 -R)
$in_c ip link del wgc
$in_s ip link del wgs

# --- our tunnel ------------------------------------------------------------------------------
"$root/scripts/app_netns" service "$name" "$service_program" "$scratch/service.ready" >"$scratch/service.out" 2>&1 &
started $!
for _ in $(seq 100); do [ -e "$scratch/service.ready" ] && break; sleep 0.1; done
mkdir "$scratch/state"
(cd "$scratch/state" && exec $in_c "$client_program" --state "$scratch/state" --email ada@brimsel.test \
  --password Correct-Horse-7) >"$scratch/client.out" 2>"$scratch/client.err" &
started $!
for _ in $(seq 200); do grep -q connected "$scratch/client.out" 2>/dev/null && break; sleep 0.1; done
grep -q connected "$scratch/client.out" || { echo "$0: our tunnel did not come up" >&2; tail -5 "$scratch/client.err" >&2; exit 1; }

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
# The client's TUN packets (both ways) since boot of its device.
tun_packets() {
  $in_c sh -c 'for d in /sys/class/net/*; do [ -e "$d/tun_flags" ] || continue;
    echo $(( $(cat "$d/statistics/rx_packets") + $(cat "$d/statistics/tx_packets") )) "$(cat "$d/statistics/rx_packets")"; done' |
    head -1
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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.0f%%", 100 * a / b; else print "n/a" }'; }
echo "upload   (client -> service): ours $ours_up Mbit/s, wireguard-go $wg_up Mbit/s, ratio $(ratio "$ours_up" "$wg_up")"
echo "download (service -> client): ours $ours_down Mbit/s, wireguard-go $wg_down Mbit/s, ratio $(ratio "$ours_down" "$wg_down")"
echo "goal: at least 60% of the WireGuard figure in each direction"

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
