#!/usr/bin/env bash
# The administration page in a real browser: builds ruvex and ruvex-emu, then drives the page with
# headless chromium through chromedriver (Debian's chromium, chromium-driver and python3-selenium;
# .ci/run installs them) against `ruvex serve` and two emulated devices, then sets the service up
# from the page against another. The screenshots go to BUILD/admin.png and BUILD/setup-bg.png,
# BUILD/setup-en.png. Prints one PASS or FAIL line per test and exits non-zero on a failure.
#   BUILD_DIR  the build folder (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build}
for tool in chromium chromedriver /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "admin page in chromium: FAIL: $tool is missing (.ci/run lists the packages)"; exit 1; }
done
[[ -f $BUILD/build.ninja ]] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Debug} >/dev/null
cmake --build "$BUILD" --target ruvex ruvex-emu >/dev/null
# Debian's selenium belongs to the system's python, whatever else PATH offers.
failed=0
/usr/bin/python3 tests/browser/admin_page_test.py --build "$BUILD" --screenshot "$BUILD/admin.png" || failed=1
/usr/bin/python3 tests/browser/setup_page_test.py --build "$BUILD" --screenshot "$BUILD/setup.png" || failed=1
exit $failed
