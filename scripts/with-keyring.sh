#!/usr/bin/env bash
# Runs a command inside a private D-Bus session that has its own unlocked
# gnome-keyring (Secret Service only), so that the secure store can be used
# for real: headless, as any user including root, without a prompt, and
# without ever touching the user's own keyring.
#
#   scripts/with-keyring.sh ctest --test-dir build --output-on-failure
#
# Exits with the command's exit code; 1 when the keyring cannot be set up.
set -euo pipefail

if [[ $# -eq 0 ]]; then
    echo "usage: $(basename "$0") command [arguments...]" >&2
    exit 2
fi

# What the keyring daemon must not see of the caller; the wrapped command gets
# them back unchanged.
isolated_vars=(HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR)

if [[ "${VESK_KEYRING_STAGE:-}" != inside ]]; then
    for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
        if ! command -v "$tool" >/dev/null; then
            echo "with-keyring: $tool is not installed" >&2
            exit 1
        fi
    done

    scratch=$(mktemp -d "${TMPDIR:-/tmp}/vesk-keyring.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT

    for var in "${isolated_vars[@]}"; do
        if [[ -v $var ]]; then
            export "VESK_KEYRING_SAVED_$var=${!var}"
        fi
    done
    # The whole session lives in the scratch folder: should the bus ever start
    # a keyring daemon on its own (D-Bus activation), that one lands there too.
    export HOME="$scratch/home"
    export XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$scratch/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$scratch" "$HOME" "$XDG_RUNTIME_DIR"

    status=0
    VESK_KEYRING_STAGE=inside VESK_KEYRING_SCRATCH="$scratch" \
        dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@" || status=$?
    exit "$status"
fi

# Inside the private session bus.
scratch=$VESK_KEYRING_SCRATCH
unset VESK_KEYRING_STAGE VESK_KEYRING_SCRATCH

daemon=
stop_daemon() {
    if [[ -n "$daemon" ]] && kill -0 "$daemon" 2>/dev/null; then
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
}
trap stop_daemon EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bus_call() {
    dbus-send --session --print-reply=literal --reply-timeout=5000 "$@"
}

fail() {
    echo "with-keyring: $1" >&2
    if [[ -s "$scratch/daemon.log" ]]; then
        sed 's/^/with-keyring: daemon: /' "$scratch/daemon.log" >&2
    fi
    exit 1
}

# A throw-away password: --unlock reads it from standard input and creates and
# unlocks the "login" keyring with it. It never leaves this process tree.
password=$(head -c 18 /dev/urandom | base64)
printf '%s' "$password" |
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/daemon.log" 2>&1 &
daemon=$!
unset password

# Wait until our daemon owns the Secret Service name; asking the service
# before that would make the bus start a second, locked daemon.
owned=false
for _ in $(seq 100); do
    kill -0 "$daemon" 2>/dev/null || fail "gnome-keyring-daemon ended at start"
    if bus_call --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
        owned=true
        break
    fi
    sleep 0.1
done
[[ $owned == true ]] || fail "the Secret Service did not appear on the session bus"

# Stores without an explicit collection go to the "default" alias; without it
# a write would ask to create a keyring through a prompt.
login=/org/freedesktop/secrets/collection/login
default=$(bus_call --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.Secret.Service.ReadAlias string:default) || fail "cannot ask for the default keyring"
if [[ $(echo "$default" | tr -d '[:space:]') == / ]]; then
    bus_call --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.SetAlias string:default objpath:"$login" >/dev/null ||
        fail "cannot make the login keyring the default"
fi
locked=$(bus_call --dest=org.freedesktop.secrets "$login" org.freedesktop.DBus.Properties.Get \
    string:org.freedesktop.Secret.Collection string:Locked) || fail "the login keyring does not exist"
[[ $locked == *false* ]] || fail "the login keyring is locked"

for var in "${isolated_vars[@]}"; do
    saved="VESK_KEYRING_SAVED_$var"
    if [[ -v $saved ]]; then
        export "$var=${!saved}"
        unset "$saved"
    else
        unset "$var"
    fi
done

status=0
"$@" || status=$?
exit "$status"
