# Sourced by the scripts that time our parsers against grep as whole processes; both use $work.

# FILE grown to 32 MB by repeating it (into OUT), so that a process start is small beside the work.
grow() {
  cp "$1" "$2"
  while [ "$(stat -c %s "$2")" -lt $((32 << 20)) ]; do cat "$2" "$2" >"$2.2" && mv "$2.2" "$2"; done
}

# CPU time of one whole process in ns (every thread, its start included: perf's task-clock); its
# output goes to a file. CPU time, not wall time: on a loaded machine a process's wall time is
# mostly its wait for a core. Wall time where perf is missing.
cpu_ns() {
  local t0 t1
  if command -v perf >/dev/null; then
    perf stat -x, -e task-clock -o "$work/stat.txt" "$@" >"$work/out.txt" || true
    awk -F, '$3 == "task-clock" { printf "%.0f", $1 * 1e6 }' "$work/stat.txt"
  else
    t0=$(date +%s%N)
    "$@" >"$work/out.txt" || true
    t1=$(date +%s%N)
    echo $((t1 - t0))
  fi
}

# cpu_ns of a command, in ns per byte of FILE.
ns_per_byte() {
  local file=$1 ns
  shift
  ns=$(cpu_ns "$@")
  awk -v t="$ns" -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.4f", t / b }'
}
