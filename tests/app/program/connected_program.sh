# Sourced by the whole-program tests that run the program connected through its window: the
# checks that this machine can run them, the namespaces with the service, the virtual screen,
# and the program started and connected there. Expects root (the source folder), build (the
# build folder) and out (the test's folder of logs) to be set.

skip() { echo "SKIP: $*"; exit 77; }

# Skips unless this is root on a machine with the tools named, a tunnel device and network
# namespaces.
#   require_namespaces TOOL...
require_namespaces() {
  [ "$(id -u)" = 0 ] || skip "needs root for the network namespaces and the tunnel device"
  local tool probe=hcp$$
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -e /dev/net/tun ] || skip "no /dev/net/tun"
  ip netns add "$probe" 2>/dev/null || skip "network namespaces cannot be made here"
  ip netns del "$probe"
}

# Runs this script again with named objects of its own (the single-instance mutex among them),
# so that a Harlune running elsewhere on this computer is neither met nor disturbed; returns
# where that is done already. MARK names the variable that tells.
#   with_own_named_objects MARK ARGUMENT...
with_own_named_objects() {
  local mark=$1
  shift
  [ -n "${!mark:-}" ] && return 0
  exec env "$mark=1" "$root/scripts/own_named_objects" bash "$0" "$@"
}

# A fresh $out with the program and its system resource library in $out/program.
prepare_program_folder() {
  local f
  for f in "$build/app/harlune" "$build/app/loom-sys-resource.dll" "$build/servicepeer/harlune-tunnel-service"; do
    [ -e "$f" ] || { echo "$f was not built"; exit 1; }
  done
  rm -rf "$out"
  mkdir -p "$out/program"
  cp "$build/app/harlune" "$build/app/loom-sys-resource.dll" "$build/app/fonts.conf" "$out/program/"
}

pids=()
xvfb_pid=
program_pid=
cleanup() {
  local code=$? pid
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  "$root/scripts/app_netns" down "$ns" >/dev/null 2>&1 || true
  exit "$code"
}

# The namespaces NAME-c and NAME-s with the service of the demo's accounts, and the virtual
# screen; all of it goes when the script ends.
#   start_service_and_screen NAME
start_service_and_screen() {
  ns=$1
  trap cleanup EXIT
  trap 'exit 1' INT TERM
  "$root/scripts/app_netns" up "$ns" || { echo "the namespaces could not be made"; exit 1; }
  HARLUNE_ACCOUNTS=$root/scripts/demo_accounts.json \
    "$root/scripts/app_netns" service "$ns" "$build/servicepeer/harlune-tunnel-service" "$out/service.ready" \
    >"$out/service.log" 2>&1 &
  pids+=("$!")
  . "$root/scripts/virtual_screen.sh"
  eventually 10 file_exists "$out/service.ready" || { echo "the service did not start"; cat "$out/service.log"; exit 1; }
  start_virtual_screen "$out" || exit 1
}

failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
in_client() { ip netns exec "$ns-c" "$@"; }

# How many cluster lists the program's log tells of; whether more than the count given.
cluster_lists() {
  local n
  n=$(grep -cF "Total clusters loaded" "$out/harlune.log" 2>/dev/null)
  echo "${n:-0}"
}
more_cluster_lists_than() { [ "$(cluster_lists)" -gt "$1" ]; }

# Starts the program in the client's namespace on the virtual screen, its output added to
# $out/harlune.log; sets program_pid (the program's own: the command execs it).
start_program() {
  lists_before_start=$(cluster_lists)
  ip netns exec "$ns-c" env DISPLAY="$screen" "$out/program/harlune" >>"$out/harlune.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
}

# Signs in through the login window.
sign_in() {
  local login
  login=$(window_of_size 420 620) || { fail "no login window"; return 1; }
  click_at "$login" "${login_email[@]}"
  x type --delay 20 "ada@brimsel.test"
  click_at "$login" "${login_password[@]}"
  x type --delay 20 "Correct-Horse-7"
  click_at "$login" "${login_button[@]}"
}

# Connects through the main window and waits until the tunnel carries the default route.
connect() {
  local main
  main=$(window_of_size 370 600) || { fail "no main window"; return 1; }
  # The cluster list arrives after the window opens.
  eventually 30 more_cluster_lists_than "$lists_before_start" || { fail "no cluster list arrived"; return 1; }
  click_at "$main" "${main_connect[@]}"
  eventually 30 tunnel_takes_the_default_route && return 0
  fail "the tunnel did not take the default route"
  return 1
}
tunnel_takes_the_default_route() { in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev tun0'; }
# The three routes into the tunnel (0.0.0.0/1, 128.0.0.0/1 and 8.8.8.8 through its peer).
tunnel_routes_in_place() {
  local routes destination
  routes=$(in_client ip -4 route show dev tun0 2>/dev/null)
  for destination in 0.0.0.0/1 128.0.0.0/1 8.8.8.8; do
    grep -q "^$destination via 10.128.225.117 " <<<"$routes" || return 1
  done
}
# The server's host route goes through GATEWAY on DEVICE; the program has none for it.
server_route_via() { in_client ip -4 route show 198.51.100.10 | grep -q "via $1 dev $2"; }
no_server_route() { [ -z "$(in_client ip -4 route show 198.51.100.10)" ]; }

# A listing can come back empty when it races a change of the ruleset elsewhere on the machine
# (an interrupted dump): ask again before concluding. The listing is read whole before it is
# searched: a search that stops at its first match closes the pipe, and under pipefail a ruleset
# longer than one write then fails the listing.
dns_block() {
  local rules
  for _ in 1 2 3 4 5; do
    rules=$(in_client nft list ruleset 2>/dev/null) && grep -q 'dport 53' <<<"$rules" && return 0
    sleep 0.2
  done
  return 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Whether the program's output holds the text (a fixed string).
logged() { grep -qF "$1" "$out/harlune.log" 2>/dev/null; }
# The first line of the program's output after line N that matches the extended regular
# expression; fails when there is none. Read from the file itself: a search that stops at its
# first match ends the pipe that feeds it, and pipefail counts the writer's broken pipe a failure.
logged_after() {
  awk -v from="$1" -v pattern="$2" 'NR > from && $0 ~ pattern { print; found = 1; exit } END { exit !found }' \
    "$out/harlune.log" 2>/dev/null
}

# Whether the process PID has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }

# A ping through the tunnel to the host behind the service answers.
answers() { in_client ping -n -c 1 -W 1 203.0.113.5 >/dev/null 2>&1; }
# How many tunnel logins the program's log tells of; whether more than the count given.
logins() { grep -c 'OnLoginSuccess' "$out/harlune.log" 2>/dev/null || true; }
more_logins_than() { [ "$(logins)" -gt "$1" ]; }

# The window's picture matches the one taken on its connected page.
shows_connected() { looks_like "$main" "$out/now.png" "$out/connected.png"; }

# Connects the running program and pictures its connected page once the login is through.
connect_and_picture() {
  local before_logins
  before_logins=$(logins)
  main=$(window_of_size 370 600) || { fail "no main window"; return 1; }
  connect || return 1
  eventually 20 more_logins_than "$before_logins" || { fail "no tunnel login"; return 1; }
  eventually 10 answers || { fail "no answer through the tunnel after the connect"; return 1; }
  rm -f "$out/connected.png"
  eventually 10 settled_picture "$main" "$out/connected.png" || { fail "the connected page did not settle"; return 1; }
}

# A visible window of the program other than the main window: the message box.
message_box() {
  local id
  for id in $(x search --onlyvisible --class Harlune 2>/dev/null); do
    eval "$(x getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    [ "${WIDTH:-0}x${HEIGHT:-0}" = 370x600 ] || { echo "$id"; return 0; }
  done
  return 1
}

# Answers the message box with Return, typed at the box once it has the focus as a user's key
# would be. A key sent at the window (xdotool's --window) stays held in the X server: the box
# goes on the press, xdotool then fails on the vanished window before it lets go, and the
# server's repeat answers every later box of the run the moment it shows.
answer_message_box() {
  local box
  box=$(message_box) || return 1
  box_has_focus() { [ "$(x getwindowfocus 2>/dev/null)" = "$box" ]; }
  eventually 5 box_has_focus || { echo "the message box never had the focus"; return 1; }
  x key Return
}

# Kills the program with SIGKILL and starts it again; sets main to its main window.
kill_and_start_again() {
  kill -KILL "$program_pid"
  eventually 10 ended "$program_pid" || fail "the program did not end on SIGKILL"
  start_program
  # The next start removes what the killed run recorded before its main window opens.
  main=$(window_of_size 370 600) || { fail "no main window after the next start"; return 1; }
}

# A second router on a link of its own (c1, 172.16.7.2 behind 172.16.7.1), down until used.
second_router() {
  in_client ip link add c1 type veth peer name s1 netns "$ns-s"
  in_client ip addr add 172.16.7.2/24 dev c1
  ip netns exec "$ns-s" ip addr add 172.16.7.1/24 dev s1
  ip netns exec "$ns-s" ip link set s1 up
}


# The CPU a process (or one thread of it: PID/task/TID) has used so far, in clock ticks (user
# and system).
cpu_ticks_of() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# Whether two pictures differ in any pixel (an animation is small beside its page).
pictures_differ() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size != b.size or ImageChops.difference(a, b).getbbox() is not None else 1)
PY
}
# The main window's page changes between two pictures: it is animated.
animating() {
  picture_of "$main" "$out/frame-a.png" && sleep 0.3 && picture_of "$main" "$out/frame-b.png" &&
    pictures_differ "$out/frame-a.png" "$out/frame-b.png"
}
# How many times the program's log tells of the network going away; whether more than the count given.
away_lines() { grep -c '\[MainWnd\].*network is away' "$out/harlune.log" 2>/dev/null || true; }
more_away_lines_than() { [ "$(away_lines)" -gt "$1" ]; }
