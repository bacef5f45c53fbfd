#!/usr/bin/env bash
# Start-up: from the start of the process to its first window on the screen, the
# program's login window against a bare Qt window (bench_bare_window), in turn, RUNS times
# each, on the X display in DISPLAY (Xvfb with a window manager will do); prints the
# medians, their ratio and the program's resident memory at its login window. The
# program's arguments follow "--" (a settings file that names a reachable server).
#   usage: bench/startup.sh BUILD_DIR RUNS -- [program arguments...]
set -euo pipefail
build=$1; runs=$2; shift 2
[ "${1:-}" = "--" ] && shift
command -v xdotool >/dev/null || { echo "startup.sh: xdotool is missing" >&2; exit 1; }

# Milliseconds from the start to a visible window of the process; its resident memory
# then (KiB) in the global `rss`.
rss=0
first_window() {
    local start pid ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 4000); do
        if xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
            ms=$(( ($(date +%s%N) - start) / 1000000 ))
            rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            echo "$ms"
            return 0
        fi
        sleep 0.005
    done
    kill "$pid" 2>/dev/null || true
    echo "startup.sh: no window within 20 s: $*" >&2
    return 1
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

program=() bare=() rsss=()
first_window "$build/src/shell/zimbeta" "$@" >/dev/null # warm-up
first_window "$build/bench/bench_bare_window" >/dev/null
for _ in $(seq 1 "$runs"); do
    program+=("$(first_window "$build/src/shell/zimbeta" "$@")")
    rsss+=("$rss")
    bare+=("$(first_window "$build/bench/bench_bare_window")")
done
p=$(printf '%s\n' "${program[@]}" | median)
b=$(printf '%s\n' "${bare[@]}" | median)
m=$(printf '%s\n' "${rsss[@]}" | median)
echo "first window, median of $runs: program ${p} ms, bare Qt window ${b} ms, ratio $(awk -v p="$p" -v b="$b" 'BEGIN {printf "%.2f", p / b}')"
echo "program's resident memory at its login window: $(awk -v m="$m" 'BEGIN {printf "%.1f", m / 1024}') MB"
