#!/usr/bin/env bash
# Builds the installable packages into dist/ (DIST_DIR):
#   msi  ruvex-<version>-x64.msi from the Windows build (WIN_BUILD_DIR, default build-win) with wixl
#   deb  ruvex_<version>_amd64.deb from a Linux release build (DEB_BUILD_DIR, default build-release)
#        with plain dpkg-deb
# Either kind, or both when none is named. The version is the project's, from CMakeLists.txt, unless
# PACKAGE_VERSION names another (the upgrade check builds a later one).
# Needs the packages wixl and msitools for the MSI, mingw-w64 (as scripts/wine-test.sh) for its programs.
set -euo pipefail
cd "$(dirname "$0")/.."
WIN_BUILD=${WIN_BUILD_DIR:-build-win}
DEB_BUILD=${DEB_BUILD_DIR:-build-release}
DIST=${DIST_DIR:-dist}
VERSION=${PACKAGE_VERSION:-$(sed -n 's/^project(ruvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
[[ -n $VERSION ]] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
KINDS=("$@")
((${#KINDS[@]})) || KINDS=(msi deb)
mkdir -p "$DIST"

build_msi() {
  command -v wixl >/dev/null || { echo "package: wixl is missing (package wixl)" >&2; exit 1; }
  if [[ ! -f $WIN_BUILD/build.ninja ]]; then
    cmake -S . -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS_RELEASE="${WIN_OPT_FLAGS:--O1 -DNDEBUG}" >/dev/null
  fi
  cmake --build "$WIN_BUILD" --target ruvex ruvex-emu
  local stage msi
  msi=$(realpath -m "$DIST")/ruvex-$VERSION-x64.msi
  stage=$(mktemp -d /tmp/ruvex-msi-files.XXXXXX)
  cp "$WIN_BUILD/app/ruvex.exe" "$WIN_BUILD/emulator/ruvex-emu.exe" README.md "$stage/"
  x86_64-w64-mingw32-strip "$stage/ruvex.exe" "$stage/ruvex-emu.exe"
  # wixl takes its sources by paths relative to the current folder only.
  (cd "$stage" && wixl -a x64 -D "Version=$VERSION" -D BinDir=. -D DocDir=. -o "$msi" "$OLDPWD/packaging/windows/ruvex.wxs")
  rm -rf "$stage"
  echo "package: $msi"
}

# The lowest C library the programs need, from the symbol versions they import.
glibc_needed() {
  objdump -T "$@" | sed -n 's/.*GLIBC_\([0-9.]*\).*/\1/p' | sort -uV | tail -n1
}

build_deb() {
  if [[ ! -f $DEB_BUILD/build.ninja ]]; then
    cmake -S . -B "$DEB_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUVEX_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$DEB_BUILD" --target ruvex ruvex-emu
  local root deb=$DIST/ruvex_${VERSION}_amd64.deb
  root=$(mktemp -d /tmp/ruvex-deb.XXXXXX)
  chmod 0755 "$root"
  install -d "$root/DEBIAN" "$root/usr/bin" "$root/lib/systemd/system" "$root/usr/share/doc/ruvex"
  install -m 0755 -s "$DEB_BUILD/app/ruvex" "$DEB_BUILD/emulator/ruvex-emu" "$root/usr/bin/"
  install -m 0644 packaging/debian/ruvex.service "$root/lib/systemd/system/"
  install -m 0644 README.md "$root/usr/share/doc/ruvex/"
  install -m 0755 packaging/debian/postinst packaging/debian/prerm packaging/debian/postrm "$root/DEBIAN/"
  sed -e "s/@VERSION@/$VERSION/" -e "s/@GLIBC@/$(glibc_needed "$root/usr/bin/ruvex" "$root/usr/bin/ruvex-emu")/" \
    -e "s/@SIZE@/$(du -sk --exclude=DEBIAN "$root" | cut -f1)/" packaging/debian/control >"$root/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$root" "$deb" >/dev/null
  rm -rf "$root"
  echo "package: $deb"
}

for kind in "${KINDS[@]}"; do
  case $kind in
    msi) build_msi ;;
    deb) build_deb ;;
    *) echo "package: msi or deb, not \"$kind\"" >&2; exit 2 ;;
  esac
done
