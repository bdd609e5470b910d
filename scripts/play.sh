#!/usr/bin/env bash
# Installs what is needed, builds Varnhold with its sample data, and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
export VRH_DATA_DIR="$root/build/data"
exec "$root/build/vrh" "$@"
