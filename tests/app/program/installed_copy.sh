# Sourced by the whole-program tests that run the program as an installation would: a copy of
# it, with the files the build puts beside it, in a folder of root's outside both trees.
#   install_program_copy <build dir>     sets dir to the folder
install_program_copy() {
  local f
  dir=$(mktemp -d /tmp/harlune-installed-XXXXXX) || return 1
  chmod 0755 "$dir"
  for f in harlune netsh loom-sys-resource.dll fonts.conf; do
    if [ -e "$1/app/$f" ]; then cp "$1/app/$f" "$dir/" || return 1; fi
  done
}
