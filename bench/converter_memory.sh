#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of the converter itself, quentra-convert -f FORMAT, on large
# generated notes files, against the bound 1.5 x the notes file + 20 MB,
# reading and parsing included. Usage: bench/converter_memory.sh [MEGABYTES [MODE...]]
# (default: 200, modes record key).
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(record key)

scripts/install-deps.sh time
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENTRA_GUI=OFF -DQUENTRA_TESTS=OFF \
    -DQUENTRA_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target quentra-convert generate-notes >/dev/null
work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

printf '%-8s %-6s %8s %8s %8s %8s %4s\n' mode format "notes MB" "secs" "peak MB" "bound MB" ok
for mode in "${modes[@]}"; do
    notes="$work/$mode.not"
    build-bench/bench/generate-notes "$mode" "$megabytes" "$notes"
    for format in tsv csv xlsx dta sav; do
        if ! /usr/bin/time -f '%M %e' -o "$work/time" build-bench/cli/quentra-convert -f "$format" \
            -o "$work/out.$format" "$notes" >/dev/null 2>"$work/said"; then
            # A table the format cannot take (more rows than an xlsx sheet).
            printf '%-8s %-6s %s\n' "$mode" "$format" "$(head -n 1 "$work/said")"
            continue
        fi
        read -r peak_kb secs < <(tail -n 1 "$work/time")
        awk -v m="$mode" -v f="$format" -v n="$(stat -c %s "$notes")" -v p="$peak_kb" -v s="$secs" 'BEGIN{
            peak = p * 1024 / 1e6; bound = 1.5 * n / 1e6 + 20;
            printf "%-8s %-6s %8.0f %8.1f %8.1f %8.1f %4s\n", m, f, n / 1e6, s, peak, bound, peak <= bound ? "yes" : "NO" }'
        rm -f "$work/out.$format"
    done
    rm -f "$notes"
done
