#!/usr/bin/env bash
# Installs what the build, the program and the tests need (Debian 12, as root).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t pkgs < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # Debian's own TFTP daemon must never hold port 69: keep its service from starting.
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
  rm -f /usr/sbin/policy-rc.d
fi
# Debian's own TFTP service must not hold port 69: the program runs its own TFTP service.
if [ -d /run/systemd/system ]; then
  systemctl disable --now tftpd-hpa >/dev/null 2>&1 || true
elif [ -x /etc/init.d/tftpd-hpa ] && [ -f /run/tftpd-hpa.pid ]; then
  /etc/init.d/tftpd-hpa stop >/dev/null 2>&1 || true
fi
