#!/usr/bin/env bash
# The Debian package, installed as an administrator would: dpkg -i, then the systemd unit's command
# line run by hand as the unit's user (CI has no systemd), asked over HTTP for its printers and the
# status of an emulated device over TCP, stopped with SIGTERM as systemd stops it, and the package
# removed: the programs and the unit go, /var/lib/ruvex stays. What the check itself created (the
# user, the data folder) is removed at the end when it was not there before.
#
# Needs root (dpkg -i) and a machine where no ruvex package is installed. DEB_BUILD_DIR and DIST_DIR
# as for scripts/package.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/package-checks.sh
DIST=${DIST_DIR:-dist}
STARTED=$SECONDS

((EUID == 0)) || { echo "deb-test: dpkg -i needs root" >&2; exit 1; }
installed() { [[ $(dpkg-query -W -f='${Status}' ruvex 2>/dev/null) == 'install ok installed' ]]; }
if installed; then
  echo "deb-test: a ruvex package is installed already; this check installs and removes its own" >&2
  exit 1
fi
bash scripts/package.sh deb
VERSION=$(project_version)
DEB=$DIST/ruvex_${VERSION}_amd64.deb
DATA=/var/lib/ruvex
UNIT=/lib/systemd/system/ruvex.service


WORK=$(mktemp -d /tmp/ruvex-deb-test.XXXXXX)
chmod 0755 "$WORK"  # the service's user reads nothing here, but walks past it
had_user=$(getent passwd ruvex >/dev/null && echo yes || echo no)
had_data=$([[ -e $DATA ]] && echo yes || echo no)
SERVICE_PID=
EMU_PID=
cleanup() {
  local pid
  for pid in $SERVICE_PID $EMU_PID; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  # Removed, the package stays known to dpkg for its maintainer scripts until it is purged.
  dpkg --purge ruvex >/dev/null 2>&1 || true
  [[ $had_data == no ]] && rm -rf "$DATA"
  [[ $had_user == no ]] && getent passwd ruvex >/dev/null && userdel ruvex 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "== dpkg -i $(basename "$DEB")"
if dpkg -i "$DEB" >"$WORK/dpkg.out" 2>&1; then pass "dpkg -i"; else fail "dpkg -i" "$(cat "$WORK/dpkg.out")"; fi
for file in /usr/bin/ruvex /usr/bin/ruvex-emu; do check "installed: $file" test -x "$file"; done
check "installed: $UNIT" test -f "$UNIT"
if id -nG ruvex 2>/dev/null | tr ' ' '\n' | grep -qx dialout; then
  pass "the system user ruvex is in the group dialout"
else
  fail "the system user ruvex is in the group dialout" "$(id ruvex 2>&1)"
fi
check "the data folder $DATA belongs to ruvex" test "$(stat -c %U "$DATA" 2>/dev/null)" = ruvex

# The unit's command line and user, as systemd would run them.
COMMAND=$(sed -n 's/^ExecStart=//p' "$UNIT")
RUN_USER=$(sed -n 's/^User=//p' "$UNIT")
if [[ $COMMAND == *'serve --listen 127.0.0.1:8001 --data-dir /var/lib/ruvex'* && $RUN_USER == ruvex ]] &&
  grep -qx 'SupplementaryGroups=dialout' "$UNIT"; then
  pass "the unit runs '$COMMAND' as ruvex with the group dialout"
else
  fail "the unit runs ruvex serve on 127.0.0.1:8001 with its data in /var/lib/ruvex as ruvex" "ExecStart=$COMMAND" "User=$RUN_USER"
fi
URL=http://127.0.0.1:8001
read -r -a ARGV <<<"$COMMAND"
if (exec 3<>/dev/tcp/127.0.0.1/8001) 2>/dev/null; then
  # Another program has the service's port on this machine: the same command on a free port.
  port=$(free_port 18101 18199)
  ARGV+=(--listen "127.0.0.1:$port")
  URL=http://127.0.0.1:$port
  echo "  (127.0.0.1:8001 is taken here: the service listens on $URL)"
fi

# The installed emulator as a TCP device the settings name.
start_tcp_device /usr/bin/ruvex-emu "$WORK"
till_settings >"$DATA/ruvex.ini"
chown ruvex:ruvex "$DATA/ruvex.ini"

echo "== The unit's command line, by hand"
setpriv --reuid=ruvex --regid=ruvex --init-groups -- "${ARGV[@]}" </dev/null >"$WORK/serve.out" 2>&1 &
SERVICE_PID=$!
printers=
for ((i = 0; i < 600; i++)); do
  printers=$(curl -s -w ' %{http_code}' "$URL/printers" || true)
  [[ $printers == *' 200' ]] && break
  sleep 0.05
done
status=$(curl -s "$URL/printers/till/status" || true)
if [[ $printers == *'"till"'*' 200' && $status == '{"ok":true,'* ]]; then
  pass "GET /printers lists the TCP device and its status is read"
else
  fail "GET /printers lists the TCP device and its status is read" "printers: $printers" "status: $status" \
    "$(cat "$WORK/serve.out")"
fi
began=${EPOCHREALTIME/./}
kill -TERM "$SERVICE_PID"
wait "$SERVICE_PID" && code=0 || code=$?
SERVICE_PID=
STOP_US=$((${EPOCHREALTIME/./} - began))
if [[ $code == 0 ]]; then pass "SIGTERM ends the service, exit code 0"; else fail "SIGTERM ends the service, exit code 0" "exit code $code"; fi
if [[ $(stat -c %U "$DATA/ruvex.log" 2>/dev/null) == ruvex ]]; then
  pass "the service wrote its log as ruvex in $DATA"
else
  fail "the service wrote its log as ruvex in $DATA" "$(ls -l "$DATA")"
fi

echo "== dpkg -r ruvex"
if dpkg -r ruvex >"$WORK/dpkg.out" 2>&1; then pass "dpkg -r"; else fail "dpkg -r" "$(cat "$WORK/dpkg.out")"; fi
for file in /usr/bin/ruvex /usr/bin/ruvex-emu "$UNIT"; do
  if [[ ! -e $file ]]; then pass "removed: $file"; else fail "removed: $file"; fi
done
for file in ruvex.ini ruvex.log; do check "kept: $DATA/$file" test -s "$DATA/$file"; done

echo "deb stage: the service stopped $((STOP_US / 1000)).$((STOP_US % 1000 / 100)) ms after SIGTERM; in all $((SECONDS - STARTED)) s"
echo "deb: $PASSED passed, $FAILED failed"
((FAILED == 0))
