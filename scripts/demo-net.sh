#!/usr/bin/env bash
# demo-net.sh up [COUNT] | down | status   (as root)
#
# Simulated devices for the program to discover, on a private veth pair: "tuldemo0" stays in
# this namespace with 192.0.2.1/24 (select it as the program's adapter), its peer "tuldemo1"
# lives in the namespace "tul-demo" with 192.0.2.2/24, where odp-sim plays COUNT devices
# (default 12: one of every kind, at most 250) described by tools/odp-sim/demo.ini. Site values come from
# $TUL_CONFIG, else /etc/tul/tul.conf, else etc/tul.conf. Device state and the simulator's
# log: /run/tul-demo/. "down" stops the simulator and removes the namespace and the pair.
set -euo pipefail
cd "$(dirname "$0")/.."
ns=tul-demo pc_if=tuldemo0 dev_if=tuldemo1 run=/run/tul-demo
sim=${ODPSIM:-build/release/tools/odp-sim/odp-sim}

down() {
  if [[ -f $run/sim.pid ]]; then
    kill "$(cat "$run/sim.pid")" 2>/dev/null || true
    rm -f "$run/sim.pid"
  fi
  if ip netns list | grep -qw -- "$ns"; then
    local pid
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    sleep 0.3
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns del "$ns"
  fi
  ip link del "$pc_if" 2>/dev/null || true
}

up() {
  local count=${1:-12}
  [[ $count =~ ^[0-9]+$ && $count -ge 1 && $count -le 250 ]] || { echo "COUNT: 1 to 250" >&2; exit 2; }
  [[ -x $sim ]] || { echo "no simulator at $sim (bash scripts/build.sh release)" >&2; exit 1; }
  local conf=${TUL_CONFIG:-/etc/tul/tul.conf}
  [[ -r $conf ]] || conf=etc/tul.conf
  down
  trap 'down; exit 1' ERR
  install -d -m 0700 "$run"
  ip netns add "$ns"
  ip link add "$pc_if" type veth peer name "$dev_if" netns "$ns"
  ip addr add 192.0.2.1/24 dev "$pc_if"
  ip -n "$ns" addr add 192.0.2.2/24 dev "$dev_if"
  ip -n "$ns" link set lo up
  ip -n "$ns" link set "$dev_if" up
  ip link set "$pc_if" up
  rm -f "$run/state/ready"
  install -d -m 0700 "$run/state"
  ip netns exec "$ns" "$sim" --iface "$dev_if" --count "$count" --config "$conf" \
    --scenario tools/odp-sim/demo.ini --state-dir "$run/state" >"$run/sim.log" 2>&1 &
  echo $! >"$run/sim.pid"
  for _ in $(seq 100); do [[ -f $run/state/ready ]] && break; sleep 0.1; done
  [[ -f $run/state/ready ]] || { echo "simulator did not start, see $run/sim.log" >&2; false; }
  trap - ERR
  echo "adapter=$pc_if devices=$count log=$run/sim.log"
}

case ${1:-} in
  up) up "${2:-}" ;;
  down) down ;;
  status) [[ -f $run/sim.pid ]] && kill -0 "$(cat "$run/sim.pid")" 2>/dev/null && echo running || echo stopped ;;
  *) echo "usage: $0 up [COUNT] | down | status" >&2; exit 2 ;;
esac
