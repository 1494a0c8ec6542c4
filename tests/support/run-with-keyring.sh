#!/bin/sh
# Runs a test program inside a private D-Bus session with a real, throw-away, unlocked keyring
# (GNOME Keyring's Secret Service), under a scratch HOME.
set -eu
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/.local/share" XDG_CONFIG_HOME="$scratch/.config"
export XDG_RUNTIME_DIR="$scratch/run"
# Tests that need this session (and must never reach the user's own keyring) look for this.
export MELVANTA_TEST_KEYRING=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY
dbus-run-session -- sh -c 'printf melvanta-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' keyring "$@"
