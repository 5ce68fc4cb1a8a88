#!/usr/bin/env bash
# Makes the Debian package from a finished build, unpacks it into a scratch root and checks it as
# an installation: desktop entry, file type, icons, manual pages, dependencies, and the installed
# `kavra forward` on an installed example.
# Usage: check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(ls "$scratch"/out/kavra_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no .deb made"
echo "package: $(basename "$deb")"

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/kavra usr/bin/kavradesk usr/bin/kavrabench \
         usr/share/applications/kavradesk.desktop usr/share/mime/packages/kavra.xml \
         usr/share/icons/hicolor/scalable/apps/kavradesk.svg usr/share/icons/hicolor/48x48/apps/kavradesk.png \
         usr/share/man/man1/kavra.1 usr/share/man/man1/kavrabench.1 \
         usr/share/doc/kavra/examples/apatite-sample.json usr/share/doc/kavra/manual/console.md \
         usr/share/doc/kavra/manual/index.md usr/share/doc/kavra/manual/workflow.md; do
  [ -e "$root/$f" ] || [ -e "$root/$f.gz" ] || fail "the package lacks /$f"
done

desktop-file-validate "$root/usr/share/applications/kavradesk.desktop" || fail "desktop entry"
grep -q '^MimeType=application/x-kavra-document;' "$root/usr/share/applications/kavradesk.desktop" ||
  fail "the desktop entry does not open .kvr documents"
grep -q 'glob pattern="\*.kvr"' "$root/usr/share/mime/packages/kavra.xml" || fail "no *.kvr glob"

# The file type as a file manager sees it: the database built from the installed definition.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$root/usr/share/mime" >/dev/null 2>&1 || fail "update-mime-database"
  grep -q 'application/x-kavra-document:\*\.kvr' "$root/usr/share/mime/globs" || fail ".kvr not in the globs"
fi

# The association a file manager follows: documents of the type open with kavradesk.
update-desktop-database "$root/usr/share/applications" || fail "update-desktop-database"
grep -q '^application/x-kavra-document=.*kavradesk.desktop' "$root/usr/share/applications/mimeinfo.cache" ||
  fail "no application opens .kvr documents"

man -l "$root/usr/share/man/man1/kavra.1"* >/dev/null 2>&1 || zcat -f "$root/usr/share/man/man1/kavra.1"* |
  grep -q 'kavra forward' || fail "kavra manual page"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for lib in libc6 libstdc++6 libqt6widgets6 libqcustomplot2.1-qt6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done

# The installed console program on the installed example.
out=$("$root/usr/bin/kavra" forward "$root/usr/share/doc/kavra/examples/apatite-sample.json") ||
  fail "installed kavra forward failed"
grep -q '"score"' <<<"$out" || fail "installed kavra forward printed no score"
echo "installed kavra forward: ok"
