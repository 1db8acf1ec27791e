#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The converter's figures on large generated notes files, against their
# goals:
#  - time: quentra-convert (tab-delimited) and `cat NOTES > OUT`, side by
#    side in one hyperfine run, the medians compared;
#  - memory: the peak resident memory (/usr/bin/time) of the tab-delimited
#    conversion, and of csv, xlsx, dta and sav, on the same file size and,
#    with --1gb, on a notes file of 1 GB as well;
#  - the table formats' time: each format and the tab-delimited conversion
#    side by side in one hyperfine run on ordinary mixed notes (`mixed`),
#    pinned to two processors (taskset -c 0,1), xlsx on the first 100 MB
#    (the whole file has more rows than a sheet holds), against the goals
#    of 1.5 x tsv for csv, 2 x for dta and sav, 5 x for xlsx; and what
#    ReadStat and libxlsxwriter cost alone, fed prepared cells of as many
#    rows (bench/library_alone.cpp).
# The time goals, by the shape of the notes: 1.3 x cat for ordinary notes
# (record, key) and for random bytes (random); 1.5 x for notes taking turns
# between two records (alternating) and for the long-note shapes (long,
# onenote, longline: a note of many continuation lines, one note filling
# the file, one entry line as long as the file). The memory goals: 48 MB
# for tsv, 96 MB for the table formats, whatever the file's size; a single
# note as large as the file is excepted from the table formats' goal, as a
# cell holds the note whole: onenote, longline, and random, whose random
# bytes never make an entry line and so all continue the first note.
# Usage: bench/run.sh [--1gb] [MEGABYTES [MODE...]]   (default: 200, every mode)
# RUNS sets the number of timed runs (default 5); FORMATS the table formats
# measured (default "csv xlsx dta sav", "" for none); BASELINE another
# build's quentra-convert, timed in the same hyperfine run for an old and
# new figure side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
large=no
if [ "${1:-}" = --1gb ]; then
    large=yes
    shift
fi
megabytes=${1:-200}
shift || true
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(record key long onenote alternating longline random)
runs=${RUNS:-5}
read -r -a formats <<<"${FORMATS-csv xlsx dta sav}"
sizes=("$megabytes")
[ "$large" = yes ] && [ "$megabytes" != 1000 ] && sizes+=(1000)

scripts/install-deps.sh hyperfine time
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENTRA_GUI=OFF -DQUENTRA_TESTS=OFF \
    -DQUENTRA_BENCH=ON >/dev/null
cmake --build build-bench -j2 --target quentra-convert generate-notes >/dev/null
cmake --build build-bench -j2 --target library-alone >/dev/null 2>&1 || true
convert=build-bench/cli/quentra-convert
work=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
q() { printf '%q' "$1"; }

time_goal() {
    case "$1" in
    alternating | long | onenote | longline) echo 1.5 ;;
    *) echo 1.3 ;;
    esac
}

# Prints the peak memory in MB of converting $1 to format $2, or the
# converter's message where the format cannot take the table (more rows
# than an xlsx sheet holds).
peak_mb() {
    if ! /usr/bin/time -f %M -o "$work/time" "$convert" -f "$2" -o "$work/out.$2" "$1" \
        >/dev/null 2>"$work/said"; then
        echo "($(head -n 1 "$work/said" | sed 's/^quentra-convert: [^:]*: //'))"
        return
    fi
    awk -v p="$(tail -n 1 "$work/time")" 'BEGIN { printf "%.1f", p * 1024 / 1e6 }'
    rm -f "$work/out.$2"
}

echo "Time: the tab-delimited conversion against cat, medians of $runs runs, $megabytes MB notes"
baseline=${BASELINE:-}
if [ -n "$baseline" ]; then
    printf '%-12s %8s %7s %7s %6s %5s %4s %7s %6s\n' mode "input MB" "cat s" "conv s" "x cat" goal ok "old s" "x cat"
else
    printf '%-12s %8s %7s %7s %6s %5s %4s\n' mode "input MB" "cat s" "conv s" "x cat" goal ok
fi
for mode in "${modes[@]}"; do
    notes="$work/$mode.not"
    build-bench/bench/generate-notes "$mode" "$megabytes" "$notes"
    # Every run writes a new output, as cat does: replacing an existing
    # output adds the sync to disk that keeps it whole through a crash,
    # which cat does not do (docs/performance.md gives both figures).
    hyperfine --warmup 1 --runs "$runs" --export-csv "$work/t.csv" \
        --prepare "rm -f $(q "$work/cat.out") $(q "$work/out.txt") $(q "$work/old.txt")" \
        "cat $(q "$notes") > $(q "$work/cat.out")" \
        "$(q "$convert") -o $(q "$work/out.txt") $(q "$notes")" \
        ${baseline:+"$(q "$baseline") -o $(q "$work/old.txt") $(q "$notes")"} >/dev/null 2>&1
    # Columns: command, mean, stddev, median, ...; the medians are used.
    read -r cat_s convert_s old_s < <(awk -F, 'NR > 1 { m[NR] = $4 } END { print m[2], m[3], m[4] }' "$work/t.csv")
    in_mb=$(awk -v b="$(stat -c %s "$notes")" 'BEGIN{printf "%.0f", b/1e6}')
    awk -v m="$mode" -v i="$in_mb" -v c="$cat_s" -v q="$convert_s" -v o="${old_s:-}" -v g="$(time_goal "$mode")" 'BEGIN{
        printf "%-12s %8s %7.3f %7.3f %6.2f %5.1f %4s", m, i, c, q, q / c, g, q / c <= g ? "yes" : "NO"
        if (o != "") printf " %7.3f %6.2f", o, o / c
        printf "\n" }'
    rm -f "$notes" "$work/out.txt" "$work/old.txt" "$work/cat.out"
done

echo
echo "Peak memory in MB: goal 48 for tsv, 96 for ${formats[*]:-the table formats} (onenote, longline, random excepted)"
printf '%-12s %8s' mode "notes MB"
for format in tsv "${formats[@]}"; do printf ' %8s' "$format"; done
printf ' %4s\n' ok
for size in "${sizes[@]}"; do
    for mode in "${modes[@]}"; do
        notes="$work/$mode.not"
        build-bench/bench/generate-notes "$mode" "$size" "$notes"
        printf '%-12s %8s' "$mode" "$size"
        ok=yes
        refused=()
        for format in tsv "${formats[@]}"; do
            peak=$(peak_mb "$notes" "$format")
            case "$peak" in
            "("*)
                refused+=("$format $peak")
                printf ' %8s' refused
                continue
                ;;
            esac
            printf ' %8s' "$peak"
            goal=96
            [ "$format" = tsv ] && goal=48
            case "$format $mode" in
            "tsv "*) ;;
            *" onenote" | *" longline" | *" random") continue ;;
            esac
            awk -v p="$peak" -v g="$goal" 'BEGIN { exit !(p > g) }' && ok=NO
        done
        printf ' %4s\n' "$ok"
        for line in "${refused[@]}"; do printf '    %s\n' "$line"; done
        rm -f "$notes"
    done
done

# The table formats against the tab-delimited conversion of the same file.
[ ${#formats[@]} -gt 0 ] || exit 0
format_goal() {
    case "$1" in
    csv) echo 1.5 ;;
    dta | sav) echo 2.0 ;;
    xlsx) echo 5.0 ;;
    esac
}
pin=(taskset -c 0,1)
command -v taskset >/dev/null || pin=()
echo
echo "Time: each table format against tsv, medians of $runs runs, ${pin[*]:-unpinned}, mixed notes"
printf '%-6s %8s %7s %7s %6s %5s %4s' format "notes MB" "tsv s" "fmt s" "x tsv" goal ok
[ -n "$baseline" ] && printf ' %7s %6s' "old s" "x tsv"
printf ' %8s\n' "library"
mixed="$work/mixed.not"
build-bench/bench/generate-notes mixed "$megabytes" "$mixed"
head -c 100000000 "$mixed" >"$work/mixed100.not"
for format in "${formats[@]}"; do
    notes=$mixed
    [ "$format" = xlsx ] && notes=$work/mixed100.not
    hyperfine --warmup 1 --runs "$runs" --export-csv "$work/f.csv" \
        --prepare "rm -f $(q "$work/out.txt") $(q "$work/out.$format") $(q "$work/old.$format")" \
        "${pin[*]} $(q "$convert") -o $(q "$work/out.txt") $(q "$notes")" \
        "${pin[*]} $(q "$convert") -f $format -o $(q "$work/out.$format") $(q "$notes")" \
        ${baseline:+"${pin[*]} $(q "$baseline") -f $format -o $(q "$work/old.$format") $(q "$notes")"} >/dev/null 2>&1
    # The median is the fifth field from the end: the commands hold commas.
    read -r tsv_s format_s old_s < <(awk -F, 'NR > 1 { m[NR] = $(NF - 4) } END { print m[2], m[3], m[4] }' "$work/f.csv")
    # The library alone, fed as many prepared rows as the file has notes.
    library=""
    if [ "$format" != csv ] && [ -x build-bench/bench/library-alone ]; then
        rows=$(grep -ac '^[0-9][0-9]\.[0-9][0-9]\.[0-9][0-9] ' "$notes" || true)
        start=$(date +%s.%N)
        "${pin[@]}" build-bench/bench/library-alone "$format" "$rows" "$work/alone.$format"
        library=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f s", e - s }')
        rm -f "$work/alone.$format"
    fi
    in_mb=$(awk -v b="$(stat -c %s "$notes")" 'BEGIN{printf "%.0f", b/1e6}')
    awk -v f="$format" -v i="$in_mb" -v t="$tsv_s" -v q="$format_s" -v o="${old_s:-}" -v g="$(format_goal "$format")" \
        -v l="$library" 'BEGIN{
        printf "%-6s %8s %7.3f %7.3f %6.2f %5.1f %4s", f, i, t, q, q / t, g, q / t <= g ? "yes" : "NO"
        if (o != "") printf " %7.3f %6.2f", o, o / t
        printf " %8s\n", l }'
    rm -f "$work/out.txt" "$work/out.$format" "$work/old.$format"
done
