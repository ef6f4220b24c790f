#!/usr/bin/env bash
# Interface stall and memory benchmark: runs the real player under Xvfb against the local
# provider and prints, from its first frame to the home screen with the catalogue loaded,
#   - the largest gap between frames, read from Qt's render-loop timing log (software scene
#     graph, whose frames are cheap under Xvfb, unlike GL through llvmpipe; with
#     RENDER_LOOP=basic, as the threaded loop logs no frames), and
#   - the interface thread's longest busy stretch: its run time read from
#     /proc/<pid>/task/<pid>/schedstat every 2 ms; a 10 ms window with >= 80 % of it on the CPU
#     is busy, and the longest run of busy windows is printed,
# for
#   - an Xtream Codes account with 100k movies (`--catalogue-size 40,100000,40`),
#   - an Xtream Codes panel with 100k channels, movies and series (`--catalogue-size 100000`), and
#   - a 400k-channel M3U list served by the provider (`--m3u-file`),
# with the player's resident memory once loaded and its peak (VmRSS / VmHWM) as ratios of what
# the load added over a 40-entry baseline run in the same invocation to the reply bytes (the
# sum of the list replies, or the M3U file). Prints figures; never fails on speed.
#   bench/ui_stall.sh [BUILD_DIR]
# RUNS (default 1) repeats each case; the best and the median of the gaps are printed.
# RENDER_LOOP (default threaded): the scene graph's render loop; frame gaps need "basic".
# PLAYER names another qev-player to measure (for example an older build) with this provider;
# NO_BUILD=1 skips building.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs=${RUNS:-1}
# The threaded loop keeps drawing off the interface thread, so its busy stretches show as they
# are; RENDER_LOOP=basic draws on it and logs each frame, for the frame gaps.
render_loop=${RENDER_LOOP:-threaded}
player="${PLAYER:-$build/qev-player}"
work="$(mktemp -d "${TMPDIR:-/tmp}/ui_stall.XXXXXX")"
provider_pid=""
cleanup() {
    [ -n "$provider_pid" ] && stop_provider
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

for tool in xvfb-run; do
    command -v "$tool" >/dev/null || { echo "ui_stall: $tool is missing (scripts/setup)" >&2; exit 1; }
done
[ -n "${NO_BUILD:-}" ] || cmake --build "$build" -j2 --target qev-player qev-provider >/dev/null

media="$build/bench/data/provider-media"
mkdir -p "$media"

# A 400k-channel list shaped like bench_catalogue.h's makeChannelPlaylist; logos and streams
# point at a closed loopback port so nothing leaves the machine.
m3u_file="$build/bench/data/channels_400k.m3u"
if [ ! -s "$m3u_file" ]; then
    python3 - "$m3u_file" 400000 <<'EOF'
import sys
countries = ["UK", "US", "FR", "DE", "ES", "IT", "PT", "NL", "PL", "TR"]
genres = ["News", "Sport", "Movies", "Kids", "Music", "Docs", "Series", "Local"]
accents = ["Télé", "Über", "Ñandú", "東京", "Ελλάδα", "Москва"]
out = ["#EXTM3U"]
for i in range(int(sys.argv[2])):
    group = f"{countries[i % 10]} | {genres[(i // 10) % 8]} {i % 400 // 80}"
    name = f"{countries[i % 10]}: {genres[(i // 7) % 8]} {i}"
    if i % 10 == 3:
        name += " " + accents[i % 6]
    out.append(f'#EXTINF:-1 tvg-id="ch{i}" tvg-name="{name}" tvg-logo="http://127.0.0.1:9/logos/{i}.png" '
               f'group-title="{group}",{name}')
    out.append(f"http://127.0.0.1:9/live/u/p/{i}.ts")
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
EOF
fi

# start_provider SIZE [EXTRA...]: sets base_url and provider_pid.
start_provider() {
    local size=$1
    shift
    local data="$work/provider-$size-$RANDOM"
    mkdir -p "$data"
    "$build/qev-provider" --port 0 --data "$data" --media-cache "$media" --catalogue-size "$size" "$@" \
        >"$data/log" 2>&1 &
    provider_pid=$!
    base_url=""
    for _ in $(seq 1 600); do
        kill -0 "$provider_pid" 2>/dev/null || { cat "$data/log" >&2; exit 1; }
        base_url=$(sed -n '1s#.*\(http://127\.0\.0\.1:[0-9]*\).*#\1#p' "$data/log")
        [ -n "$base_url" ] && return 0
        sleep 0.1
    done
    echo "ui_stall: the provider did not start" >&2
    exit 1
}

stop_provider() {
    kill "$provider_pid" 2>/dev/null || true
    # It may take a while to end while it still holds a connection: then it is ended hard.
    for _ in $(seq 1 30); do
        kill -0 "$provider_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$provider_pid" 2>/dev/null || true
    wait "$provider_pid" 2>/dev/null || true
    provider_pid=""
}

# sample_busy PID OUT STOP: samples the thread PID's run time every 2 ms until the file STOP
# appears or the thread goes, then writes the longest busy stretch in ms to OUT.
sample_busy() {
    python3 - "$1" "$2" "$3" <<'EOF'
import os, sys, time
pid, out, stop = sys.argv[1], sys.argv[2], sys.argv[3]
path = f"/proc/{pid}/task/{pid}/schedstat"
samples = []
while not os.path.exists(stop):
    try:
        with open(path) as f:
            ran = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        break
    samples.append((time.monotonic_ns(), ran))
    time.sleep(0.002)
# The run time moves in steps (at the scheduler's ticks while the thread runs, exactly when it
# stops), so it is read between the samples where it changed, as a straight line; then 10 ms
# windows from the first sample: a window is busy when the thread ran >= 80 % of it.
import bisect
points = [samples[0]] if samples else []
for sample in samples[1:]:
    if sample[1] != points[-1][1]:
        points.append(sample)
if samples and samples[-1] is not points[-1]:
    points.append(samples[-1])
times = [p[0] for p in points]
def ran_at(t):
    i = bisect.bisect_right(times, t)
    if i == 0:
        return points[0][1]
    if i >= len(points):
        return points[-1][1]
    (t0, r0), (t1, r1) = points[i - 1], points[i]
    return r0 + (r1 - r0) * (t - t0) / (t1 - t0)
longest = current = 0
if len(points) > 1:
    window = 10_000_000
    for w in range(points[0][0], points[-1][0] - window + 1, window):
        busy = ran_at(w + window) - ran_at(w) >= 0.8 * window
        current = current + 1 if busy else 0
        longest = max(longest, current)
open(out, "w").write(f"{longest * 10}\n")
EOF
}

# run_player LOG: runs the player (without a request time limit: a slow provider on a busy
# machine must not turn the big lists into failed ones) until the catalogue is loaded and the home screen is shown
# (or 120 s), samples its memory, and leaves "gap_ms rss_kb hwm_kb load_s home_s" in $result.
run_player() {
    local log=$1
    local data="$work/player-$RANDOM"
    mkdir -p "$data"
    QT_LOGGING_RULES="qt.scenegraph.time.renderloop=true;qev.views.shell.debug=true;qev.catalogue.info=true" \
        QT_MESSAGE_PATTERN='%{time process} [%{category}] %{message}' \
        QT_QUICK_BACKEND=software QSG_RENDER_LOOP="$render_loop" REQUEST_TIMEOUT_SECONDS=0 SERVICE_BASE_URL="$base_url/api/" PLAYLIST_PAGE_URL="$base_url" \
        xvfb-run -a -s "-screen 0 1920x1080x24" "$player" --data-dir "$data" >"$log" 2>&1 &
    local runner=$!
    local pid="" loaded="" homed="" after_home=0 sampler=""
    rm -f "$work/busy" "$work/busy-stop"
    for _ in $(seq 1 1200); do
        if [ -z "$pid" ]; then
            for p in $(pgrep -x qev-player || true); do
                grep -qa -- "$data" "/proc/$p/cmdline" 2>/dev/null && pid=$p
            done
            if [ -n "$pid" ]; then
                sample_busy "$pid" "$work/busy" "$work/busy-stop" &
                sampler=$!
            fi
        fi
        grep -q "catalogue loaded" "$log" && loaded=1
        grep -q "replace all by.*[Hh]ome" "$log" && homed=1
        [ -n "$loaded" ] && [ -n "$homed" ] && break
        # A player without the load line (an older build): give it 60 s after the home screen.
        [ -n "$homed" ] && after_home=$((after_home + 1))
        [ "$after_home" -ge 600 ] && break
        sleep 0.1
    done
    touch "$work/busy-stop"
    if [ -n "$sampler" ]; then wait "$sampler" 2>/dev/null || true; fi
    busy=$(cat "$work/busy" 2>/dev/null || echo nan)
    sleep 1 # let the last publication settle
    local rss=0 hwm=0
    if [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; then
        rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
        hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
        kill "$pid" 2>/dev/null || true
    fi
    wait "$runner" 2>/dev/null || true
    result="$(python3 - "$log" "$rss" "$hwm" <<'EOF'
import re, sys
log, rss, hwm = sys.argv[1], sys.argv[2], sys.argv[3]
frames, home, loaded = [], None, None
for line in open(log, errors="replace"):
    m = re.match(r"\s*([0-9.]+) \[([^\]]*)\] (.*)", line)
    if not m:
        continue
    t, category, text = float(m.group(1)), m.group(2), m.group(3)
    if category == "qt.scenegraph.time.renderloop" and "rendered" in text.lower():
        took = re.search(r"rendered in (\d+)ms", text)
        frames.append((t, int(took.group(1)) / 1000 if took else 0.0))
    elif category == "qev.views.shell" and "replace all by" in text and "ome" in text and home is None:
        home = t
    elif category == "qev.catalogue" and "catalogue loaded" in text:
        loaded = t
        print(f"  {text}", file=sys.stderr)
# The threaded render loop of the software scene graph logs no frames: then only the times
# (from the process start) and the memory are printed.
end = home if home is not None else (frames[-1][0] if frames else 0.0)
window = [f for f in frames if f[0] <= end]
# The splash spinner steps on a timer, so frames come at a steady cadence (the median
# distance); a stall of the interface thread shows as a distance beyond it.
raw = sorted(b[0] - a[0] for a, b in zip(window, window[1:]))
cadence = raw[len(raw) // 2] * 1000 if raw else float("nan")
raw_gap = raw[-1] * 1000 if raw else float("nan")
gap = raw_gap - cadence
start = frames[0][0] if frames else 0.0
print(f"{gap:.0f} {rss} {hwm} {(loaded - start) if loaded else float('nan'):.1f} "
      f"{(home - start) if home else float('nan'):.1f} {len(window)} {raw_gap:.0f} {cadence:.0f}")
EOF
)"
}

# case NAME SIZE REPLY_BYTES [PROVIDER ARGS...]
report_case() {
    local name=$1 size=$2 reply=$3
    shift 3
    local gaps=() busies=() rss_sum=0 hwm_max=0
    start_provider "$size" "$@"
    for i in $(seq 1 "$runs"); do
        run_player "$work/$name-$i.log"
        read -r gap rss hwm load_s home_s frames raw_gap cadence <<<"$result"
        gaps+=("$gap")
        busies+=("$busy")
        printf '  run %d: largest gap between frames %s ms = %s ms beyond the spinner'"'"'s %s ms step (%s frames); interface thread busy for %s ms at most; loaded at %s s, home at %s s after the first frame\n' \
            "$i" "$raw_gap" "$gap" "$cadence" "$frames" "$busy" "$load_s" "$home_s"
        [ "$load_s" = nan ] && echo "  (no load line seen: the memory figures below are not those of a loaded catalogue)"
        last_rss=$rss
        last_hwm=$hwm
    done
    stop_provider
    sorted=$(printf '%s\n' "${gaps[@]}" | sort -n)
    best=$(head -1 <<<"$sorted")
    median=$(sed -n "$(((${#gaps[@]} + 1) / 2))p" <<<"$sorted")
    printf '%s: largest frame gap beyond the spinner step: best %s ms, median %s ms\n' "$name" "$best" "$median"
    sorted=$(printf '%s\n' "${busies[@]}" | sort -n)
    printf '%s: interface thread'"'"'s longest busy stretch: best %s ms, median %s ms (target <= 50 ms)\n' "$name" \
        "$(head -1 <<<"$sorted")" "$(sed -n "$(((${#busies[@]} + 1) / 2))p" <<<"$sorted")"
    awk -v r="$last_rss" -v h="$last_hwm" -v br="$base_rss" -v bh="$base_hwm" -v b="$reply" -v n="$name" 'BEGIN {
        printf "%s: resident %.1f MB once loaded (+%.1f MB over the baseline, %.2fx the %.1f MB reply; target <= 2.5x)\n",
            n, r / 1024, (r - br) / 1024, (r - br) * 1024 / b, b / 1048576
        printf "%s: peak %.1f MB (+%.1f MB, %.2fx the reply; target <= 3.5x)\n", n, h / 1024, (h - bh) / 1024, (h - bh) * 1024 / b
    }'
}

# The busy stretches count windows where the interface thread had 80 % of a core: on a machine
# with other work, it cannot, and they read short.
echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (measure on an idle machine)"
echo "== baseline (40-entry catalogue)"
start_provider 40
run_player "$work/baseline.log"
read -r base_gap base_rss base_hwm _ _ _ _ _ <<<"$result"
stop_provider
printf 'baseline: largest frame gap beyond the spinner step %s ms, resident %.1f MB, peak %.1f MB\n' "$base_gap" \
    "$(awk -v k="$base_rss" 'BEGIN {print k / 1024}')" "$(awk -v k="$base_hwm" 'BEGIN {print k / 1024}')"

# list_bytes SIZES: the bytes of every list reply the player downloads from a panel of SIZES.
list_bytes() {
    start_provider "$1" >&2
    local total=0 action
    for action in get_live_categories get_vod_categories get_series_categories get_live_streams \
        get_vod_streams get_series; do
        total=$((total + $(curl -s "$base_url/player_api.php?username=demo&password=demo&action=$action" | wc -c)))
    done
    stop_provider
    echo "$total"
}

echo "== Xtream Codes, 100k movies"
report_case "xtream-100k-movies" 40,100000,40 "$(list_bytes 40,100000,40)"

echo "== Xtream Codes, 100k channels, movies and series"
report_case "xtream-100k-each" 100000 "$(list_bytes 100000)"

echo "== M3U, 400k channels"
report_case "m3u-400k" 40 "$(stat -c %s "$m3u_file")" --m3u-file "$m3u_file"
