#!/usr/bin/env bash
# Checks run_e2e.sh against a stand-in harness that prints what GoogleTest
# prints and fails, skips or crashes in chosen cases, so that the retry of
# unsteady cases and the rerun after a stop are seen without Wine.
#
#   run_e2e_test.sh <run_e2e.sh>

# Lists in the table are split on spaces on purpose; globbing is off.
# shellcheck disable=SC2086
set -fuo pipefail
runner="$1"
tmp="$(mktemp -d /tmp/ek-e2e-runner-XXXXXX)"
trap 'rm -rf "$tmp"' EXIT

# The stand-in. STUB_PLAN holds "case=behaviour" words: fail, crash (every
# run), fail1, crash1 (the first run only), skip; other cases pass. Each
# run of a case is recorded in $STUB_STATE/ran.
cat >"$tmp/harness" <<'EOF'
#!/usr/bin/env bash
cases=(S.a S.b S.c S.DISABLED_z S.d S.e Typed/0.y P/Q.x/0)
declare -A note=([Typed/0.]="  # TypeParam = int" [P/Q.x/0]="  # GetParam() = 0")
filter='*' listing=0
for arg in "$@"; do
  case "$arg" in
    --gtest_list_tests) listing=1 ;;
    --gtest_filter=*) filter="${arg#--gtest_filter=}" ;;
  esac
done
selected() {
  local pattern
  IFS=: read -ra patterns <<<"$filter"
  for pattern in "${patterns[@]}"; do [[ "$1" == $pattern ]] && return 0; done
  return 1
}
echo "Running main() from stub"
suite="" failed=()
for name in "${cases[@]}"; do
  selected "$name" || continue
  if [ "$listing" -eq 1 ]; then
    s="${name%%.*}."
    [ "$s" != "$suite" ] && { suite="$s"; echo "$s${note[$s]:-}"; }
    echo "  ${name#*.}${note[$name]:-}"
    continue
  fi
  [[ "$name" == *DISABLED_* ]] && continue
  runs=$(grep -cxF "$name" "$STUB_STATE/ran" 2>/dev/null)
  echo "$name" >>"$STUB_STATE/ran"
  echo "[ RUN      ] $name"
  case " $STUB_PLAN " in
    *" $name=crash "*) kill -SEGV $$ ;;
    *" $name=crash1 "*) [ "$runs" -eq 0 ] && kill -SEGV $$ ;;
  esac
  case " $STUB_PLAN " in
    *" $name=skip "*) echo "[  SKIPPED ] $name (0 ms)" ;;
    *" $name=fail "* | *" $name=fail1 "*)
      if [[ " $STUB_PLAN " == *" $name=fail "* ]] || [ "$runs" -eq 0 ]; then
        where=""; [[ "${note[$name]:-}" == *GetParam* ]] && where=", where GetParam() = 0"
        echo "stub.cpp:1: Failure"; echo "[  FAILED  ] $name$where (3 ms)"; failed+=("$name")
      else
        echo "[       OK ] $name (2 ms)"
      fi ;;
    *) echo "[       OK ] $name (1 ms)" ;;
  esac
done
[ "$listing" -eq 1 ] && exit 0
[ ${#failed[@]} -eq 0 ] && { echo "[  PASSED  ] all"; exit 0; }
echo "[  FAILED  ] ${#failed[@]} tests, listed below:"
printf '[  FAILED  ] %s\n' "${failed[@]}"
exit 1
EOF
chmod +x "$tmp/harness"

everything="S.a S.b S.c S.d S.e Typed/0.y P/Q.x/0"
# name | plan | extra arguments | exit (0 or fail) | unsteady | cases that must have run | runs of each (n, or "any")
table="
all_pass         | S.e=skip                         |               | 0    |         | $everything | 1
fail_once        | S.b=fail1                        |               | 0    | S.b     | $everything | any
param_fail_once  | P/Q.x/0=fail1                    |               | 0    | P/Q.x/0 | $everything | any
fail_twice       | S.b=fail                         |               | fail |         | $everything | any
crash_once       | S.c=crash1                       |               | 0    | S.c     | $everything | any
fail_then_crash  | S.a=fail1 S.c=crash1             |               | 0    | S.a S.c | $everything | any
crash_always     | S.c=crash                        |               | fail |         | $everything | any
crash_each_round | S.b=crash1 S.d=crash1            |               | fail | S.b     | $everything | any
crash_filtered   | S.c=crash1                       | --gtest_filter=S.* | 0 | S.c   | S.a S.b S.c S.d S.e | any
too_many         | S.a=fail1 S.b=fail1 S.c=fail1 S.d=fail1 S.e=fail1 | | fail | | $everything | 1
"

failures=0
n=0
while IFS='|' read -r name plan args want unsteady ran runs; do
  # Drops the table's padding around each field.
  # shellcheck disable=SC2229
  for field in name plan args want unsteady ran runs; do read -r "$field" <<<"${!field}"; done
  [ -n "$name" ] || continue
  n=$((n + 1))
  dir="$tmp/$name"
  mkdir -p "$dir"
  : >"$dir/ran"
  STUB_PLAN="$plan" STUB_STATE="$dir" EK_BUILD_DIR="$dir" \
    bash "$runner" "$tmp/harness" --gtest_color=no $args >"$dir/out" 2>&1
  status=$?
  problems=()
  if [ "$want" = 0 ] && [ "$status" -ne 0 ]; then problems+=("exit status $status, expected 0"); fi
  if [ "$want" = fail ] && [ "$status" -eq 0 ]; then problems+=("exit status 0, expected a failure"); fi
  named="$(sed -n 's/^UNSTEADY: \([^ ]*\) .*/\1/p' "$dir/out" | sort | xargs)"
  expected="$(printf '%s\n' $unsteady | sort | xargs)"
  [ "$named" = "$expected" ] || problems+=("named unsteady: '$named', expected '$expected'")
  recorded="$(sed 's/^UNSTEADY: \([^ ]*\) .*/\1/' "$dir/e2e-unsteady.txt" 2>/dev/null | sort | xargs)"
  [ "$recorded" = "$expected" ] || problems+=("e2e-unsteady.txt: '$recorded', expected '$expected'")
  for c in $ran; do
    count=$(grep -cxF "$c" "$dir/ran")
    if [ "$count" -eq 0 ]; then problems+=("$c never ran")
    elif [ "$runs" != any ] && [ "$count" -ne "$runs" ]; then problems+=("$c ran $count times, expected $runs"); fi
  done
  extra="$(sort -u "$dir/ran" | grep -vxF -f <(printf '%s\n' $ran))"
  [ -z "$extra" ] || problems+=("ran cases outside the selection: $(xargs <<<"$extra")")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $name"
  else
    failures=$((failures + 1))
    echo "FAIL $name"
    printf '       %s\n' "${problems[@]}"
    sed 's/^/       | /' "$dir/out"
  fi
done <<<"$table"

[ "$n" -gt 0 ] || { echo "no scenario ran"; exit 1; }
echo "$((n - failures)) of $n scenarios passed"
[ "$failures" -eq 0 ]
