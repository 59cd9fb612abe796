# The demo's scripted tour, sourced by scripts/demo once the namespaces and the service run:
# Harlune on a virtual screen, driven with xdotool as a person would drive it, a screenshot per
# step, and a report of what crossed the tunnel and what was blocked.
#
# From scripts/demo: root, out, ns, service, service_pid (replaced when the tour restarts the
# service), pids (appended to), xvfb_pid (set here), start_program, in_client, say.

. "$root/scripts/virtual_screen.sh"
. "$root/scripts/network_state.sh"

screen=
shot_no=0
report=$out/report.md
failures=0

tour_fail() { failures=$((failures + 1)); echo "- FAILED: $*" >>"$report"; say "FAILED: $*"; }
note() { echo "$*" >>"$report"; }

# A screenshot of the whole screen, numbered in the order of the tour; or, with a second
# argument, that picture taken already (a moment the screen has left by now).
shot() {
  shot_no=$((shot_no + 1))
  local file
  file=$(printf '%s/shots/%02d-%s.png' "$out" "$shot_no" "$1")
  if [ -n "${2:-}" ]; then
    cp "$2" "$file" || tour_fail "screenshot $1"
  else
    sleep 0.6
    /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$screen').save('$file')" \
      || tour_fail "screenshot $1"
  fi
  note "![$1](shots/$(basename "$file"))"
}

# Whether the program's log holds the text (a fixed string); how many of its lines do; whether
# more than the count given do.
logged() { grep -qF "$1" "$out/harlune.log"; }
times_logged() {
  local n
  n=$(grep -cF "$1" "$out/harlune.log" 2>/dev/null)
  echo "${n:-0}"
}
logged_more_than() { [ "$(times_logged "$2")" -gt "$1" ]; }
# Whether the DNS block is in place. The ruleset is read whole before it is searched: a search
# that stops at its first match would fail a long listing under pipefail.
dns_blocked() {
  local rules
  rules=$(in_client nft list ruleset) && grep -q 'dport 53' <<<"$rules"
}
# Whether traffic to 203.0.113.5 goes into the tunnel; whether a ping there answers.
routed_into_tunnel() { in_client ip route get 203.0.113.5 2>/dev/null | grep -q 'dev tun0'; }
answers() { in_client ping -n -c 1 -W 1 203.0.113.5 >/dev/null 2>&1; }
# Whether the service's namespace has a TCP listener on the port.
listening_on() { ip netns exec "$ns-s" ss -Hltn "sport = :$1" | grep -q .; }
# Whether the user is stored in the program's configuration.
user_stored() { grep -q . "$out/program/brimsel.cfg" 2>/dev/null; }
# Whether the window's picture looks like the page pictured in the file.
window_on_page() { looks_like "$1" "$pages/now.png" "$2"; }
# The window's pictures of its pages, taken in step 3, to tell which page it shows later.
pages=$out/pages
mkdir -p "$pages"
# Which page the window shows, from its picture: connected, connecting or another.
page_shown() {
  picture_of "$1" "$pages/now.png" || { echo "no picture"; return; }
  if pictures_alike "$pages/now.png" "$pages/connected.png"; then
    echo "its connected page"
  elif pictures_alike "$pages/now.png" "$pages/connecting.png"; then
    echo "its connecting page"
  else
    echo "a page that is neither its connecting nor its connected page"
  fi
}
# True once the window's picture no longer looks like the page pictured in the file.
window_left_page() { picture_of "$1" "$pages/now.png" && ! pictures_alike "$pages/now.png" "$2"; }
# The tunnel's server (in the service's namespace) drops what reaches it while "on".
hold_tunnel_server() {
  if [ "$1" = on ]; then
    ip netns exec "$ns-s" nft -f - <<'EOF'
table ip demo_hold {
  chain in {
    type filter hook input priority 0; policy accept;
    ip daddr 198.51.100.10 udp dport { 443, 53 } drop
  }
}
EOF
  else
    ip netns exec "$ns-s" nft delete table ip demo_hold
  fi
}
# Whether the window (an X id) is shown, or not.
shown() { visible_windows | grep -qx "$1"; }
hidden() { ! shown "$1"; }

# Into the e-mail field with a click, then the keyboard alone: Tab to the password, Return signs in.
sign_in() {
  click_at "$1" "${login_email[@]}"
  x type --delay 20 "ada@brimsel.test"
  x key --delay 50 Tab
  x type --delay 20 "Correct-Horse-7"
  x key --delay 50 Return
  sleep 0.4
}

# Killed while connected, the program leaves no DNS block and no tunnel behind, and starts again.
kill_while_connected() {
  local login=$1 before=$2 main lists
  note "## 7. Killed while connected"
  lists=$(times_logged "Total clusters loaded")
  sign_in "$login"
  main=$(window_of_size 370 600) || { tour_fail "no main window for the kill step"; return 1; }
  eventually 30 logged_more_than "$lists" "Total clusters loaded" || note "- (no cluster list before the kill step's connect)"
  click_at "$main" "${main_connect[@]}"
  eventually 30 routed_into_tunnel || note "- (not connected before the kill)"
  eventually 20 dns_blocked || note "- (no DNS rule seen while connected)"
  kill -KILL "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  if dns_blocked; then
    tour_fail "a DNS block is left after SIGKILL"
  else
    note "- after SIGKILL: no DNS block left"
  fi
  # The adapter itself stays, as a virtual adapter of the system does; the next start uses it again.
  in_client ip link show tun0 >/dev/null 2>&1 && note "- the tunnel adapter stays for the next start"
  start_program "$screen"
  if main=$(window_of_size 370 600); then
    note "- the next start opens the main window with the stored user"
    shot restarted
    # The killed run's routes go at the next start; the adapter keeps its own address routes.
    if eventually 20 same_routes_as "$before"; then
      note "- after the next start: no route of the killed run left"
    else
      tour_fail "routes of the killed run are left after the next start"
      diff <(echo "$before" | grep -F ROUTE4) <(routes_of_the_system) >>"$report" || true
    fi
    try_menu "$main"
    click_at "$main" "${main_close[@]}"
  else
    tour_fail "the program did not start again after SIGKILL"
  fi
}

# Ends a process the tour started by its pid and forgets the pid, so that no cleanup signals a
# pid that may belong to another process by then.
#   stop_pid <signal> <pid>
stop_pid() {
  local pid=$2 kept=() p
  kill -"$1" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}
stop_service() { stop_pid "$1" "$service_pid"; }

# One DNS query (a single try) to the resolver behind the service, through the tunnel; the
# answer goes to dns_answer. The tour counts its queries to compare them with the service's own
# count (so not in a command substitution, whose count would be lost).
ask_dns_through_tunnel() {
  dns_asked=$((dns_asked + 1))
  dns_answer=$(in_client dig @203.0.113.53 +tries=1 +time=3 +short www.brimsel.test 2>&1 | head -1)
}

# The service killed while Harlune is connected and started again a few seconds later: the
# program notices by itself (the first packet through the tunnel meets the new service, which
# says the session failed), logs in again and carries traffic, with no click.
restart_service_while_connected() {
  local logins_before calls_ended returned back_ms pinger received
  note "## 4b. The service restarts while connected"
  logins_before=$(grep -c 'OnLoginSuccess' "$out/harlune.log" || true)
  calls_ended=$(times_logged "[KivRpcUdpProxy] the session ended")
  stop_service KILL
  note "- the service was killed (a crash: it told its clients nothing)"
  sleep 3
  shot service-killed
  note "- 3 s later the window showed $(page_shown "$main") (a crash tells the client nothing)"
  rm -f "$out/service.ready"
  HARLUNE_ACCOUNTS=$root/scripts/demo_accounts.json \
    "$root/scripts/app_netns" service "$ns" "$service" "$out/service.ready" >>"$out/service.log" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
  for _ in $(seq 200); do [ -e "$out/service.ready" ] && break; sleep 0.05; done
  [ -e "$out/service.ready" ] || { tour_fail "the service did not start again"; return 1; }
  returned=$(date +%s%3N)
  # The service counts from its new start.
  service_started_in="step 4b (started again)"
  dns_asked=0
  # Traffic through the tunnel, as a user's programs make it. Not through in_client: a
  # backgrounded function is a subshell, and killing it would leave the ping running.
  ip netns exec "$ns-c" ping -n -i 0.25 -W 1 203.0.113.5 >/dev/null 2>&1 &
  pinger=$!
  pids+=("$pinger")
  back_ms=
  rm -f "$pages/reconnecting.png"
  while [ $(($(date +%s%3N) - returned)) -lt 15000 ]; do
    if [ "$(grep -c 'OnLoginSuccess' "$out/harlune.log" || true)" -gt "$logins_before" ]; then
      back_ms=$(($(date +%s%3N) - returned))
      break
    fi
    # The window's pictures meanwhile: the first that is its connecting page is kept.
    if [ ! -e "$pages/reconnecting.png" ] && picture_of "$main" "$pages/now.png" &&
      pictures_alike "$pages/now.png" "$pages/connecting.png"; then
      mv "$pages/now.png" "$pages/reconnecting.png"
      shot reconnecting "$pages/reconnecting.png"
    fi
  done
  stop_pid TERM "$pinger"
  if [ -z "$back_ms" ]; then
    tour_fail "Harlune did not log in again within 15 s of the service's return"
    shot not-reconnected
    return 1
  fi
  if [ -e "$pages/reconnecting.png" ]; then
    note "- the window showed its connecting page while the tunnel logged in again (the window's picture above)"
  else
    note "- no picture caught the window on its connecting page while the tunnel logged in again (it lasted less than a picture takes)"
  fi
  # The window and the tunnel follow the login on their own time.
  eventually 10 window_on_page "$main" "$pages/connected.png" || true
  shot reconnected
  note "- then the window showed $(page_shown "$main")"
  eventually 10 answers || true
  received=$(in_client ping -n -c 5 -i 0.2 -W 2 203.0.113.5 2>&1 | grep -o '[0-9]* received' || echo '0 received')
  note "- the service was back after 3 s; Harlune logged in again by itself ${back_ms} ms after its return; ping through the tunnel afterwards: $received of 5"
  [ "$received" = "5 received" ] || tour_fail "no traffic through the tunnel after the service's return"
  ask_dns_through_tunnel
  note "- DNS to 203.0.113.53 (through the tunnel) after the return: $dns_answer"
  # The service calls' session learns of the restart at its next keep-alive (every 30 s) or
  # call, and a call that meets the forgotten session fails once: the tour goes on to the
  # sign-in of the later steps once the program has opened a session the new service knows.
  if eventually 40 logged_more_than "$calls_ended" "[KivRpcUdpProxy] the session ended"; then
    note "- the service calls' session ended with the old service and was opened again"
  else
    note "- (the service calls' session did not end within 40 s of the restart)"
  fi
}

# The menu of the window's menu button (the tray icon's menu): its first item shows the settings.
try_menu() {
  note "## The menu"
  click_at "$1" "${main_menu[@]}"
  shot menu
  x mousemove_relative 20 13 click 1
  shot menu-settings
  if window_of_size 370 600 >/dev/null; then
    click_at "$1" "${main_back[@]}"
  else
    tour_fail "the main window is gone after using its menu"
  fi
}

# The visible top-level windows of the screen.
visible_windows() { x search --onlyvisible --name '.*' 2>/dev/null | sort; }

# The program's tray icon: the small window named by its tip that the tray embeds.
tray_icon() {
  local id size
  for _ in $(seq 50); do
    while read -r id size; do
      if [ "${size%%x*}" -le 48 ] && [ "${size#*x}" -le 48 ]; then
        echo "$id"
        return 0
      fi
    done < <(DISPLAY=$screen xwininfo -root -tree 2>/dev/null | grep -F '"Brimsel": ("harlune" "Harlune")' |
             sed -E 's/^ *(0x[0-9a-f]+) .* ([0-9]+x[0-9]+)\+.*/\1 \2/')
    sleep 0.2
  done
  return 1
}

# True when the picture holds at least this many colours (a drawn icon or menu, not an empty
# square).
drawn() {
  /usr/bin/python3 -c "import sys; from PIL import Image; sys.exit(0 if len(set(Image.open('$1').convert('RGB').getdata())) >= $2 else 1)"
}

# Whether a window of a menu's size has been shown since the list of visible windows given;
# sets menu to it.
new_menu_since() {
  local id
  for id in $(comm -13 <(echo "$1") <(visible_windows)); do
    eval "$(x getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ "${WIDTH:-0}" -ge 100 ] && [ "${WIDTH:-0}" -le 200 ] && [ "${HEIGHT:-0}" -ge 60 ]; then
      menu=$id
      return 0
    fi
  done
  return 1
}

# The tray icon: a left click hides the main window and another brings it back; a right click
# opens the tray menu, whose first item shows the settings page (as btn_setting does; its
# picture is $2).
try_tray() {
  local main=$1 settings_picture=$2 icon menu id
  note "## The tray icon"
  [ -n "$tray_pid" ] || { note "- (no tray on this screen: trayer is not installed)"; return 0; }
  if ! icon=$(tray_icon); then
    tour_fail "the tray icon is not in the tray"
    DISPLAY=$screen xwininfo -root -tree 2>/dev/null | grep -iE 'harlune|brimsel|trayer|panel' >>"$report" || true
    return 1
  fi
  picture_of "$icon" "$out/tray-icon.png"
  if drawn "$out/tray-icon.png" 8; then
    note "- the tray shows the program's icon"
  else
    tour_fail "the tray icon is empty"
  fi
  x mousemove --window "$icon" 8 8 click 1
  if ! eventually 20 hidden "$main"; then
    tour_fail "a left click on the tray icon did not hide the main window"
  else
    note "- a left click on the tray icon hides the main window"
  fi
  # Two clicks, not a double click: the second comes after the double-click time (500 ms).
  sleep 0.6
  x mousemove --window "$icon" 8 8 click 1
  if window_of_size 370 600 >/dev/null; then
    note "- a second left click brings it back"
  else
    tour_fail "a second left click on the tray icon did not bring the main window back"
    return 1
  fi
  local before
  before=$(visible_windows)
  x mousemove --window "$icon" 8 8 click 3
  menu=
  eventually 20 new_menu_since "$before"
  shot tray-menu
  if [ -z "$menu" ]; then
    tour_fail "a right click on the tray icon opened no menu"
    return 1
  fi
  picture_of "$menu" "$out/tray-menu.png"
  if drawn "$out/tray-menu.png" 16; then
    note "- a right click opens the tray menu"
  else
    tour_fail "the tray menu opened but shows nothing"
  fi
  # Its first item (settings), 24 pixels high below a 1-pixel margin.
  x mousemove --window "$menu" 40 13 click 1
  eventually 20 hidden "$menu"
  shot tray-menu-settings
  if shown "$menu"; then
    tour_fail "the tray menu stayed open after choosing its first item"
  elif ! window_of_size 370 600 >/dev/null; then
    tour_fail "the main window is gone after using the tray menu"
  else
    if eventually 20 looks_like "$main" "$out/tray-settings.png" "$settings_picture"; then
      note "- its first item closes the menu and shows the settings page"
    else
      tour_fail "the tray menu's first item did not show the settings page"
    fi
  fi
}

run_tour() {
  start_virtual_screen "$out" || return 1
  if command -v openbox >/dev/null; then
    DISPLAY=$screen "${screen_as_owner[@]}" openbox >/dev/null 2>&1 &
    pids+=("$!")
    sleep 0.5
  fi
  tray_pid=
  if command -v trayer >/dev/null; then
    DISPLAY=$screen "${screen_as_owner[@]}" trayer --edge top --align right --widthtype pixel --width 120 --height 32 \
      --transparent false >/dev/null 2>&1 &
    tray_pid=$!
    pids+=("$tray_pid")
    sleep 0.5
  fi

  : >"$report"
  service_started_in="the demo's set-up"
  dns_asked=0
  note "# Harlune demo tour"
  note ""
  note "Service in namespace $ns-s, Harlune in $ns-c, screen $screen. Account ada@brimsel.test."
  note ""
  local before
  before=$(network_state)

  say "starting Harlune on the virtual screen $screen"
  LANG=en_US.UTF-8 start_program "$screen"

  note "## 1. Sign in"
  local login
  if ! login=$(window_of_size 420 620); then
    tour_fail "the login window did not appear"
    return 1
  fi
  shot login
  # E-mail, password, login (the e-mail page of the login window).
  sign_in "$login"

  local main
  if main=$(window_of_size 370 600); then
    note "- signed in from the keyboard (Tab to the password, Return): the main window opens"
  else
    tour_fail "the main window did not appear after signing in"
    shot after-login
    return 1
  fi
  # The cluster list arrives after the window opens.
  eventually 30 logged "Total clusters loaded" || tour_fail "no cluster list arrived"
  shot main-window
  eventually 10 user_stored && note "- the user is stored in brimsel.cfg"

  note "## 2. Pick a cluster"
  click_at "$main" "${main_clusters[@]}"
  shot cluster-list
  # The third cluster of the list.
  click_at "$main" "${main_clusters[0]}" $((main_first_item_y + 2 * 42))
  shot cluster-chosen
  if eventually 20 logged "Selection successfully saved: jp.tyo"; then
    note "- the third cluster (jp.tyo) is chosen"
  else
    tour_fail "the click on the third cluster of the list did not choose it"
  fi

  note "## 3. Connect"
  # The list has closed once the picture holds still.
  rm -f "$pages/unconnected.png"
  eventually 5 settled_picture "$main" "$pages/unconnected.png" || tour_fail "no settled picture of the main window"
  # The tunnel's server holds its answers for a moment, as a distant one would, so that the
  # connecting page stays long enough to be pictured.
  hold_tunnel_server on
  click_at "$main" "${main_connect[@]}"
  rm -f "$pages/connecting.png"
  eventually 5 settled_picture "$main" "$pages/connecting.png"
  shot connecting
  hold_tunnel_server off
  eventually 30 routed_into_tunnel
  eventually 20 window_left_page "$main" "$pages/connecting.png"
  rm -f "$pages/connected.png"
  eventually 5 settled_picture "$main" "$pages/connected.png"
  shot connected
  # What the window showed, from its pictures.
  if ! pictures_alike "$pages/connecting.png" "$pages/unconnected.png" &&
    ! pictures_alike "$pages/connecting.png" "$pages/connected.png"; then
    note "- while the server held its answers the window showed its connecting page, then its connected page"
  else
    tour_fail "the window did not show a connecting page of its own between the click and the login"
  fi

  note "## 4. Traffic through the tunnel"
  # Without the tunnel the service's hosts are reachable directly: traffic proves nothing then.
  if routed_into_tunnel; then
    note "- traffic to 203.0.113.5 is routed into the tunnel"
  else
    tour_fail "traffic to 203.0.113.5 is not routed into the tunnel (not connected?)"
  fi
  local ping_out sent
  # The tunnel carries traffic once its login is through; the count below is of a tunnel that does.
  eventually 10 answers || true
  ping_out=$(in_client ping -n -c 10 -i 0.2 -W 3 203.0.113.5 2>&1 || true)
  note "- ping 203.0.113.5 (a host behind the service): $(echo "$ping_out" | grep -o '[0-9]* received' || echo 'no answer')"
  echo "$ping_out" | grep -q ' 10 received' || tour_fail "ping through the tunnel"
  head -c 4194304 /dev/urandom >"$out/sent.bin"
  ip netns exec "$ns-s" timeout 30 nc -l 203.0.113.5 5201 >"$out/arrived.bin" 2>/dev/null &
  local listener=$!
  eventually 10 listening_on 5201 || tour_fail "no listener on 203.0.113.5:5201"
  in_client nc -N -w 20 203.0.113.5 5201 <"$out/sent.bin" >/dev/null 2>&1 || true
  wait "$listener" 2>/dev/null || true
  if cmp -s "$out/sent.bin" "$out/arrived.bin"; then
    note "- TCP: 4 MiB sent to 203.0.113.5:5201 arrived unchanged"
  else
    tour_fail "TCP transfer through the tunnel"
  fi
  rm -f "$out/sent.bin" "$out/arrived.bin"
  eventually 20 dns_blocked || note "- (no DNS rule seen while connected)"
  if in_client dig @192.0.2.1 +tries=1 +time=2 +short www.brimsel.test >/dev/null 2>&1; then
    tour_fail "DNS to 192.0.2.1 (outside the tunnel) was answered"
  else
    note "- DNS to 192.0.2.1 (the resolver outside the tunnel): blocked"
  fi
  ask_dns_through_tunnel
  note "- DNS to 203.0.113.53 (through the tunnel): $dns_answer"

  restart_service_while_connected || true

  note "## 5. Disconnect"
  click_at "$main" "${main_connect[@]}"
  if eventually 20 same_network_state_as "$before"; then
    shot disconnected
    note "- routes, rules, addresses and DNS block are as before the connection"
  else
    shot disconnected
    tour_fail "the network state differs after disconnecting"
    diff <(echo "$before") <(network_state) >>"$report" || true
  fi

  note "## 6. Logout"
  click_at "$main" "${main_settings[@]}"
  shot settings
  eventually 20 settled_picture "$main" "$out/settings.png"
  rm -f "$out/settings.png.before"
  click_at "$main" "${main_back[@]}"
  try_tray "$main" "$out/settings.png"
  # The settings page, whichever way the tray step ended.
  click_at "$main" "${main_back[@]}"
  click_at "$main" "${main_settings[@]}"
  click_at "$main" "${main_logout[@]}"
  shot logout-question
  # Return answers the question with its default button, "Yes".
  x key Return
  if login=$(window_of_size 420 620); then
    shot login-again
  else
    tour_fail "the login window did not come back after the logout"
  fi
  if [ "${kill_step:-0}" = 1 ]; then
    kill_while_connected "$login" "$before" || true
  else
    sign_in "$login"
    if main=$(window_of_size 370 600); then
      try_menu "$main"
      click_at "$main" "${main_close[@]}"
    else
      tour_fail "no main window after signing in again"
    fi
  fi

  stop_service TERM
  # The service prints its counters when it ends: those of its last run, which began at its
  # last "ready" line (a killed run prints none).
  local counted queries
  counted=$(awk '/^ready:/ { run = "" } { run = run $0 "\n" } END { printf "%s", run }' "$out/service.log" |
            grep -E "device|dns|rpc|login" || true)
  note "## What the service counted since its start in $service_started_in"
  note '```'
  note "$counted"
  note '```'
  queries=$(echo "$counted" | sed -n 's/^dns 203\.0\.113\.53: \([0-9]*\) queries$/\1/p')
  if [ "$queries" = "$dns_asked" ]; then
    note "- DNS through the tunnel: the service counted $queries queries since then, as many as the tour sent"
  else
    tour_fail "the tour sent $dns_asked DNS queries through the tunnel since the service's start; it counted ${queries:-none}"
  fi
  return "$failures"
}
