#!/usr/bin/env bash
# Writes docs/reference.md from the configuration table
# (src/base/config_schema.cpp), with a native build of ekreference.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EK_HOST_BUILD:-$root/build-host}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root/tools/host" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target ekreference -j2 >/dev/null
"$build/ekreference" >"$root/docs/reference.md.new"
mv "$root/docs/reference.md.new" "$root/docs/reference.md"
echo "docs/reference.md written"
