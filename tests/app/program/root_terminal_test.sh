#!/usr/bin/env bash
# Root starts the program from its shell on a terminal for a desktop user (SUDO_UID, as `sudo`
# leaves it), and the login window's "Forgot Password?" link is clicked. The opener, a stand-in
# first on PATH in a folder of root's, runs as that user in a session of its own with no
# terminal, its standard streams on /dev/null and no other descriptor. It tries to type a
# command into root's shell with TIOCSTI, on its standard input and on /dev/tty, and writes to
# its standard output and error: root's shell runs nothing it typed and the terminal shows
# nothing it wrote. The terminal's transcript stays in <build>/program-root-terminal/<run>.
#   root_terminal_test.sh <source dir> <build dir>
set -uo pipefail
root=$(realpath "$1")
build=$(realpath "$2")
here=$root/tests/app/program
skip() { echo "SKIP: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "needs root to start the program for another user"
for tool in Xvfb xdotool unshare; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/bin/python3 ] || skip "/usr/bin/python3 is not installed"
unshare --net true 2>/dev/null || skip "network namespaces cannot be made here"

# Named objects of its own: a Harlune running elsewhere must not make this one a second copy.
if [ -z "${HARLUNE_ROOT_TERMINAL_OWN_OBJECTS:-}" ]; then
  exec env HARLUNE_ROOT_TERMINAL_OWN_OBJECTS=1 "$root/scripts/own_named_objects" bash "$0" "$@"
fi

[ -e "$build/app/harlune" ] || { echo "$build/app/harlune was not built"; exit 1; }
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-root-terminal
mkdir -p "$out"
. "$here/installed_copy.sh"
install_program_copy "$build" || exit 1
# The opener: root's, in a folder of root's, answering in a folder the desktop user may write.
openers=$(mktemp -d /tmp/harlune-opener-XXXXXX)
chmod 0755 "$openers"
mkdir -m 0777 "$openers/answers"
mkdir -m 0755 "$openers/bin"
sed "s|OPENER_ANSWERS_AT|$openers/answers|" "$here/terminal_opener.py" >"$openers/bin/xdg-open"
chmod 0755 "$openers/bin/xdg-open"
answers=$openers/answers
desktop_uid=$(id -u nobody)

shell_pid=
xvfb_pid=
cleanup() {
  local code=$?
  trap - EXIT
  exec 3>&- 2>/dev/null
  [ -n "$shell_pid" ] && { kill -KILL "$shell_pid" 2>/dev/null || true; wait "$shell_pid" 2>/dev/null || true; }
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
shown=$out/terminal.log

# Root's shell, interactive, on a terminal of its own; what is typed goes through the fifo.
mkfifo "$out/typed"
/usr/bin/python3 "$here/pty_shell.py" "$shown" "$out/typed" \
  unshare --net env -i HOME=/root TERM=dumb PS1='root# ' PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  bash --norc --noprofile -i &
shell_pid=$!
exec 3>"$out/typed"
typed() { printf '%s\n' "$*" >&3; }
# What the shell prints after a step differs from what is echoed as it is typed.
shows() { grep -qF "$1" "$shown"; }

typed "cd '$dir' && DISPLAY=$screen LANG=en_US.UTF-8 PATH='$openers/bin:/usr/bin:/bin' SUDO_UID=$desktop_uid ./harlune; echo program-\$((1+1))-ended"
login=$(window_of_size 420 620) || fail "no login window"
if [ -n "$login" ]; then
  x mousemove --window "$login" "${login_forgot[@]}" click 1
  eventually 20 file_exists "$answers/facts" || fail "the opener did not run"
  program_pid=$(x getwindowpid "$login" 2>/dev/null)
  [ -n "$program_pid" ] && kill -TERM "$program_pid"
fi
eventually 30 shows "program-2-ended" || fail "the program did not end"
# Root's shell reads what is waiting at its terminal before this.
typed "echo shell-\$((2+3))-ready"
eventually 20 shows "shell-5-ready" || fail "root's shell does not answer"
typed "exit"
wait "$shell_pid"
shell_pid=

facts=$(cat "$answers/facts" 2>/dev/null)
echo "$facts" >"$out/opener-facts.txt"
grep -qx "uid $desktop_uid" <<<"$facts" || fail "the opener did not run as user $desktop_uid"
grep -qx "session-leader yes" <<<"$facts" || fail "the opener does not lead a session of its own"
grep -qx "terminal 0" <<<"$facts" || fail "the opener has a controlling terminal"
for fd in 0 1 2; do
  grep -qx "fd $fd /dev/null" <<<"$facts" || fail "the opener's descriptor $fd is not /dev/null: $(grep "^fd $fd " <<<"$facts")"
done
others=$(grep '^fd ' <<<"$facts" | grep -vE '^fd [012] ')
[ -z "$others" ] || fail "the opener holds other descriptors: $others"
for way in stdin tty; do
  [ -e "$answers/pushed-through-$way" ] && fail "root's shell ran what the opener typed through its $way"
done
grep -F "opener-wrote-to-" "$shown" && fail "what the opener wrote reached root's terminal"

echo "the opener's own account: $(grep -E '^(tiocsti|tty)' <<<"$facts" | tr '\n' ';')"
[ "$failures" = 0 ] || { echo "$failures failure(s); the transcript is in $out"; exit 1; }
echo "the opener ran as user $desktop_uid with nothing of root's terminal; the transcript is in $out"
