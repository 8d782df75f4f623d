#!/usr/bin/env bash
# netns.sh up NAME | down NAME
#
# up: two network namespaces, NAME-pc and NAME-dev, joined by the veth pair NAMEp (in NAME-pc,
# 192.0.2.1/24) and NAMEd (in NAME-dev, 192.0.2.2/24). NAME: at most 10 letters or digits.
# A failed "up" removes what it made. down: kills every process left in the two namespaces
# and removes them (the veth pair goes with them).
set -euo pipefail

usage() { echo "usage: $0 up|down NAME" >&2; exit 2; }
[[ $# -eq 2 ]] || usage
cmd=$1 name=$2
[[ $name =~ ^[A-Za-z0-9]{1,10}$ ]] || { echo "NAME: 1 to 10 letters or digits" >&2; exit 2; }
pc=$name-pc dev=$name-dev

down() {
  local ns pid
  for ns in "$pc" "$dev"; do
    ip netns list | grep -qw -- "$ns" || continue
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null || true; done
    sleep 0.2
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null || true
  done
}

up() {
  trap 'down; exit 1' ERR
  ip netns add "$pc"
  ip netns add "$dev"
  ip link add "${name}p" netns "$pc" type veth peer name "${name}d" netns "$dev"
  ip -n "$pc" addr add 192.0.2.1/24 dev "${name}p"
  ip -n "$dev" addr add 192.0.2.2/24 dev "${name}d"
  for ns in "$pc" "$dev"; do ip -n "$ns" link set lo up; done
  ip -n "$pc" link set "${name}p" up
  ip -n "$dev" link set "${name}d" up
  trap - ERR
  echo "pc=$pc pc_if=${name}p dev=$dev dev_if=${name}d"
}

case $cmd in
  up) up ;;
  down) down ;;
  *) usage ;;
esac
