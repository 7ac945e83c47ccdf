#!/usr/bin/env python3
"""Benchmark of `ruvex serve` against `ruvex-emu` on loopback TCP.

1. Overhead of a status request: the time a client waits for GET /printers/{id}/status on a kept-alive
   connection, less the time the service spent on the device exchange itself (status and clock
   requests, connect and close included), which the service reports in its Server-Timing header.
   The target: at most 5 ms more than the exchange.
2. 50 status requests at once, on 50 connections, for two devices: every answer must be 200 and
   ok:true, and each device must have received exactly one request per status (the clock, whose
   reply carries the status), none of them taken for a resend.
3. Receipts through the service: the same receipt of four sales plain and as the clients send it
   (a line discount, a surcharge on the subtotal, cash with change stated), one after another. The
   device answers at once, so the time per request the device received is the service's and the
   driver's own cost; the target is that the receipt with modifiers costs no more per request.
4. With device timing (`ruvex-emu --timing device`, every family over TCP): the time a client waits
   for a status against the device's own time for the one request it received (device-ms in the
   journal), and against one direct exchange: this script itself connecting to an emulated device
   under the same timing, asking for the clock as the protocol asks, and closing, taken in
   turn with the statuses so that both meet the same machine. What a direct exchange costs beyond
   the device's 20 ms (connecting, the processes waking, closing) is what any client pays; the
   target is one exchange and at most 1 ms more than a direct one (medians).
5. A serial printer named in the settings (family, port, speed; a pseudo-terminal at 115200 baud
   under device timing): the time from the service's start until it has detected its printers,
   against the same for an empty printer list, and the device's time for the one request it got.

Usage: bench/serve_bench.py [--build build] [--requests 300] [--timed-requests 40]. Only the Python
standard library is used.
"""

import argparse
import http.client
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


FAMILIES = (("daisy", "Daisy"), ("datecs-a", "DatecsA"), ("datecs-b", "DatecsB"), ("datecs-c", "DatecsC"),
            ("eltrade", "Eltrade"), ("tremol", "Tremol"))


def start_emulator(build, folder, name, family, extra=(), pty=False):
    journal = os.path.join(folder, name + ".journal")
    where = ["--pty"] if pty else ["--tcp", "0"]
    proc = subprocess.Popen([os.path.join(build, "emulator", "ruvex-emu"), "--family", family] + where +
                            ["--journal", journal, "--roll", os.path.join(folder, name + ".roll")] + list(extra),
                            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline().strip()
    if pty:
        if not line.startswith("PTY "):
            sys.exit("ruvex-emu did not start: " + line)
        return proc, line.split(" ", 1)[1], journal
    if not line.startswith("TCP "):
        sys.exit("ruvex-emu did not start: " + line)
    return proc, int(line.rsplit(":", 1)[1]), journal


def journal_lines(journal):
    with open(journal) as lines:
        return lines.read().splitlines()


def device_ms(line):
    found = re.search(r"\bdevice-ms=(\d+)", line)
    return int(found.group(1)) if found else 0


def install_service(build, folder, settings):
    """The executable and its settings in folder, as an installation has them."""
    shutil.copy(os.path.join(build, "app", "ruvex"), folder)
    with open(os.path.join(folder, "ruvex.ini"), "w", newline="") as ini:
        ini.write("".join(line + "\r\n" for line in settings))


def start_service(build, folder, settings, serial_ports=""):
    install_service(build, folder, settings)
    return launch_service(folder, serial_ports)


def launch_service(folder, serial_ports):
    env = dict(os.environ, RUVEX_SERIAL_PORTS=serial_ports)
    proc = subprocess.Popen([os.path.join(folder, "ruvex"), "serve", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, env=env, text=True)
    url = proc.stdout.readline().strip().split("http://", 1)[1]
    if proc.stdout.readline().strip() != "Printers detected":
        sys.exit("ruvex serve did not detect its printers")
    host, port = url.rsplit(":", 1)
    return proc, host, int(port)


def status(connection, printer):
    started = time.perf_counter()
    connection.request("GET", "/printers/%s/status" % printer)
    response = connection.getresponse()
    body = json.loads(response.read())
    waited = time.perf_counter() - started
    timing = response.getheader("Server-Timing", "device;dur=0")
    device = float(timing.split("dur=", 1)[1]) / 1000.0
    return response.status, body, waited, device


PLAIN = {"items": [{"text": "Item %d" % i, "quantity": 2, "unitPrice": 1.25, "taxGroup": 2} for i in range(4)],
         "payments": [{"paymentType": "cash", "amount": 10}]}
MODIFIED = {"items": [dict(item, priceModifierType="discount-percent", priceModifierValue=10) if i == 0 else item
                      for i, item in enumerate(PLAIN["items"])] + [{"type": "surcharge-amount", "amount": 0.25}],
            "payments": [{"paymentType": "cash", "amount": 20}, {"paymentType": "change", "amount": -10}]}


def receipts(host, port, printer, journal, body, count):
    """Median ms per receipt and per request the device received, for count receipts in a row."""
    connection = http.client.HTTPConnection(host, port)
    before = sum(1 for _ in open(journal))
    times = []
    for _ in range(count):
        started = time.perf_counter()
        connection.request("POST", "/printers/%s/receipt" % printer, json.dumps(body),
                           {"Content-Type": "application/json"})
        reply = json.loads(connection.getresponse().read())
        times.append((time.perf_counter() - started) * 1000)
        assert reply["ok"], reply
    connection.close()
    requests = (sum(1 for _ in open(journal)) - before) / count
    return statistics.median(times), requests


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--requests", type=int, default=300)
    parser.add_argument("--timed-requests", type=int, default=40)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    folder = tempfile.mkdtemp(prefix="ruvex-serve-bench-")
    emulators = []
    try:
        a, port_a, journal_a = start_emulator(build, folder, "a", "daisy")
        b, port_b, journal_b = start_emulator(build, folder, "b", "datecs-c")
        emulators = [a, b]
        settings = ["ServePrinters=a,b"]
        for name, family, port in (("a", "Daisy", port_a), ("b", "DatecsC", port_b)):
            settings += ["FpType.%s=%s" % (name, family), "Ipv4Address.%s=127.0.0.1" % name, "Ipv4Port.%s=%d" % (name, port)]
        service, host, port = start_service(build, folder, settings)
        emulators.append(service)

        connection = http.client.HTTPConnection(host, port)
        for _ in range(20):  # warm-up
            status(connection, "a")
        overheads, totals, devices = [], [], []
        for _ in range(args.requests):
            code, body, waited, device = status(connection, "a")
            assert code == 200 and body["ok"], body
            totals.append(waited * 1000)
            devices.append(device * 1000)
            overheads.append((waited - device) * 1000)
        connection.close()
        print("status through the service, %d requests (ms): whole median %.3f p95 %.3f; device exchange median %.3f; "
              "overhead median %.3f p95 %.3f max %.3f" %
              (args.requests, statistics.median(totals), percentile(totals, 0.95), statistics.median(devices),
               statistics.median(overheads), percentile(overheads, 0.95), max(overheads)))
        overhead_ok = percentile(overheads, 0.95) <= 5.0

        before = {j: sum(1 for _ in open(j)) for j in (journal_a, journal_b)}
        results = []
        lock = threading.Lock()

        def one(printer):
            conn = http.client.HTTPConnection(host, port, timeout=60)
            outcome = status(conn, printer)
            conn.close()
            with lock:
                results.append((printer,) + outcome)

        threads = [threading.Thread(target=one, args=("a" if i % 2 == 0 else "b",)) for i in range(50)]
        started = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        wall = (time.perf_counter() - started) * 1000
        failed = [r for r in results if r[1] != 200 or not r[2]["ok"]]
        lines = {j: open(j).read().splitlines()[before[j]:] for j in (journal_a, journal_b)}
        repeats = sum(1 for j in lines for line in lines[j] if "repeat" in line)
        print("50 status requests at once, 25 per device: %d answered, %d failed, wall %.1f ms, slowest %.1f ms; "
              "requests received %d and %d (expected 25 each), %d taken for resends" %
              (len(results), len(failed), wall, max(r[3] for r in results) * 1000, len(lines[journal_a]),
               len(lines[journal_b]), repeats))
        concurrent_ok = not failed and len(results) == 25 * 2 and repeats == 0 and all(
            len(v) == 25 for v in lines.values())

        receipts(host, port, "a", journal_a, PLAIN, 5)  # warm-up
        plain, plain_requests = receipts(host, port, "a", journal_a, PLAIN, 60)
        modified, modified_requests = receipts(host, port, "a", journal_a, MODIFIED, 60)
        per_plain, per_modified = plain / plain_requests, modified / modified_requests
        print("receipts through the service, 60 each (ms): plain median %.3f for %.0f requests (%.3f per request); "
              "with modifiers and change median %.3f for %.0f requests (%.3f per request)" %
              (plain, plain_requests, per_plain, modified, modified_requests, per_modified))
        receipts_ok = per_modified <= per_plain * 1.10 + 0.05

        for proc in emulators:
            proc.terminate()
            proc.wait()
        emulators = []
        timed_ok = timed_status(build, folder, args.timed_requests)
        serial_ok = serial_start(build, folder)
        print("overhead <= 5 ms: %s; concurrent requests queued correctly: %s; modifiers cost no more per request: %s; "
              "status = one exchange + <= 1 ms: %s; serial printer served within one exchange of start: %s" %
              tuple("yes" if ok else "NO" for ok in (overhead_ok, concurrent_ok, receipts_ok, timed_ok, serial_ok)))
        return 0 if overhead_ok and concurrent_ok and receipts_ok and timed_ok and serial_ok else 1
    finally:
        for proc in emulators:
            proc.terminate()
            proc.wait()
        shutil.rmtree(folder, ignore_errors=True)


def daisy_frame(sequence, command, data=b""):
    """A Daisy request frame, built here from the manual's layout (not from the driver's code)."""
    body = bytes([0x20 + 4 + len(data), sequence, command]) + data + b"\x05"
    total = sum(body) & 0xFFFF
    return b"\x01" + body + bytes(0x30 + ((total >> shift) & 0x0F) for shift in (12, 8, 4, 0)) + b"\x03"


def tremol_frame(sequence, command):
    """A Tremol request frame without data, from the manual's layout."""
    body = bytes([0x20 + 3, sequence, command])
    check = body[0] ^ body[1] ^ body[2]
    return b"\x02" + body + bytes([0x30 + (check >> 4), 0x30 + (check & 0x0F)]) + b"\x0a"


class DirectExchange:
    """What a client of the device's own protocol does for the clock, straight to an emulated device:
    connect, send, read the reply, close. Daisy's clock request (3Eh) stands for every framed family;
    a Tremol client first pings the device on the network, waits for its readiness answer and pauses
    20 ms before the request (68h), as the service does."""

    def __init__(self, port, tremol):
        self.port = port
        self.tremol = tremol
        self.sequence = 0x20

    def __call__(self):
        # Never the last sequence byte, which the device would take for a repeat.
        self.sequence = 0x20 + (self.sequence - 0x1F) % (0x80 if self.tremol else 0xE0)
        end = b"\x0a" if self.tremol else b"\x03"
        started = time.perf_counter()
        with socket.create_connection(("127.0.0.1", self.port)) as line:
            line.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self.tremol:
                line.sendall(b"\x09")
                if not line.recv(1):
                    sys.exit("the emulated device closed the line instead of answering its ping")
                time.sleep(0.020)
            line.sendall(tremol_frame(self.sequence, 0x68) if self.tremol else daisy_frame(self.sequence, 0x3E))
            reply = b""
            while not reply.endswith(end):
                chunk = line.recv(4096)
                if not chunk:
                    sys.exit("the emulated device closed the line before its reply was in")
                reply += chunk
        return (time.perf_counter() - started) * 1000


def timed_status(build, folder, requests):
    """Every family under device timing over TCP: a status's wall time against its one exchange.

    Tremol's floor also holds the pause its settings ask for before every request (SleepBeforeCommand,
    20 ms without settings), as bench/e2e.py counts it."""
    ok = True
    for emulated, fp_type in FAMILIES:
        sub = tempfile.mkdtemp(dir=folder)
        device, port, journal = start_emulator(build, sub, "till", emulated, ["--timing", "device"])
        tremol = fp_type == "Tremol"
        direct_device, direct_port, direct_journal = start_emulator(build, sub, "direct", "tremol" if tremol else "daisy",
                                                                    ["--timing", "device"])
        direct = DirectExchange(direct_port, tremol)
        service = None
        try:
            service, host, service_port = start_service(
                build, sub, ["ServePrinters=till", "FpType.till=" + fp_type, "Ipv4Address.till=127.0.0.1",
                             "Ipv4Port.till=%d" % port])
            connection = http.client.HTTPConnection(host, service_port)
            for _ in range(3):
                status(connection, "till")
                direct()
            overs, walls, exchanges, directs = [], [], [], []
            for _ in range(requests):
                direct_before = len(journal_lines(direct_journal))
                direct_wall = direct()
                direct_lines = journal_lines(direct_journal)[direct_before:]
                directs.append(direct_wall - sum(device_ms(line) for line in direct_lines) - (20 if tremol else 0))
                before = len(journal_lines(journal))
                code, body, waited, _ = status(connection, "till")
                assert code == 200 and body["ok"], body
                lines = journal_lines(journal)[before:]
                exchanges.append(len(lines))
                walls.append(waited * 1000)
                pause = 20 * len(lines) if fp_type == "Tremol" else 0
                overs.append(waited * 1000 - sum(device_ms(line) for line in lines) - pause)
            connection.close()
            median_over = statistics.median(overs)
            median_direct = statistics.median(directs)
            family_ok = median_over - median_direct <= 1.0 and set(exchanges) == {1}
            ok = ok and family_ok
            print("status under device timing, %-8s %d requests: exchanges per status %s, wall median %.2f ms, "
                  "floor %.0f ms, over the floor median %.2f ms p95 %.2f ms; a direct exchange over the floor "
                  "median %.2f ms; the service's share %.2f ms%s" %
                  (fp_type, requests, "/".join(str(n) for n in sorted(set(exchanges))), statistics.median(walls),
                   statistics.median(walls) - median_over, median_over, percentile(overs, 0.95), median_direct,
                   median_over - median_direct, "" if family_ok else "  <-- NO"))
        finally:
            for proc in (service, device, direct_device):
                if proc:
                    proc.terminate()
                    proc.wait()
    return ok


def detection_ms(build, folder, settings, serial_ports):
    install_service(build, folder, settings)  # copying the executable is no part of a start
    started = time.perf_counter()
    service, _, _ = launch_service(folder, serial_ports)
    took = (time.perf_counter() - started) * 1000
    service.terminate()
    service.wait()
    return took


def serial_start(build, folder):
    """A serial Eltrade printer named in the settings: start until detected, against no printer."""
    ok = True
    for emulated, fp_type in (("eltrade", "Eltrade"), ("datecs-c", "DatecsC")):
        sub = tempfile.mkdtemp(dir=folder)
        device, where, journal = start_emulator(build, sub, "front", emulated, ["--timing", "device"], pty=True)
        try:
            settings = ["ServePrinters=front", "FpType.front=" + fp_type, "ComPort.front=" + where,
                        "ComBaudRate.front=115200"]
            empty, named, exchanges = [], [], []
            for _ in range(5):
                empty.append(detection_ms(build, sub, [], ""))
                before = len(journal_lines(journal))
                named.append(detection_ms(build, sub, settings, where))
                exchanges.append(sum(device_ms(line) for line in journal_lines(journal)[before:]))
                if len(journal_lines(journal)) - before != 1:
                    ok = False
            extra = statistics.median(named) - statistics.median(empty)
            one = statistics.median(exchanges)
            family_ok = extra <= one + 1.0
            ok = ok and family_ok
            print("serial %-8s named in the settings: start to detected median %.1f ms, with no printer %.1f ms: "
                  "%.1f ms more, the device's one exchange %.0f ms%s" %
                  (fp_type, statistics.median(named), statistics.median(empty), extra, one, "" if family_ok else "  <-- NO"))
        finally:
            device.terminate()
            device.wait()
    return ok


if __name__ == "__main__":
    sys.exit(main())
