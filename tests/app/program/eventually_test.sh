#!/usr/bin/env bash
# The whole-program tests' `eventually`: what would run the test command on arguments expanded
# once is refused however it is named or wrapped, while functions and other commands are polled;
# a condition that hangs is ended within its bound, with what it started and nothing else.
#   eventually_test.sh <source dir>
set -uo pipefail
root=$(realpath "$1")
. "$root/scripts/virtual_screen.sh"
failures=0
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
scratch=$(mktemp -d /tmp/harlune-eventually-XXXXXX)
kept=
trap '[ -n "$kept" ] && kill "$kept" 2>/dev/null; rm -rf "$scratch"' EXIT

f() { echo reading; }
cp /usr/bin/test "$scratch/looks-again"
ln -s /usr/bin/test "$scratch/check"

# Refused: the call ends its shell with 2 and says so.
while IFS= read -r words; do
  eval "set -- $words"
  said=$( (eventually 1 "$@") 2>&1 >/dev/null)
  code=$?
  if [ "$code" != 2 ] || [[ $said != *"test command"* ]]; then
    fail "eventually 1 $words was not refused (status $code: $said)"
  fi
done <<EOF2
test -n "\$(f)"
[ -n x ]
[[ -n x ]]
/usr/bin/test -n "\$(f)"
'/usr/bin/[' -n x ]
env test -n x
env -i PATH=/usr/bin /usr/bin/test -n x
env -u HOME -C / test -n x
env -S 'test -n x'
command test -n x
builtin test -n x
nice -n 5 test -n x
timeout 5 env test -n x
$scratch/looks-again -n x
$scratch/check -n x
EOF2

# Polled: functions (which may leave what they found to the caller) and other commands.
n=0
third_call() { n=$((n + 1)); [ "$n" -ge 3 ]; }
eventually 5 third_call || fail "a function that succeeds at its third call was not polled to success"
[ "$n" = 3 ] || fail "the function ran $n times, not 3, in the caller's shell"
eventually 2 env true || fail "env true was refused or failed"
eventually 2 file_exists / || fail "file_exists / failed"
eventually 1 false && fail "false succeeded"

# A condition that hangs is ended 2 s after its bound of 1 s, and so is what it started; a job
# started before the call is not the call's and stays.
sleep 600 &
kept=$!
hangs() {
  sleep 30 &
  echo $! >"$scratch/sleeper"
  wait $!
}
hangs_in_a_substitution() {
  local answer
  answer=$(sleep 30; echo late)
  [ "$answer" = late ]
}
for condition in hangs hangs_in_a_substitution; do
  start=${EPOCHREALTIME//[!0-9]/}
  said=$(eventually 1 "$condition" 2>&1)
  code=$?
  took=$(( (${EPOCHREALTIME//[!0-9]/} - start) / 1000 ))
  [ "$code" = 1 ] || fail "$condition: eventually gave $code, not 1"
  [ "$took" -lt 6000 ] || fail "$condition: ended after $took ms, not within its bound and 2 s"
  [[ $said == *"did not return within the bound of 1 s"* ]] || fail "$condition: nothing said it hung: $said"
done
sleeper=$(cat "$scratch/sleeper" 2>/dev/null)
[ -n "$sleeper" ] && kill -0 "$sleeper" 2>/dev/null && fail "what the hung condition started still runs"
kill -0 "$kept" 2>/dev/null || fail "a job started before the call was ended with it"

[ "$failures" = 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "every wrapped test refused, functions and commands polled, hung conditions ended within their bound"
