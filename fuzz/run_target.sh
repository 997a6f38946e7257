#!/usr/bin/env bash
# Runs one fuzz target over a fresh copy of its seeds, so that the inputs it
# finds land in the build folder and the repository's seeds stay as they are.
# A crash leaves its input in <work folder>/artifacts/.
#
#   run_target.sh <target> <seed folder> <work folder> [target options...]
set -euo pipefail

if [[ $# -lt 3 ]]; then
    echo "usage: $(basename "$0") target seed-folder work-folder [options...]" >&2
    exit 2
fi
target=$1 seeds=$2 work=$3
shift 3

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
cp -R "$seeds/." "$work/corpus/"
# A fixed seed makes a run repeatable; -print_final_stats=1 gives the figures
# the throughput benchmark reads.
exec "$target" -seed=1 -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$@" "$work/corpus"
