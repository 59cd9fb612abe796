#!/usr/bin/env bash
# Another user (nobody) plants folders at every name where named objects could be kept in the
# folders every user may write (/dev/shm and /tmp): the program still starts, signs in against
# the service from its login window and connects, and a second copy of the same user started
# while the first is connected says that the program runs already and ends with 0. The logs
# stay in <build>/program-planted-names/<run>.
#   planted_names_test.sh <source dir> <build dir> <name of the single-instance mutex>
set -uo pipefail
root=$1
build=$2
mutex=$3
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for the network namespaces, the tunnel device and another user"
for tool in Xvfb xdotool ip nft setpriv unshare timeout; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -e /dev/net/tun ] || skip "no /dev/net/tun"
getent passwd nobody >/dev/null || skip "no user nobody to plant the entries"
probe=hpn$$
ip netns add "$probe" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "$probe"

# Named objects of its own, and a /dev/shm of its own to plant in: a Harlune running elsewhere on
# this computer is not met, and nothing planted there leaves the test. Its /tmp is the
# computer's (the virtual screen's socket lives there); what is planted there goes at the end.
if [ -z "${HARLUNE_PLANTED_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_PLANTED_OWN_OBJECTS=1 "$root/scripts/own_named_objects" \
    sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi

program=$build/app/harlune
service=$build/servicepeer/harlune-tunnel-service
for f in "$program" "$build/app/loom-sys-resource.dll" "$service"; do
  [ -e "$f" ] || { echo "$f was not built"; exit 1; }
done
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-planted-names
mkdir -p "$out/program" "$out/second"
cp "$program" "$build/app/loom-sys-resource.dll" "$build/app/fonts.conf" "$out/program/"
# The second copy has no system resource library: its message box then logs its text.
cp "$program" "$out/second/"

ns=hpn$$
ns=${ns:0:10}
pids=()
planted=()
xvfb_pid=
program_pid=
cleanup() {
  local code=$?
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  "$root/scripts/app_netns" down "$ns" >/dev/null 2>&1 || true
  for at in "${planted[@]}"; do
    case $at in /tmp/*) rmdir "$at" 2>/dev/null || true ;; esac
  done
  exit "$code"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }

# --- nobody plants a folder at every name -------------------------------------------------------
# The names in /tmp are the computer's: two runs of this test at once (two builds, or a repeat
# beside a full run) would take away each other's, so they take turns.
exec 8>/run/harlune-planted-names.lock && flock 8 || { echo "cannot take this test's turn"; exit 1; }
user=$(id -u)
for shared in /dev/shm /tmp; do
  for n in $(seq 0 63); do
    if [ "$n" = 0 ]; then planted+=("$shared/harlune-$user"); else planted+=("$shared/harlune-$user.$n"); fi
  done
  for name in harlune-objects .harlune-objects "harlune.mutex.$mutex.lock" harlune.sem.tunproxy_netcmd.lock \
              sem.tunproxy_netcmd; do
    planted+=("$shared/$name")
  done
done
setpriv --reuid=nobody --regid=nogroup --clear-groups -- \
  sh -c 'for at; do [ -d "$at" ] || mkdir -m 0777 "$at" || exit 1; done' plant "${planted[@]}" ||
  { echo "nobody could not plant the entries"; exit 1; }
theirs=0
for at in "${planted[@]}"; do [ "$(stat -c %U "$at" 2>/dev/null)" = nobody ] && theirs=$((theirs + 1)); done
echo "folders of nobody planted: $theirs (${#planted[@]} names in /dev/shm and /tmp)"
[ "$theirs" = "${#planted[@]}" ] || { echo "not every name holds nobody's folder"; exit 1; }

# --- the service, the screen, the program -------------------------------------------------------
"$root/scripts/app_netns" up "$ns" || { echo "the namespaces could not be made"; exit 1; }
HARLUNE_ACCOUNTS=$root/scripts/demo_accounts.json \
  "$root/scripts/app_netns" service "$ns" "$service" "$out/service.ready" >"$out/service.log" 2>&1 &
pids+=("$!")
for _ in $(seq 200); do [ -e "$out/service.ready" ] && break; sleep 0.05; done
[ -e "$out/service.ready" ] || { echo "the service did not start"; cat "$out/service.log"; exit 1; }

. "$root/scripts/virtual_screen.sh"
start_virtual_screen "$out" || exit 1

in_client() { ip netns exec "$ns-c" "$@"; }
ip netns exec "$ns-c" env DISPLAY="$screen" "$out/program/harlune" >"$out/harlune.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

login=$(window_of_size 420 620) || { fail "no login window"; cat "$out/harlune.log"; exit 1; }
click_at "$login" "${login_email[@]}"
x type --delay 20 "ada@brimsel.test"
click_at "$login" "${login_password[@]}"
x type --delay 20 "Correct-Horse-7"
click_at "$login" "${login_button[@]}"
main=$(window_of_size 370 600) || { fail "no main window: not signed in"; cat "$out/harlune.log"; exit 1; }
echo "signed in: the main window is open"
# The cluster list arrives after the window opens.
eventually 30 grep -qF "Total clusters loaded" "$out/harlune.log" || { fail "no cluster list arrived"; exit 1; }
click_at "$main" "${main_connect[@]}"
connected=0
for _ in $(seq 150); do
  in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev tun0' && { connected=1; break; }
  sleep 0.2
done
# The tunnel carries traffic once its login is through, which the routes do not wait for.
answers() { in_client ping -n -c 1 -W 1 203.0.113.5 >/dev/null 2>&1; }
if [ "$connected" = 1 ] && eventually 10 answers; then
  echo "connected: the host answers through the tunnel"
else
  fail "not connected through the tunnel"
fi

# --- a second copy of the same user ---------------------------------------------------------------
second=$(cd "$out/second" && in_client env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C \
  timeout 30 ./harlune 2>&1)
status=$?
echo "$second" >"$out/second.log"
if [ "$status" = 0 ] && grep -qF "Brimsel is already running." <<<"$second"; then
  echo "the second copy says the program runs already and ends with 0"
else
  fail "the second copy ended with status $status without saying the program runs already (see $out/second.log)"
fi
kill -0 "$program_pid" 2>/dev/null || fail "the first program ended"
if grep -qF "starting anyway" "$out/harlune.log"; then fail "the first program found no single-instance mutex"; fi
if grep -qF "[kernel] named objects" "$out/harlune.log"; then
  fail "the first program had something to say about its named objects: $(grep -F '[kernel] named objects' "$out/harlune.log" | head -n 3)"
fi
for at in "${planted[@]}"; do
  [ "$(stat -c %U "$at" 2>/dev/null)" = nobody ] && [ -z "$(ls -A "$at")" ] || fail "$at was touched"
done

kill -TERM "$program_pid"
wait "$program_pid"

if [ "$failures" = 0 ]; then echo "planted names: all checks passed"; fi
[ "$failures" = 0 ]
