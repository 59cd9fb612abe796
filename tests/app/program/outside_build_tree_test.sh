#!/usr/bin/env bash
# The program copied out of the build, with the files the build puts beside it, opened to its
# login window under strace: it opens no file under the source tree or the build folder (a clone
# in a place another user can write would otherwise steer what root reads). The window is drawn
# with the fonts that ship beside it. Started as root for a desktop user (SUDO_UID) with a PATH
# that holds another user's folder, a folder anyone may write, and empty and relative entries,
# each with an xdg-open of its own, its "Forgot Password?" link opens the page through the real
# opener only (a stand-in in a folder of root's), as that user, the address its one argument.
# The trace and a screenshot stay in <build>/program-outside-build/<run>.
#   outside_build_tree_test.sh <source dir> <build dir>
set -uo pipefail
root=$(realpath "$1")
build=$(realpath "$2")
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root for named objects and a network namespace of its own"
for tool in Xvfb xdotool unshare strace; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
unshare --net true 2>/dev/null || skip "network namespaces cannot be made here"

# Named objects of its own: a Harlune running elsewhere must not make this one a second copy.
if [ -z "${HARLUNE_OUTSIDE_BUILD_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_OUTSIDE_BUILD_OWN_OBJECTS=1 "$root/scripts/own_named_objects" bash "$0" "$@"
fi

[ -e "$build/app/harlune" ] || { echo "$build/app/harlune was not built"; exit 1; }
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-outside-build
mkdir -p "$out"
# A folder of root's outside both trees, as an installation would be.
. "$root/tests/app/program/installed_copy.sh"
install_program_copy "$build" || exit 1

# Openers: the real one answers in a folder the desktop user may write; a planted one leaves a mark.
openers=$(mktemp -d /tmp/harlune-openers-XXXXXX)
chmod 0755 "$openers"
mkdir -m 0777 "$openers/answers"
mkdir -m 0755 "$openers/real" "$openers/others" && chown nobody "$openers/others"
mkdir -m 0777 "$openers/open"
cat >"$openers/real/xdg-open" <<EOS
#!/bin/sh
{ echo "args \$#"; for a in "\$@"; do echo "arg \$a"; done; echo "uid \$(/usr/bin/id -u)"; } >"$openers/answers/tmp.\$\$"
/bin/mv "$openers/answers/tmp.\$\$" "$openers/answers/page"
EOS
mkdir -m 0755 "$dir/rel"
for planted in "$openers/others" "$openers/open" "$dir" "$dir/rel"; do
  printf '#!/bin/sh\n/usr/bin/touch "%s/answers/planted-ran"\n' "$openers" >"$planted/xdg-open"
done
chmod 0755 "$openers"/*/xdg-open "$dir/xdg-open" "$dir/rel/xdg-open"
program_path="$openers/others:$openers/open::.:rel:$openers/real:/usr/bin:/bin"
desktop_uid=$(id -u nobody)

pid=
xvfb_pid=
cleanup() {
  local code=$?
  trap - EXIT
  [ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  rm -rf "$dir" "$openers"
  exit "$code"
}
trap cleanup EXIT

. "$root/scripts/virtual_screen.sh"
start_virtual_screen "$out" || exit 1

failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
login_forgot=(346 348)  # link_forgot_password
picture_at() { awk -v w="$2" -v h="$3" '$2 == w && $3 == h { print $1; exit }' "$1" 2>/dev/null; }
login_pictured() { [ -n "$(picture_at "$1" 420 620)" ]; }

trace=$out/files.trace
presents=$dir/presents.trace
(cd "$dir" && exec unshare --net env DISPLAY="$screen" LANG=en_US.UTF-8 HARLUNE_TRACE_PRESENTS="$presents" \
   PATH="$program_path" SUDO_UID="$desktop_uid" \
   strace -f -qq -e trace=file -o "$trace" ./harlune >"$out/harlune.log" 2>&1) &
pid=$!
login=$(window_of_size 420 620) || fail "no login window"
if [ -n "$login" ]; then
  eventually 20 login_pictured "$presents" || fail "the login window presented no picture"
  /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$screen').save('$out/login.png')"
  x mousemove --window "$login" "${login_forgot[@]}" click 1
  if eventually 20 file_exists "$openers/answers/page"; then
    answer=$(cat "$openers/answers/page")
    case "$answer" in
      "args 1"$'\n'"arg http"*"/forgot-password"$'\n'"uid $desktop_uid") ;;
      *) fail "the page did not open as the desktop user with the address as its one argument: $answer" ;;
    esac
  else
    fail "the link opened no page through the real opener"
  fi
fi
# The program itself is asked to end, not strace, which would leave it running untraced.
program_pid=
[ -n "$login" ] && program_pid=$(x getwindowpid "$login" 2>/dev/null)
if [ -n "$program_pid" ]; then
  kill -TERM "$program_pid" 2>/dev/null
  wait "$pid"
  pid=
fi

[ -e "$openers/answers/planted-ran" ] && fail "a planted opener ran"
[ -s "$trace" ] || fail "strace wrote no trace"
grep -qF '"fonts.conf"' "$trace" || fail "the font configuration beside the program was not read"
# Every file name the program handed the system that lies in either tree.
grep -nF -e "\"$root/" -e "\"$build/" "$trace" >"$out/in-trees.txt"
if [ -s "$out/in-trees.txt" ]; then
  fail "the program opened files under the source or the build folder:"
  head -n 20 "$out/in-trees.txt"
fi

[ "$failures" = 0 ] || { echo "$failures failure(s); the trace is in $out"; exit 1; }
echo "nothing under $root or $build was opened; the trace and a screenshot are in $out"
