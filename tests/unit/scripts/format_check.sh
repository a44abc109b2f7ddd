#!/usr/bin/env bash
# scripts/format --check over a small repository of its own: it fails on an unformatted file, passes on a
# formatted tree, and fails (rather than passing on no files) when git cannot list the files.
set -euo pipefail
source_root="$(cd "$(dirname "$0")/../../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/repo/scripts"
cp "$source_root/scripts/format" "$work/repo/scripts/"
cp "$source_root/.clang-format" "$work/repo/"
cd "$work/repo"
git init -q
printf 'int main() { return 0; }\n' >formatted.cpp
clang-format -i formatted.cpp
git add .

fail() { echo "FAIL: $*" >&2; exit 1; }

scripts/format --check || fail "a formatted tree was refused"

printf 'int   main( ){return 0;}\n' >unformatted.cpp
if scripts/format --check 2>"$work/unformatted.err"; then fail "an unformatted file passed"; fi
grep -q 'format: not formatted: unformatted.cpp' "$work/unformatted.err" || fail "the unformatted file was not named"

# A PATH with every tool the script uses except git.
mkdir "$work/bin"
for tool in bash dirname mktemp rm cat grep cut sort sed clang-format; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
if PATH="$work/bin" scripts/format --check 2>"$work/nogit.err"; then fail "the check passed without git"; fi
grep -q 'format: cannot list the C++ files' "$work/nogit.err" || fail "no word of the missing listing"
echo "format check: 3 cases passed"
