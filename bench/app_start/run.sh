#!/usr/bin/env bash
# Start-up of Harlune as a person sees it, on a virtual screen, against the service in its
# namespace (needs root):
#   - process start to the login window's first picture,
#   - the login button's click to the main window's first picture,
# each beside the start of a process that shows one empty host window, in the same run.
# Whole-process wall-clock times (the display layer writes each window's first picture time to
# HARLUNE_TRACE_PRESENTS); the median of --runs runs (default 5), then the ratios.
# As root a program writes its trace only in its own folder, one only root can change: each
# process runs from a copy in a folder of root's (0700) made here, its trace beside it.
# --no-build measures DIR as it stands, for a build that must not be written to.
#   bench/app_start/run.sh [--build DIR] [--runs N] [--no-build]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
args=("$@")
runs=5
make=1
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "$2"); shift ;;
    --runs) runs=$2; shift ;;
    --no-build) make= ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ "$(id -u)" = 0 ] || { echo "run.sh: needs root (network namespaces)" >&2; exit 1; }
# Named objects of its own, the single-instance mutex among them: a Harlune running elsewhere on
# this computer must not turn the bench's into a second instance.
if [ -z "${HARLUNE_BENCH_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_BENCH_OWN_OBJECTS=1 "$root/scripts/own_named_objects" bash "$0" "${args[@]}"
fi
if [ -n "$make" ]; then
  nice -n 5 cmake --build "$build" -j3 --target harlune harlune-tunnel-service app_start_empty_host | tail -n 1
fi

# Named as the kernel names it: the program compares its trace's folder with its own by that name.
work=$(realpath "$(mktemp -d /tmp/harlune-start-XXXXXX)")
ns=hst$$
ns=${ns:0:10}
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  "$root/scripts/app_netns" down "$ns" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

. "$root/scripts/virtual_screen.sh"
start_virtual_screen "$work" || { kill "$xvfb_pid" 2>/dev/null; exit 1; }
pids+=("$xvfb_pid")

"$root/scripts/app_netns" up "$ns"
HARLUNE_ACCOUNTS=$root/scripts/demo_accounts.json \
  "$root/scripts/app_netns" service "$ns" "$build/servicepeer/harlune-tunnel-service" "$work/service.ready" \
  >"$work/service.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do [ -e "$work/service.ready" ] && break; sleep 0.05; done

now_ns() { date +%s%N; }
# Waits for the first picture of a window of the given size in the trace; prints its time.
picture_at() {
  local trace=$1 w=$2 h=$3 line
  for _ in $(seq 1000); do
    line=$(awk -v w="$w" -v h="$h" '$2 == w && $3 == h { print $1; exit }' "$trace" 2>/dev/null || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    sleep 0.01
  done
  return 1
}
x() { DISPLAY=$screen xdotool "$@"; }
window_of_size() {
  local id
  for _ in $(seq 300); do
    for id in $(x search --onlyvisible --name '.*' 2>/dev/null); do
      eval "$(x getwindowgeometry --shell "$id" 2>/dev/null)" || continue
      [ "${WIDTH:-0}" = "$1" ] && [ "${HEIGHT:-0}" = "$2" ] && { echo "$id"; return 0; }
    done
    sleep 0.05
  done
  return 1
}
# The failure and the end of the log of the process in DIR; the run's folder goes with the script.
missing() { echo "$1; the end of its log:" >&2; tail -n 5 "$2/log" >&2; exit 1; }
ms() { echo $(( ($1) / 1000000 )); }

# A fresh folder of root's that only root can enter, NAME under the run's folder.
own_folder() { mkdir -m 0700 "$work/$1" && echo "$work/$1"; }

empty=() login=() main=()
for i in $(seq "$runs"); do
  dir=$(own_folder "empty$i")
  cp "$build/bench/app_start/app_start_empty_host" "$build/bench/app_start/fonts.conf" "$dir/"
  trace=$dir/presents.trace
  start=$(now_ns)
  ip netns exec "$ns-c" env DISPLAY="$screen" HARLUNE_TRACE_PRESENTS="$trace" "$dir/app_start_empty_host" \
    >"$dir/log" 2>&1 &
  pid=$!
  at=$(picture_at "$trace" 420 620) || missing "the empty window did not appear" "$dir"
  empty+=($(ms "at - start"))
  kill "$pid"; wait "$pid" 2>/dev/null || true

  # Harlune signed out, from its own folder.
  dir=$(own_folder "program$i")
  cp "$build/app/harlune" "$build/app/loom-sys-resource.dll" "$build/app/fonts.conf" "$dir/"
  trace=$dir/presents.trace
  start=$(now_ns)
  ip netns exec "$ns-c" env DISPLAY="$screen" LANG=en_US.UTF-8 HARLUNE_TRACE_PRESENTS="$trace" "$dir/harlune" \
    >"$dir/log" 2>&1 &
  pid=$!
  at=$(picture_at "$trace" 420 620) || missing "the login window did not appear" "$dir"
  login+=($(ms "at - start"))
  id=$(window_of_size 420 620)
  x mousemove --window "$id" "${login_email[@]}" click 1; x type --delay 5 "ada@brimsel.test"
  x mousemove --window "$id" "${login_password[@]}" click 1; x type --delay 5 "Correct-Horse-7"
  x mousemove --window "$id" "${login_button[@]}"
  sleep 0.3
  click=$(now_ns)
  x click 1
  at=$(picture_at "$trace" 370 600) || missing "the main window did not appear" "$dir"
  main+=($(ms "at - click"))
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
e=$(median "${empty[@]}"); l=$(median "${login[@]}"); m=$(median "${main[@]}")
echo "runs: $runs (milliseconds, median; all: empty ${empty[*]} / login ${login[*]} / main ${main[*]})"
printf '%-46s %6s ms\n' "empty host window: start to first picture" "$e"
printf '%-46s %6s ms   x%s of the empty window\n' "login window: start to first picture" "$l" \
  "$(awk -v a="$l" -v b="$e" 'BEGIN { printf "%.2f", a / b }')"
printf '%-46s %6s ms   x%s of the empty window\n' "main window: login click to first picture" "$m" \
  "$(awk -v a="$m" -v b="$e" 'BEGIN { printf "%.2f", a / b }')"
