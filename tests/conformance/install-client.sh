#!/usr/bin/env bash
# Installs the pinned official client into the build folder with `npm ci`, once per lock file.
#   install-client.sh SOURCE_DIR NODE_DIR
set -euo pipefail
src=${1:?folder with package.json and package-lock.json}
dest=${2:?folder to install into}

mkdir -p "$dest"
stamp="$dest/.installed-lock.sha256"
want=$(sha256sum "$src/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$dest/node_modules/@supabase/supabase-js" ]; then
    echo "official client already installed ($want)"
    exit 0
fi
cp "$src/package.json" "$src/package-lock.json" "$dest/"
cd "$dest"
rm -f "$stamp"
npm ci --no-audit --no-fund --ignore-scripts
echo "$want" > "$stamp"
