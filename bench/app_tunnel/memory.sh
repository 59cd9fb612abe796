#!/usr/bin/env bash
# The client's memory through a long transfer: connects, uploads then downloads one iperf3
# stream through the tunnel, idles, and prints the client's VmRSS every --every seconds, so that
# memory a transfer takes and never gives back shows.
#
#   bench/app_tunnel/memory.sh [BUILD_DIR] [--client harlune|headless] [--up N] [--down N]
#                              [--idle N] [--every N]
#
# Defaults: `harlune` itself (signed in and connected through its window), 90 s up, 90 s down,
# 30 s idle after, a sample every 10 s (VmRSS, and its anonymous and file-backed shares: code
# paged in for the first time counts in the second). At the end it compares the last sample
# with the one 20 s into the upload and with the connected, idle one taken before the stream,
# and says whether both are within 5 MiB.
#
# BUILD_DIR (default: build) must hold harlune, harlune-headless and harlune-tunnel-service.
# Needs root, iperf3, and for harlune Xvfb and xdotool (scripts/setup installs them).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
client=harlune
up=90
down=90
idle=30
every=10
usage() { sed -n '6,7p' "$0" >&2; exit 2; }
args=("$@")
while [ $# -gt 0 ]; do
  case $1 in
    --client) client=$2; shift 2 ;;
    --up) up=$2; shift 2 ;;
    --down) down=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --every) every=$2; shift 2 ;;
    -*) usage ;;
    *) build=$(cd "$1" && pwd); shift ;;
  esac
done
case $client in harlune | headless) ;; *) usage ;; esac
for n in "$up" "$down" "$idle" "$every"; do [[ $n =~ ^[1-9][0-9]*$ ]] || usage; done
((up >= 20)) || { echo "$0: --up must be at least 20 (the reference sample is 20 s into it)" >&2; exit 2; }
# The samples fall on multiples of --every: the end of the idle and the reference must be among them.
((idle % every == 0 && 20 % every == 0)) ||
  { echo "$0: --every must divide --idle and 20 (the samples compared fall on its multiples)" >&2; exit 2; }
for f in servicepeer/harlune-tunnel-service tests/app/harlune-headless app/harlune app/loom-sys-resource.dll; do
  [ -e "$build/$f" ] || { echo "$0: build $f in $build first" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "$0: needs root (network namespaces)" >&2; exit 2; }
# `harlune` gets named objects of its own, as in run.sh: another Harlune must not make it a second instance.
if [ "$client" = harlune ] && [ -z "${HARLUNE_BENCH_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_BENCH_OWN_OBJECTS=1 "$here/../../scripts/own_named_objects" bash "$0" "${args[@]}"
fi

. "$here/tunnels.sh"
$in_s iperf3 -s >"$scratch/iperf3.out" 2>&1 &
started $!
for _ in $(seq 50); do $in_s ss -ltn | grep -q ':5201 ' && break; sleep 0.1; done

"${client}_up"
rss_kib() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$client_pids/status"; }
# A figure of the client's /proc status in MiB (RssAnon, RssFile).
field() { awk -v f="$1:" '$1 == f { print $2 / 1024 }' "/proc/$client_pids/status"; }
threads() { awk '$1 == "Threads:" { print $2 }' "/proc/$client_pids/status"; }
descriptors() { ls "/proc/$client_pids/fd" | wc -l; }
declare -A at
sample() {
  local label=$1 t=$2 kib
  kib=$(rss_kib)
  at[$label-$t]=$kib
  printf '  %-9s %4d s  VmRSS %7.1f MiB (anonymous %5.1f, files %5.1f)  threads %s  descriptors %s\n' "$label" "$t" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$(field RssAnon)" "$(field RssFile)" "$(threads)" "$(descriptors)"
}
# Samples every `every` seconds for `span` seconds while the job runs (or idles without one).
watch_span() {
  local label=$1 span=$2 t=0
  sample "$label" 0
  while ((t < span)); do
    sleep "$every"
    t=$((t + every))
    sample "$label" "$t"
  done
}
# One iperf3 stream of `span` seconds (extra iperf3 options after it), sampled as `label`.
stream() {
  local label=$1 span=$2; shift 2
  $in_c iperf3 -c "$target" -t "$span" -J "$@" >"$scratch/iperf3-$label.json" &
  local job=$!
  watch_span "$label" "$span"
  wait "$job" || { echo "$0: iperf3 failed during the $label" >&2; exit 1; }
  printf '  %s: %s Mbit/s\n' "$label" "$(python3 "$here/iperf3_figures.py" <"$scratch/iperf3-$label.json" | cut -d' ' -f1)"
}

echo "client: $client ($(git -C "$root" describe --always --dirty 2>/dev/null || echo "no git"), $build)"
sleep 5
sample idle 0
stream upload "$up"
stream download "$down" -R
watch_span after "$idle"
end=${at[after-$idle]}
verdict() {
  awk -v a="$end" -v b="$2" -v what="$1" 'BEGIN { d = (a - b) / 1024; ok = d <= 5 && d >= -5
    printf "  end against %s: %+.1f MiB (%s)\n", what, d, ok ? "within 5 MiB" : "NOT within 5 MiB"; exit !ok }'
}
status=0
verdict "20 s into the upload" "${at[upload-20]}" || status=1
verdict "connected idle before the stream" "${at[idle-0]}" || status=1
exit "$status"
