#!/usr/bin/env bash
# The computer's address on its link changes while the whole program is connected through its
# window (192.0.2.2 to 192.0.2.3, the link and the gateway unchanged, as a renewed lease gives):
# a ping through the tunnel answers within 3 s of the change, the traffic stays in the tunnel
# and the window shows its connected page. Its log and pictures stay in
# <build>/program-address-change/<run>.
#   address_change_test.sh <source dir> <build dir>
set -uo pipefail
root=$1
build=$2
. "$root/tests/app/program/run_folder.sh"
use_run_folder "$build" program-address-change
. "$root/tests/app/program/connected_program.sh"

require_namespaces Xvfb xdotool ip nft ping unshare
with_own_named_objects HARLUNE_ADDRESS_CHANGE_OWN_OBJECTS "$@"
prepare_program_folder
ns=hac$$
start_service_and_screen "${ns:0:10}"

start_program
sign_in || exit 1
connect_and_picture || exit 1

# A lease renewed with another address: the new one comes before the old one goes, and stays.
in_client sysctl -qw net.ipv4.conf.c0.promote_secondaries=1
in_client ip addr add 192.0.2.3/24 dev c0
in_client ip addr del 192.0.2.2/24 dev c0
changed=$(now_ms)
answered=
while [ $(($(now_ms) - changed)) -lt 3000 ]; do
  if answers; then
    answered=$(($(now_ms) - changed))
    break
  fi
done
if [ -z "$answered" ] || [ "$answered" -gt 3000 ]; then
  fail "no answer through the tunnel within 3 s of the address change${answered:+ (the first after $answered ms)}"
else
  echo "ROW | address changed on the same link | first ping through the tunnel ${answered} ms after the change"
fi
in_client ip -4 addr show c0 | grep -q 'inet 192.0.2.3/24' || fail "the new address is not on the link"
tunnel_takes_the_default_route || fail "the traffic leaves outside the tunnel after the address change"
if eventually 10 shows_connected; then
  cp "$out/now.png" "$out/after-address-change.png"
else
  fail "the window does not show its connected page after the address change"
fi
if [ "$failures" = 0 ]; then echo "address change: all checks passed"; fi
[ "$failures" = 0 ]
