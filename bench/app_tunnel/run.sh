#!/usr/bin/env bash
# Throughput through the program's tunnel beside two anchors, userspace WireGuard (wireguard-go)
# and OpenVPN, over the same veth link of the test namespaces, in one run.
#
#   bench/app_tunnel/run.sh [BUILD_DIR] [--seconds N] [--runs N] [--client harlune|headless|both]
#                           [--mtu N] [--underlay-mtu N] [--cores N] [--per-packet] [--profile]
#                           [--no-anchors]
#
# Ours is measured through `harlune` itself by default: the program a user runs, on a virtual
# screen, signed in and connected through its window. --client headless measures the headless
# client instead (for profiling), --client both measures both side by side.
#
# Every measurement is one iperf3 stream of N seconds (default 20) after a 2 s warm-up (-O 2),
# through a tunnel brought up fresh for it and ended after it; the tunnels take turns in ABBA
# order (run 1 uploads through them in order and downloads in reverse order, run 2 the other
# way round, ...). For every measurement it prints the rate, the sender's retransmits, the TCP
# MSS, the CPU seconds per gigabit of each end (from /proc), the bytes the veth carried per
# byte iperf3 moved (below 1 means compression, and the figure is refused) and where packets
# were dropped (the service end's and the client's tunnel devices, either side's UDP receive
# buffer, the veth) and, for ours, how many times its session ended and logged in again. With
# --runs N the medians follow. The anchors run at --mtu (default 1350, the size of the packets our
# tunnel's MSS clamp lets through); each one's version is printed.
#
# --underlay-mtu N sets the MTU of the veth link between the namespaces (default 1500) for every
# tunnel measured: a narrower path, as an LTE link or a tunnel underneath gives, whose datagrams
# larger than it the sending kernel fragments.
#
# --cores N pins every tunnel's processes (both ends) to the same N cores.
# --per-packet counts our client in the middle of each of its runs (perf stat: system calls,
# futex calls, context switches, CPU) per packet that crossed the tunnel (every data segment and
# every acknowledgement), and the share of its CPU spent in the engine's log (perf record, by
# call graph).
# --profile records both ends of our tunnel (perf) and prints where their time goes, by symbol
# and by thread (PROFILE_KEEP=DIR keeps the recordings; PERF_RECORD_OPTIONS replaces "-g").
#
# --no-anchors measures ours alone (for profiling: no ratios are printed).
#
# BUILD_DIR (default: build) must hold harlune, harlune-headless and harlune-tunnel-service.
# Needs root, iperf3, wireguard-go, wg, openvpn, Xvfb and xdotool (scripts/setup installs them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
seconds=20
runs=1
client=harlune
mtu=1350
underlay_mtu=1500
cores=
profile=0
anchors=(wireguard openvpn)
per_packet=0
usage() { sed -n '4,6p' "$0" >&2; exit 2; }
args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --client) client=$2; shift 2 ;;
    --mtu) mtu=$2; shift 2 ;;
    --underlay-mtu) underlay_mtu=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --profile) profile=1; shift ;;
    --per-packet) per_packet=1; shift ;;
    --no-anchors) anchors=(); shift ;;
    --repeating-payload)
      echo "$0: refused: a repeating payload compresses, and the figure would not be the tunnel's" >&2
      exit 2 ;;
    -*) usage ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
case $client in
  harlune) ours=(harlune) ;;
  headless) ours=(headless) ;;
  both) ours=(harlune headless) ;;
  *) usage ;;
esac
for n in "$seconds" "$runs" "$mtu" "$underlay_mtu" ${cores:+"$cores"}; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || usage
done
# IPv4 needs 68 bytes; a veth takes up to 65535.
((underlay_mtu >= 68 && underlay_mtu <= 65535)) || { echo "$0: --underlay-mtu $underlay_mtu: 68 to 65535" >&2; exit 2; }
for tool in iperf3 wireguard-go wg openvpn ip taskset python3; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/setup)" >&2; exit 2; }
done
if [ "$client" != headless ]; then
  for tool in Xvfb xdotool unshare; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is not installed (scripts/setup)" >&2; exit 2; }
  done
fi
if [ "$per_packet" = 1 ] || [ "$profile" = 1 ]; then
  command -v perf >/dev/null || { echo "$0: perf is not installed" >&2; exit 2; }
fi
for f in servicepeer/harlune-tunnel-service tests/app/harlune-headless app/harlune app/loom-sys-resource.dll; do
  [ -e "$build/$f" ] || { echo "$0: build $f in $build first" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "$0: needs root (network namespaces)" >&2; exit 2; }
if [ -n "$cores" ] && [ "$cores" -gt "$(nproc)" ]; then
  echo "$0: --cores $cores: this machine has $(nproc)" >&2
  exit 2
fi

# `harlune` gets named objects of its own, its single-instance mutex among them: a Harlune
# running elsewhere on this computer must not turn the bench's into a second instance.
if [ "$client" != headless ] && [ -z "${HARLUNE_BENCH_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_BENCH_OWN_OBJECTS=1 "$here/../../scripts/own_named_objects" bash "$0" "${args[@]}"
fi

pin=${cores:+taskset -c 0-$((cores - 1))}
. "$here/tunnels.sh"

$in_s iperf3 -s >"$scratch/iperf3.out" 2>&1 &
started $!
for _ in $(seq 50); do $in_s ss -ltn | grep -q ':5201 ' && break; sleep 0.1; done
$in_s ss -ltn | grep -q ':5201 ' || { echo "$0: iperf3 server did not start" >&2; exit 1; }

# --- Counters read before and after each measurement -----------------------------------------
# CPU clock ticks of processes (all their threads, ended ones included).
cpu_ticks() {
  local pid total=0
  for pid in "$@"; do
    total=$((total + $(sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')))
  done
  echo "$total"
}
# A device statistic in a namespace (0 when the device is not there).
device_stat() { $1 cat "/sys/class/net/$2/statistics/$3" 2>/dev/null || echo 0; }
# The UDP receive-buffer errors of a namespace (datagrams dropped at a full socket).
udp_rcvbuf_errors() {
  $1 cat /proc/net/snmp | awk '$1 == "Udp:" { if (!n) { for (i = 2; i <= NF; i++) if ($i == "RcvbufErrors") f = i; n = 1 } else print $f }'
}
# One line: veth bytes (both ways), client and service CPU ticks, drops at the service's tunnel
# device, at the client's, at the client's and the service's UDP receive buffers, on the veth.
counters() {
  echo $(($(device_stat "$in_c" c0 rx_bytes) + $(device_stat "$in_c" c0 tx_bytes))) \
    "$(cpu_ticks $client_pids)" "$(cpu_ticks $service_pids)" \
    "$(device_stat "$in_s" "$service_device" tx_dropped)" "$(device_stat "$in_c" "$device" tx_dropped)" \
    "$(udp_rcvbuf_errors "$in_c")" "$(udp_rcvbuf_errors "$in_s")" \
    $(($(device_stat "$in_c" c0 tx_dropped) + $(device_stat "$in_c" c0 rx_dropped) +
       $(device_stat "$in_s" s0 tx_dropped) + $(device_stat "$in_s" s0 rx_dropped)))
}

# --- Per packet (--per-packet) and profiles (--profile) ---------------------------------------
# Packets that crossed the tunnel (both ways), counted on the service's TUN device. With
# offloads its counters count joined super-packets: one of those carries the 52 bytes of IP and
# TCP headers once for all of its segments, each of which crossed the tunnel as a packet of its
# own. So a direction counts its payload in full segments (1298 bytes, our MSS) or its frames,
# whichever is more: the first for the data, the second for the acknowledgements, which carry
# no payload and are never joined.
tun_counters() { $in_s sh -c 'd=/sys/class/net/stun0/statistics; echo $(cat $d/rx_bytes) $(cat $d/tx_bytes) $(cat $d/rx_packets) $(cat $d/tx_packets)'; }
# The packets between two tun_counters readings.
packets_between() {
  awk -v b="$1" -v a="$2" 'BEGIN { split(b, x, " "); split(a, y, " "); total = 0
    for (i = 1; i <= 2; i++) { bytes = y[i] - x[i]; frames = y[i + 2] - x[i + 2]
      segments = int((bytes - 52 * frames) / 1298); total += segments > frames ? segments : frames }
    print total }'
}
# Counts our client over the middle of a run (started in the background); prints the figures.
per_packet_figures() {
  local label=$1 span=$((seconds - 2)) before packets share
  sleep 3
  before=$(tun_counters)
  perf record -F 250 --call-graph dwarf,8192 -o "$scratch/log-share.perf" -p "$client_pids" -- sleep "$span" \
    >/dev/null 2>&1 &
  local recorder=$!
  perf stat -x, -o "$scratch/stat.txt" -p "$client_pids" -e raw_syscalls:sys_enter,syscalls:sys_enter_futex \
    -e context-switches,task-clock -- sleep "$span" 2>/dev/null
  packets=$(packets_between "$before" "$(tun_counters)")
  wait "$recorder" || true
  # The engine's log: the share of the client's samples with its making (log_msg) or its
  # writing (log_step_flush, log_file_write*) on their stack.
  share=$(perf script -i "$scratch/log-share.perf" -F ip,sym 2>/dev/null |
    awk 'NF == 0 { if (inSample) { samples++; logged += hit } inSample = 0; hit = 0; next }
         { inSample = 1 } /log_msg|log_step_flush|log_file_write/ { hit = 1 }
         END { if (inSample) { samples++; logged += hit } if (samples) printf "%.0f%%", 100 * logged / samples }')
  awk -F, -v label="$label" -v packets="$packets" -v share="${share:-0%}" '
    $3 == "raw_syscalls:sys_enter" { calls = $1 } $3 == "syscalls:sys_enter_futex" { futex = $1 }
    $3 == "context-switches" { switches = $1 } $3 == "task-clock" { cpu = $1 }
    END { if (packets > 0) printf "    per packet (%d packets, client): %.1f us CPU (the log %s of it), %.2f syscalls, %.2f futex, %.2f context switches\n",
          packets, 1000 * cpu / packets, share, calls / packets, futex / packets, switches / packets }' "$scratch/stat.txt"
}
profile_start() {
  perf record ${PERF_RECORD_OPTIONS:--g} -o "$scratch/client-$1.perf" -p "$client_pids" >/dev/null 2>&1 &
  perf_client=$!
  perf record ${PERF_RECORD_OPTIONS:--g} -o "$scratch/service-$1.perf" -p "$service_pids" >/dev/null 2>&1 &
  perf_service=$!
}
profile_stop() {
  kill -INT "$perf_client" "$perf_service"
  wait "$perf_client" "$perf_service" 2>/dev/null || true
}

# --- One measurement ---------------------------------------------------------------------------
label_of() {
  case $1 in
    harlune) echo "ours (harlune)" ;;
    headless) echo "ours (headless)" ;;
    wireguard) echo "wireguard-go" ;;
    openvpn) echo "OpenVPN" ;;
  esac
}
ours_tunnel() { [ "$1" = harlune ] || [ "$1" = headless ]; }
# Brings TUNNEL up, measures DIRECTION (upload|download), ends it; prints its line and records
# the rate in rates[TUNNEL-DIRECTION] and the retransmits in retransmits[...].
declare -A rates retransmits cpu_per_gbit wire_ratio sessions_ended
measure() {
  local tunnel=$1 direction=$2 reverse=() before after figures rate retr moved mss extra="" logins=0 ended=""
  [ "$direction" = download ] && reverse=(-R)
  "${tunnel}_up"
  ours_tunnel "$tunnel" && logins=$(client_logins)
  local tunnel_mtu
  tunnel_mtu=$($in_c cat "/sys/class/net/$device/mtu")
  before=$(counters)
  [ "$profile" = 1 ] && ours_tunnel "$tunnel" && profile_start "$tunnel-$direction"
  $in_c iperf3 -c "$target" -t "$seconds" -O 2 -J "${reverse[@]}" >"$scratch/iperf3.json" &
  local job=$!
  [ "$per_packet" = 1 ] && ours_tunnel "$tunnel" && extra=$(per_packet_figures "$direction")
  wait "$job" || { echo "$0: iperf3 failed through $(label_of "$tunnel"):" >&2;
                   python3 "$here/iperf3_figures.py" <"$scratch/iperf3.json" >&2; exit 1; }
  after=$(counters)
  if ours_tunnel "$tunnel"; then
    ended=$(($(client_logins) - logins))
    sessions_ended[$tunnel-$direction]=$((${sessions_ended[$tunnel-$direction]:-0} + ended))
    ended="  sessions ended $ended"
  fi
  [ "$profile" = 1 ] && ours_tunnel "$tunnel" && profile_stop
  "${tunnel}_down"
  figures=$(python3 "$here/iperf3_figures.py" <"$scratch/iperf3.json")
  read -r rate retr moved mss <<<"$figures"
  rates[$tunnel-$direction]="${rates[$tunnel-$direction]:-} $rate"
  retransmits[$tunnel-$direction]="${retransmits[$tunnel-$direction]:-} $retr"
  local line
  line=$(awk -v b="$before" -v a="$after" -v moved="$moved" -v hz="$(getconf CLK_TCK)" '
    BEGIN { split(b, x, " "); split(a, y, " "); gbit = moved * 8 / 1e9; wire = (y[1] - x[1]) / moved
            printf "%.2f %.2f %.3f %d %d %d %d %d", (y[2] - x[2]) / hz / gbit, (y[3] - x[3]) / hz / gbit, wire,
                   y[4] - x[4], y[5] - x[5], y[6] - x[6], y[7] - x[7], y[8] - x[8] }')
  local client_cpu service_cpu wire service_drops client_drops client_rcvbuf service_rcvbuf veth_drops
  read -r client_cpu service_cpu wire service_drops client_drops client_rcvbuf service_rcvbuf veth_drops <<<"$line"
  cpu_per_gbit[$tunnel-$direction]="${cpu_per_gbit[$tunnel-$direction]:-} $(awk -v a="$client_cpu" -v b="$service_cpu" 'BEGIN { print a + b }')"
  wire_ratio[$tunnel-$direction]="${wire_ratio[$tunnel-$direction]:-} $wire"
  printf '  %-8s %-16s %5s Mbit/s  retransmits %-6s MTU %s MSS %s  CPU s/Gbit client %s service %s  wire/iperf3 bytes %s%s\n' \
    "$direction" "$(label_of "$tunnel")" "$rate" "$retr" "$tunnel_mtu" "$mss" "$client_cpu" "$service_cpu" "$wire" "$ended"
  printf '    drops: service tunnel device %s, client tunnel device %s, UDP receive buffer client %s service %s, veth %s\n' \
    "$service_drops" "$client_drops" "$client_rcvbuf" "$service_rcvbuf" "$veth_drops"
  [ -n "$extra" ] && echo "$extra"
  if awk -v w="$wire" 'BEGIN { exit !(w < 1) }'; then
    echo "$0: the veth carried fewer bytes than iperf3 moved through $(label_of "$tunnel"): compressed payload, figure refused" >&2
    exit 1
  fi
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.0f%%", 100 * a / b; else print "n/a" }'; }

tunnels=("${ours[@]}" "${anchors[@]}")
echo "versions: wireguard-go $(wireguard_version); $(openvpn_version); ours $(git -C "$root" describe --always --dirty 2>/dev/null || echo "(no git)")"
echo "$seconds s per measurement after a 2 s warm-up; anchors at MTU $mtu; the link between the namespaces at MTU $underlay_mtu${cores:+; every tunnel pinned to cores 0-$((cores - 1))}"
reversed=()
for ((i = ${#tunnels[@]} - 1; i >= 0; i--)); do reversed+=("${tunnels[i]}"); done
for ((run = 1; run <= runs; run++)); do
  echo "run $run:"
  turn=$run
  for direction in upload download; do
    # ABBA: the order flips from one direction to the next and from one run to the next.
    if ((turn % 2 == 1)); then order=("${tunnels[@]}"); else order=("${reversed[@]}"); fi
    turn=$((turn + 1))
    for tunnel in "${order[@]}"; do measure "$tunnel" "$direction"; done
  done
done

echo "medians of $runs run(s):"
for direction in upload download; do
  for tunnel in "${tunnels[@]}"; do
    key=$tunnel-$direction
    rate=$(median ${rates[$key]})
    line=$(printf '  %-8s %-16s %5s Mbit/s  retransmits %s  CPU s/Gbit (both ends) %s  wire/iperf3 bytes %s' "$direction" \
      "$(label_of "$tunnel")" "$rate" "$(median ${retransmits[$key]})" "$(median ${cpu_per_gbit[$key]})" \
      "$(median ${wire_ratio[$key]})")
    if ours_tunnel "$tunnel"; then
      line="$line  sessions ended ${sessions_ended[$key]}"
    else
      for mine in "${ours[@]}"; do
        line="$line  ours ($mine) $(ratio "$(median ${rates[$mine-$direction]})" "$rate")"
      done
    fi
    echo "$line"
  done
  if [ "${#ours[@]}" = 2 ]; then
    echo "  $direction: harlune at $(ratio "$(median ${rates[harlune-$direction]})" "$(median ${rates[headless-$direction]})") of the headless client"
  fi
done

if [ "$profile" = 1 ]; then
  [ -n "${PROFILE_KEEP:-}" ] && cp "$scratch"/*.perf "$PROFILE_KEEP"/
  for mine in "${ours[@]}"; do
    for direction in upload download; do
      for side in client service; do
        echo "--- $(label_of "$mine"): where the $side's time goes during the $direction (perf, by symbol) ---"
        perf report -i "$scratch/$side-$mine-$direction.perf" --no-children -g none --sort dso,symbol --stdio 2>/dev/null |
          grep -v '^#' | grep '%' | sed -n 1,25p || true
        echo "--- $(label_of "$mine"): the $side's threads during the $direction (perf, share of samples) ---"
        perf report -i "$scratch/$side-$mine-$direction.perf" --no-children -g none --sort pid --stdio 2>/dev/null |
          grep -v '^#' | grep '%' | sed -n 1,8p || true
      done
    done
  done
fi
