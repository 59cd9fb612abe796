# The two tunnels the app_tunnel benches compare, over the same veth link of the test
# namespaces: userspace WireGuard (wireguard-go) and the program's own (the tunnel service and
# a headless client). Sourced by run.sh and ping.sh after they set `root`, `build` and
# `service_program`/`client_program`; it makes the namespaces and removes everything it started
# when the shell exits.

name=hlb$$
scratch=$(mktemp -d /tmp/harlune-bench-XXXXXX)
in_c="ip netns exec $name-c"
in_s="ip netns exec $name-s"
# Every program started here runs in the foreground of a background job, so that its pid is
# known: "ip netns exec" becomes the program it runs.
pids=""
started() { pids="$pids $1"; }
cleanup() {
  status=$?
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $pids; do wait "$pid" 2>/dev/null || true; done
  "$root/scripts/app_netns" down "$name"
  rm -rf "$scratch"
  # The run's own check: nothing it started may outlive it.
  left=""
  for pid in $pids; do kill -0 "$pid" 2>/dev/null && left="$left $pid"; done
  if [ -n "$left" ] || ip netns list | grep -q "^$name-"; then
    echo "$0: left behind: processes [$left ] namespaces [$(ip netns list | grep "^$name-" | tr '\n' ' ')]" >&2
    status=1
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$root/scripts/app_netns" up "$name"


# wireguard-go on both sides; the service side answers at 10.200.0.1.
wireguard_up() {
  export WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD=1
  umask 077
  wg genkey >"$scratch/s.key"
  wg genkey >"$scratch/c.key"
  wg pubkey <"$scratch/s.key" >"$scratch/s.pub"
  wg pubkey <"$scratch/c.key" >"$scratch/c.pub"
  $in_s wireguard-go -f wgs >"$scratch/wgs.log" 2>&1 &
  started $!
  $in_c wireguard-go -f wgc >"$scratch/wgc.log" 2>&1 &
  started $!
  for _ in $(seq 50); do $in_s ip link show wgs >/dev/null 2>&1 && $in_c ip link show wgc >/dev/null 2>&1 && break; sleep 0.1; done
  $in_s wg set wgs private-key "$scratch/s.key" listen-port 51820 peer "$(cat "$scratch/c.pub")" allowed-ips 10.200.0.2/32
  $in_c wg set wgc private-key "$scratch/c.key" peer "$(cat "$scratch/s.pub")" allowed-ips 10.200.0.1/32 \
    endpoint 192.0.2.1:51820
  $in_s ip addr add 10.200.0.1/24 dev wgs
  $in_c ip addr add 10.200.0.2/24 dev wgc
  $in_s ip link set wgs up
  $in_c ip link set wgc up
  $in_c ping -c 2 -W 2 10.200.0.1 >/dev/null
}

wireguard_down() {
  $in_c ip link del wgc
  $in_s ip link del wgs
}

# The tunnel service and the headless client, connected; 203.0.113.5 is reached through it.
our_tunnel_up() {
  "$root/scripts/app_netns" service "$name" "$service_program" "$scratch/service.ready" >"$scratch/service.out" 2>&1 &
  started $!
  for _ in $(seq 100); do [ -e "$scratch/service.ready" ] && break; sleep 0.1; done
  mkdir "$scratch/state"
  (cd "$scratch/state" && exec $in_c "$client_program" --state "$scratch/state" --email ada@brimsel.test \
    --password Correct-Horse-7) >"$scratch/client.out" 2>"$scratch/client.err" &
  started $!
  for _ in $(seq 200); do grep -q connected "$scratch/client.out" 2>/dev/null && break; sleep 0.1; done
  grep -q connected "$scratch/client.out" || { echo "$0: our tunnel did not come up" >&2; tail -5 "$scratch/client.err" >&2; exit 1; }
}
