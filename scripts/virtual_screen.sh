# Sourced by the demo's tour, the whole-program tests and the start-up bench: a virtual screen of
# their own, how to find, click and picture Harlune's windows on it, and where their controls
# are.

# Starts Xvfb on a display number that Xvfb finds free itself (a number chosen here could be taken
# by another server between the look and the start); sets screen and xvfb_pid. It never resets:
# a server that resets when its last client goes (a kill -9 of the program, with no window
# manager) opens its listening sockets again, and the program's next start can meet a server
# that is not there yet, or one whose standard output is now one of those sockets (the number
# goes out on a descriptor of its own, which the server closes once written, so its standard
# output stays /dev/null).
# Started by root, the server runs as a user who is not root (nobody), as a desktop's does
# (Xwayland, Xorg without root): the program, run as root, meets every permission a user's
# screen puts between them. OWNER root starts one of root's instead, for a test that compares
# the two and says why. screen_as_owner is set to the words that run a command as the server's
# user (none when that is us): the desktop's own programs (its window manager, its tray) are
# that user's, as on a desktop; its pid is the command's ("${screen_as_owner[@]}" cmd &).
#   start_virtual_screen <folder for its log> [root]
start_virtual_screen() {
  local dir=$1 owner=${2:-desktop} n=
  : >"$dir/xvfb.log"
  screen_as_owner=()
  if [ "$(id -u)" = 0 ] && [ "$owner" != root ]; then
    screen_as_owner=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --)
    # The sockets' folder as a system makes it: a server that is not root cannot, and without it
    # a program in another network namespace has no way to the server.
    install -d -m 1777 -o root -g root /tmp/.X11-unix ||
      { echo "the virtual screen's socket folder cannot be made" >&2; return 1; }
  fi
  # A server that is not root cannot replace a socket file of root's left at its number (by a
  # server killed, or one of another network namespace): it then listens in its own namespace
  # only, out of the program's reach. Such a server is ended and the next numbers are tried.
  local uid next= attempt
  uid=$(id -u)
  [ ${#screen_as_owner[@]} = 0 ] || uid=$(id -u nobody)
  for attempt in $(seq 20); do
    n=
    "${screen_as_owner[@]}" Xvfb $next -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset \
      3>"$dir/xvfb.display" >/dev/null 2>>"$dir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 200); do
      n=$(head -n 1 "$dir/xvfb.display" 2>/dev/null || true)
      [ -n "$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    if [ -z "$n" ] && [ -z "$next" ]; then
      echo "the virtual screen did not start:" >&2
      cat "$dir/xvfb.log" >&2
      return 1
    fi
    if [ -n "$n" ] && [ "$(stat -c %u "/tmp/.X11-unix/X$n" 2>/dev/null)" = "$uid" ]; then
      screen=:$n
      return 0
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    # A number taken (the server ends at once) or not reachable: the one after it.
    next=:$((${n:-${next#:}} + 1))
  done
  echo "the virtual screen found no number whose socket is its own" >&2
  return 1
}

x() { DISPLAY=$screen xdotool "$@"; }

# Runs CONDITION with its arguments again every 0.2 s until it succeeds; false once SECONDS have
# passed, a bound only for what never comes (a loaded machine is slow, not lost). CONDITION is a
# function or a command that looks again on every call. What would run the test command is
# refused (`test`, `[`, `[[`, the program by any path or name, or behind env, command, nice and
# the like), and so is anything that is neither a function nor a command: its arguments were
# expanded once, before the first call, so `eventually 10 test -n "$(f)"` would ask about one old
# reading of f for 10 s. A function that reads inside itself is the way (file_exists,
# has_link_local). A refused call ends the script. A call that hangs is ended (what it started
# since the call, killed) 2 s after the bound, and counts as false.
#   eventually SECONDS CONDITION [ARGUMENT...]
eventually() {
  local seconds=${1:-} condition=${2:-} end limit watch result shell=$BASHPID
  local caller="${FUNCNAME[1]:-main} at ${BASH_SOURCE[1]:-?}:${BASH_LINENO[0]}"
  if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "eventually: '$seconds' is not a number of seconds (called by $caller)" >&2
    exit 2
  fi
  case $(type -t "$condition") in
    function | file | builtin | keyword) ;;
    *)
      echo "eventually: '$condition' is neither a function nor a command (called by $caller)" >&2
      exit 2 ;;
  esac
  shift
  if eventually_runs_test "$@"; then
    echo "eventually: '$*' runs the test command on arguments expanded once; name a function that reads again (called by $caller)" >&2
    exit 2
  fi
  shift
  # Microseconds, not $SECONDS: whole seconds would cut a bound of 2 s to anything above 1 s.
  end=$((${EPOCHREALTIME//[!0-9]/} + seconds * 1000000))
  # A call still running 2 s after the bound is ended, by one watchdog for all of them.
  limit=$((end + 2000000))
  watch=$(eventually_watchdog "$shell" $((seconds * 1000 + 2000)) $(jobs -p))
  for (( ; ; )); do
    "$condition" "$@"
    result=$?
    if [ "${EPOCHREALTIME//[!0-9]/}" -ge "$limit" ]; then
      kill "$watch" 2>/dev/null
      echo "eventually: '$condition' did not return within the bound of $seconds s and was ended (called by $caller)" >&2
      return 1
    fi
    if [ "$result" = 0 ] || [ "${EPOCHREALTIME//[!0-9]/}" -ge "$end" ]; then
      kill "$watch" 2>/dev/null
      [ "$result" = 0 ]
      return
    fi
    sleep 0.2
  done
}

# Whether running the words given would run the test command: the shell's own, or a program that
# is the test program whatever its path or name, also behind the wrappers that run their
# arguments as a command.
eventually_runs_test() {
  local path words=()
  while [ $# -gt 0 ]; do
    case $(type -t "$1") in
      builtin | keyword)
        case $1 in
          test | '[' | '[[') return 0 ;;
          command | builtin | exec)
            shift
            while [[ ${1:-} == -* ]]; do shift; done
            continue ;;
          *) return 1 ;;
        esac ;;
      file)
        path=$(realpath -e "$(type -P "$1")" 2>/dev/null) || return 1
        case ${path##*/} in
          env)
            shift
            while [ $# -gt 0 ]; do
              case $1 in
                -u | -C | --unset | --chdir) shift 2 ;;
                -S | --split-string)
                  read -ra words <<<"${2:-}"
                  shift 2
                  set -- "${words[@]}" "$@" ;;
                -S* | --split-string=*)
                  read -ra words <<<"${1#-S}"
                  words[0]=${words[0]#--split-string=}
                  shift
                  set -- "${words[@]}" "$@" ;;
                -* | *=*) shift ;;
                *) break ;;
              esac
            done
            continue ;;
          nice | nohup | setsid | stdbuf | timeout | chrt | ionice | taskset | sudo | doas | runuser | setpriv)
            # Their own options (and a duration or a niceness) come first; the command is the
            # first word left that is a command.
            shift
            while [ $# -gt 0 ] && { [[ $1 == -* ]] || [ -z "$(type -t "$1")" ]; }; do shift; done
            continue ;;
        esac
        local tests
        for tests in /usr/bin/test '/usr/bin/['; do
          [ -e "$tests" ] && cmp -s "$path" "$tests" && return 0
        done
        return 1 ;;
      *) return 1 ;;
    esac
  done
  return 1
}

# Started before the calls of a condition: once MILLISECONDS have passed, it kills every process
# SHELL started since (its children not among the jobs given, and everything under them), which
# ends a condition that hangs. Prints its own pid; a kill of it before then ends it quietly.
#   eventually_watchdog SHELL MILLISECONDS JOB...
eventually_watchdog() {
  local shell=$1 ms=$2
  shift 2
  (
    exec >/dev/null 2>&1
    local keep=" $* " sleeper= pid ppid found=() queue=()
    trap '[ -n "$sleeper" ] && kill "$sleeper"; exit 0' TERM
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))" &
    sleeper=$!
    wait "$sleeper"
    trap - TERM
    # The tree under each new child of the shell, by parent links.
    local -A children=()
    while read -r pid ppid; do children[$ppid]+=" $pid"; done < <(ps -e -o pid=,ppid=)
    for pid in ${children[$shell]:-}; do [[ $keep == *" $pid "* ]] || queue+=("$pid"); done
    while [ ${#queue[@]} -gt 0 ]; do
      pid=${queue[0]}
      queue=("${queue[@]:1}")
      found+=("$pid")
      queue+=(${children[$pid]:-})
    done
    [ ${#found[@]} -gt 0 ] && kill -KILL "${found[@]}"
  ) &
  echo $!
}

# Whether the file is there now (a condition for eventually).
file_exists() { [ -e "$1" ]; }

# The visible top-level window of the given client size (the login window is 420 x 620, the
# main window 370 x 600); prints its id.
window_of_size() {
  local want_w=$1 want_h=$2 id
  for _ in $(seq 150); do
    for id in $(x search --onlyvisible --class Harlune 2>/dev/null); do
      eval "$(x getwindowgeometry --shell "$id" 2>/dev/null)" || continue
      if [ "${WIDTH:-0}" = "$want_w" ] && [ "${HEIGHT:-0}" = "$want_h" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  return 1
}

# A click at a point of the window's client area.
click_at() {
  x mousemove --window "$1" "$2" "$3" click 1
  sleep 0.4
}

# A picture of a window as the screen shows it.
picture_of() {
  local X Y WIDTH HEIGHT
  eval "$(x getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$screen', bbox=($X, $Y, $X + $WIDTH, $Y + $HEIGHT)).save('$2')"
}

# True when the two pictures differ in fewer than 3 in 100 pixels (a hover mark may differ).
pictures_alike() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
if a.size != b.size:
    sys.exit(1)
diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 24 else 0)
sys.exit(0 if diff.histogram()[255] < 0.03 * a.size[0] * a.size[1] else 1)
PY
}

# Whether the window, pictured into the file, looks like the picture given.
looks_like() { picture_of "$1" "$2" && pictures_alike "$2" "$3"; }

# Pictures the window into the file; true once this picture looks like the one before (the
# page has been painted).
settled_picture() {
  [ -e "$2" ] && mv "$2" "$2.before"
  picture_of "$1" "$2" && [ -e "$2.before" ] && pictures_alike "$2" "$2.before"
}

# Points of the windows' controls, from their layouts (client coordinates).
login_email=(210 251)      # edit_email
login_password=(210 303)   # edit_email_password
login_button=(210 388)     # btn_email_login
login_close=(24 24)        # btn_close
main_menu=(284 22)         # btn_menu
main_close=(348 22)        # btn_close
main_settings=(330 84)     # btn_setting
main_clusters=(185 150)    # combobox_cluster_select; its items are 42 pixels high below it
main_first_item_y=194
main_connect=(185 273)     # btn_start_connect, btn_cancel_connect, btn_stop_connect
main_back=(24 64)          # btn_setting_backward
main_logout=(185 547)      # btn_logout
