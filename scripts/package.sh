#!/usr/bin/env bash
# Builds the Debian package of ZELQA with CPack into build-package/package/
# and checks it with lintian. The build's and lintian's output go to stderr;
# stdout gets the package's path only.
# Install it with: sudo apt install ./build-package/package/zelqa_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
# The flags a Debian build uses, with all of its hardening (fortified
# functions, read-only relocations, bind now). CMake reads CPPFLAGS nowhere,
# so they join the compiler flags; given on the command line, they hold for a
# build folder configured before too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
bash scripts/build.sh build-package -DCMAKE_INSTALL_PREFIX=/usr -DZELQA_TESTS=OFF -DZELQA_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
rm -rf build-package/package
(cd build-package && cpack -G DEB >&2)
deb=$(ls build-package/package/zelqa_*.deb)
# Errors fail the build; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$(pwd)/$deb"
