# Sourced by the benchmark scripts that run labs in the background. Set `me`
# first and put the running lab's pid in `lab`. Background commands of a
# script ignore SIGINT: a stop is passed on to the lab, and the script waits
# while it takes its namespaces down.
lab=
lab_stop() {
  if [ -n "$lab" ]; then
    kill -TERM "$lab" 2>/dev/null || true
    wait "$lab" 2>/dev/null || true
  fi
  echo "$me: interrupted" >&2
  exit 130
}
trap lab_stop INT TERM
