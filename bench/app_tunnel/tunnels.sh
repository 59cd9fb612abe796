# The tunnels the app_tunnel benches compare, over the same veth link of the test namespaces:
# the program's own (the tunnel service with `harlune` on a virtual screen, or with the headless
# client), userspace WireGuard (wireguard-go) and OpenVPN. Sourced (bash) by run.sh and ping.sh
# after they set `root` and `build`; it makes the namespaces and removes everything it started
# when the shell exits.
#
# Each tunnel has <tunnel>_up and <tunnel>_down. After <tunnel>_up: `target` is the address
# behind the tunnel, `client_pids` and `service_pids` the processes of its two ends, `device`
# and `service_device` the tunnel devices of the client and the service end. `mtu` (set by the
# caller, default 1420) is the MTU the anchors use; `underlay_mtu` (set by the caller, or empty
# for the veth's 1500) the MTU of the link between the namespaces, under every tunnel; `pin` (a
# taskset prefix, or empty) runs every tunnel's processes on the same cores.

name=hlb$$
scratch=$(mktemp -d /tmp/harlune-bench-XXXXXX)
in_c="ip netns exec $name-c"
in_s="ip netns exec $name-s"
service_program=$build/servicepeer/harlune-tunnel-service
headless_program=$build/tests/app/harlune-headless
harlune_program=$build/app/harlune
mtu=${mtu:-1420}
pin=${pin:-}
# Every program started here runs in the foreground of a background job, so that its pid is
# known: "ip netns exec" becomes the program it runs.
pids=()
xvfb_pid=
started() { pids+=("$1"); }
# Ends a program started here (TERM, then KILL after 5 s) and forgets its pid.
stop_started() {
  local pid=$1 kept=() p
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for p in "${pids[@]}"; do [ "$p" = "$pid" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}
cleanup() {
  local status=$? pid left="" ns namespaces_left=""
  trap - EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  "$root/scripts/app_netns" down "$name"
  rm -rf "$scratch"
  # The run's own check: nothing it started may outlive it. Its namespaces are looked for by
  # their files: "ip netns list" asks the kernel about every namespace of the machine, and in
  # this run's own mount namespace those made elsewhere since it began are files without their
  # mounts, for each of which it prints an error.
  for pid in "${pids[@]}" $xvfb_pid; do kill -0 "$pid" 2>/dev/null && left="$left $pid"; done
  for ns in "$name-c" "$name-s"; do [ -e "/run/netns/$ns" ] && namespaces_left="$namespaces_left $ns"; done
  if [ -n "$left" ] || [ -n "$namespaces_left" ]; then
    echo "$0: left behind: processes [$left ] namespaces [$namespaces_left ]" >&2
    status=1
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$root/scripts/app_netns" up "$name"
if [ -n "${underlay_mtu:-}" ]; then
  $in_c ip link set c0 mtu "$underlay_mtu"
  $in_s ip link set s0 mtu "$underlay_mtu"
fi

# Waits up to 10 s for ADDRESS to be routed into the tunnel DEVICE and to answer a ping. The
# service side's addresses are also reached around every tunnel (the client's default route
# leads there), so an answer alone proves nothing.
answers() {
  for _ in $(seq 20); do
    $in_c ip route get "$1" 2>/dev/null | grep -q " dev $2 " && $in_c ping -c 1 -W 0.5 "$1" >/dev/null 2>&1 &&
      return 0
    sleep 0.5
  done
  return 1
}

# --- wireguard-go on both sides; the service side answers at 10.200.0.1 ---------------------
wireguard_up() {
  export WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1
  (umask 077; wg genkey >"$scratch/s.key"; wg genkey >"$scratch/c.key")
  wg pubkey <"$scratch/s.key" >"$scratch/s.pub"
  wg pubkey <"$scratch/c.key" >"$scratch/c.pub"
  $in_s $pin wireguard-go -f wgs >"$scratch/wgs.log" 2>&1 &
  service_pids=$!
  started $!
  $in_c $pin wireguard-go -f wgc >"$scratch/wgc.log" 2>&1 &
  client_pids=$!
  started $!
  for _ in $(seq 50); do $in_s ip link show wgs >/dev/null 2>&1 && $in_c ip link show wgc >/dev/null 2>&1 && break; sleep 0.1; done
  $in_s wg set wgs private-key "$scratch/s.key" listen-port 51820 peer "$(cat "$scratch/c.pub")" allowed-ips 10.200.0.2/32
  $in_c wg set wgc private-key "$scratch/c.key" peer "$(cat "$scratch/s.pub")" allowed-ips 10.200.0.1/32 \
    endpoint 192.0.2.1:51820
  $in_s ip addr add 10.200.0.1/24 dev wgs
  $in_c ip addr add 10.200.0.2/24 dev wgc
  $in_s ip link set wgs mtu "$mtu" up
  $in_c ip link set wgc mtu "$mtu" up
  target=10.200.0.1 device=wgc service_device=wgs
  answers "$target" "$device" || { echo "$0: the wireguard-go tunnel did not come up" >&2; exit 1; }
}
wireguard_down() {
  stop_started "$client_pids"
  stop_started "$service_pids"
}
wireguard_version() { wireguard-go --version 2>&1 | head -1; }

# --- OpenVPN, a static key, UDP, AES-256-CBC with HMAC-SHA256; the service side is 10.201.0.1 --
openvpn_up() {
  [ -e "$scratch/ovpn.key" ] || openvpn --genkey secret "$scratch/ovpn.key" >/dev/null
  local common=(--dev-type tun --proto udp --port 1194 --secret "$scratch/ovpn.key" --cipher AES-256-CBC
                --auth SHA256 --tun-mtu "$mtu" --disable-dco
                --verb 1 --mute-replay-warnings)
  $in_s $pin openvpn --dev ovs --ifconfig 10.201.0.1 10.201.0.2 "${common[@]}" >"$scratch/ovs.log" 2>&1 &
  service_pids=$!
  started $!
  $in_c $pin openvpn --dev ovc --remote 192.0.2.1 --ifconfig 10.201.0.2 10.201.0.1 "${common[@]}" \
    >"$scratch/ovc.log" 2>&1 &
  client_pids=$!
  started $!
  target=10.201.0.1 device=ovc service_device=ovs
  answers "$target" "$device" || { echo "$0: the OpenVPN tunnel did not come up" >&2; tail -5 "$scratch/ovc.log" >&2; exit 1; }
}
openvpn_down() {
  stop_started "$client_pids"
  stop_started "$service_pids"
}
openvpn_version() { openvpn --version 2>&1 | head -1 | cut -d' ' -f1-2; }

# --- Ours: the tunnel service and a client; 203.0.113.5 is reached through it ------------------
service_up() {
  rm -f "$scratch/service.ready"
  $pin "$root/scripts/app_netns" service "$name" "$service_program" "$scratch/service.ready" \
    >>"$scratch/service.out" 2>&1 &
  service_pids=$!
  started $!
  for _ in $(seq 100); do [ -e "$scratch/service.ready" ] && break; sleep 0.1; done
  [ -e "$scratch/service.ready" ] || { echo "$0: the tunnel service did not start" >&2; exit 1; }
}
# The state folder of the client's run (its log is app.log there, what it prints in *.out/*.err).
client_state=
# The tunnel logins the current client has made: one, unless its session ended and it logged in
# again.
client_logins() { cat "$client_state"/*.out "$client_state"/*.err 2>/dev/null | grep -c 'OnLoginSuccess' || true; }

# The headless client: signs in, connects to the first cluster and prints "connected".
headless_up() {
  service_up
  client_state=$scratch/headless.$((++client_runs))
  mkdir "$client_state"
  (cd "$client_state" && exec $in_c $pin "$headless_program" --state "$client_state" --email ada@brimsel.test \
    --password Correct-Horse-7) >"$client_state/client.out" 2>"$client_state/client.err" &
  client_pids=$!
  started $!
  for _ in $(seq 200); do grep -q connected "$client_state/client.out" 2>/dev/null && break; sleep 0.1; done
  grep -q connected "$client_state/client.out" ||
    { echo "$0: the headless client did not connect" >&2; tail -5 "$client_state/client.err" >&2; exit 1; }
  target=203.0.113.5 device=tun0 service_device=stun0
  answers "$target" "$device" || { echo "$0: no answer through our tunnel" >&2; exit 1; }
}
headless_down() {
  stop_started "$client_pids"
  stop_started "$service_pids"
}

# `harlune` as a user runs it: a copy of its own in a fresh folder (so it starts signed out),
# on the virtual screen, signed in and connected through its windows.
harlune_up() {
  [ -n "$xvfb_pid" ] || { . "$root/scripts/virtual_screen.sh"; start_virtual_screen "$scratch" || exit 1; }
  service_up
  client_state=$scratch/harlune.$((++client_runs))
  mkdir "$client_state"
  cp "$harlune_program" "$build/app/loom-sys-resource.dll" "$client_state/"
  $in_c env DISPLAY="$screen" LANG=en_US.UTF-8 $pin "$client_state/harlune" >"$client_state/harlune.out" 2>&1 &
  client_pids=$!
  started $!
  local login main
  login=$(window_of_size 420 620) || { echo "$0: harlune showed no login window" >&2; exit 1; }
  click_at "$login" "${login_email[@]}"
  x type --delay 10 "ada@brimsel.test"
  click_at "$login" "${login_password[@]}"
  x type --delay 10 "Correct-Horse-7"
  click_at "$login" "${login_button[@]}"
  main=$(window_of_size 370 600) || { echo "$0: harlune showed no main window after signing in" >&2; exit 1; }
  # The cluster list arrives after the window opens.
  sleep 2
  click_at "$main" "${main_connect[@]}"
  for _ in $(seq 150); do
    $in_c ip route get 203.0.113.5 2>/dev/null | grep -q ' dev tun0 ' && break
    sleep 0.2
  done
  target=203.0.113.5 device=tun0 service_device=stun0
  answers "$target" "$device" || { echo "$0: harlune did not connect through its window" >&2; exit 1; }
}
harlune_down() {
  stop_started "$client_pids"
  stop_started "$service_pids"
}
client_runs=0
