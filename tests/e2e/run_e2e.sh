#!/usr/bin/env bash
# Runs the end-to-end harness; cases that fail are run once more on their
# own. Wine under a loaded machine now and then misses a window or a probe
# (a message box not found within its minute); a case that fails twice is
# a failure, one that passes the second time is named as unsteady in the
# output, so that it is seen and looked into, not hidden.
#
# The harness can also stop in the middle (a crash, a process killed by a
# limit): the case it was running counts as failed, and every case it had
# not reached yet is run in the second round too, so that a stop never
# passes for a green run. The run passes only when every listed case has
# passed in some round.
#
#   run_e2e.sh <e2e_tests binary> [gtest arguments...]
set -uo pipefail
binary="$1"
shift
work="$(mktemp -d /tmp/ek-e2e-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The cases the caller's arguments select. A suite line ends with '.', its
# cases are indented under it; typed and parameterized ones carry a
# '# TypeParam = ...' comment. Disabled cases are listed but not run.
also_disabled=0
for arg in "$@"; do
  case "$arg" in
    --gtest_also_run_disabled_tests | --gtest_also_run_disabled_tests=[!0]*) also_disabled=1 ;;
  esac
done
"$binary" "$@" --gtest_list_tests >"$work/list" 2>&1
list_status=$?
if [ "$list_status" -ne 0 ]; then
  cat "$work/list"
  echo "Could not list the cases (exit status $list_status)"
  exit "$list_status"
fi
mapfile -t all < <(awk -v also_disabled="$also_disabled" '
  { sub(/\r$/, ""); sub(/[ \t]*#.*$/, "") }
  /^[A-Za-z_][A-Za-z0-9_\/]*\.$/ { suite = $0; next }
  /^[ \t]+[^ \t]/ && suite != "" {
    name = $0; gsub(/^[ \t]+|[ \t]+$/, "", name)
    if (!also_disabled && (suite ~ /(^|\/)DISABLED_/ || name ~ /(^|\/)DISABLED_/)) next
    print suite name
  }' "$work/list")

# "state name" for each case in a log: passed (OK or skipped), failed, or
# running (started, no result: the harness stopped in it). Colour codes and
# output of a case without its last newline must not hide a result.
results() {
  awk '
    function after(tag,   s) {
      s = substr($0, index($0, tag) + length(tag)); sub(/[ ,].*/, "", s); return s
    }
    function set(n, st) { if (n ~ /\./) state[n] = st }
    { gsub(/\033\[[0-9;]*m/, ""); sub(/\r$/, "") }
    index($0, "[ RUN      ] ") { set(after("[ RUN      ] "), "running"); next }
    index($0, "[       OK ] ") { set(after("[       OK ] "), "passed"); next }
    index($0, "[  SKIPPED ] ") { set(after("[  SKIPPED ] "), "passed"); next }
    index($0, "[  FAILED  ] ") { set(after("[  FAILED  ] "), "failed"); next }
    END { for (n in state) print state[n], n }' "$1"
}

declare -A passed=() first_bad=() listed=()
for name in "${all[@]}"; do listed[$name]=1; done
pending=("${all[@]}")
status=0
harness_fault=0
for round in 1 2 3; do
  log="$work/round$round"
  if [ "$round" -eq 1 ]; then
    "$binary" "$@" 2>&1 | tee "$log"
  else
    "$binary" "$@" --gtest_filter="$(IFS=:; echo "${pending[*]}")" 2>&1 | tee "$log"
  fi
  round_status=${PIPESTATUS[0]}
  [ "$round_status" -ne 0 ] && status=$round_status
  unset got
  declare -A got=()
  while read -r st name; do got[$name]=$st; done < <(results "$log")
  # A case the list missed but the log names still has to pass.
  if [ "$round" -eq 1 ]; then
    for name in "${!got[@]}"; do
      [ -z "${listed[$name]:-}" ] && { all+=("$name"); pending+=("$name"); listed[$name]=1; }
    done
  fi
  failed=() unrun=() stopped=()
  for name in "${pending[@]}"; do
    case "${got[$name]:-}" in
      passed) passed[$name]=1 ;;
      failed) failed+=("$name") ;;
      running) stopped+=("$name") ;;
      *) unrun+=("$name") ;;
    esac
  done
  if [ ${#failed[@]} -eq 0 ] && [ ${#stopped[@]} -eq 0 ] && [ ${#unrun[@]} -eq 0 ]; then
    # Every case passed, yet the harness failed (a teardown, its exit):
    # there is no case to run again, and the result stands.
    if [ "$round_status" -ne 0 ]; then
      harness_fault=1
      echo "The harness exited with status $round_status though every case passed"
    fi
    break
  fi
  stop=""
  if [ ${#stopped[@]} -gt 0 ]; then
    stop="The harness stopped early (exit status $round_status) while running ${stopped[0]}"
  elif [ ${#unrun[@]} -gt 0 ]; then
    stop="The harness stopped early (exit status $round_status) before ${unrun[0]}"
  fi
  if [ "$round" -eq 1 ]; then
    # Too many failures to be unsteadiness: the first result stands.
    if [ ${#failed[@]} -gt 4 ]; then
      [ -n "$stop" ] && echo "$stop; ${#unrun[@]} cases did not run"
      echo "${#failed[@]} cases failed: not run again"
      break
    fi
    again=("${failed[@]}" "${stopped[@]}")
    for name in "${again[@]}"; do first_bad[$name]=1; done
    if [ ${#unrun[@]} -gt 0 ]; then
      echo "$stop; running the ${#unrun[@]} cases that did not run"
    elif [ -n "$stop" ]; then
      echo "$stop"
    fi
    [ ${#again[@]} -gt 0 ] && echo "Running once more: $(IFS=:; echo "${again[*]}")"
    pending=("${again[@]}" "${unrun[@]}")
  else
    # A failure in a later round is final; only the cases a stop kept from
    # starting get one more round, and only once.
    pending=("${unrun[@]}")
    [ ${#pending[@]} -eq 0 ] && break
    if [ "$round" -lt 3 ]; then
      echo "$stop; running the ${#pending[@]} cases that did not start"
    else
      echo "$stop; ${#pending[@]} cases did not run"
    fi
  fi
done

for name in "${all[@]}"; do
  if [ -z "${first_bad[$name]:-}" ] || [ -z "${passed[$name]:-}" ]; then continue; fi
  line="UNSTEADY: $name failed once and passed when run again"
  echo "$line"
  # ctest shows no output of a passing test: the test command prints these.
  [ -n "${EK_BUILD_DIR:-}" ] && echo "$line" >>"$EK_BUILD_DIR/e2e-unsteady.txt"
done
missing=()
for name in "${all[@]}"; do [ -n "${passed[$name]:-}" ] || missing+=("$name"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Did not pass: $(IFS=' '; echo "${missing[*]}")"
  [ "$status" -ne 0 ] && exit "$status"
  exit 1
fi
[ "$harness_fault" -eq 1 ] && exit "$status"
exit 0
