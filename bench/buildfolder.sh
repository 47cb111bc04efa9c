# Sourced by the bench scripts: every bench builds in the program's own release folder (build/, made
# by scripts/release_build.sh with the release flags and no precompiled headers), so the figures
# are those of the program users run; then the bench programs named as arguments are brought up
# to date in it.
#   . bench/buildfolder.sh netscan_bench [more targets]     sets $build (absolute)
build=$(realpath -m build)
QXMS_BENCH=1 bash scripts/release_build.sh --target "$@" -j3
