#!/usr/bin/env bash
# Set-up, build, and start Vexilo from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/vexilo/vexilo "$@"
