#!/usr/bin/env bash
# Builds Kelvo's Debian package into build/ (kelvo_<version>_<architecture>.deb): a
# Release build of what the package holds, in build/package, with Debian's hardening
# flags, then CPack's DEB generator, which takes the dependencies from the binaries
# (dpkg-shlibdeps). Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$ldflags" "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags" >/dev/null
# Tests and benchmarks are not in the package: scripts/test.sh builds and runs them.
cmake --build build/package -j "$(nproc)" \
  --target kelvo2 kvctl kvcheck kvgamma kvscreen KELVO023 kv_packaging_files >&2

rm -f build/package/kelvo_*.deb
if ! (cd build/package && cpack -G DEB >cpack.log 2>&1); then
  cat build/package/cpack.log >&2
  exit 1
fi
package=$(basename build/package/kelvo_*.deb)

# CPack has ldconfig run after installing and removing any library below /usr/lib, but
# /usr/lib/kelvo is none of ld.so's directories: of the maintainer scripts only prerm,
# which ends the running kvgammas before removal, stays.
unpacked=build/package/unpacked
rm -rf "$unpacked"
dpkg-deb --raw-extract "build/package/$package" "$unpacked"
rm -f "$unpacked/DEBIAN/postinst" "$unpacked/DEBIAN/postrm"
dpkg-deb --root-owner-group --build "$unpacked" "build/$package" >/dev/null
rm -rf "$unpacked" "build/package/$package"
echo "build/$package"
