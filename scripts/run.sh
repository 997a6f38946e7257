#!/usr/bin/env bash
# Builds the application and the local stand-in servers, starts the servers
# on a free loopback port and the application pointed at them. Without a
# display (a headless machine) the application runs on a virtual X server
# with a throw-away keyring. Extra arguments go to the application, e.g. a
# link: bash scripts/run.sh vovaredu://vesk/upload/NEBULA-0006-FREE
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
cmake --preset default
cmake --build --preset default --target vesk_host vesk_sandbox

addresses="$(mktemp)"
"$here/build/sandbox/vesk_sandbox" --port 0 > "$addresses" &
sandbox=$!
trap 'kill "$sandbox" 2>/dev/null; wait "$sandbox" 2>/dev/null; rm -f "$addresses"' EXIT
for _ in $(seq 100); do
  [[ $(grep -c '^VESK_' "$addresses") -ge 3 ]] && break
  sleep 0.1
done
if [[ $(grep -c '^VESK_' "$addresses") -lt 3 ]]; then
  echo "The stand-in servers did not start." >&2
  exit 1
fi
while IFS= read -r line; do export "$line"; done < <(grep '^VESK_' "$addresses")
echo "Stand-in servers: $VESK_SERVICE_API_URL (demo accounts: sandbox/README.md)"

app="$here/build/host/Vesk Vovaredu"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting on a virtual X server."
  xvfb-run -a -s "-screen 0 1920x1080x24" bash scripts/with-keyring.sh "$app" "$@"
else
  "$app" "$@"
fi
