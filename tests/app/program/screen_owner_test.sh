#!/usr/bin/env bash
# The program, run as root, draws the same pixels on a screen whose X server belongs to another
# user (nobody, as a desktop's server belongs to its user) as on a screen of root's: its login
# window, and its main window connected. This test needs a server of root's too: it is the one
# to compare with. The pictures stay in <build>/program-screen-owner.
#   screen_owner_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
out=$build/program-screen-owner
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping setpriv
getent passwd nobody >/dev/null || skip "no user nobody to run the X server"
with_own_named_objects HARLUNE_SCREEN_OWNER_OWN_OBJECTS "$@"
prepare_program_folder
ns=hso$$
start_service_and_screen "${ns:0:10}"
# start_service_and_screen made a screen of the desktop user's; each round makes its own.
kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
xvfb_pid=

# The number of pixels in which two pictures differ (any channel by more than 8, so that
# neither a drawing lost nor one shifted passes), and a picture of where, in the file given.
differing_pixels() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
if a.size != b.size:
    print(a.size[0] * a.size[1])
    sys.exit(0)
diff = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 8 else 0)
diff.save(sys.argv[3])
print(diff.histogram()[255])
PY
}

# Pictures the login window and the connected main window on a screen of OWNER's (root or
# desktop) into $out/OWNER-login.png and $out/OWNER-connected.png, then ends the program and
# the screen.
#   pictures_on OWNER
pictures_on() {
  local owner=$1 login
  start_virtual_screen "$out" "$owner" || return 1
  local user
  user=$(stat -c %U "/tmp/.X11-unix/X${screen#:}")
  echo "screen $screen of $owner: its server runs as $user"
  case $owner in
    root) [ "$user" = root ] || fail "root's screen runs as $user" ;;
    *) [ "$user" != root ] || fail "the desktop user's screen runs as root" ;;
  esac
  # Each round starts as the first start does: signed out, nothing remembered.
  find "$out/program" -mindepth 1 ! -name harlune ! -name loom-sys-resource.dll ! -name fonts.conf -delete
  start_program
  if login=$(window_of_size 420 620); then
    rm -f "$out/$owner-login.png"
    eventually 10 settled_picture "$login" "$out/$owner-login.png" || fail "the login window on $owner's screen did not settle"
    sign_in
    connect_and_picture || true
    [ -e "$out/connected.png" ] && mv "$out/connected.png" "$out/$owner-connected.png"
  else
    fail "no login window on $owner's screen"
  fi
  # A session's end: the program disconnects and ends, and the next round starts afresh.
  kill -TERM "$program_pid"
  eventually 30 ended "$program_pid" || fail "the program on $owner's screen did not end on SIGTERM"
  kill "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
}

pictures_on root
pictures_on desktop
for page in login connected; do
  if [ ! -e "$out/root-$page.png" ] || [ ! -e "$out/desktop-$page.png" ]; then
    fail "no picture of the $page window on both screens"
    continue
  fi
  n=$(differing_pixels "$out/root-$page.png" "$out/desktop-$page.png" "$out/difference-$page.png")
  echo "the $page window: $n pixels differ between root's screen and the desktop user's"
  [ "$n" = 0 ] || fail "the $page window is not drawn the same on the desktop user's screen as on root's"
done
grep -F "display:" "$out/harlune.log" | sort | uniq -c
[ "$failures" = 0 ] || { echo "$failures failures; the program's output is in $out/harlune.log"; exit 1; }
echo "the same pixels on both screens"
