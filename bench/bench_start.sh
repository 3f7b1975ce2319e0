#!/usr/bin/env bash
# The start benchmark under a throwaway X server and keyring:
#   bench/bench_start.sh [BUILD_DIR] [--runs N]
# The build must have been configured with -DSKYVANE_BUILD_BENCH=ON and have built
# skyvane-client, skyvane_bench_start and skyvane_bench_start_bare. Also prints what ldd lists
# for the client.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
if [[ $# -gt 0 && "$1" != --* ]]; then
    build="$1"
    shift
fi
client="$build/src/app/skyvane-client"
echo "ldd: $(ldd "$client" | wc -l) libraries linked by $client"
display=""
for n in $(seq 90 130); do
    if [[ ! -e "/tmp/.X11-unix/X$n" && ! -e "/tmp/.X$n-lock" ]]; then
        display=":$n"
        break
    fi
done
[[ -n "$display" ]] || { echo "bench_start: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [[ -e "/tmp/.X11-unix/X${display#:}" ]] && break
    sleep 0.1
done
env -u QT_QPA_PLATFORM DISPLAY="$display" "$root/scripts/keyring-session" \
    "$build/bench/skyvane_bench_start" --client "$client" --bare "$build/bench/skyvane_bench_start_bare" "$@"
