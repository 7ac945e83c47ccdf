#!/usr/bin/env bash
# The Windows installer, installed as a technician would, under wine: in a fresh prefix the MSI is
# installed silently; the service it registers must be running and answer over HTTP, read the
# status of an emulated device over TCP (the Linux ruvex-emu), stop and start under the service
# manager, keep its data folder through an in-place upgrade to a later version, and leave nothing
# but that folder behind when it is uninstalled. Prints how long the service took to answer after
# its start and to end after its stop request.
#
# Needs what scripts/wine-test.sh and scripts/package.sh need (wine, mingw-w64, wixl, msitools).
# LINUX_BUILD_DIR (default build) has the Linux emulator, WIN_BUILD_DIR (default build-win) the
# Windows programs; dist/ (DIST_DIR) receives the MSI.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-checks.sh
LINUX_BUILD=${LINUX_BUILD_DIR:-build}
DIST=${DIST_DIR:-dist}
STARTED=$SECONDS

for tool in wine wineserver wixl curl; do
  command -v "$tool" >/dev/null || { echo "msi-test: $tool is missing (.ci/run lists the packages)" >&2; exit 1; }
done
[[ -f $LINUX_BUILD/build.ninja ]] || cmake -S . -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$LINUX_BUILD" --target ruvex-emu >/dev/null
bash scripts/package.sh msi
VERSION=$(project_version)
MSI=$DIST/ruvex-$VERSION-x64.msi
# A later version of the same product, for the upgrade.
NEXT_VERSION=${VERSION%.*}.$((${VERSION##*.} + 1))
WORK=$(mktemp -d /tmp/ruvex-msi.XXXXXX)
PACKAGE_VERSION=$NEXT_VERSION DIST_DIR=$WORK bash scripts/package.sh msi >/dev/null
NEXT_MSI=$WORK/ruvex-$NEXT_VERSION-x64.msi


EMU_PID=
cleanup() {
  [[ -n $EMU_PID ]] && { kill "$EMU_PID" 2>/dev/null || true; wait "$EMU_PID" 2>/dev/null || true; }
  [[ -d $WORK/prefix ]] && WINEPREFIX=$WORK/prefix wineserver -k 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

export WINEPREFIX=$WORK/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
echo "== Wine prefix $WINEPREFIX"
wine wineboot -i </dev/null >/dev/null 2>&1
# Wine's service manager lives as long as the server: a persistent one keeps the service running
# between the commands below.
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
DRIVE=$WINEPREFIX/drive_c
PROGRAM=$DRIVE/Program\ Files/Ruvex
DATA=$DRIVE/ProgramData/Ruvex

# An emulated Daisy over TCP, and a free loopback port for the service.
start_tcp_device "$LINUX_BUILD/emulator/ruvex-emu" "$WORK"
PORT=$(free_port 18001 18099)
URL=http://127.0.0.1:$PORT

# service_state: RUNNING, STOPPED, ... or nothing when the service is not registered.
service_state() { { wine sc query Ruvex </dev/null 2>/dev/null || true; } | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
# wait_answer [CODE]: waits (up to 30 s) until GET /printers answers, with CODE when given (the
# service answers 503 while its first detection runs); false when it never does.
wait_answer() {
  local i code
  for ((i = 0; i < 600; i++)); do
    code=$(curl -s -o /dev/null -w '%{http_code}' "$URL/printers" || true)
    [[ $code != 000 && ( -z ${1:-} || $code == "$1" ) ]] && return 0
    sleep 0.05
  done
  return 1
}
wait_state() {  # wait_state STATE: up to 30 s
  local i
  for ((i = 0; i < 300; i++)); do
    [[ $(service_state) == "$1" ]] && return 0
    sleep 0.1
  done
  return 1
}
milliseconds() { echo $((${EPOCHREALTIME/./} / 1000)); }
# Wine's msiexec asks the service to stop and goes on at once without waiting for it (Windows
# waits), so the program file is still in use when it is to be removed. As a technician would, the
# service is stopped first, and its process has ended before the installer runs.
stop_service() {
  local i
  wine sc stop Ruvex </dev/null >/dev/null 2>&1 || true
  wait_state STOPPED || return 1
  for ((i = 0; i < 200; i++)); do
    ps -eo args | grep -q "[r]uvex\.exe serve --service --listen 127\.0\.0\.1:$PORT" || return 0
    sleep 0.05
  done
  return 1
}

echo "  prefix ready at $((SECONDS - STARTED)) s"
echo "== Install $(basename "$MSI") silently"
if wine msiexec /i "$MSI" LISTEN="127.0.0.1:$PORT" /qn </dev/null; then pass "msiexec /i … /qn"; else fail "msiexec /i … /qn" "exit code $?"; fi
for file in ruvex.exe ruvex-emu.exe README.md; do check "installed: Program Files\\Ruvex\\$file" test -f "$PROGRAM/$file"; done
check "the data folder %ProgramData%\\Ruvex exists" test -d "$DATA"
state=$(service_state)
if [[ $state == RUNNING ]]; then pass "the service Ruvex runs after the install"; else fail "the service Ruvex runs after the install" "state: '$state'"; fi
if wait_answer 200; then pass "the service answers GET /printers on $URL"; else fail "the service answers GET /printers on $URL"; fi
check "the service writes its log in the data folder" test -f "$DATA/ruvex.exe.log"

echo "== Stop, settings for a TCP device, start"
began=$(milliseconds)
if stop_service; then
  STOP_MS=$(($(milliseconds) - began))
  pass "the service stops on the manager's request"
else
  STOP_MS=-
  fail "the service stops on the manager's request" "state: '$(service_state)'"
fi
till_settings >"$DATA/ruvex.exe.ini"
began=$(milliseconds)
wine sc start Ruvex </dev/null >/dev/null 2>&1 || true
START_MS=-
DETECTED_MS=-
if wait_answer; then
  START_MS=$(($(milliseconds) - began))
  wait_answer 200 && DETECTED_MS=$(($(milliseconds) - began))
  pass "the service answers again after a start"
else
  fail "the service answers again after a start" "state: '$(service_state)'"
fi
for ((i = 0; i < 200; i++)); do
  printers=$(curl -s "$URL/printers" || true)
  [[ $printers == *'"till"'* ]] && break
  sleep 0.05
done
status=$(curl -s "$URL/printers/till/status" || true)
report=$(curl -s -X POST "$URL/printers/till/xreport?taskId=msi-1" || true)
if [[ $printers == *'"till"'* && $status == '{"ok":true,'* && $report == '{"ok":true,'* ]]; then
  pass "the service lists the TCP device, reads its status and prints an X report"
else
  fail "the service lists the TCP device, reads its status and prints an X report" "printers: $printers" \
    "status: $status" "xreport: $report" "log: $(tail -n 5 "$DATA/ruvex.exe.log" 2>/dev/null)"
fi

echo "== Upgrade in place to $NEXT_VERSION"
check "the service stops before the upgrade" stop_service
if wine msiexec /i "$NEXT_MSI" LISTEN="127.0.0.1:$PORT" /qn </dev/null; then pass "msiexec /i (later version) /qn"; else fail "msiexec /i (later version) /qn" "exit code $?"; fi
products=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p; s/^ *DisplayName *REG_SZ *\(Ruvex\)$/name \1/p' | paste -sd' ' -)
if [[ $(grep -o 'name Ruvex' <<<"$products" | wc -l) == 1 && $products == *"$NEXT_VERSION"* && $products != *" $VERSION"* ]]; then
  pass "one Ruvex installed, version $NEXT_VERSION"
else
  fail "one Ruvex installed, version $NEXT_VERSION" "uninstall entries: $products"
fi
task=
if wait_answer 200; then task=$(curl -s "$URL/printers/taskinfo?id=msi-1" || true); fi
if [[ $(curl -s "$URL/printers/till/status") == '{"ok":true,'* && $task == *'"taskStatus":"finished"'* ]]; then
  pass "after the upgrade the service runs with the settings and the task journal it had"
else
  fail "after the upgrade the service runs with the settings and the task journal it had" "state: '$(service_state)'" \
    "task msi-1: $task"
fi

echo "== Uninstall"
check "the service stops before the uninstall" stop_service
if wine msiexec /x "$NEXT_MSI" /qn </dev/null; then pass "msiexec /x … /qn"; else fail "msiexec /x … /qn" "exit code $?"; fi
state=$(service_state)
if [[ -z $state ]]; then pass "the service is gone"; else fail "the service is gone" "state: '$state'"; fi
if [[ ! -e $PROGRAM ]]; then pass "Program Files\\Ruvex is gone"; else fail "Program Files\\Ruvex is gone" "$(ls -A "$PROGRAM")"; fi
if [[ $(curl -s -o /dev/null -w '%{http_code}' "$URL/printers") == 000 ]]; then
  pass "nothing listens on $URL any more"
else
  fail "nothing listens on $URL any more"
fi
for file in ruvex.exe.ini ruvex.exe.log ruvex.exe.tasks; do check "kept: %ProgramData%\\Ruvex\\$file" test -s "$DATA/$file"; done
if grep -q 'The service manager asks the service to stop' "$DATA/ruvex.exe.log" && grep -q 'HTTP service stopped' "$DATA/ruvex.exe.log"; then
  pass "the log tells of each stop the manager asked for"
else
  fail "the log tells of each stop the manager asked for" "$(tail -n 8 "$DATA/ruvex.exe.log")"
fi

echo "== ruvex.exe service install|uninstall by hand"
# A copy of the program in a folder of its own, a data folder whose name has a space.
HAND=$DRIVE/ruvex-hand
mkdir -p "$HAND"
cp "${WIN_BUILD_DIR:-build-win}/app/ruvex.exe" "$HAND/"
installed=$(wine 'C:\ruvex-hand\ruvex.exe' service install --listen "127.0.0.1:$PORT" --data-dir 'C:\ruvex data' </dev/null 2>&1 | tr -d '\r')
if [[ $installed == "Service Ruvex installed and started" ]] && wait_answer; then
  pass "service install registers and starts the service, which answers"
else
  fail "service install registers and starts the service, which answers" "$installed" "state: '$(service_state)'"
fi
check "the service keeps its log in the --data-dir folder" test -f "$DRIVE/ruvex data/ruvex.exe.log"
removed=$(wine 'C:\ruvex-hand\ruvex.exe' service uninstall </dev/null 2>&1 | tr -d '\r')
state=$(service_state)
if [[ $removed == "Service Ruvex stopped and removed" && -z $state ]]; then
  pass "service uninstall stops and removes it"
else
  fail "service uninstall stops and removes it" "$removed" "state: '$state'"
fi
check "the --data-dir folder stays" test -s "$DRIVE/ruvex data/ruvex.exe.log"

echo "msi stage: after the start request the service answered in ${START_MS} ms and had detected its printers in ${DETECTED_MS} ms;"
echo "  it stopped ${STOP_MS} ms after the stop request (times include starting wine's sc); in all $((SECONDS - STARTED)) s"
echo "msi: $PASSED passed, $FAILED failed"
((FAILED == 0))
