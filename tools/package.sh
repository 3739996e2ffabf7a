#!/usr/bin/env bash
# Builds the Debian package of the suite: a Release build without tests in
# build/package, then CPack. The package lands in build/package/, named
# luminaria_VERSION_ARCH.deb; install it with
#   sudo apt install ./build/package/luminaria_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
# Lets ccache reuse objects between clones of the tree in other folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
bash tools/setup.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMI_TESTS=OFF >/dev/null
cmake --build build/package
(cd build/package && cpack -G DEB)
ls -1 build/package/luminaria_*.deb
