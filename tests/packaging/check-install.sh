#!/usr/bin/env bash
# cmake --install of the built tree into a temporary prefix: every file lands
# where the programs and the desktop look for it, the menu entries are valid,
# and an installed program makes its user folder from the shipped sample,
# keeps it, and writes nothing under the prefix.
set -euo pipefail
build=$1
command -v desktop-file-validate >/dev/null || { echo "skip: desktop-file-validate is missing (desktop-file-utils)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
expect() { [ -e "$prefix/$1" ] || { echo "missing: $1"; fail=1; }; }
for p in lumiplay lumideck lumirule kotodama lumilobby; do expect "bin/$p"; done
for f in Lumiplay.ini deck/gekka_pro.ini system/cards/master.dat system/cards/Kirinami.lml \
         system/state/state.dat system/rules/gekka.lmr system/basepic/field_a.bmp \
         system/documents/world.html system/startup.html system/startup_b.html; do
    expect "share/luminaria/sample/$f"
done
for qm in qt_ja qtbase_ja; do expect "share/luminaria/translations/$qm.qm"; done
for app in lumiplay lumideck lumirule kotodama; do
    expect "share/applications/$app.desktop"
    for size in 16 24 32 48 64 128 256; do expect "share/icons/hicolor/${size}x${size}/apps/$app.png"; done
done
expect share/mime/packages/kotodama.xml
expect lib/systemd/system/lumilobby.service
# Only the programs: no test binary, no build helper, no file of the build.
extra=$(cd "$prefix" && find bin -mindepth 1 | sort | tr '\n' ' ')
[ "$extra" = "bin/kotodama bin/lumideck bin/lumilobby bin/lumiplay bin/lumirule " ] || { echo "bin holds: $extra"; fail=1; }
[ ! -e "$prefix/share/luminaria/sample/CMakeLists.txt" ] || { echo "CMakeLists.txt installed as sample data"; fail=1; }
grep -q '^MimeType=text/x-kotodama;$' "$prefix/share/applications/kotodama.desktop" || { echo "kotodama.desktop: no MIME type"; fail=1; }
grep -q 'pattern="\*.ktd"' "$prefix/share/mime/packages/kotodama.xml" || { echo "kotodama.xml: no *.ktd"; fail=1; }
grep -q '^Name=ルミナリアOnline$' "$prefix/share/applications/lumiplay.desktop" || { echo "lumiplay.desktop: not named ルミナリアOnline"; fail=1; }
for d in "$prefix"/share/applications/*.desktop; do desktop-file-validate "$d" || fail=1; done
[ "$fail" = 0 ] || exit 1

# The installed programs, run the way the menu runs them.
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config
user=$tmp/data/luminaria/
for p in lumiplay lumideck lumirule; do
    line=$("$prefix/bin/$p" --help | tail -n 1)
    [ "$line" = "installation: installed, $user" ] || { echo "$p --help: $line"; exit 1; }
done
line=$("$prefix/bin/kotodama" --help | tail -n 1)
[ "$line" = "installation: installed, $tmp/config/Kotodama/" ] || { echo "kotodama --help: $line"; exit 1; }
[ ! -e "$user" ] || { echo "--help made the user folder"; exit 1; }

status=0
"$prefix/bin/lumideck" --check gekka_pro >/dev/null || status=$?
[ "$status" -le 1 ] || { echo "lumideck --check on the installed sample ended with $status"; exit 1; }
[ -f "$user/deck/gekka_pro.ini" ] && [ ! -L "$user/deck/gekka_pro.ini" ] || { echo "sample deck not copied"; exit 1; }
[ -L "$user/system/cards/master.dat" ] || { echo "card data not linked"; exit 1; }
# A deck of the user's own, then the next start: still there, as written.
cp "$user/deck/gekka_pro.ini" "$user/deck/mine.ini"
printf '; mine\r\n' >> "$user/deck/mine.ini"
sum=$(md5sum < "$user/deck/mine.ini")
status=0
"$prefix/bin/lumideck" --check mine >/dev/null || status=$?
[ "$status" -le 1 ] || { echo "lumideck --check mine ended with $status"; exit 1; }
[ "$(md5sum < "$user/deck/mine.ini")" = "$sum" ] || { echo "the user's deck changed"; exit 1; }

after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || { echo "an installed program wrote under the prefix:"; diff <(echo "$before") <(echo "$after") || true; exit 1; }
echo "install layout ok"
