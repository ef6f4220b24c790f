#!/usr/bin/env bash
# M3U benchmark: generates 100k and 400k entry playlists, times parseM3uText against a memchr
# line count and against iptv-playlist-parser (npm, run by node), and measures the peak memory
# of `qev-inspect m3u`. Prints figures; never fails on speed.
#   bench/m3u_bench.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
data="$build/bench/data"
node_dir="$build/bench/node"
mkdir -p "$data" "$node_dir"

cmake --build "$build" -j2 --target bench_m3u qev-inspect >/dev/null

for n in 100000 400000; do
    file="$data/m3u_$((n / 1000))k.m3u"
    [ -s "$file" ] || python3 "$here/gen_m3u.py" "$n" "$file" >/dev/null
done

have_node=0
if command -v node >/dev/null && command -v npm >/dev/null; then
    if [ ! -d "$node_dir/node_modules/iptv-playlist-parser" ]; then
        npm install --silent --no-audit --no-fund --prefix "$node_dir" iptv-playlist-parser >/dev/null 2>&1 || true
    fi
    [ -d "$node_dir/node_modules/iptv-playlist-parser" ] && have_node=1
fi

node_ms() {
    NODE_PATH="$node_dir/node_modules" node -e '
const fs = require("fs");
const parser = require("iptv-playlist-parser");
const text = fs.readFileSync(process.argv[1], "utf8");
let best = Infinity, items = 0;
for (let i = 0; i < 3; i++) {
    const t = process.hrtime.bigint();
    items = parser.parse(text).items.length;
    best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6);
}
console.error("iptv-playlist-parser items: " + items);
console.log(best.toFixed(1));
' "$1"
}

for size in 100k 400k; do
    file="$data/m3u_$size.m3u"
    echo "== $size entries"
    args=()
    if [ "$have_node" = 1 ]; then
        args=(--node-ms "$(node_ms "$file")")
    else
        echo "(iptv-playlist-parser not available: npm install failed)"
    fi
    "$build/bench/bench_m3u" "$file" --runs 15 "${args[@]}"
    rss_kb=$(/usr/bin/time -v "$build/qev-inspect" m3u "$file" 2>&1 >/dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')
    bytes=$(stat -c %s "$file")
    awk -v kb="$rss_kb" -v b="$bytes" 'BEGIN { printf "qev-inspect m3u peak RSS %9.1f MB   %.2fx the file size (target <= 3x)\n", kb / 1024, kb * 1024 / b }'
done

# The summary must agree with what the generator wrote.
expected="$data/m3u_100k.m3u.expected.json"
actual=$("$build/qev-inspect" m3u "$data/m3u_100k.m3u")
python3 - "$expected" <<PY
import json, sys
expected = json.load(open(sys.argv[1]))
actual = json.loads('''$actual''')
same = expected["counts"] == actual["counts"] and expected["entries"] == actual["entries"]
print("qev-inspect counts on 100k: " + ("match the generator" if same else "DIFFER: %s vs %s" % (actual["counts"], expected["counts"])))
PY
