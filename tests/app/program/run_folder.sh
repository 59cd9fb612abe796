# Sourced by the whole-program tests: the folder of one run, new for each run, so that two runs of
# one test in one build (a repeat beside a full suite) never share their logs, pictures, program
# copy or service state. <build>/<name>/last leads to the newest run; runs of more than an hour
# ago beyond the newest three go (no run of a test lasts that long).

# Sets out to the folder of this run of the test NAME: the folder given (the caller's choice), the
# one this script made before it started itself again (HARLUNE_RUN_FOLDER), or a new one.
#   use_run_folder <build dir> <name> [folder]
use_run_folder() {
  local base=$1/$2 given=${3:-} old
  if [ -n "$given" ]; then
    out=$given
    return 0
  fi
  if [ -n "${HARLUNE_RUN_FOLDER:-}" ] && [ "${HARLUNE_RUN_FOLDER%/*}" = "$base" ] && [ -d "$HARLUNE_RUN_FOLDER" ]; then
    out=$HARLUNE_RUN_FOLDER
    return 0
  fi
  mkdir -p "$base" || return 1
  out=$(mktemp -d "$base/$(date +%Y%m%d-%H%M%S)-XXXXXX") || return 1
  chmod 0755 "$out"
  ln -sfn "${out##*/}" "$base/last"
  ls -1dt "$base"/20*-* 2>/dev/null | tail -n +4 | while IFS= read -r old; do
    [ -n "$(find "$old" -maxdepth 0 -mmin +60 2>/dev/null)" ] && rm -rf "$old"
  done
  export HARLUNE_RUN_FOLDER=$out
}
