#!/usr/bin/env bash
# The author's side of ekbuild, as an author runs it: `check` on a copy of the
# demo product with a mistake of each kind planted at once names every one on
# its file and line and exits 1; warnings stop a build only with --werror;
# `new` writes a product that checks clean; --help shows no switch of the
# tests; two builds of the showcase from two folders, seconds apart, give the
# same bytes.
#
#   ekbuild_test.sh <ekbuild> <source root> <engine exe>
set -uo pipefail
ekbuild="$1" root="$2" engine="$3"
work="$(mktemp -d /tmp/ekbuild-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --help: the author's switches, none of the tests'.
help="$("$ekbuild" --help)" || fail "--help exits $?"
for word in check new --werror; do
  grep -q -- "$word" <<<"$help" || fail "--help does not name $word"
done
for word in --raw-config --raw-data --trailer --no-trailer --junk; do
  grep -q -- "$word" <<<"$help" && fail "--help names the test switch $word"
  "$ekbuild" "$word" x >/dev/null 2>&1
  [ $? -eq 2 ] || fail "$word is accepted"
done

# Every mistake at once. Each planted line is found again by its text, so the
# expected line numbers follow the file whatever else changes in it.
p="$work/planted"
cp -r "$root/examples/demo" "$p"
ini="$p/config/eksetup.ini" lng="$p/config/Englishek.lng" lst="$p/files.lst"
sed -i 's/^\[Shortcuts\]/[Shortcut]/; s/^ShowAddRemove=1/ShowAddRemov=1/; s/^Uninstall=1/Uninstall=maybe/' "$ini"
sed -i 's/\*?Version\*?REG_SZ\*?<AppVersion>/*?Version*?REG_ZS*?<AppVersoin>/' "$ini"
sed -i 's/^GUID={5C1D1E2A-0B7D-4C55-9A61-3E4F0D2B7A10}/GUID={5C1D1E2A-0B7D-4C55-3E4F0D2B7A10}/' "$ini"
sed -i 's/^InstallLevel=1/InstallLevel=1\r\nSetupParameters=-nosilent -notaswitch\r\nPublisher=Twice Ltd\r\nDialogLicense=1/' "$ini"
printf '\r\n[License]\r\nEnglish=license.txt\r\n' >>"$ini"
sed -i '/^0=Installation Completed/d' "$lng"
printf 'files/nothing-here.txt|<InstallDir>\\nothing.txt|11\r\n' >>"$lst"
printf 'files/DemoNotes.txt|<InstallDir>\\DemoNotes.txt|11\r\n' >>"$lst"
printf 'files/DemoNotes.txt|C:\\Demo\\fixed.txt|11\r\n' >>"$lst"
line() { grep -n -F -- "$2" "$1" | tail -1 | cut -d: -f1; }
out="$("$ekbuild" check --product "$p" 2>&1)"
status=$?
[ $status -eq 1 ] || fail "check of the planted copy exits $status, not 1"
expect() {  # file, planted text, severity, words of the finding
  local n
  n="$(line "$p/$1" "$2")"
  [ -n "$n" ] || { fail "$2 is not in $1"; return; }
  grep -q -F -- "$1:$n: $3: " <<<"$out" && grep -F -- "$1:$n: $3: " <<<"$out" | grep -q -i -F -- "$4" ||
    fail "no $3 on $1:$n ($2) saying \"$4\""
}
expect config/eksetup.ini "[Shortcut]" warning "did you mean [Shortcuts]"
expect config/eksetup.ini "ShowAddRemov=1" warning "did you mean ShowAddRemove"
expect config/eksetup.ini "Uninstall=maybe" error "Uninstall"
expect config/eksetup.ini "REG_ZS" error "REG_SZ"
expect config/eksetup.ini "<AppVersoin>" warning "AppVersion"
expect config/eksetup.ini "GUID={5C1D1E2A" warning "GUID"
expect config/eksetup.ini "-notaswitch" warning "-notaswitch"
expect config/eksetup.ini "Publisher=Twice Ltd" warning "Publisher"
expect config/eksetup.ini "English=license.txt" error "license.txt"
expect config/Englishek.lng "[SetupComplete]" warning "[SetupComplete] 0"
expect files.lst "nothing-here.txt" error "nothing-here.txt"
expect files.lst "<InstallDir>\\DemoNotes.txt|11" warning "DemoNotes.txt"
expect files.lst "C:\\Demo\\fixed.txt" warning "folder variable"
grep -v -E '^(config/eksetup\.ini|config/Englishek\.lng|files\.lst):[0-9]+: (error|warning): |^ekbuild: ' <<<"$out" |
  grep -q . && fail "lines not in the PATH:LINE: form: $(grep -v -E ':[0-9]+: ' <<<"$out")"
"$ekbuild" --engine "$engine" --product "$p" --out "$work/planted.exe" >/dev/null 2>&1 && fail "a product with errors builds"
[ -e "$work/planted.exe" ] && fail "a refused build left a file"

# Warnings alone: the build goes on, unless --werror.
w="$work/warned"
cp -r "$root/examples/demo" "$w"
sed -i 's/^ShowAddRemove=1/ShowAddRemove=1\r\nShowAddRemov=1/' "$w/config/eksetup.ini"
"$ekbuild" check --product "$w" >/dev/null 2>&1 || fail "a warning fails the check"
"$ekbuild" check --product "$w" --werror >/dev/null 2>&1 && fail "a warning passes the check with --werror"
"$ekbuild" --engine "$engine" --product "$w" --out "$work/warned.exe" 2>/dev/null || fail "a warning stops the build"
"$ekbuild" --engine "$engine" --product "$w" --out "$work/werror.exe" --werror 2>/dev/null &&
  fail "a warning does not stop the build with --werror"

# Both examples and a new product check clean: not a line.
for product in "$root/examples/demo" "$root/examples/showcase"; do
  out="$("$ekbuild" check --product "$product" --werror 2>&1)" || fail "check of $product: $out"
  [ -z "$out" ] || fail "check of $product says: $out"
done
"$ekbuild" new "$work/starter" --name "Starter Product" >/dev/null || fail "new fails"
out="$("$ekbuild" check --product "$work/starter" --werror 2>&1)" || fail "the new product does not check clean: $out"
[ -z "$out" ] || fail "the new product's check says: $out"
"$ekbuild" new "$work/starter" >/dev/null 2>&1 && fail "new writes over a product"

# The same product from two folders, two seconds apart: the same bytes.
cp -r "$root/examples/showcase" "$work/one"
cp -a "$work/one" "$work/two"
"$ekbuild" --engine "$engine" --product "$work/one" --out "$work/one.exe" || fail "the showcase does not build"
sleep 2
"$ekbuild" --engine "$engine" --product "$work/two" --out "$work/two.exe" || fail "the showcase does not build again"
cmp -s "$work/one.exe" "$work/two.exe" || fail "two builds of the showcase differ"

[ $failures -eq 0 ] && echo "ekbuild: all checks passed"
exit $((failures > 0))
