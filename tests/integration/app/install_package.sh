#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` and the Debian package of a build: the executable, a valid desktop entry whose
# StartupWMClass is the main window's class, the icon it names, and the package's relations.
# Usage: install_package.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_tree() { # ROOT PREFIX
  local root="$1" prefix="$2"
  [ -x "$root$prefix/bin/quillora" ] || fail "no executable in $root$prefix/bin"
  local entry="$root$prefix/share/applications/quillora.desktop"
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  grep -qx 'StartupNotify=false' "$entry" || fail "StartupNotify is not false"
  # Qt names the window's class after the application name.
  grep -qx 'StartupWMClass=Quillora' "$entry" || fail "StartupWMClass is not the window's class"
  grep -qx 'Exec=quillora' "$entry" || fail "Exec does not start the installed executable"
  local icon
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  grep -q '<svg' "$root$prefix/share/icons/hicolor/scalable/apps/$icon.svg" || fail "no icon named $icon"
}

cmake --install "$build" --prefix "$work/prefix" --component application >/dev/null
check_tree "" "$work/prefix"
# Nothing but the application's files.
[ "$(find "$work/prefix" -type f | wc -l)" -eq 3 ] || fail "unexpected files: $(find "$work/prefix" -type f)"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
package="$(find "$work/package" -maxdepth 1 -name 'quillora_*.deb')"
[ -n "$package" ] || fail "no Debian package"
dpkg-deb -x "$package" "$work/unpacked"
check_tree "$work/unpacked" /usr
[ "$(dpkg-deb -f "$package" Package)" = quillora ] || fail "package name"
depends="$(dpkg-deb -f "$package" Depends)"
for library in libqt6core6 libqt6widgets6 libxcb1 libqt6svg6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
recommends="$(dpkg-deb -f "$package" Recommends)"
grep -q 'fonts-quicksand' <<<"$recommends" || fail "Recommends lacks fonts-quicksand: $recommends"
echo "install and package: ok"
