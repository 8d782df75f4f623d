#!/usr/bin/env bash
# Sets up, builds and starts TUL (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
install -d -m 0755 /etc/tul
[ -f /etc/tul/tul.conf ] || install -m 0600 etc/tul.conf /etc/tul/tul.conf
exec build/release/app/tul "$@"
