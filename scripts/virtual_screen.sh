# Sourced by the demo's tour and the start-up bench: a virtual screen of their own, and where the
# controls of Harlune's two windows are.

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
