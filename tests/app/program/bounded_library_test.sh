#!/usr/bin/env bash
# The program beside a system resource library that is well formed but builds far more than it
# weighs: images that decode to gigabytes (one huge picture each, animated PNGs with more frames
# than they declare, GIF frames larger than their screen, a progressive JPEG of 50,000 scans,
# pictures named by file), a skin of millions of empty elements, an edit menu nested 200,000
# deep, an edit menu of items or a font far larger than the screen. Each time the login window
# opens, the library is refused or its sizes bounded and the log says why once, the process
# stays under 300 MB at its peak and no signal ends it, also after a right click in the e-mail
# field (which opens the library's edit menu when the library is kept). The real library loads
# whole. The time from start to the login window's first picture is printed for each (not
# judged: speed lives in the benches). Logs and screenshots stay in <build>/program-bounded-library/<run>.
#   bounded_library_test.sh <source dir> <build dir> <crafted_system_library tool> [row ...]
set -uo pipefail
root=$1
build=$2
craft=$3
only=" ${*:4} "  # rows to run; all when none are named
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for named objects and a network namespace of its own"
for tool in Xvfb xdotool unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
unshare --net true 2>/dev/null || skip "network namespaces cannot be made here"

# Named objects of its own: a Harlune running elsewhere must not make this one a second copy.
if [ -z "${HARLUNE_BOUNDED_LIBRARY_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_BOUNDED_LIBRARY_OWN_OBJECTS=1 "$root/scripts/own_named_objects" bash "$0" "$@"
fi

program=$build/app/harlune
library=$build/app/loom-sys-resource.dll
for f in "$program" "$library" "$craft"; do
  [ -e "$f" ] || { echo "$f was not built"; exit 1; }
done
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-bounded-library
mkdir -p "$out/shots"

pids=()
xvfb_pid=
cleanup() {
  local code=$?
  trap - EXIT
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  exit "$code"
}
trap cleanup EXIT

. "$root/scripts/virtual_screen.sh"
start_virtual_screen "$out" || exit 1

failures=0
fail() { failures=$((failures + 1)); echo "FAILED ($name): $*"; }
now_ns() { date +%s%N; }
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
visible_windows() { x search --onlyvisible --name '.*' 2>/dev/null | sort; }
shot() { /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$screen').save('$out/shots/$1.png')"; }

# A window that was not there before and has a menu's shape (no taller than $2, when given);
# sets menu.
new_menu_since() {
  local id tallest=${2:-619}
  for id in $(comm -13 <(echo "$1") <(visible_windows)); do
    eval "$(x getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ "${WIDTH:-0}" -ge 60 ] && [ "${HEIGHT:-0}" -ge 60 ] && [ "${HEIGHT:-0}" -le "$tallest" ]; then
      menu=$id
      return 0
    fi
  done
  return 1
}

login_language=(328 24)  # combo_language

# The first picture of a window of the given size in the display layer's trace; its time.
picture_at() {
  awk -v w="$2" -v h="$3" '$2 == w && $3 == h { print $1; exit }' "$1" 2>/dev/null
}
login_pictured() { [ -n "$(picture_at "$1" 420 620)" ]; }
# Whether the case's log holds the text (a fixed string).
says() { grep -qF "$1" "$dir/harlune.log"; }

# name | how the library is made (real: as built) | whether it is kept, so that a right click
# opens its edit menu | what the log must say (a refusal once; what a decoder says of each image
# it cannot decode, once an image). An animation is cut to the frames it declares, a GIF frame
# outside its screen or a JPEG of too many scans is no image: the rest of the library is kept.
refused="the system resource library is refused"
cases=(
  "real|real|kept|"
  "images|images||$refused: its images decode to more than 64 MiB"
  "elements|elements||$refused: its documents are larger than 4 MiB"
  "menu|menu||$refused: its documents hold more than"
  "apng|apng|kept|"
  "gif|gif|kept|GIF frame outside its screen"
  "file|file||$refused: it names a file outside itself"
  "jpeg|jpeg|kept|too many scans"
  "menu-16000|menu-16000|kept|the menu's itemHeight of 16000 pixels is larger than the screen: 800 used"
  "menu-40000|menu-40000|kept|the menu's maxWidth of 40000 pixels is larger than the screen: 1280 used"
  "menu-font|menu-font|kept|a font's size of 3000 pixels is larger than any text: 200 used"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name how kept told <<<"$row"
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
  dir=$out/$name
  mkdir -m 0755 "$dir"
  cp "$program" "$build/app/fonts.conf" "$dir/"
  if [ "$how" = real ]; then
    cp "$library" "$dir/loom-sys-resource.dll"
  else
    "$craft" "$library" "$how" "$dir/loom-sys-resource.dll" || { fail "the library could not be made"; continue; }
  fi
  chmod 0644 "$dir/loom-sys-resource.dll"

  trace=$dir/presents.trace
  start=$(now_ns)
  (cd "$dir" && exec unshare --net env DISPLAY="$screen" LANG=en_US.UTF-8 HARLUNE_TRACE_PRESENTS="$trace" \
     ./harlune >"$dir/harlune.log" 2>&1) &
  pid=$!
  pids+=("$pid")
  login=$(window_of_size 420 620) || fail "no login window"
  if [ -n "$login" ]; then
    # Shown once its first picture is presented.
    eventually 10 login_pictured "$trace" || fail "the login window presented no picture"
    at=$(picture_at "$trace" 420 620)
    [ -z "$at" ] || echo "$name: login window's first picture $(( (at - start) / 1000000 )) ms after the start"
    shot "$name-login"
  fi
  if [ -n "$login" ]; then
    # A right click in the e-mail field, then a click that opens the language list: once that
    # list shows, the right click has been handled.
    before=$(visible_windows)
    x mousemove --window "$login" "${login_email[@]}" click 3
    menu=
    if [ -n "$kept" ]; then
      # The library's menu, however large its items, is no larger than the screen is tall
      # for each of its six items.
      eventually 30 new_menu_since "$before" $((6 * 800)) || fail "a right click in the e-mail field opened no edit menu"
      [ -z "$menu" ] || [ "${WIDTH:-0}" -le 1280 ] || fail "the edit menu is ${WIDTH} pixels wide, wider than the screen"
      shot "$name-edit-menu"
      x key Escape
      before=$(visible_windows)
    fi
    x mousemove --window "$login" "${login_language[@]}" click 1
    eventually 30 new_menu_since "$before" || fail "the language list did not open after the right click"
    shot "$name-after-right-click"
    x key Escape
  fi
  peak=$(peak_kb "$pid")
  echo "$name: peak resident memory ${peak:-?} kB"
  [ -n "$peak" ] && [ "$peak" -lt $((300 * 1024)) ] || fail "peak memory ${peak:-unknown} kB is not under 300 MB"
  if [ -n "$kept" ]; then
    ! grep -qF "system resources incomplete" "$dir/harlune.log" || fail "the real library did not load whole"
  fi
  if [ -n "$told" ]; then
    # The log is the program's, written on its own time.
    eventually 10 says "$told" || fail "the log does not say: $told"
    if [[ "$told" == "$refused"* ]]; then
      [ "$(grep -cF "$told" "$dir/harlune.log")" -le 1 ] || fail "the log says it more than once: $told"
    fi
  fi
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    # The SIGTERM it was sent is the only signal that may end it.
    [ "$code" -lt 128 ] || [ "$code" = $((128 + 15)) ] || fail "ended by signal $((code - 128))"
  else
    wait "$pid"
    fail "the program ended by itself (status $?)"
  fi
  pids=("${pids[@]/$pid}")
done

[ "$failures" = 0 ] || { echo "$failures failure(s); logs in $out"; exit 1; }
echo "all cases pass; logs and screenshots in $out"
