#!/usr/bin/env bash
# One copy of the program whatever the login session does: connected through its window, the
# program keeps running while the user's runtime folder is made (a login) or removed (a
# logout), and a second copy then started from the same folder shows only its message box and
# ends with 0 once it is closed; the first one's routes and its traffic through the tunnel are
# as they were.
# Its logs stay in <build>/program-session-change.
#   session_change_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for the network namespaces and the tunnel device"
for tool in Xvfb xdotool ip nft ping unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -e /dev/net/tun ] || skip "no /dev/net/tun"
probe=hsc$$
ip netns add "$probe" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "$probe"

# Named objects and a runtime folder of its own: a Harlune running elsewhere on this computer is
# not met, and the runtime folder can be made and removed here as a session manager would.
if [ -z "${HARLUNE_SESSION_CHANGE_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_SESSION_CHANGE_OWN_OBJECTS=1 "$root/scripts/own_named_objects" bash "$0" "$@"
fi

program=$build/app/harlune
service=$build/servicepeer/harlune-tunnel-service
for f in "$program" "$build/app/loom-sys-resource.dll" "$service"; do
  [ -e "$f" ] || { echo "$f was not built"; exit 1; }
done
out=$build/program-session-change
rm -rf "$out"
mkdir -p "$out/program"
cp "$program" "$build/app/loom-sys-resource.dll" "$out/program/"
runtime=/run/user/$(id -u)
box_ok=(291 134)  # the message box's button

ns=hsc$$
ns=${ns:0:10}
pids=()
xvfb_pid=
program_pid=
cleanup() {
  local code=$?
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  "$root/scripts/app_netns" down "$ns" >/dev/null 2>&1 || true
  exit "$code"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

"$root/scripts/app_netns" up "$ns" || { echo "the namespaces could not be made"; exit 1; }
HARLUNE_ACCOUNTS=$root/scripts/demo_accounts.json \
  "$root/scripts/app_netns" service "$ns" "$service" "$out/service.ready" >"$out/service.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do [ -e "$out/service.ready" ] && break; sleep 0.05; done
[ -e "$out/service.ready" ] || { echo "the service did not start"; cat "$out/service.log"; exit 1; }

. "$root/scripts/virtual_screen.sh"
start_virtual_screen "$out" || exit 1

failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
in_client() { ip netns exec "$ns-c" "$@"; }
# The routes the program added: on the tunnel device, and around it for its servers.
added_routes() {
  in_client ip -4 route show table all 2>/dev/null | grep -E 'dev tun0|198\.51\.100\.' | grep -v 'proto kernel' | sort
}
cluster_lists() {
  local n
  n=$(grep -cF "Total clusters loaded" "$out/harlune.log" 2>/dev/null)
  echo "${n:-0}"
}
more_cluster_lists_than() { [ "$(cluster_lists)" -gt "$1" ]; }

# Starts the program in the client's namespace on the virtual screen, signs in where it asks,
# and connects through the main window; false when it does not get there.
start_connected() {
  local lists login main
  lists=$(cluster_lists)
  ip netns exec "$ns-c" env DISPLAY="$screen" "$out/program/harlune" >>"$out/harlune.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  if [ ! -e "$out/program/brimsel.cfg" ]; then
    login=$(window_of_size 420 620) || { fail "no login window"; return 1; }
    click_at "$login" "${login_email[@]}"
    x type --delay 20 "ada@brimsel.test"
    click_at "$login" "${login_password[@]}"
    x type --delay 20 "Correct-Horse-7"
    click_at "$login" "${login_button[@]}"
  fi
  main=$(window_of_size 370 600) || { fail "no main window"; return 1; }
  eventually 30 more_cluster_lists_than "$lists" || { fail "no cluster list arrived"; return 1; }
  click_at "$main" "${main_connect[@]}"
  for _ in $(seq 150); do
    in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev tun0' && return 0
    sleep 0.2
  done
  fail "the tunnel did not take the default route"
  return 1
}

# One case: the runtime folder as it is at the start (present or missing), changed while
# connected by CHANGE, then a second copy from the same folder.
#   second_copy_after NAME PRESENT_AT_START CHANGE...
second_copy_after() {
  local name=$1 present=$2 before second status
  shift 2
  echo "--- $name"
  rm -rf "$runtime"
  [ "$present" = yes ] && mkdir -m 0700 "$runtime"
  start_connected || return 1
  before=$(added_routes)
  [ -n "$before" ] || fail "$name: no routes added by the first copy"
  in_client ping -c 1 -W 2 203.0.113.5 >/dev/null || fail "$name: no answer through the tunnel before"

  "$@"
  # The second copy on the same screen: its message box (360 x 170) says the program runs
  # already; a screenshot of it stays with the logs, and its button closes it.
  (cd "$out/program" && exec ip netns exec "$ns-c" env DISPLAY="$screen" ./harlune >"$out/second-$name.log" 2>&1) &
  second=$!
  pids+=("$second")
  if box=$(window_of_size 360 170); then
    /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$screen').save('$out/second-$name.png')" ||
      echo "no screenshot"
    click_at "$box" "${box_ok[@]}"
  else
    fail "$name: the second copy showed no message box"
  fi
  for _ in $(seq 150); do kill -0 "$second" 2>/dev/null || break; sleep 0.2; done
  if kill -0 "$second" 2>/dev/null; then
    fail "$name: the second copy still runs (see $out/second-$name.log)"
    kill -TERM "$second"
    wait "$second" 2>/dev/null
  else
    wait "$second"
    status=$?
    echo "$name: the second copy ended with status $status"
    [ "$status" = 0 ] || fail "$name: the second copy ended with status $status"
  fi
  second=$(cat "$out/second-$name.log")
  if grep -qE '\[(MainWnd|LANG_INIT)\]' <<<"$second"; then fail "$name: the second copy opened a window of its own"; fi
  if grep -qF "left by an earlier run" <<<"$second"; then fail "$name: the second copy removed routes"; fi
  kill -0 "$program_pid" 2>/dev/null || fail "$name: the first copy ended"
  [ "$(added_routes)" = "$before" ] || fail "$name: the first copy's routes changed: $(added_routes)"
  in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev tun0' || fail "$name: traffic leaves outside the tunnel"
  in_client ping -c 1 -W 2 203.0.113.5 >/dev/null || fail "$name: no answer through the tunnel after"
  echo "$name: the first copy's $(wc -l <<<"$before") route(s) before, $(added_routes | grep -c .) after"

  kill -TERM "$program_pid"
  wait "$program_pid" 2>/dev/null
  return 0
}

second_copy_after runtime-made no mkdir -m 0700 "$runtime"
second_copy_after runtime-removed yes rm -rf "$runtime"

if [ "$failures" = 0 ]; then echo "session change: all checks passed"; fi
[ "$failures" = 0 ]
