#!/usr/bin/env bash
# One copy of the program whatever the login session does: connected through its window, the
# program keeps running while the user's runtime folder is made (a login) or removed (a
# logout), and a second copy then started from the same folder shows only its message box and
# ends with 0 once it is closed; the first one's routes and its traffic through the tunnel are
# as they were.
# Its logs stay in <build>/program-session-change/<run>.
#   session_change_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-session-change
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
# Named objects and a runtime folder of its own: the runtime folder can be made and removed
# here as a session manager would.
with_own_named_objects HARLUNE_SESSION_CHANGE_OWN_OBJECTS "$@"
prepare_program_folder
ns=hsc$$
start_service_and_screen "${ns:0:10}"

runtime=/run/user/$(id -u)
box_ok=(291 134)  # the message box's button

# The routes the program added: on the tunnel device, and around it for its servers.
added_routes() {
  in_client ip -4 route show table all 2>/dev/null | grep -E 'dev tun0|198\.51\.100\.' | grep -v 'proto kernel' | sort
}

all_routes_made() { tunnel_routes_in_place && server_route_via 192.0.2.1 c0; }

# One case: the runtime folder as it is at the start (present or missing), changed while
# connected by CHANGE, then a second copy from the same folder.
#   second_copy_after NAME PRESENT_AT_START CHANGE...
second_copy_after() {
  local name=$1 present=$2 before second status
  shift 2
  echo "--- $name"
  rm -rf "$runtime"
  [ "$present" = yes ] && mkdir -m 0700 "$runtime"
  start_program
  if [ ! -e "$out/program/brimsel.cfg" ]; then sign_in || return 1; fi
  connect || return 1
  # The routes are read once all of them are made: the default route through the tunnel comes
  # first, the others on the program's own time.
  eventually 10 all_routes_made || fail "$name: the first copy did not make all its routes"
  before=$(added_routes)
  [ -n "$before" ] || fail "$name: no routes added by the first copy"
  eventually 10 answers || fail "$name: no answer through the tunnel before"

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
  if ! eventually 30 ended "$second"; then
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
