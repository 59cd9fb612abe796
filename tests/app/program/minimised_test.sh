#!/usr/bin/env bash
# A window the window manager minimises costs nothing: connected through the window under a
# window manager (openbox), the network goes away and the window shows its connecting page,
# animated. Minimised by the window manager (as its taskbar or a key does: xdotool's
# windowminimize), the window's thread takes under 1 s of CPU in SECONDS (default 60) of the
# network away (the rest of the program goes on trying to reach the network, at a cost that
# grows with the machine's load); given back, the page animates again. Its log and pictures stay
# in <build>/program-minimised/<run> (or OUT).
#   minimised_test.sh <source dir> <build dir> [SECONDS]
set -uo pipefail
root=$1
build=$2
seconds=${3:-60}
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-minimised "${MINIMISED_OUT:-}"
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip openbox
with_own_named_objects HARLUNE_MINIMISED_OWN_OBJECTS "$@"
prepare_program_folder
ns=hmn$$
start_service_and_screen "${ns:0:10}"

DISPLAY=$screen "${screen_as_owner[@]}" openbox --sm-disable --startup true >"$out/openbox.log" 2>&1 &
pids+=("$!")
managed() {
  local n
  n=$(x get_num_desktops 2>/dev/null) && [ "${n:-0}" -gt 0 ]
}
eventually 20 managed || { fail "openbox did not take over the screen"; exit 1; }

hz=$(getconf CLK_TCK)
# The window's thread is the program's first.
cpu_ticks() { cpu_ticks_of "$program_pid/task/$program_pid"; }
# The window's thread's CPU in hundredths of a second over the given seconds.
cpu_over() {
  local before
  before=$(cpu_ticks)
  sleep "$1"
  echo $((($(cpu_ticks) - before) * 100 / hz))
}
shown() { x search --onlyvisible --class Harlune 2>/dev/null | grep -qx "$main"; }
hidden() { ! shown; }
# The window has stopped what it did while shown: a quiet second.
quiet_second() { [ "$(cpu_over 1)" -lt 10 ]; }

start_program
sign_in || exit 1
connect_and_picture || exit 1

away_before=$(away_lines)
in_client ip link set c0 down
eventually 10 more_away_lines_than "$away_before" || fail "the window did not tell of the network away"
eventually 10 animating || fail "the connecting page does not animate while the window is shown"
echo "ROW | shown, the network away | $(cpu_over 5) hundredths of a second of the window's thread's CPU in 5 s"

x windowminimize "$main" || fail "xdotool could not minimise the window"
eventually 10 hidden || fail "the window manager did not minimise the window"
eventually 20 quiet_second || fail "the window did not go quiet once minimised"
spent=$(cpu_over "$seconds")
echo "ROW | minimised by the window manager, the network away | $spent hundredths of a second of the window's thread's CPU in $seconds s"
[ "$spent" -lt 100 ] || fail "the window's thread took $spent hundredths of a second of CPU in $seconds s minimised, under 100 allowed"

x windowactivate "$main" || fail "xdotool could not give the window back"
eventually 10 shown || fail "the window did not come back"
eventually 10 animating || fail "the connecting page does not animate again after the restore"

in_client ip link set c0 up
in_client ip route replace default via 192.0.2.1 dev c0
eventually 30 answers || fail "no answer through the tunnel after the network came back"
click_at "$main" "${main_close[@]}"
eventually 10 ended "$program_pid" || fail "the program did not end when its window closed"
if [ "$failures" = 0 ]; then echo "minimised: all checks passed"; fi
[ "$failures" = 0 ]
