#!/usr/bin/env bash
# Installs what the encoder benchmarks compare against: the Debian packages of
# deps/apt-bench.txt and gifski from its npm package, into bench/.peers/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# nodejs/npm are skipped when an npm is already there (some nodejs builds
# ship npm themselves and conflict with the separate package).
missing=()
while read -r pkg _; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if [[ "$pkg" == nodejs || "$pkg" == npm ]] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done <"$here/../deps/apt-bench.txt"
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
mkdir -p "$here/.peers"
if [ ! -x "$here/.peers/node_modules/gifski/bin/debian/gifski" ]; then
  npm install --prefix "$here/.peers" --no-audit --no-fund gifski
fi
"$here/.peers/node_modules/gifski/bin/debian/gifski" --version
