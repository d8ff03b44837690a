#!/usr/bin/env bash
# Times the mirror download (download + SHA-256 + write in one pass) against
# `curl -o FILE URL && sha256sum FILE` on a 1 GiB file served by nginx on
# loopback, in a release build. Extra arguments go to the benchmark
# (--size BYTES, --rounds N, --dir DIR, --https).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${QUILL_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target mirror_download_bench >/dev/null
"$build/bench/mirror_download_bench" --rounds 5 "$@"
