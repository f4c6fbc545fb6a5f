#!/usr/bin/env bash
# Cost per stereo frame of the BUILT VST3, per delay model and setting, measured from outside
# through JUCE's VST3 hosting (48 kHz, 512-frame blocks, -12 dBFS noise), side by side in one run
# with a baseline build of the plug-in and with a peer plug-in:
#
#   ours      this tree's VST3
#   baseline  the VST3 of another commit (QEL_BENCH_BASELINE, default: the commit before the
#             per-sample work was trimmed), built from `git archive` in a build folder of its own
#   peer      Debian's calf-plugins "Calf Vintage Delay" (LV2) through lv2bench (lilv-utils), at
#             the settings lv2bench runs it with (its defaults), converted to ns per frame
#
# Each timing covers QEL_BENCH_SECONDS of audio (default 20, a few hundred milliseconds of work:
# shorter timings swing by several per cent from one to the next).
# The three are measured in turns, QEL_BENCH_ROUNDS times (default 7): in every round each model
# and setting for ours and the baseline back to back (in alternating order), then the peer. The
# table shows the medians, and the change as the median of the per-round ratios, which drifts of
# the machine's speed affect least. Other work on the machine makes the figures noisy: the load
# average is printed before and after.
#
#   scripts/bench.sh              the table
#   scripts/bench.sh --micro ...  the Google Benchmark programs instead (extra arguments go to
#                                 them, for example --benchmark_filter=DelayEngine)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

# Build folders of their own by default, so a Debug build folder is never switched to Release.
build_dir="${QEL_BENCH_BUILD_DIR:-build-bench}"
baseline_dir="${QEL_BENCH_BASELINE_DIR:-build-bench-baseline}"
baseline_ref="${QEL_BENCH_BASELINE:-dfd04cb}"
rounds="${QEL_BENCH_ROUNDS:-7}"
seconds="${QEL_BENCH_SECONDS:-20}"
jobs="${QEL_BENCH_JOBS:-4}"
peer_uri="http://calf.sourceforge.net/plugins/VintageDelay"
peer_frames=4800000

launcher=()
if command -v ccache > /dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCHMARKS=ON "${launcher[@]}" > /dev/null

if [ "${1:-}" = "--micro" ]; then
    shift
    cmake --build "$build_dir" -j"$jobs" --target qel_benchmarks
    exec "$build_dir/qel_benchmarks" --benchmark_counters_tabular=true "$@"
fi

# The peer and its benchmark program.
if ! command -v lv2bench > /dev/null || ! lv2ls 2> /dev/null | grep -qx "$peer_uri"; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends lilv-utils calf-plugins > /dev/null
fi

cmake --build "$build_dir" -j"$jobs" --target qel_vst3_bench QelVeskX_VST3
host="$build_dir/qel_vst3_bench_artefacts/Release/qel_vst3_bench"
ours="$build_dir/QelVeskX_artefacts/Release/VST3/QEL-Vesk-X.vst3"

# The baseline from its commit's files alone (no checkout, no second worktree).
baseline_commit="$(git rev-parse --verify "$baseline_ref^{commit}")"
baseline_src="$baseline_dir/src"
if [ "$(cat "$baseline_dir/commit" 2> /dev/null || true)" != "$baseline_commit" ]; then
    rm -rf "$baseline_src"
    mkdir -p "$baseline_src"
    git archive "$baseline_commit" | tar -x -C "$baseline_src"
    echo "$baseline_commit" > "$baseline_dir/commit"
fi
cmake -S "$baseline_src" -B "$baseline_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCHMARKS=OFF "${launcher[@]}" > /dev/null
cmake --build "$baseline_dir/build" -j"$jobs" --target QelVeskX_VST3
baseline="$baseline_dir/build/QelVeskX_artefacts/Release/VST3/QEL-Vesk-X.vst3"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT

echo "load before: $(uptime)"
for ((round = 1; round <= rounds; ++round)); do
    for setting in default working; do
        for model in 0 1 2 3 4; do
            # Ours and the baseline back to back for each model and setting, in alternating
            # order, so that both see the machine in the same state; the change is taken per pair.
            order=(ours baseline)
            [ $(((round + model) % 2)) -eq 0 ] && order=(baseline ours)
            for which in "${order[@]}"; do
                bundle="$ours"
                [ "$which" = baseline ] && bundle="$baseline"
                "$host" "$bundle" --models "$model" --settings "$setting" --seconds "$seconds" --runs 3 \
                    | sed "s/^/$which $round /" >> "$results"
            done
        done
    done
    # lv2bench prints "<seconds> <uri>" for the whole run of peer_frames frames.
    lv2bench -b 512 -n "$peer_frames" "$peer_uri" \
        | awk -v frames="$peer_frames" -v round="$round" '{ printf "peer %d ns_per_frame %.2f\n", round, $1 * 1e9 / frames }' >> "$results"
done
echo "load after:  $(uptime)"

python3 - "$results" "$rounds" "$(git rev-parse --short HEAD)" "$(git rev-parse --short "$baseline_commit")" << 'EOF'
import statistics, sys
path, rounds, head, base = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
ours, baseline, peer = {}, {}, []
for line in open(path):
    f = line.split()
    if f[0] == "peer":
        peer.append(float(f[3]))
    else:
        # "<which> <round> model <m> setting <s> ns_per_frame <x>"
        key = (int(f[3]), f[5])
        (ours if f[0] == "ours" else baseline).setdefault(key, {})[int(f[1])] = float(f[7])
p = statistics.median(peer)
print(f"\nns per stereo frame, medians of {rounds} rounds (48 kHz, 512-frame blocks, -12 dBFS noise)")
print(f"ours = {head} (this tree), baseline = {base}, peer = Calf Vintage Delay via lv2bench: {p:.1f} ns")
print("change = median over the rounds of ours / baseline, each pair measured back to back")
print(f"{'model':>5} {'setting':<8} {'ours':>8} {'baseline':>9} {'change':>8} {'peer':>7} {'ours/peer':>10} {'base/peer':>10}")
for key in sorted(ours, key=lambda k: (k[1], k[0])):
    o = statistics.median(ours[key].values())
    b = statistics.median(baseline[key].values())
    change = statistics.median(ours[key][r] / baseline[key][r] for r in ours[key] if r in baseline[key])
    print(f"{key[0]:>5} {key[1]:<8} {o:8.1f} {b:9.1f} {100 * (change - 1):+7.1f}% {p:7.1f} {o / p:9.2f}x {b / p:9.2f}x")
EOF
