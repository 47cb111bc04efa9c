# Sourced by the bench scripts: the one Release build folder every bench uses ($QXMS_BENCH_BUILD,
# default build-bench), configured here only when it is not yet, with its options left as they
# are; then the bench programs named as arguments are brought up to date in it.
#   . bench/buildfolder.sh netscan_bench [more targets]     sets $build (absolute)
build=$(realpath -m "${QXMS_BENCH_BUILD:-build-bench}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQXMS_BENCH=ON -DQXMS_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target "$@" -j3
