#!/usr/bin/env bash
# The package builder's benchmark, natively (no Wine, no cross build): ekbuild
# against Info-ZIP `zip -r -6` of the same payload at each count of small
# files (default 10000 and 100000), with ekbuild's peak memory.
#   scripts/build_bench.sh [count...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${EK_HOST_BUILD:-$root/build-host}"
need=()
command -v zip >/dev/null || need+=(zip)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -d /usr/src/googletest ] || need+=(googletest)
if [ ${#need[@]} -gt 0 ]; then
  echo "Installing: ${need[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q "${need[@]}" >&2 || { apt-get update -q >&2 && apt-get install -y -q "${need[@]}" >&2; }
fi
cmake -S "$root/tools/host" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$build" -j"$(nproc)" --target ekbuild build_bench >&2
echo "== Package builder against Info-ZIP zip"
"$build/build_bench" "$build/bench-work" "$@"
