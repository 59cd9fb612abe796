#!/usr/bin/env bash
# The whole program beside another program's rule that leaves every outgoing packet untracked
# (a `notrack` rule at the raw priority of the output hook, as some firewalls add for DNS), on
# a network with IPv6 beside IPv4. While connected, IPv6 to 2001:db8:2::11 and DNS to the
# resolver outside the tunnel (192.0.2.1) are refused all the same, while IPv4 and DNS go
# through the tunnel; after the disconnect both work again and the network is as before.
# Its log stays in <build>/program-untracked-block/<run>.
#   untracked_block_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-untracked-block
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping dig
[ -e /proc/sys/net/ipv6 ] || skip "this kernel has no IPv6"
with_own_named_objects HARLUNE_UNTRACKED_BLOCK_OWN_OBJECTS "$@"
prepare_program_folder
ns=utb$$
start_service_and_screen "${ns:0:10}"
. "$root/scripts/network_state.sh"
. "$root/tests/app/program/block_checks.sh"

add_ipv6_network || { echo "the IPv6 network could not be made"; exit 1; }
in_client nft -f - <<'RULES' || { echo "the other program's rule could not be made"; exit 1; }
table inet other_raw {
  chain out { type filter hook output priority raw; policy accept; notrack; }
}
RULES

outside_answers() { pings6_from in_client "$far6" && resolves_from in_client 192.0.2.1; }
through_tunnel() {
  tunnel_takes_the_default_route && answers && resolves_from in_client 203.0.113.53
}

# --- Before the connect --------------------------------------------------------------------
eventually 10 outside_answers || fail "before the connect: ping -6 $far6 or DNS to 192.0.2.1 is not answered"
echo "ROW | before the connect | ping -6 $far6 and DNS to 192.0.2.1 answered, packets untracked"
before=$(network_state)

start_program
sign_in || exit 1
main=$(window_of_size 370 600) || { fail "no main window"; exit 1; }

# --- Connected -----------------------------------------------------------------------------
connect || exit 1
# The block is awaited: the default route can come before it.
refused_outside() { ! pings6_from in_client "$far6" && ! resolves_from in_client 192.0.2.1; }
if eventually 10 refused_outside; then
  echo "ROW | connected | ping -6 $far6 and DNS to 192.0.2.1 refused"
else
  fail "connected: an untracked packet leaves outside the tunnel (ping -6 answered: $(pings6_from in_client "$far6" && echo yes || echo no), DNS answered: $(resolves_from in_client 192.0.2.1 && echo yes || echo no))"
  in_client nft list ruleset >&2
fi
# Refused for good, not only at first.
pings6_from in_client "$far6" && fail "connected: ping -6 $far6 answered on a second try"
resolves_from in_client 192.0.2.1 && fail "connected: DNS to 192.0.2.1 answered on a second try"
if eventually 10 through_tunnel; then
  echo "ROW | connected | IPv4 and DNS to 203.0.113.53 answered through the tunnel"
else
  fail "connected: IPv4 or DNS does not go through the tunnel"
fi

# --- The disconnect ------------------------------------------------------------------------
as_before() {
  if eventually 10 outside_answers; then
    echo "ROW | $1 | ping -6 $far6 and DNS to 192.0.2.1 answered"
  else
    fail "$1: ping -6 $far6 or DNS to 192.0.2.1 is not answered"
  fi
  network_as_before "$1"
}
disconnected

if [ "$failures" = 0 ]; then echo "untracked packets: all checks passed"; fi
[ "$failures" = 0 ]
