# Pieces shared by scripts/msi-test.sh and scripts/deb-test.sh (sourced, not run).

source scripts/check-results.sh

# The project's version, from CMakeLists.txt.
project_version() { sed -n 's/^project(ruvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt; }

# start_tcp_device EMULATOR FOLDER: an emulated Daisy on a free loopback TCP port, its journal and
# roll in FOLDER; sets EMU_PID and DEVICE (127.0.0.1:PORT).
start_tcp_device() {
  local i line=
  "$1" --family daisy --tcp 0 --journal "$2/device.journal" --roll "$2/device.roll" \
    </dev/null >"$2/device.out" 2>"$2/device.err" &
  EMU_PID=$!
  for ((i = 0; i < 200; i++)); do
    line=$(head -n1 "$2/device.out" 2>/dev/null | tr -d '\r' || true)
    [[ -n $line ]] && break
    sleep 0.05
  done
  DEVICE=${line#* }
  [[ $DEVICE == 127.0.0.1:* ]] || { echo "ruvex-emu did not start: $(cat "$2/device.err")" >&2; exit 1; }
}

# free_port FIRST LAST: the first port in the range where nothing on 127.0.0.1 answers.
free_port() {
  local port
  for ((port = $1; port <= $2; port++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  return 1
}

# The settings lines that name the emulated device as the service's printer "till".
till_settings() {
  printf '%s\r\n' ServePrinters=till FpType.till=Daisy Ipv4Address.till=127.0.0.1 "Ipv4Port.till=${DEVICE##*:}"
}
