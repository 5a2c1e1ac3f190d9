# Sourced by the shell tests: named checks that are counted, and a bounded
# poll for an event.
passed=0 failed=0

check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name"; fi
}

# Polls CONDITION... for up to 20 s.
eventually() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Prints "NAME: P passed, F failed"; true when none failed.
checks_summary() {
  echo "$1: $passed passed, $failed failed"
  test "$failed" -eq 0
}
