#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times quentra-convert on large generated notes files, side by side in one
# hyperfine run with two references: `cat NOTES > OUT`, and read-and-write,
# which reads the notes file into fresh memory and writes it out (the floor
# for any conversion that holds every row before it writes). Prints the
# medians, the conversion's time against both, and its peak memory against
# the bound (1.5 x the output file's size + 20 MB).
# Usage: bench/run.sh [MEGABYTES [MODE...]]   (default: 200, every mode)
# RUNS sets the number of timed runs (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(record key long onenote alternating longline random)
runs=${RUNS:-5}

scripts/install-deps.sh hyperfine time
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENTRA_GUI=OFF -DQUENTRA_TESTS=OFF \
    -DQUENTRA_BENCH=ON >/dev/null
cmake --build build-bench -j2 >/dev/null
convert=build-bench/cli/quentra-convert
floor=build-bench/bench/read-and-write
work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
q() { printf '%q' "$1"; }

printf '%-12s %8s %7s %7s %7s %6s %7s %8s %8s %4s\n' \
    mode "input MB" "cat s" "floor s" "conv s" "x cat" "x floor" "peak MB" "bound MB" ok
for mode in "${modes[@]}"; do
    notes="$work/$mode.not"
    build-bench/bench/generate-notes "$mode" "$megabytes" "$notes"
    hyperfine --warmup 1 --runs "$runs" --export-csv "$work/t.csv" \
        "cat $(q "$notes") > $(q "$work/cat.out")" \
        "$(q "$floor") $(q "$notes") $(q "$work/floor.out")" \
        "$(q "$convert") -o $(q "$work/out.txt") $(q "$notes")" >/dev/null 2>&1
    # Columns: command, mean, stddev, median, ...; the medians are used.
    read -r cat_s floor_s convert_s < <(awk -F, 'NR > 1 { m[NR] = $4 } END { print m[2], m[3], m[4] }' "$work/t.csv")
    peak_kb=$(/usr/bin/time -f %M "$convert" -o "$work/out.txt" "$notes" 2>&1 >/dev/null | tail -n 1)
    out_bytes=$(stat -c %s "$work/out.txt")
    in_mb=$(awk -v b="$(stat -c %s "$notes")" 'BEGIN{printf "%.0f", b/1e6}')
    # The time goal: 3 x cat for notes taking turns between two records,
    # 2 x cat for every other mode.
    goal=2
    [ "$mode" = alternating ] && goal=3
    awk -v m="$mode" -v i="$in_mb" -v c="$cat_s" -v f="$floor_s" -v q="$convert_s" -v p="$peak_kb" \
        -v o="$out_bytes" -v g="$goal" 'BEGIN{
        peak = p * 1024 / 1e6; bound = 1.5 * o / 1e6 + 20;
        ok = (q / c <= g && peak <= bound) ? "yes" : "NO";
        printf "%-12s %8s %7.3f %7.3f %7.3f %6.2f %7.2f %8.1f %8.1f %4s\n",
            m, i, c, f, q, q / c, q / f, peak, bound, ok }'
    rm -f "$notes" "$work/out.txt" "$work/cat.out" "$work/floor.out"
done
