#!/usr/bin/env bash
# Sets up, builds and starts TUL with its window (as root; a user with sudo is asked for it).
#   run.sh [--xvfb]                 the demo: simulated devices on a private veth pair
#   run.sh [--xvfb] --adapter NAME  the program on a real adapter
# The window opens on the caller's display (DISPLAY and XAUTHORITY, which sudo keeps); --xvfb
# runs it on a virtual X server instead (xvfb-run). Everything the demo made is removed at the
# end, also when something failed or the run was interrupted.
set -euo pipefail
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "run.sh: run it as root" >&2; exit 1; }
  exec sudo bash "$0" "$@"
fi
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [--xvfb] [--adapter NAME]" >&2
  exit 2
}

xvfb=0 adapter='' demo=0
while (($#)); do
  case $1 in
    --xvfb) xvfb=1 ;;
    --adapter) (($# >= 2)) || usage; adapter=$2; shift ;;
    *) usage ;;
  esac
  shift
done

# Under sudo without XAUTHORITY the X server's cookie is the caller's default one.
if [[ -n ${DISPLAY-} && -z ${XAUTHORITY-} && -n ${SUDO_USER-} ]]; then
  home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  [[ -r $home/.Xauthority ]] && export XAUTHORITY=$home/.Xauthority
fi
if ((!xvfb)) && [[ -z ${DISPLAY-} && -z ${WAYLAND_DISPLAY-} ]]; then
  echo "run.sh: no display: DISPLAY is not set. Run it from a desktop session (sudo keeps DISPLAY and" \
       "XAUTHORITY), or add --xvfb to run the window on a virtual X server." >&2
  exit 2
fi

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

# The program stops its TFTP service when it closes; one it left running (it crashed) is stopped
# here. The supervisor names the process by its pid and start time.
stop_tftp_left() {
  local record=${TUL_SCM_ROOT:-/var/lib/tul/services}/OvTftpd32_svc/pid pid start stat
  [[ -r $record ]] && read -r pid start <"$record" || return 0
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [[ $(cut -d' ' -f20 <<<"$stat") == "$start" ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  stop_tftp_left
  if ((demo)); then bash scripts/demo-net.sh down; fi
}
trap cleanup EXIT

if [[ -z $adapter ]]; then
  demo=1
  bash scripts/demo-net.sh up
  adapter=tuldemo0
fi
tul=("$bin/tul" --adapter "$adapter")
if ((xvfb)); then
  echo "TUL runs on a virtual X server; Ctrl+C closes it."
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${tul[@]}"
else
  "${tul[@]}"
fi
