#!/usr/bin/env bash
# Reading JSON documents: our parse's time and peak memory per MB against `jq . >/dev/null` on
# the same files (panel projects of 1, 4 and 16 MB made as the shipped templates are, and hostile
# shapes of tiny values that our parse refuses before building them), and our whole load of the
# projects. Installs jq when it is missing; builds the bench in the bench folder (buildfolder.sh).
# Usage: bench/jsondoc.sh [runs, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v jq >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends jq
. bench/buildfolder.sh jsondoc_bench
exec "$build/bench/jsondoc_bench" "${1:-5}"
