#!/usr/bin/env bash
# Launch → main window mapped, for the real shell (test build) under Xvfb, on a fresh home each run.
# Runs with ZELKO_SPLASH_MS=0 (main follows the server's readiness) and =1500 (main follows the
# minimum), RUNS times each, and prints every figure and the median in milliseconds; "after minimum"
# is main mapped less the end of the splash minimum (splash window created + ZELKO_SPLASH_MS).
# Usage: bench/shell_startup.sh [RUNS]   (needs port 8765 free)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
shell=build/src/zelko-caisse-testable
for splash in 0 1500; do
  figures=()
  gaps=()
  for _ in $(seq "$runs"); do
    home=$(mktemp -d)
    mkdir -p "$home"/{home,data,config,cache,run}
    chmod 700 "$home/run"
    out=$(env -u ZELKO_DATA_DIR -u ZELKO_LOCAL_PORT HOME="$home/home" XDG_DATA_HOME="$home/data" \
      XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" \
      ZELKO_SPLASH_MS=$splash ZELKO_TEST_CLOSE_MAIN=1 \
      xvfb-run -a -s '-screen 0 1600x1000x24' "$shell" 2>/dev/null | grep -E '^ZELKO-TEST (mapped main|created splash)' || true)
    rm -rf "$home"
    mapped=$(grep 'mapped main' <<<"$out" | head -1 | sed -E 's/.* t=([0-9]+).*/\1/')
    created=$(grep 'created splash' <<<"$out" | head -1 | sed -E 's/.* t=([0-9]+).*/\1/')
    figures+=("$mapped")
    gaps+=($((mapped - created - splash)))
  done
  sorted=$(printf '%s\n' "${figures[@]}" | sort -n)
  median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")
  gap=$(printf '%s\n' "${gaps[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
  echo "ZELKO_SPLASH_MS=$splash: launch → main mapped (ms): $(tr '\n' ' ' <<<"$sorted")→ median $median; after minimum: median $gap"
done
