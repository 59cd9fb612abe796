# Sourced by the demo's tour, the session-end test and the start-up bench: a virtual screen of
# their own, how to find and click Harlune's windows on it, and where their controls are.

# Starts Xvfb on a display number that Xvfb finds free itself (a number chosen here could be taken
# by another server between the look and the start); sets screen and xvfb_pid.
#   start_virtual_screen <folder for its log>
start_virtual_screen() {
  local dir=$1 n=
  Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp >"$dir/xvfb.display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    n=$(head -n 1 "$dir/xvfb.display" 2>/dev/null || true)
    [ -n "$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$n" ] || { echo "the virtual screen did not start:" >&2; cat "$dir/xvfb.log" >&2; return 1; }
  screen=:$n
}

x() { DISPLAY=$screen xdotool "$@"; }

# Runs COMMAND again every 0.2 s until it succeeds; false once SECONDS have passed, a bound only
# for what never comes (a loaded machine is slow, not lost).
#   eventually SECONDS COMMAND...
eventually() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.2
  done
}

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
