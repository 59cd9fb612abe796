#!/usr/bin/env bash
# The program's file replaced while it runs, as a package upgrade replaces it (a new copy
# written beside it and renamed over it): signed in before, connected after. Either the
# connection keeps DNS from the resolver outside the tunnel, or the connect is refused with its
# message and the network is as it was before; never a connection that lets DNS out.
# Its logs and pictures stay in <build>/program-replaced-file/<run>.
#   replaced_program_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-replaced-file
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft dig unshare
with_own_named_objects HARLUNE_REPLACED_PROGRAM_OWN_OBJECTS "$@"
prepare_program_folder
ns=hrp$$
start_service_and_screen "${ns:0:10}"

# The routes, rules, addresses and filtering rules of the client namespace; the filtering
# layer's tables themselves stay for the next connection, only chains and rules count.
network_state() {
  in_client sh -c 'ip -4 route show table all; ip -6 route show table all; ip rule show; ip -o addr show;
                   nft list ruleset | grep -vE "^table |^}$|^[[:space:]]*comment "' | grep -v 'fe80::'
}
dns_rules() { in_client nft list ruleset 2>/dev/null | grep -c 'dport 53'; }
whole_dns_block() { [ "$(dns_rules)" -ge 6 ]; }
refused() { grep -qF "connect refused" "$out/harlune.log"; }
network_as_before() { [ "$(network_state)" = "$before" ]; }
connected_or_refused() { tunnel_takes_the_default_route || refused; }
inside_resolver_answers() {
  [ -n "$(in_client dig @203.0.113.53 +tries=1 +time=2 +short www.brimsel.test 2>/dev/null)" ]
}
screenshot() {
  /usr/bin/python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$screen').save('$out/$1.png')" ||
    echo "no screenshot"
}

before=$(network_state)
start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window after signing in"; exit 1; }
eventually 30 more_cluster_lists_than "$lists_before_start" || { fail "no cluster list arrived"; exit 1; }

# The upgrade: the running program's file is now a name of a file that is no longer there.
cp "$out/program/harlune" "$out/program/harlune.new" && mv -f "$out/program/harlune.new" "$out/program/harlune" ||
  { fail "the program's file could not be replaced"; exit 1; }
running=$(readlink "/proc/$program_pid/exe")
echo "the running program's file: $running"
case $running in *" (deleted)") ;; *) fail "the running program still has its file: $running" ;; esac

click_at "$main" "${main_connect[@]}"
eventually 30 connected_or_refused || fail "neither connected nor refused"
if refused; then
  echo "outcome: the connect was refused"
  eventually 10 message_box >/dev/null || fail "refused without a message"
  screenshot refused
  grep -F "connect refused" "$out/harlune.log"
  eventually 10 network_as_before || { fail "the network is not as before"; diff <(echo "$before") <(network_state); }
else
  echo "outcome: connected"
  eventually 30 inside_resolver_answers || fail "the resolver through the tunnel does not answer"
  eventually 10 whole_dns_block || fail "the DNS block is not in place ($(dns_rules) rules for port 53)"
  echo "rules for DNS: $(dns_rules)"
  if in_client dig @192.0.2.1 +tries=1 +time=2 +short www.brimsel.test >/dev/null 2>&1; then
    fail "the resolver outside the tunnel (192.0.2.1) answers: DNS leaves the tunnel"
  else
    echo "the resolver outside the tunnel (192.0.2.1): blocked"
  fi
  screenshot connected
fi

kill -TERM "$program_pid"
eventually 30 ended "$program_pid" || fail "the program did not end"
eventually 20 network_as_before || fail "the network is not as before once the program ended"

if [ "$failures" = 0 ]; then echo "replaced program file: all checks passed"; fi
[ "$failures" = 0 ]
