#!/usr/bin/env bash
# Builds and runs the zap-time benchmark. Installs the mpv command-line player (the baseline)
# and hyperfine when they are missing. Prints figures; never fails on speed.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v mpv >/dev/null || need+=(mpv)
command -v hyperfine >/dev/null || need+=(hyperfine)
if [ ${#need[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get install -y -q --no-install-recommends "${need[@]}" || echo "could not install ${need[*]}"
fi

[ -d build ] || cmake -S . -B build -G Ninja
cmake --build build -j2 --target bench_zap bench_player_zap
./build/bench/bench_zap
# The same through the channel player and the player screen, beside the bare engine.
QT_QPA_PLATFORM=offscreen QEV_BUILD_DIR="$PWD/build" ./build/bench/bench_player_zap

# The command-line player's whole start on a local file, for reference.
if command -v hyperfine >/dev/null && command -v mpv >/dev/null && command -v ffmpeg >/dev/null; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=10 \
        -c:v libx264 -preset ultrafast -g 25 -f mpegts "$tmp/clip.ts"
    hyperfine --warmup 2 --runs 10 "mpv --no-config --vo=null --ao=null --frames=1 --really-quiet $tmp/clip.ts" || true
fi
