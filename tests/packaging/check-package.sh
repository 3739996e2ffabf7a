#!/usr/bin/env bash
# The Debian package CPack makes from the built tree: the programs, the
# sample data, the menu entries, icons, MIME type and lobby unit are in it,
# and its dependencies name Debian's Qt packages (found by dpkg-shlibdeps).
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    exit 1
fi
deb=$(ls "$tmp"/luminaria_*.deb)
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
fail=0
for f in usr/bin/lumiplay usr/bin/lumideck usr/bin/lumirule usr/bin/kotodama usr/bin/lumilobby \
         usr/share/luminaria/sample/Lumiplay.ini usr/share/luminaria/sample/system/cards/master.dat \
         usr/share/luminaria/sample/deck/gekka_pro.ini usr/share/luminaria/translations/qt_ja.qm \
         usr/share/applications/lumiplay.desktop usr/share/applications/lumideck.desktop \
         usr/share/applications/lumirule.desktop usr/share/applications/kotodama.desktop \
         usr/share/icons/hicolor/48x48/apps/lumiplay.png usr/share/mime/packages/kotodama.xml \
         usr/lib/systemd/system/lumilobby.service; do
    grep -qx "\./$f" <<<"$contents" || { echo "not in the package: $f"; fail=1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6network6 libqt6multimedia6 libc6; do
    grep -q "\b$lib\b" <<<"$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
# Installing never enables the lobby: the package has no maintainer scripts.
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '(postinst|preinst)$' && { echo "maintainer scripts in the package"; fail=1; }
[ "$fail" = 0 ] || exit 1
echo "package ok: $(basename "$deb")"
echo "Depends: $depends"
