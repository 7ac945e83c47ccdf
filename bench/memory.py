#!/usr/bin/env python3
"""Memory benchmark of `ruvex serve`: resident memory over a long run of mixed requests.

One emulated Daisy device (`ruvex-emu` on loopback TCP, answering at once) behind one `ruvex serve`
with its own data folder. --threads clients send --requests requests in all, each on a kept-alive
connection, in a fixed mix: refusals under a task id of their own (a payment type the device does
not offer; every one is a task the service keeps), receipts with and without a task id, statuses,
taskinfo for earlier ids, and requests the service turns away (a body that is no JSON, a printer
that does not exist). The service's resident memory (VmRSS) is sampled every --every requests.

Reported: the resident memory at the start, at each tenth of the run and at the end, the growth over
the second half (flat memory: about 0), the tasks the service was asked to keep, the journal's size
at the end, and the answers by status.

Usage: bench/memory.py [--build build-bench] [--requests 300000] [--threads 4] [--markdown FILE]
"""

import argparse
import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # leave bench/ as it is
from serve_bench import start_emulator  # noqa: E402  (beside this script)
from soak import NO_ANSWER, call, free_port  # noqa: E402

SALE = {"items": [{"text": "Хляб", "quantity": 1, "unitPrice": 1.2, "taxGroup": 1}],
        "payments": [{"paymentType": "cash", "amount": 2}]}
REFUSED = {"items": [{"text": "Хляб", "quantity": 1, "unitPrice": 1.2, "taxGroup": 1}],
           "payments": [{"paymentType": "bank", "amount": 2}]}

# One round of the mix: 20 requests.
MIX = (["refused"] * 8 + ["taskinfo"] * 3 + ["bad json"] * 3 + ["no printer"] * 2 + ["status"] * 2 +
       ["receipt"] + ["named receipt"])


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Client:
    def __init__(self, port):
        self.port, self.connection = port, None

    def ask(self, method, path, body=None):
        for attempt in (1, 2):
            if self.connection is None:
                self.connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            try:
                data = body if isinstance(body, (bytes, type(None))) else json.dumps(body).encode()
                self.connection.request(method, path, data, {"Content-Type": "application/json"} if data else {})
                response = self.connection.getresponse()
                response.read()
                if response.getheader("Connection", "").lower() == "close":
                    self.connection.close()
                    self.connection = None
                return response.status
            except NO_ANSWER:
                self.connection.close()
                self.connection = None
                if attempt == 2:
                    return 0
        return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-bench"))
    parser.add_argument("--requests", type=int, default=300000)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--every", type=int, default=10000, help="requests between memory samples")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--markdown")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    folder = tempfile.mkdtemp(prefix="ruvex-memory-")
    emulator = service = None
    try:
        emulator, device_port, _ = start_emulator(build, folder, "till", "daisy")
        with open(os.path.join(folder, "ruvex.ini"), "w", newline="") as ini:
            ini.write("ServePrinters=till\r\nFpType.till=Daisy\r\nIpv4Address.till=127.0.0.1\r\n"
                      "Ipv4Port.till=%d\r\n" % device_port)
        port = free_port()
        with open(os.path.join(folder, "serve.out"), "ab") as out:
            service = subprocess.Popen([os.path.join(build, "app", "ruvex"), "serve", "--listen",
                                        "127.0.0.1:%d" % port, "--data-dir", folder], stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT,
                                       env=dict(os.environ, RUVEX_SERIAL_PORTS=""), start_new_session=True)
        deadline = time.monotonic() + 60
        while True:
            try:
                status, listed = call(port, "GET", "/printers", timeout=5)
                if status == 200 and isinstance(listed, dict) and "till" in listed:
                    break
            except NO_ANSWER:
                pass
            if time.monotonic() > deadline or service.poll() is not None:
                sys.exit("the service did not list the printer")
            time.sleep(0.1)  # polling the starting service

        lock = threading.Lock()
        sent = [0]
        answers = Counter()
        samples = [(0, rss_kb(service.pid))]
        started = time.monotonic()

        def worker(number):
            client = Client(port)
            own = 0
            while True:
                with lock:
                    if sent[0] >= args.requests:
                        return
                    sent[0] += 1
                    index = sent[0]
                    if index % args.every == 0:
                        samples.append((index, rss_kb(service.pid)))
                kind = MIX[index % len(MIX)]
                own += 1
                task_id = "m%d-%d" % (number, own)
                if kind == "refused":
                    status = client.ask("POST", "/printers/till/receipt?asyncTimeout=0&taskId=" + task_id, REFUSED)
                elif kind == "taskinfo":
                    status = client.ask("GET", "/printers/taskinfo?id=m%d-%d" % (number, max(1, own - 40)))
                elif kind == "bad json":
                    status = client.ask("POST", "/printers/till/receipt", b"{\"items\": [")
                elif kind == "no printer":
                    status = client.ask("GET", "/printers/nowhere/status")
                elif kind == "status":
                    status = client.ask("GET", "/printers/till/status")
                elif kind == "receipt":
                    status = client.ask("POST", "/printers/till/receipt", SALE)
                else:
                    status = client.ask("POST", "/printers/till/receipt?taskId=" + task_id, SALE)
                with lock:
                    answers["%s %d" % (kind, status)] += 1

        threads = [threading.Thread(target=worker, args=(n,)) for n in range(args.threads)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        seconds = time.monotonic() - started
        samples.append((args.requests, rss_kb(service.pid)))
        service.send_signal(signal.SIGTERM)
        service.wait(timeout=60)
        journal = os.path.getsize(os.path.join(folder, "ruvex.tasks"))

        half = [kb for index, kb in samples if index >= args.requests // 2]
        step = max(1, len(samples) // 10)
        shown = samples[::step] + ([samples[-1]] if (len(samples) - 1) % step else [])
        kept = sum(v for k, v in answers.items() if k.startswith(("refused", "receipt", "named receipt")))
        rows = [
            ("run", "%d requests from %d clients in %.0f s (%.0f per second), one emulated Daisy answering at once" %
             (args.requests, args.threads, seconds, args.requests / seconds)),
            ("resident memory (requests: MB)", ", ".join("%d: %.1f" % (i, kb / 1024) for i, kb in shown)),
            ("growth over the second half", "%+.1f MB (min %.1f, max %.1f)" %
             ((half[-1] - half[0]) / 1024, min(half) / 1024, max(half) / 1024)),
            ("tasks the service was given", "%d (finished ones held at most the journal's cap)" % kept),
            ("task journal at the end", "%d B" % journal),
            ("answers", ", ".join("%s: %d" % kv for kv in sorted(answers.items()))),
        ]
        table = "\n".join(["| | |", "|---|---|"] + ["| %s | %s |" % row for row in rows])
        print(table)
        if args.markdown:
            with open(args.markdown, "w", encoding="utf-8") as out:
                out.write(table + "\n")
        return 0
    finally:
        if service and service.poll() is None:
            service.kill()
            service.wait()
        if emulator:
            emulator.terminate()
            emulator.wait()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
