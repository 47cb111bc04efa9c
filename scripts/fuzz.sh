#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz as libFuzzer programs (clang, ASan, UBSan) and runs each
# for a while, one after the other.
#
#   bash scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# Targets: device_report controller_reply iptv_reply json file_cipher text_helpers driver_record
# module_rights driver_library connection_json command_request xml_reader picture (default all).
# FUZZ_JOBS=n runs n processes per target (default 1) and goes on after a crash. New inputs
# collect in build-fuzz/corpus/<target>; crash files land in tests/fuzz/crashes/<target>/, where
# test_fuzz replays them: commit one with its fix. tests/fuzz/pending/<target>/ keeps crash files
# of faults not fixed yet; they move to crashes/ with their fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(device_report controller_reply iptv_reply json file_cipher text_helpers driver_record module_rights driver_library
                                    connection_json command_request xml_reader picture)
jobs=${FUZZ_JOBS:-1}

bash scripts/deps.sh
# clang, and libFuzzer's runtime beside it.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

# Debug keeps Qt's range checks (they abort, and the fuzzer keeps the input); -O1 for speed.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_COMPILER=clang++ -DQXMS_FUZZ=ON -DQXMS_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"${FUZZ_BUILD_JOBS:-3}" $(printf -- '--target fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets never touch a network; run them without one all the same.
isolate=()
if unshare -n true 2>/dev/null; then isolate=(unshare -n); fi

failed=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "tests/fuzz/crashes/$t"
  args=(-max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1
        -artifact_prefix="tests/fuzz/crashes/$t/")
  [ -f "tests/fuzz/dict/$t.dict" ] && args+=(-dict="tests/fuzz/dict/$t.dict")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs" -ignore_crashes=1)
  echo "== $t: ${seconds}s"
  before=$(ls "tests/fuzz/crashes/$t" | wc -l)
  # The first folder takes the new inputs; the seeds in tests/ stay as they are.
  status=0
  "${isolate[@]}" "build-fuzz/tests/fuzz/fuzz_$t" "${args[@]}" "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" ||
    status=$?
  if [ "$status" -ne 0 ] || [ "$(ls "tests/fuzz/crashes/$t" | wc -l)" -ne "$before" ]; then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "crashes or failures in: ${failed[*]} (see tests/fuzz/crashes/)"
  exit 1
fi
echo "no crash"
