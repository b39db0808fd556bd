#!/usr/bin/env bash
# Runs a program against a real Secret Service keyring: a private D-Bus session with gnome-keyring
# unlocked by a test password, its keyrings in a throwaway home folder.
#   with_keyring.sh PROGRAM [ARGS...]
set -euo pipefail
program=${1:?program}
shift
home=$(mktemp -d /tmp/norvo-keyring.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- bash -c 'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null; "$0" "$@"' "$program" "$@"
