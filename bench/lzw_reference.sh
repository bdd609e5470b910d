#!/usr/bin/env bash
# Times the standard 12-bit LZW decompressor (the `compress` program, Debian
# package ncompress) on the same unpacked bytes that bench_resources unpacks
# with T12, so the two rates can be set side by side.
#
#   VRH_BENCH_DUMP=DIR build/bench/bench_resources --benchmark_filter=Memcpy
#   bench/lzw_reference.sh DIR [RUNS]
#
# Each group of blocks (t12-*.raw: the data set's streams, frame-*.raw: movie
# frames) is packed block by block with `compress -b12`. One process then
# unpacks every block of the group REPEAT times (so start-up is paid once);
# the same run over empty packed files, as many of them, gives the cost of
# opening, reading and writing a file, which is taken off. Wall time and
# processor time (what Google Benchmark's rates are based on) are both
# given, each the median of RUNS runs, in MB/s (10^6 bytes) of unpacked
# output and in M/s (2^20 bytes, Google Benchmark's unit).
set -euo pipefail
dir=${1:?usage: lzw_reference.sh DIR [RUNS]}
runs=${2:-7}
command -v compress >/dev/null || { echo "compress (package ncompress) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/empty"
compress -b12 -c "$work/empty" >"$work/empty.Z" || true

# Runs a command with its output thrown away and prints its wall time and its
# processor time (user and system), in nanoseconds.
timed() {
    local TIMEFORMAT='%3R %3U %3S' t
    t=$( { time "$@" >/dev/null; } 2>&1 )
    awk -v t="$t" 'BEGIN { split(t, v, " "); printf "%d %d\n", v[1] * 1e9, (v[2] + v[3]) * 1e9 }'
}

# median of the numbers on standard input
median() { sort -n | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

group() {
    local name=$1 pattern=$2
    local files=() zs=() bytes=0
    for f in "$dir"/$pattern; do files+=("$f"); done
    [ -e "${files[0]}" ] || { echo "$name: no $pattern in $dir" >&2; return; }
    local i=0
    for f in "${files[@]}"; do
        # exit status 2 means "no saving": the file is written all the same
        compress -b12 -c "$f" >"$work/$name-$i.Z" || [ $? -eq 2 ]
        zs+=("$work/$name-$i.Z")
        bytes=$((bytes + $(stat -c %s "$f")))
        i=$((i + 1))
    done
    # about 64 MB of output a run
    local repeat=$(((64 * 1024 * 1024 + bytes - 1) / bytes))
    local list=() empties=()
    for ((r = 0; r < repeat; r++)); do list+=("${zs[@]}"); done
    for ((r = 0; r < ${#list[@]}; r++)); do empties+=("$work/empty.Z"); done
    # the output must match the input
    compress -d -c "${zs[@]}" | cmp - <(cat "${files[@]}")

    local tw=() tc=() ew=() ec=()
    for ((k = 0; k < runs; k++)); do
        local w c
        read -r w c < <(timed compress -d -c "${list[@]}"); tw+=("$w"); tc+=("$c")
        read -r w c < <(timed compress -d -c "${empties[@]}"); ew+=("$w"); ec+=("$c")
    done
    local packed
    packed=$(cat "${zs[@]}" | wc -c)
    awk -v n="$name" -v f="${#files[@]}" -v by="$bytes" -v pk="$packed" -v rep="$repeat" \
        -v tw="$(printf '%s\n' "${tw[@]}" | median)" -v tc="$(printf '%s\n' "${tc[@]}" | median)" \
        -v ew="$(printf '%s\n' "${ew[@]}" | median)" -v ec="$(printf '%s\n' "${ec[@]}" | median)" '
    function rate(what, t, e) {
        printf "        %-14s whole run %7.1f ms: %7.1f MB/s (%7.1f M/s); less file handling (%.1f ms): %7.1f MB/s (%7.1f M/s)\n",
            what, t / 1e6, out / t * 1e3, out / t * 1e9 / 1048576, e / 1e6, out / (t - e) * 1e3,
            out / (t - e) * 1e9 / 1048576
    }
    BEGIN {
        out = by * rep
        printf "%-7s %4d blocks, %9d bytes, compress -b12 ratio %.4f, %d passes a run\n", n, f, by, pk / by, rep
        rate("wall time", tw, ew)
        rate("processor time", tc, ec)
    }'
}

group t12 't12-*.raw'
group frames 'frame-*.raw'
