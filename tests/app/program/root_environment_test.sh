#!/usr/bin/env bash
# Root starts the program from a shell whose login gave it a session keyring of its own (a secret
# key in it) and an environment with root's secrets, sockets and library path.
#  1. For a desktop user (SUDO_UID of nobody) the login window's "Forgot Password?" is clicked: the
#     opener, a stand-in that reports, runs as that user, cannot see, read or link root's key or
#     keyring (its session keyring is its own) and finds none of root's variables: only those of a
#     short list.
#  2. With no mark, and with SUDO_UID=0, no opener runs at all (not as root on the desktop's
#     display): a message box shows the page's address, which Ctrl+C copies, and the log says why.
#  3. Started with the environment of another user (HOME, XDG_*, HARLUNE_TRACE_PRESENTS,
#     FONTCONFIG_FILE, TMPDIR naming their folders and links they planted towards root's files)
#     and no fonts.conf beside it, the program signed in with "Remember": root creates, writes and
#     reads nothing where those point (strace and the files' state), and its store lies in root's
#     own home.
# Each run has a home of root's of its own (a tmpfs over /root in a mount namespace), so the
# machine's is left alone. Logs, the opener's reports, the trace and the box's picture stay in
# <build>/program-root-environment/<run>.
#   root_environment_test.sh <source dir> <build dir>
set -uo pipefail
root=$(realpath "$1")
build=$(realpath "$2")
here=$root/tests/app/program
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-root-environment
. "$here/connected_program.sh"

require_namespaces Xvfb xdotool xclip strace unshare
[ -x /usr/bin/python3 ] || skip "/usr/bin/python3 is not installed"
/usr/bin/python3 "$here/session_keyring.py" probe /dev/null true 2>/dev/null || skip "no session keyring can be made here"
# Named objects of its own: a Harlune running elsewhere must not make this one a second copy.
with_own_named_objects HARLUNE_ROOT_ENVIRONMENT_OWN_OBJECTS "$@"

prepare_program_folder
dir=$out/program
chmod 0755 "$out" "$dir"
desktop=nobody
desktop_uid=$(id -u "$desktop")
key_name=harlune-test-root-key-$$

# The namespaces with the service (a remembered sign-in is stored once the service accepts it)
# and the virtual screen; the folders of this test go with them.
ns=renv$$
start_service_and_screen "${ns:0:10}"
openers= theirs= roots=
cleanup_folders() {
  local code=$?
  rm -rf "$openers" "$theirs" "$roots" 2>/dev/null
  (exit "$code")
  cleanup
}
trap cleanup_folders EXIT

# The opener: root's, in a folder of root's, answering in a folder the desktop user may write.
openers=$(mktemp -d /tmp/harlune-opener-XXXXXX)
chmod 0755 "$openers"
mkdir -m 0777 "$openers/answers"
mkdir -m 0755 "$openers/bin"
answers=$openers/answers
sed -e "s|OPENER_ANSWERS_AT|$answers|" -e "s|ROOT_KEY_NAME|$key_name|" -e "s|ROOT_KEY_IDS_AT|$openers/ids|" \
  "$here/keyring_opener.py" >"$openers/bin/xdg-open"
chmod 0755 "$openers/bin/xdg-open"

# The other user's folders, and root's files their links point at.
theirs=$(mktemp -d /tmp/harlune-theirs-XXXXXX)
roots=$(mktemp -d /tmp/harlune-roots-XXXXXX)
chmod 0755 "$theirs" "$roots"
echo untouched >"$roots/presents"
# Root's folders the links lead to (as ~/.local may lead to /etc): there, empty.
for name in local home-cache home-fc-cache data config cache fc-file-cache tmp; do mkdir -m 0755 "$roots/$name"; done
mkdir -p "$theirs/home/.config/fontconfig" "$theirs/run"
chmod 0700 "$theirs/run"
for kind in home-fc fc-file; do
  cat >"$theirs/$kind.conf" <<EOF
<?xml version="1.0"?>
<fontconfig><dir>/usr/share/fonts</dir><cachedir>$roots/$kind-cache</cachedir></fontconfig>
EOF
done
mv "$theirs/home-fc.conf" "$theirs/home/.config/fontconfig/fonts.conf"
ln -s "$roots/local" "$theirs/home/.local"
ln -s "$roots/home-cache" "$theirs/home/.cache"
for name in data config cache tmp; do ln -s "$roots/$name" "$theirs/$name"; done
ln -s "$roots/presents" "$theirs/presents"
chown -hR "$desktop_uid:$desktop_uid" "$theirs"
chown root:root "$theirs"


login_forgot=(346 348)    # link_forgot_password
login_remember=(40 348)   # check_remember_email
forgot_address=/forgot-password
roots_environment=(HOME=/root HB_ROOT_SECRET=hunter2 HISTFILE=/root/.bash_history SSH_AUTH_SOCK=/tmp/ssh-root/agent.1
  KRB5CCNAME=FILE:/tmp/krb5cc_0 LD_LIBRARY_PATH=/root/lib XAUTHORITY=/root/.Xauthority)

# Starts the program from PROGRAM_FOLDER in the client's network namespace and a mount namespace
# of its own (a fresh tmpfs for root's home), in a session keyring holding root's key, with only the variables given; its output
# goes to LOG. Sets login to its login window and program_pid.
#   run_program PROGRAM_FOLDER LOG VARIABLE=VALUE... [-- WRAPPER...]
run_program() {
  local folder=$1 log=$2 variables=() wrapper=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do variables+=("$1"); shift; done
  [ $# -gt 0 ] && { shift; wrapper=("$@"); }
  rm -f "$openers/ids"
  (cd "$folder" && exec ip netns exec "$ns-c" unshare --mount --propagation private sh -c \
    'mount -t tmpfs -o mode=0700 tmpfs /root && exec "$@"' sh \
    /usr/bin/python3 "$here/session_keyring.py" "$key_name" "$openers/ids" \
    env -i DISPLAY="$screen" LANG=en_US.UTF-8 PATH="$openers/bin:/usr/bin:/bin" "${variables[@]}" \
    "${wrapper[@]}" ./harlune) >"$log" 2>&1 &
  login=$(window_of_size 420 620) || { fail "no login window ($log)"; return 1; }
  program_pid=$(x getwindowpid "$login" 2>/dev/null)
  pids+=("$program_pid")
}

stop_program() {
  [ -n "$program_pid" ] && kill -TERM "$program_pid" 2>/dev/null
  eventually 30 program_ended || fail "the program did not end"
  program_pid=
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# A visible window of the program other than the login window: the message box.
message_box() {
  local id
  for id in $(x search --onlyvisible --class Harlune 2>/dev/null); do
    [ "$id" = "$login" ] || { echo "$id"; return 0; }
  done
  return 1
}
box_shown() { box=$(message_box); }
# The address on a line of its own in what was copied (lines end in CR LF, as the system's box
# copies them).
clipboard_holds_address() {
  DISPLAY=$screen xclip -selection clipboard -o 2>/dev/null | tr -d '\r' | grep -qE "^https?://[^ ]+$forgot_address\$"
}
opener_answered() { test -e "$answers/facts"; }

# 1. For the desktop user: nothing of root's keyring or environment reaches the opener.
rm -f "$answers/facts"
if run_program "$dir" "$out/for-user.log" "${roots_environment[@]}" SUDO_UID="$desktop_uid"; then
  x mousemove --window "$login" "${login_forgot[@]}" click 1
  eventually 20 opener_answered || fail "the opener did not run for user $desktop_uid"
  stop_program
fi
facts=$(cat "$answers/facts" 2>/dev/null)
echo "$facts" >"$out/opener-facts.txt"
if [ -n "$facts" ]; then
  grep -qx "uid $desktop_uid" <<<"$facts" || fail "the opener did not run as user $desktop_uid"
  grep -qx "root-key-visible no" <<<"$facts" || fail "the opener sees root's key"
  grep -qx "root-key-read refused.*" <<<"$facts" || fail "the opener read root's key"
  grep -qx "root-keyring-linked refused.*" <<<"$facts" || fail "the opener linked root's keyring into its own"
  grep -qx "session-keyring uid $desktop_uid name _ses" <<<"$facts" ||
    fail "the opener's session keyring is not a new one of its own: $(grep '^session-keyring' <<<"$facts")"
  # Every variable it has is of the short list; root's are among none of them.
  strays=$(grep '^env ' <<<"$facts" | cut -d' ' -f2- | cut -d= -f1 |
    grep -vxE 'DISPLAY|WAYLAND_DISPLAY|LANG|LC_[A-Z_]+|HOME|USER|LOGNAME|SHELL|PATH|XDG_RUNTIME_DIR|DBUS_SESSION_BUS_ADDRESS|XAUTHORITY')
  [ -z "$strays" ] || fail "the opener was handed variables beyond the short list: $(echo $strays)"
  for expected in "HOME=$(getent passwd "$desktop" | cut -d: -f6)" "USER=$desktop" "DISPLAY=$screen" \
    "PATH=/usr/local/bin:/usr/bin:/bin"; do
    grep -qxF "env $expected" <<<"$facts" || fail "the opener's environment lacks $expected"
  done
fi

# 2. No desktop user known: no opener runs (as root); the box shows the address to copy.
#   no_user_case NAME REASON_IN_LOG VARIABLE...
no_user_case() {
  local name=$1 reason=$2 box=
  shift 2
  rm -f "$answers/facts"
  run_program "$dir" "$out/$name.log" "${roots_environment[@]}" "$@" || return
  x mousemove --window "$login" "${login_forgot[@]}" click 1
  if eventually 20 box_shown; then
    opener_answered && fail "$name: an opener ran: $(grep '^uid' "$answers/facts")"
    # The box as a person sees it once painted.
    rm -f "$out/$name-box.png"
    eventually 10 settled_picture "$box" "$out/$name-box.png" || fail "$name: the box was not painted"
    # Focus on the box, as a user's click gives it, then the copy key.
    x mousemove --window "$box" 40 80 click 1
    x key ctrl+c
    eventually 10 clipboard_holds_address || fail "$name: Ctrl+C did not put the page's address on the clipboard"
    DISPLAY=$screen xclip -selection clipboard -o >"$out/$name-clipboard.txt" 2>/dev/null
    x key Return
  else
    fail "$name: no message box showed the page's address"
    opener_answered && fail "$name: the opener ran as user $(grep '^uid' "$answers/facts" | cut -d' ' -f2)"
  fi
  grep -qF "$reason" "$out/$name.log" || fail "$name: the log does not say why the page was not opened"
  stop_program
}
no_user_case no-mark "not started for a desktop user"
no_user_case sudo-uid-0 "SUDO_UID names root" SUDO_UID=0

# 3. The environment of another user, their links towards root's files; no fonts.conf beside the
# program.
without_fonts=$out/without-fonts
mkdir -m 0755 "$without_fonts"
cp "$dir/harlune" "$dir/loom-sys-resource.dll" "$without_fonts/"
[ -e "$dir/netsh" ] && cp "$dir/netsh" "$without_fonts/"
find "$theirs" "$roots" -printf "%p %y %m %U %s %l %T@\n" | sort >"$out/before.txt"
trace=$out/files.trace
theirs_environment=(HOME="$theirs/home" XDG_DATA_HOME="$theirs/data" XDG_CONFIG_HOME="$theirs/config"
  XDG_CACHE_HOME="$theirs/cache" XDG_RUNTIME_DIR="$theirs/run"
  HARLUNE_TRACE_PRESENTS="$theirs/presents" FONTCONFIG_FILE="$theirs/fc-file.conf" TMPDIR="$theirs/tmp")
store_written() { test -s "/proc/$program_pid/root/root/.local/share/harlune/credentials/store"; }
if run_program "$without_fonts" "$out/theirs.log" "${theirs_environment[@]}" SUDO_UID="$desktop_uid" \
  -- strace -f -qq -e trace=%file -o "$trace"; then
  click_at "$login" "${login_email[@]}"
  x type --delay 20 "ada@brimsel.test"
  click_at "$login" "${login_password[@]}"
  x type --delay 20 "Correct-Horse-7"
  click_at "$login" "${login_remember[@]}"
  click_at "$login" "${login_button[@]}"
  window_of_size 370 600 >/dev/null || fail "the sign-in did not reach the main window"
  eventually 20 store_written || fail "the remembered sign-in was not stored in root's own home"
  stop_program
fi
find "$theirs" "$roots" -printf "%p %y %m %U %s %l %T@\n" | sort >"$out/after.txt"
# What each variable pointed at, and whether root left it as it was.
for row in "HOME/.local:$roots/local" "HOME/.cache:$roots/home-cache" "HOME/.config/fontconfig:$roots/home-fc-cache" \
  "XDG_DATA_HOME:$roots/data" "XDG_CONFIG_HOME:$roots/config" "XDG_CACHE_HOME:$roots/cache" \
  "FONTCONFIG_FILE:$roots/fc-file-cache" "TMPDIR:$roots/tmp"; do
  if [ -n "$(ls -A "${row#*:}")" ]; then
    fail "${row%%:*} led root to make $(find "${row#*:}" -mindepth 1 | head -5 | tr '\n' ' ')"
  else
    echo "${row%%:*}: nothing made in ${row#*:}"
  fi
done
[ "$(cat "$roots/presents")" = untouched ] && echo "HARLUNE_TRACE_PRESENTS: root's file left as it was" ||
  fail "HARLUNE_TRACE_PRESENTS led root to write into $roots/presents"
diff "$out/before.txt" "$out/after.txt" >"$out/changed.txt" || fail "the other user's folders or root's files changed: $(head -20 "$out/changed.txt")"
# No file call of root's reached into their folders or, through their links, root's files.
[ -s "$trace" ] || fail "strace wrote no trace"
grep -F -e "\"$theirs" -e "\"$roots" "$trace" >"$out/reached.txt"
[ -s "$out/reached.txt" ] && fail "root reached into the other user's folders: $(head -10 "$out/reached.txt")"

[ "$failures" = 0 ] || { echo "$failures failure(s); the logs are in $out"; exit 1; }
echo "nothing of root's reached the opener, no opener ran as root, and root left the other user's folders alone; logs in $out"
