#!/usr/bin/env bash
# Sets up, builds and starts TUL (as root).
#   run.sh                 simulated devices on a private veth pair, the program on its adapter
#   run.sh --adapter NAME  the program on a real adapter
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
install -d -m 0755 /etc/tul
[ -f /etc/tul/tul.conf ] || install -m 0600 etc/tul.conf /etc/tul/tul.conf
# An older copy of the demo's file had a token constant no device shares: it is replaced.
if grep -qx 'TokenConstant=DEMO-TOKEN-CONSTANT' /etc/tul/tul.conf; then install -m 0600 etc/tul.conf /etc/tul/tul.conf; fi
# The program folder: the program beside its TFTP service wrapper and that wrapper's files.
bin=build/release/bin
install -d "$bin"
install -m 0755 build/release/app/tul build/release/tools/tftpd32_svc/tftpd32_svc "$bin/"
install -m 0644 build/release/tools/tftpd32_svc/tftpd32_svc.map tools/tftpd32_svc/tftpd32.ini "$bin/"
if (($# == 0)); then
  trap 'bash scripts/demo-net.sh down' EXIT
  bash scripts/demo-net.sh up
  "$bin/tul" --adapter tuldemo0
else
  "$bin/tul" "$@"
fi
