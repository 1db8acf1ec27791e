#!/usr/bin/env bash
# Times quentra-convert against `cat NOTES > OUT` on large generated notes
# files and prints the time ratio and the peak memory against its bound
# (1.5 x the output file's size + 20 MB).
# Usage: bench/run.sh [MEGABYTES [MODE...]]   (default: 200, every mode)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(record key long onenote alternating longline random)

scripts/install-deps.sh hyperfine time
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENTRA_GUI=OFF -DQUENTRA_TESTS=OFF >/dev/null
cmake --build build-bench -j2 >/dev/null
convert=build-bench/cli/quentra-convert
work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

printf '%-12s %9s %9s %9s %7s %10s %10s %6s\n' mode "input MB" "cat s" "convert s" ratio "peak MB" "bound MB" ok
for mode in "${modes[@]}"; do
    notes="$work/$mode.not"
    build-bench/bench/generate-notes "$mode" "$megabytes" "$notes"
    hyperfine --warmup 1 --runs 5 --export-csv "$work/t.csv" \
        "cat $notes > $work/cat.out" "$convert -o $work/out.txt $notes" >/dev/null 2>&1
    # Columns: command, mean, stddev, median, ...; the medians are used.
    read -r cat_s convert_s < <(awk -F, 'NR == 2 { c = $4 } NR == 3 { q = $4 } END { print c, q }' "$work/t.csv")
    peak_kb=$(/usr/bin/time -f %M "$convert" -o "$work/out.txt" "$notes" 2>&1 >/dev/null | tail -n 1)
    out_bytes=$(stat -c %s "$work/out.txt")
    in_mb=$(awk -v b="$(stat -c %s "$notes")" 'BEGIN{printf "%.0f", b/1e6}')
    awk -v m="$mode" -v i="$in_mb" -v c="$cat_s" -v q="$convert_s" -v p="$peak_kb" -v o="$out_bytes" 'BEGIN{
        ratio = q / c; peak = p * 1024 / 1e6; bound = 1.5 * o / 1e6 + 20;
        ok = (ratio <= 2 && peak <= bound) ? "yes" : "NO";
        printf "%-12s %9s %9.3f %9.3f %7.2f %10.1f %10.1f %6s\n", m, i, c, q, ratio, peak, bound, ok }'
    rm -f "$notes" "$work/out.txt" "$work/cat.out"
done
