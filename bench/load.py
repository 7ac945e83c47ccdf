#!/usr/bin/env python3
"""Load benchmark of `ruvex serve` for a back office: many emulated devices behind one service.

First one emulated device alone (`ruvex-emu` on loopback TCP under the device timing, so a receipt
takes as long as on paper) behind its own `ruvex serve`, with --clients-per-device clients, for
--solo-minutes: the pace one device sets. Then --devices such devices behind one service, the same
number of clients on each, for --minutes. Each client sends, one at a time, a receipt (a few sales,
a text line, one cash payment; half of the clients name it with a task id) or, with probability
--status-share, a status of its device, and pauses --pause seconds between them.

Reported: receipts per minute against --devices times the device alone (the devices, not the
service, should set the pace: at least 0.95), the answer time of a status (p50, p99) while no other
job of the bench is under way on its device and while one is, the service's peak resident memory
and CPU time, the task journal's size over the run and how often it was rewritten (the service's
log), and two checks that must be 0: a device's receipt numbers out of the order its jobs finished
in, and a receipt that failed.

Usage: bench/load.py [--build build-bench] [--devices 16] [--minutes 3] [--solo-minutes 1]
       [--markdown FILE] (--help for the rest). Only the Python standard library is used.
"""

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # leave bench/ as it is
from serve_bench import start_emulator  # noqa: E402  (beside this script)
from soak import GOODS, NO_ANSWER, call, free_port, receipt_body  # noqa: E402,F401

TICKS = os.sysconf("SC_CLK_TCK")


class BenchError(Exception):
    pass


def percentile(values, share):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


class Rig:
    """--devices emulators and one service with all of them named in its settings."""

    def __init__(self, args, count, family, fp_type):
        self.args = args
        self.folder = tempfile.mkdtemp(prefix="ruvex-load-")
        self.emulators, self.proc = [], None
        self.names = ["p%02d" % n for n in range(1, count + 1)]
        settings = ["ServePrinters=" + ",".join(self.names)]
        for name in self.names:
            proc, port, _ = start_emulator(args.build, self.folder, name, family, ["--timing", "device"])
            self.emulators.append(proc)
            settings += ["FpType.%s=%s" % (name, fp_type), "Ipv4Address.%s=127.0.0.1" % name,
                         "Ipv4Port.%s=%d" % (name, port)]
        with open(os.path.join(self.folder, "ruvex.ini"), "w", newline="") as ini:
            ini.write("".join(line + "\r\n" for line in settings))
        self.port = free_port()
        with open(os.path.join(self.folder, "serve.out"), "ab") as out:
            self.proc = subprocess.Popen(
                [os.path.join(args.build, "app", "ruvex"), "serve", "--listen", "127.0.0.1:%d" % self.port,
                 "--data-dir", self.folder], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                env=dict(os.environ, RUVEX_SERIAL_PORTS=""), start_new_session=True)
        deadline = time.monotonic() + 60
        while True:
            if self.proc.poll() is not None:
                raise BenchError("ruvex serve ended at start; see %s/serve.out" % self.folder)
            try:
                status, listed = call(self.port, "GET", "/printers", timeout=5.0)
                if status == 200 and isinstance(listed, dict) and all(n in listed for n in self.names):
                    break
            except NO_ANSWER:
                pass
            if time.monotonic() > deadline:
                raise BenchError("the service did not list every printer within 60 s")
            time.sleep(0.1)  # polling the starting service

    def usage(self):
        """(resident kB, peak resident kB, CPU seconds) of the service now."""
        rss = hwm = 0
        with open("/proc/%d/status" % self.proc.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
                elif line.startswith("VmHWM:"):
                    hwm = int(line.split()[1])
        with open("/proc/%d/stat" % self.proc.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return rss, hwm, (int(fields[11]) + int(fields[12])) / TICKS

    def journal_size(self):
        try:
            return os.path.getsize(os.path.join(self.folder, "ruvex.tasks"))
        except OSError:
            return 0

    def log_lines(self, piece):
        try:
            with open(os.path.join(self.folder, "ruvex.log"), encoding="cp1251", errors="replace") as log:
                return [line for line in log if piece in line]
        except OSError:
            return []

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for proc in self.emulators:
            proc.terminate()
            proc.wait()
        if not self.args.keep:
            shutil.rmtree(self.folder, ignore_errors=True)


class Load:
    def __init__(self, args, rig, seconds, label):
        self.args, self.rig, self.seconds, self.label = args, rig, seconds, label
        self.lock = threading.Lock()
        self.busy = {name: 0 for name in rig.names}  # jobs of the bench under way per device
        self.receipts = {name: [] for name in rig.names}  # (finished at, receipt number)
        self.receipt_ms, self.status_idle_ms, self.status_busy_ms = [], [], []
        self.failed = []
        self.stop = threading.Event()
        self.samples = []  # (s, rss kB, journal bytes)

    def client(self, printer, number):
        rng = random.Random("%s-%s-%d" % (self.args.seed, printer, number))
        sequence = 0
        while not self.stop.is_set():
            sequence += 1
            if rng.random() < self.args.status_share:
                with self.lock:
                    busy = self.busy[printer] > 0
                started = time.monotonic()
                try:
                    status, reply = call(self.rig.port, "GET", "/printers/%s/status" % printer, timeout=120)
                except NO_ANSWER as error:
                    self.failed.append("status: %s" % error)
                    continue
                ms = (time.monotonic() - started) * 1000
                if status != 200 or not reply or not reply.get("ok"):
                    self.failed.append("status: %s %s" % (status, reply))
                with self.lock:
                    (self.status_busy_ms if busy else self.status_idle_ms).append(ms)
            else:
                mark = "%s-%s-%02d-%05d" % (self.label, printer, number, sequence)
                unp = "LD00%04d-P%s-%07d" % (int(self.args.seed) % 10000, printer[1:].zfill(3),
                                            number * 100000 + sequence)
                body = receipt_body(rng, mark, unp)
                path = "/printers/%s/receipt" % printer + ("?taskId=" + mark if number % 2 else "")
                with self.lock:
                    self.busy[printer] += 1
                started = time.monotonic()
                try:
                    status, reply = call(self.rig.port, "POST", path, body, timeout=120)
                except NO_ANSWER as error:
                    status, reply = 0, str(error)
                finally:
                    with self.lock:
                        self.busy[printer] -= 1
                done = time.monotonic()
                if status != 200 or not isinstance(reply, dict) or not reply.get("ok"):
                    self.failed.append("receipt: %s %s" % (status, reply))
                else:
                    with self.lock:
                        self.receipt_ms.append((done - started) * 1000)
                        self.receipts[printer].append((done, int(reply["receiptNumber"])))
            self.stop.wait(self.args.pause)

    def sampler(self, started):
        while not self.stop.wait(1.0):
            rss, _, _ = self.rig.usage()
            self.samples.append((time.monotonic() - started, rss, self.rig.journal_size()))

    def run(self):
        _, _, cpu_before = self.rig.usage()
        started = time.monotonic()
        threads = [threading.Thread(target=self.sampler, args=(started,), daemon=True)]
        threads += [threading.Thread(target=self.client, args=(printer, n), daemon=True)
                    for printer in self.rig.names for n in range(1, self.args.clients_per_device + 1)]
        for thread in threads:
            thread.start()
        self.stop.wait(self.seconds)
        self.stop.set()
        for thread in threads:
            thread.join()
        self.elapsed = time.monotonic() - started
        _, self.peak_kb, cpu_after = self.rig.usage()
        self.cpu = cpu_after - cpu_before

    def per_minute(self):
        return sum(len(r) for r in self.receipts.values()) / (self.elapsed / 60)

    def out_of_order(self):
        wrong = 0
        for finished in self.receipts.values():
            numbers = [number for _, number in sorted(finished)]
            wrong += sum(1 for a, b in zip(numbers, numbers[1:]) if b <= a)
        return wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-bench"))
    parser.add_argument("--devices", type=int, default=16)
    parser.add_argument("--clients-per-device", type=int, default=4)
    parser.add_argument("--minutes", type=float, default=3.0)
    parser.add_argument("--solo-minutes", type=float, default=1.0)
    parser.add_argument("--family", default="daisy", help="the emulator's family (daisy, datecs-c, tremol, ...)")
    parser.add_argument("--fp-type", default="Daisy", help="the family as the settings name it")
    parser.add_argument("--status-share", type=float, default=0.5, help="share of requests that are a status")
    parser.add_argument("--pause", type=float, default=0.2, help="seconds a client waits between requests")
    parser.add_argument("--seed", default=str(int(time.time())))
    parser.add_argument("--keep", action="store_true", help="keep the work folders")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    for binary in (("app", "ruvex"), ("emulator", "ruvex-emu")):
        if not os.access(os.path.join(args.build, *binary), os.X_OK):
            sys.exit("no %s in %s: build the targets ruvex and ruvex-emu first" % ("/".join(binary), args.build))

    results = {}
    for label, count, minutes in (("solo", 1, args.solo_minutes), ("all", args.devices, args.minutes)):
        rig = None
        try:
            rig = Rig(args, count, args.family, args.fp_type)
            load = Load(args, rig, minutes * 60, label)
            load.run()
            load.compactions = len(rig.log_lines("Task journal rewritten"))
            load.final_journal = rig.journal_size()
            results[label] = load
        except BenchError as error:
            print("load: " + str(error), file=sys.stderr)
            return 2
        finally:
            if rig:
                rig.close()

    solo, all_ = results["solo"], results["all"]
    ratio = all_.per_minute() / (args.devices * solo.per_minute()) if solo.per_minute() else float("nan")
    journal = [size for _, _, size in all_.samples] or [0]
    rss = [kb for _, kb, _ in all_.samples] or [0]
    rows = [
        ("run", "%d devices (%s, TCP, device timing), %d clients each (half name their receipts), %.0f %% statuses, "
                "%.1f s pause; %.1f min, the device alone %.1f min; seed %s" %
         (args.devices, args.fp_type, args.clients_per_device, args.status_share * 100, args.pause,
          all_.elapsed / 60, solo.elapsed / 60, args.seed)),
        ("receipts per minute: one device alone", "%.1f" % solo.per_minute()),
        ("receipts per minute: %d devices" % args.devices, "%.1f (%.3f × %d × one alone)" %
         (all_.per_minute(), ratio, args.devices)),
        ("receipt answer time p50 / p99: alone, %d devices" % args.devices, "%.0f / %.0f ms, %.0f / %.0f ms" %
         (percentile(solo.receipt_ms, 0.5), percentile(solo.receipt_ms, 0.99), percentile(all_.receipt_ms, 0.5),
          percentile(all_.receipt_ms, 0.99))),
        ("status p50 / p99, device idle: alone, %d devices" % args.devices, "%.0f / %.0f ms (%d), %.0f / %.0f ms (%d)" %
         (percentile(solo.status_idle_ms, 0.5), percentile(solo.status_idle_ms, 0.99), len(solo.status_idle_ms),
          percentile(all_.status_idle_ms, 0.5), percentile(all_.status_idle_ms, 0.99), len(all_.status_idle_ms))),
        ("status p50 / p99, another job on the device: alone, %d devices" % args.devices,
         "%.0f / %.0f ms (%d), %.0f / %.0f ms (%d)" %
         (percentile(solo.status_busy_ms, 0.5), percentile(solo.status_busy_ms, 0.99), len(solo.status_busy_ms),
          percentile(all_.status_busy_ms, 0.5), percentile(all_.status_busy_ms, 0.99), len(all_.status_busy_ms))),
        ("service peak RSS (VmHWM): alone, %d devices" % args.devices, "%.1f MB, %.1f MB (resident at the end %.1f MB)" %
         (solo.peak_kb / 1024, all_.peak_kb / 1024, rss[-1] / 1024)),
        ("service CPU time (user + system): alone, %d devices" % args.devices, "%.1f s (%.1f %% of one core), "
         "%.1f s (%.1f %% of one core)" % (solo.cpu, 100 * solo.cpu / solo.elapsed, all_.cpu,
                                          100 * all_.cpu / all_.elapsed)),
        ("task journal (%d devices): max, at the end; rewrites" % args.devices, "%d B, %d B; %d" %
         (max(journal), all_.final_journal, all_.compactions)),
        ("**receipt numbers out of the order their jobs finished** (must be 0)",
         "%d" % (solo.out_of_order() + all_.out_of_order())),
        ("**requests that failed** (must be 0)", "%d" % (len(solo.failed) + len(all_.failed))),
    ]
    table = "\n".join(["| | |", "|---|---|"] + ["| %s | %s |" % row for row in rows])
    step = max(1, len(all_.samples) // 10)
    over_time = "%d devices over time (s: RSS MB, journal kB): " % args.devices + ", ".join(
        "%.0f: %.1f, %.0f" % (at, kb / 1024, size / 1024) for at, kb, size in all_.samples[::step])
    failures = (solo.failed + all_.failed)[:5]
    text = table + "\n\n" + over_time + "\n" + "".join("failed: %s\n" % f for f in failures)
    print(text)
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as out:
            out.write(text)
    return 1 if solo.failed or all_.failed or solo.out_of_order() or all_.out_of_order() else 0


if __name__ == "__main__":
    sys.exit(main())
