#!/usr/bin/env python3
"""Soak benchmark of `ruvex serve`: receipts with task ids while the service is killed and restarted.

Two emulated devices (`ruvex-emu`, Daisy and Datecs C on loopback TCP, by default under the device
timing so a receipt takes as long as on paper) and one `ruvex serve` with both printers named in its
settings, its own data folder and task journal. For --minutes:

- --clients client threads each send receipts (a few sales, a text line that marks the receipt
  with its task id or label, one cash payment) to a random one of the two printers. Half of them
  name each receipt with a task id of its own, as a careful till does: a request that gets no
  answer (connection refused or reset, time-out) is sent again with the same task id and body
  until it is answered, and the client then asks GET /printers/taskinfo for it, since it cannot be
  sure which of its tries the answer belongs to. The other half send no task id, as most tills,
  PHP and Node back ends do: a request the service never took (connection refused, not ready) is
  sent again, one that was sent and got no answer is not (the cashier looks at the paper), and
  the next sale follows;
- a killer sends SIGKILL to the service at random moments (every --kill-min to --kill-max seconds)
  and starts it again on the same port, data folder and journal;
- the task journal's size is sampled every --sample seconds.

Then the killer stops, every client finishes the task it has under way, each printer is asked for
its status once (a device that answers again is where unknown outcomes get settled), the task
ids whose outcome is still unknown are asked again until --settle seconds have passed, the
service and the devices are stopped, and every task id's taskinfo is held against what the
devices' own paper rolls show: a receipt is found there by the mark in its text line.

Counts: receipts asked for, printed (a fiscal receipt on the roll), printed twice (a task id with
two fiscal receipts: must be 0), lost (a task id the service has no record of, or one it calls not
printed whose receipt is on the roll: must be 0), told printed but not on the roll, an answer a
client got that changed later (other than unknown becoming known) and the service ending without
being killed (each must be 0), unknown after settling, and the answers the clients got by kind.
The receipts without a task id are counted apart: printed, printed twice, lost (told printed and
not on the roll, told not printed and on the roll, or on the roll after a lost answer while the
service's journal has no task printed under that number) and left open after a restart (a sale
refused because a receipt is open: each must be 0). The exit status is 1 when a count that must be
0 is not, 2 when the bench itself could not run.

Usage: bench/soak.py [--build build-bench] [--minutes 3] [--clients 10] [--seed N] [--instant]
       [--require-settled] [--keep] [--markdown FILE] (--help for the rest). Only the Python
       standard library is used.
"""

import argparse
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from collections import Counter
from decimal import ROUND_CEILING, Decimal

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # leave bench/ as it is
from serve_bench import start_emulator  # noqa: E402  (beside this script)

PRINTERS = (("a", "daisy", "Daisy"), ("b", "datecs-c", "DatecsC"))
GOODS = (("Хляб", "1.2"), ("Мляко", "2.35"), ("Кафе", "4.8"), ("Ябълки", "3.1"), ("Сирене", "9.99"), ("Вода", "0.9"))
MARK = "SOAK "
NO_ANSWER = (OSError, http.client.HTTPException)  # refused, reset, closed, timed out, torn reply


class BenchError(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def call(port, method, path, body=None, timeout=10.0):
    """(HTTP status, parsed JSON or None); raises one of NO_ANSWER when there is no answer."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        headers = {"Content-Type": "application/json"} if body is not None else {}
        connection.request(method, path, None if body is None else json.dumps(body, ensure_ascii=False).encode(),
                           headers)
        response = connection.getresponse()
        data = response.read()
        try:
            return response.status, json.loads(data) if data else None
        except ValueError:
            return response.status, None
    finally:
        connection.close()


class Service:
    """`ruvex serve` on a fixed port and data folder, killed and started again by the killer."""

    def __init__(self, build, folder, port, ready_timeout):
        self.command = [os.path.join(build, "app", "ruvex"), "serve", "--listen", "127.0.0.1:%d" % port,
                        "--data-dir", folder]
        self.folder, self.port, self.ready_timeout = folder, port, ready_timeout
        self.proc = None
        self.closed = False
        self.spawning = threading.Lock()  # no start after close()
        self.starts_ms = []  # start until both printers are listed

    def start(self):
        started = time.monotonic()
        with self.spawning, open(os.path.join(self.folder, "serve.out"), "ab") as out:
            if self.closed:
                raise BenchError("the bench is stopping")
            # A session of its own: Ctrl+C reaches the bench, which stops the service itself.
            self.proc = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                         env=dict(os.environ, RUVEX_SERIAL_PORTS=""), start_new_session=True)
        deadline = started + self.ready_timeout
        listed = None
        while True:
            if self.closed:
                raise BenchError("the bench is stopping")
            if self.proc.poll() is not None:
                raise BenchError("ruvex serve ended with %s at start; see %s/serve.out" % (self.proc.returncode,
                                                                                        self.folder))
            try:
                # An empty list also comes before the first detection has begun; a printer that did
                # not answer its detection is left out.
                status, listed = call(self.port, "GET", "/printers", timeout=2.0)
                if status == 200 and isinstance(listed, dict) and all(p[0] in listed for p in PRINTERS):
                    break
            except NO_ANSWER:
                pass
            if time.monotonic() > deadline:
                raise BenchError("ruvex serve did not list both printers within %g s (last list: %s)" %
                                 (self.ready_timeout, sorted(listed) if isinstance(listed, dict) else listed))
            time.sleep(0.02)  # polling the starting service
        self.starts_ms.append((time.monotonic() - started) * 1000)

    def ended_by_itself(self):
        """The exit status of a service that ended without being told to, else None."""
        return self.proc.poll() if self.proc else None

    def kill(self):
        proc = self.proc
        if proc and proc.poll() is None:
            proc.send_signal(signal.SIGKILL)
        if proc:
            proc.wait()

    def stop(self):
        """SIGTERM (the service lets each device finish its job), SIGKILL if it is not gone in 30 s."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        self.close()

    def close(self):
        with self.spawning:
            self.closed = True
        self.kill()


def receipt_body(rng, task_id, unp):
    sales, total = [], Decimal(0)
    for name, price in rng.sample(GOODS, rng.randint(2, 4)):
        quantity = rng.randint(1, 3)
        total += Decimal(price) * quantity
        # A float whose shortest form is the decimal text: the wire carries exactly "2.35".
        sales.append({"text": name, "quantity": quantity, "unitPrice": float(price), "taxGroup": 1})
    paid = int(total.to_integral_value(rounding=ROUND_CEILING))  # whole leva in cash, the device gives change
    return {"uniqueSaleNumber": unp, "items": sales + [{"type": "comment", "text": MARK + task_id}],
            "payments": [{"paymentType": "cash", "amount": paid}]}


def outcome_of(info):
    """A task's outcome from its taskinfo answer (None: taskinfo was not answered)."""
    if not info:
        return "taskinfo not answered"
    if info.get("taskStatus") == "finished":
        return kind_of(200, info.get("result"))
    return "no record" if info.get("taskStatus") == "unknown" else "still " + str(info.get("taskStatus"))


def unknown_outcome(reply):
    if reply.get("outcomeUnknown"):
        return True
    return any(m.get("code") == "E999" and "not known" in m.get("text", "") for m in reply.get("messages", []))


def kind_of(status, reply):
    """What an answer tells a client: ok, refused (and why), unknown, or not-an-outcome-yet."""
    if status in (404, 405, 503):
        return "not ready (HTTP %d)" % status
    if status != 200 or not isinstance(reply, dict):
        return "HTTP %d" % status
    if "taskId" in reply and "ok" not in reply:
        return "queued"
    if reply.get("ok"):
        return "ok"
    if unknown_outcome(reply):
        return "unknown"
    texts = " ".join(m.get("text", "") for m in reply.get("messages", []) if m.get("type") == "error")
    if re.search(r"отворен бон|receipt (is )?open|open receipt", texts, re.IGNORECASE):
        return "refused: a receipt is open"
    codes = sorted({m.get("code", "?") for m in reply.get("messages", []) if m.get("type") == "error"})
    return "refused: " + ",".join(codes)


class Soak:
    def __init__(self, args, folder, service):
        self.args, self.folder, self.service = args, folder, service
        self.rng = random.Random(args.seed)
        self.run = "%04d" % self.rng.randrange(10000)
        self.stop_sending = threading.Event()
        self.stop_killing = threading.Event()
        self.stop_sampling = threading.Event()
        self.give_up = 0.0  # monotonic deadline after which clients stop repeating
        self.lock = threading.Lock()
        self.tasks = {}  # task id -> facts the client knows
        self.unnamed = {}  # the mark of a receipt sent without a task id -> facts the client knows
        self.answers = Counter()
        self.kills = []  # monotonic moments
        self.journal_sizes = []  # (seconds since start, bytes)
        self.errors = []
        self.crashes = []  # exit statuses of a service that ended without being killed

    # --- clients ---------------------------------------------------------------------------------------------

    def client(self, number):
        rng = random.Random("%s-%d" % (self.args.seed, number))
        named = number % 2 == 1
        sequence = 0
        while not self.stop_sending.is_set():
            sequence += 1
            task_id = "%s-%s%02d-%05d" % (self.run, "" if named else "u", number, sequence)
            unp = "SK00%s-C%03d-%07d" % (self.run, number, sequence)
            printer = rng.choice(PRINTERS)[0]
            with self.lock:
                (self.tasks if named else self.unnamed)[task_id] = {"printer": printer, "unp": unp, "tries": 0}
            if named:
                self.send(task_id, printer, receipt_body(rng, task_id, unp))
            else:
                self.send_unnamed(task_id, printer, receipt_body(rng, task_id, unp))
            self.stop_sending.wait(rng.uniform(self.args.pause_min, self.args.pause_max))  # the cashier's next sale

    def send_unnamed(self, mark, printer, body):
        task = self.unnamed[mark]
        while True:
            task["tries"] += 1
            try:
                status, reply = call(self.service.port, "POST", "/printers/%s/receipt" % printer, body,
                                     timeout=self.args.request_timeout)
            except ConnectionRefusedError:
                # Nothing was taken: the same sale again once the service is back.
                self.count("no answer")
                if self.retry_wait():
                    continue
                task["final"] = "no answer"
                return
            except NO_ANSWER:
                # Sent, and the answer lost: only the paper tells now.
                self.count("no answer")
                task["final"] = "answer lost"
                return
            kind = kind_of(status, reply)
            self.count(kind)
            if kind.startswith("not ready") and self.retry_wait():
                continue
            task["answer"] = kind
            if reply and isinstance(reply, dict):
                task["number"] = reply.get("receiptNumber", "")
            return

    def count(self, kind):
        with self.lock:
            self.answers[kind] += 1

    def send(self, task_id, printer, body):
        path = "/printers/%s/receipt?taskId=%s" % (printer, task_id)
        task = self.tasks[task_id]
        while True:
            task["tries"] += 1
            try:
                status, reply = call(self.service.port, "POST", path, body, timeout=self.args.request_timeout)
            except NO_ANSWER:
                self.count("no answer")
                if self.retry_wait():
                    continue
                task["final"] = "no answer"
                return
            kind = kind_of(status, reply)
            self.count(kind)
            if kind.startswith("not ready"):
                if self.retry_wait():
                    continue
                task["final"] = kind
                return
            break
        task["answer"] = kind
        if kind == "queued" or task["tries"] > 1:
            # Unsure which try that answer belongs to, or not finished yet: ask for the task.
            info = self.taskinfo_until_finished(task_id)
            if info and info.get("taskStatus") == "finished":
                task["answer"] = kind_of(200, info.get("result"))

    def retry_wait(self):
        """Waits a little before the same request again; False once the bench gives up."""
        if self.give_up and time.monotonic() > self.give_up:
            return False
        time.sleep(self.args.retry_delay)
        return True

    def taskinfo_until_finished(self, task_id):
        deadline = time.monotonic() + self.args.request_timeout * 2
        while True:
            try:
                status, info = call(self.service.port, "GET", "/printers/taskinfo?id=" + task_id)
                if status == 200 and info.get("taskStatus") not in ("enqueued", "running"):
                    return info
            except NO_ANSWER:
                pass
            if time.monotonic() > deadline or (self.give_up and time.monotonic() > self.give_up):
                return None
            time.sleep(self.args.retry_delay)

    # --- killer and journal sampler --------------------------------------------------------------------------

    def killer(self):
        rng = random.Random("%s-killer" % self.args.seed)
        while not self.stop_killing.wait(rng.uniform(self.args.kill_min, self.args.kill_max)):
            self.note_crash()
            self.service.kill()
            self.kills.append(time.monotonic())
            try:
                self.service.start()
            except BenchError as error:
                if not self.service.closed:
                    self.errors.append(str(error))
                self.stop_killing.set()
                return

    def note_crash(self):
        code = self.service.ended_by_itself()
        if code is not None:
            self.crashes.append(code)

    def sampler(self, started):
        journal = os.path.join(self.folder, "ruvex.tasks")
        while True:
            try:
                size = os.path.getsize(journal)
            except OSError:
                size = None  # not written yet
            self.journal_sizes.append((time.monotonic() - started, size))
            if self.stop_sampling.wait(self.args.sample):
                return


UNP_ON_THE_WIRE = re.compile(rb"SK\d{6}-C\d{3}-\d{7}")


class Device:
    """What one emulated device did, from its own records: the paper roll and the request journal."""

    def __init__(self, folder, name):
        self.printed, self.cancelled = {}, {}  # task id -> receipt numbers on the roll
        self.duplicates = self.unmarked = 0
        with open(os.path.join(folder, name + ".roll"), encoding="utf-8", errors="replace") as roll:
            for block in roll.read().split("\n\n"):
                self.add(block)
        self.opened = set()  # sale numbers the device was sent in a receipt opening
        with open(os.path.join(folder, name + ".journal"), encoding="ascii", errors="replace") as journal:
            for line in journal:
                data = re.search(r"\bdata=([0-9A-F]+)", line)
                if data:
                    self.opened.update(u.decode() for u in UNP_ON_THE_WIRE.findall(bytes.fromhex(data.group(1))))

    def add(self, block):
        number = re.search(r"Бон № (\d+)", block)
        if not number:
            return  # a cash slip or a report
        if "ДУБЛИКАТ" in block:
            self.duplicates += 1
            return
        mark = re.search(re.escape(MARK) + r"(\S+)", block)
        if not mark:
            self.unmarked += 1
            return
        into = self.cancelled if "АНУЛИРАН" in block else self.printed
        into.setdefault(mark.group(1), []).append(number.group(1))


def journal_printed_numbers(folder):
    """(printer, receipt number) of every task the service's journal keeps as printed."""
    printed = set()
    try:
        with open(os.path.join(folder, "ruvex.tasks"), encoding="utf-8", errors="replace") as journal:
            lines = [json.loads(line) for line in journal if line.strip()]
    except (OSError, ValueError):
        return printed
    printers = {line["id"]: line.get("printer") for line in lines if line.get("state") == "accepted"}
    for line in lines:
        reply = line.get("reply")
        if line.get("state") in ("finished", "settled") and isinstance(reply, dict) and reply.get("ok") and \
                reply.get("receiptNumber"):
            printed.add((printers.get(line["id"]), reply["receiptNumber"]))
    return printed


def unnamed_counts(soak, devices, journal_printed):
    """What became of the receipts sent without a task id, from the rolls and the service's journal."""
    printed = {}  # mark -> [(printer, number)]
    for (name, _, _), device in zip(PRINTERS, devices):
        for mark, numbers in device.printed.items():
            if mark in soak.unnamed:
                printed.setdefault(mark, []).extend((name, n) for n in numbers)
    twice = sorted(m for m, found in printed.items() if len(found) > 1)
    told_not_on_roll = sorted(m for m, t in soak.unnamed.items() if t.get("answer") == "ok" and m not in printed)
    refused_on_roll = sorted(m for m, t in soak.unnamed.items()
                             if t.get("answer", "").startswith("refused") and m in printed)
    lost_answers = [m for m, t in soak.unnamed.items() if t.get("final") == "answer lost"]
    unreported = sorted(m for m in lost_answers if m in printed and
                        not any(found in journal_printed for found in printed[m]))
    left_open = sorted(m for m, t in soak.unnamed.items() if t.get("answer") == "refused: a receipt is open")
    left_open += sorted(t for t, task in soak.tasks.items() if task.get("answer") == "refused: a receipt is open")
    return {"asked": len(soak.unnamed), "printed": len(printed), "twice": twice,
            "lost": sorted(set(told_not_on_roll) | set(refused_on_roll) | set(unreported)),
            "told_not_on_roll": told_not_on_roll, "refused_on_roll": refused_on_roll, "unreported": unreported,
            "lost_answers": len(lost_answers), "lost_answers_printed": sum(m in printed for m in lost_answers),
            "left_open": left_open}


def summary(args, soak, infos, devices, service, seconds, journal_printed):
    printed, cancelled, opened = {}, {}, set()
    for device in devices:
        for into, found in ((printed, device.printed), (cancelled, device.cancelled)):
            for task_id, numbers in found.items():
                into.setdefault(task_id, []).extend(numbers)
        opened |= device.opened
    # The receipts of the clients without a task id are counted apart (unnamed_counts).
    printed = {t: numbers for t, numbers in printed.items() if t in soak.tasks}
    cancelled = {t: numbers for t, numbers in cancelled.items() if t in soak.tasks}
    twice = sorted(t for t, numbers in printed.items() if len(numbers) > 1)
    said = {t: outcome_of(info) for t, info in infos.items()}
    no_record = sorted(t for t, kind in said.items() if kind == "no record")
    called_not_printed = sorted(t for t in printed if said.get(t, "").startswith("refused"))
    lost = sorted(set(no_record) | set(called_not_printed))
    not_on_roll = sorted(t for t, kind in said.items() if kind == "ok" and t not in printed)
    wrong_number = sorted(t for t, kind in said.items() if kind == "ok" and t in printed and
                          infos[t]["result"].get("receiptNumber", "") not in [""] + printed[t])
    unknown = sorted(t for t, kind in said.items() if kind == "unknown")
    unknown_printed = sum(t in printed for t in unknown)
    unknown_cancelled = sum(t in cancelled for t in unknown)
    unknown_sent = sum(soak.tasks[t]["unp"] in opened and t not in printed and t not in cancelled for t in unknown)
    final = Counter(said.values())
    # What a client was told and kept must not change afterwards; an unknown one may become known.
    changed = sorted(t for t, task in soak.tasks.items() if (task.get("answer") == "ok" or task.get(
        "answer", "").startswith("refused")) and task["answer"] != said.get(t))
    unanswered = sorted(t for t, task in soak.tasks.items() if "final" in task)
    sizes = [size for _, size in soak.journal_sizes if size is not None] or [0]
    u = unnamed_counts(soak, devices, journal_printed)
    rows = [
        ("run", "%.1f min, %d clients, 2 printers (Daisy, Datecs C, %s), SIGKILL every %g–%g s, seed %s" %
         (seconds / 60, args.clients, "instant" if args.instant else "device timing", args.kill_min, args.kill_max,
          args.seed)),
        ("restarts", "%d; start to both printers listed: median %.0f ms, max %.0f ms" %
         (len(soak.kills), statistics.median(service.starts_ms), max(service.starts_ms))),
        ("**service ended by itself** (must be 0)", "%d%s" % (len(soak.crashes), "".join(
            " (exit status %s)" % code for code in soak.crashes))),
        ("receipts asked for (task ids)", "%d" % len(soak.tasks)),
        ("printed (a fiscal receipt on a roll)", "%d" % len(printed)),
        ("**printed twice** (must be 0)", "%d" % len(twice)),
        ("**lost** (must be 0): no record / printed but called not printed",
         "%d: %d / %d" % (len(lost), len(no_record), len(called_not_printed))),
        ("**told printed, not on the roll** (must be 0)", "%d" % len(not_on_roll)),
        ("receipt number told differs from the roll", "%d" % len(wrong_number)),
        ("**answer a client got, changed later** (must be 0)", "%d" % len(changed)),
        ("clients left without an answer", "%d" % len(unanswered)),
        ("unknown after settling", "%d: printed %d, cancelled %d, reached the device but not printed %d, "
         "never reached the device %d" % (len(unknown), unknown_printed, unknown_cancelled, unknown_sent,
                                          len(unknown) - unknown_printed - unknown_cancelled - unknown_sent)),
        ("outcomes by taskinfo at the end", ", ".join("%s %d" % kv for kv in sorted(final.items()))),
        ("cancelled receipts of tasks on the rolls", "%d" % sum(len(v) for v in cancelled.values())),
        ("receipts without a task id asked for", "%d" % u["asked"]),
        ("… printed (a fiscal receipt on a roll)", "%d" % u["printed"]),
        ("… **printed twice** (must be 0)", "%d" % len(u["twice"])),
        ("… **lost** (must be 0): told printed, not on the roll / told not printed, on the roll / "
         "on the roll after a lost answer, not in the service's journal",
         "%d: %d / %d / %d" % (len(u["lost"]), len(u["told_not_on_roll"]), len(u["refused_on_roll"]),
                               len(u["unreported"]))),
        ("… answers lost to a kill (of them printed, each found in the service's journal)",
         "%d (%d)" % (u["lost_answers"], u["lost_answers_printed"])),
        ("**sales refused for a receipt left open** (both kinds of client, must be 0)", "%d" % len(u["left_open"])),
        ("answers the clients got, by kind", ", ".join("%s %d" % kv for kv in sorted(soak.answers.items()))),
        ("task journal size (every %g s)" % args.sample, "min %d B, max %d B, final %d B" %
         (min(sizes), max(sizes), sizes[-1])),
    ]
    duplicates = sum(d.duplicates for d in devices)
    unmarked = sum(d.unmarked for d in devices)
    if duplicates or unmarked:
        rows.append(("other receipts on the rolls", "%d duplicates, %d without a task mark" % (duplicates, unmarked)))
    for label, ids in (("printed twice", twice), ("lost", lost), ("told printed, not on the roll", not_on_roll),
                       ("number differs", wrong_number), ("answer changed", changed), ("no answer", unanswered),
                       ("without a task id printed twice", u["twice"]), ("without a task id lost", u["lost"]),
                       ("refused for an open receipt", u["left_open"])):
        if ids:
            rows.append((label + ": task ids", ", ".join(ids[:10]) + (" …" if len(ids) > 10 else "")))
    table = "\n".join(["| | |", "|---|---|"] + ["| %s | %s |" % row for row in rows])
    step = max(1, len(soak.journal_sizes) // 12)
    over_time = "task journal over time (s: bytes): " + ", ".join(
        "%.0f: %s" % (at, "-" if size is None else size) for at, size in soak.journal_sizes[::step])
    failed = bool(twice or lost or not_on_roll or changed or soak.crashes or u["twice"] or u["lost"] or
                  u["left_open"]) or (args.require_settled and unknown)
    return table + "\n\n" + over_time + "\n", failed


def interrupted(*_):
    """SIGTERM ends the bench as Ctrl+C does: through its clean-up."""
    raise KeyboardInterrupt


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-bench"))
    parser.add_argument("--minutes", type=float, default=3.0)
    parser.add_argument("--clients", type=int, default=10)
    parser.add_argument("--kill-min", type=float, default=3.0, help="seconds, shortest time between kills")
    parser.add_argument("--kill-max", type=float, default=15.0, help="seconds, longest time between kills")
    parser.add_argument("--pause-min", type=float, default=0.2, help="seconds a client waits between its sales")
    parser.add_argument("--pause-max", type=float, default=1.0)
    parser.add_argument("--retry-delay", type=float, default=0.1, help="seconds before a request is sent again")
    parser.add_argument("--request-timeout", type=float, default=45.0, help="seconds a client waits for an answer")
    parser.add_argument("--ready-timeout", type=float, default=30.0, help="seconds the service may take to start")
    parser.add_argument("--settle", type=float, default=20.0, help="seconds to wait for unknown outcomes to settle")
    parser.add_argument("--sample", type=float, default=2.0, help="seconds between journal size samples")
    parser.add_argument("--seed", default=str(int(time.time())))
    parser.add_argument("--instant", action="store_true", help="the devices answer at once (no device timing)")
    parser.add_argument("--require-settled", action="store_true",
                        help="also fail when an outcome is still unknown after settling")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (rolls, journals, log)")
    parser.add_argument("--markdown", help="also write the table to this file")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for binary in (("app", "ruvex"), ("emulator", "ruvex-emu")):
        if not os.access(os.path.join(build, *binary), os.X_OK):
            sys.exit("no %s in %s: build the targets ruvex and ruvex-emu first" % ("/".join(binary), build))

    signal.signal(signal.SIGTERM, interrupted)
    folder = tempfile.mkdtemp(prefix="ruvex-soak-")
    emulators, service, soak = [], None, None
    try:
        settings = ["ServePrinters=" + ",".join(p[0] for p in PRINTERS)]
        timing = [] if args.instant else ["--timing", "device"]
        for name, family, fp_type in PRINTERS:
            proc, port, _ = start_emulator(build, folder, name, family, timing)
            emulators.append(proc)
            settings += ["FpType.%s=%s" % (name, fp_type), "Ipv4Address.%s=127.0.0.1" % name,
                         "Ipv4Port.%s=%d" % (name, port)]
        with open(os.path.join(folder, "ruvex.ini"), "w", newline="") as ini:
            ini.write("".join(line + "\r\n" for line in settings))
        service = Service(build, folder, free_port(), args.ready_timeout)
        service.start()

        soak = Soak(args, folder, service)
        started = time.monotonic()
        sampler = threading.Thread(target=soak.sampler, args=(started,), daemon=True)
        killer = threading.Thread(target=soak.killer, daemon=True)
        clients = [threading.Thread(target=soak.client, args=(n,), daemon=True) for n in range(1, args.clients + 1)]
        for thread in [sampler, killer] + clients:
            thread.start()
        soak.stop_killing.wait(args.minutes * 60)
        soak.stop_killing.set()
        killer.join()
        seconds = time.monotonic() - started
        if soak.errors:
            raise BenchError("; ".join(soak.errors))
        soak.note_crash()
        if service.ended_by_itself() is not None:
            service.start()
        soak.give_up = time.monotonic() + args.request_timeout * 3
        soak.stop_sending.set()
        for thread in clients:
            thread.join()
        soak.stop_sampling.set()
        sampler.join()

        # A device that answers again is where the service settles what it could not know.
        for name, _, _ in PRINTERS:
            try:
                call(service.port, "GET", "/printers/%s/status" % name)
            except NO_ANSWER:
                pass
        infos = {}
        settle_until = time.monotonic() + args.settle
        pending = sorted(soak.tasks)
        while pending:
            for task_id in pending:
                try:
                    status, info = call(service.port, "GET", "/printers/taskinfo?id=" + task_id)
                    infos[task_id] = info if status == 200 else None
                except NO_ANSWER:
                    infos[task_id] = None
            pending = [t for t, info in infos.items()
                       if not info or info.get("taskStatus") in ("enqueued", "running") or
                       (info.get("taskStatus") == "finished" and unknown_outcome(info["result"]))]
            if time.monotonic() > settle_until:
                break
            if pending:
                time.sleep(0.5)  # polling the outcomes still unknown
        service.stop()
        for proc in emulators:
            proc.terminate()
            proc.wait()
        devices = [Device(folder, name) for name, _, _ in PRINTERS]
        table, failed = summary(args, soak, infos, devices, service, seconds, journal_printed_numbers(folder))
        print(table)
        if args.markdown:
            with open(args.markdown, "w", encoding="utf-8") as out:
                out.write(table)
        if args.keep:
            print("work folder kept: " + folder)
        return 1 if failed else 0
    except BenchError as error:
        print("soak: " + str(error), file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("soak: interrupted; stopping the service and the devices", file=sys.stderr)
        return 130
    finally:
        if soak:
            soak.give_up = time.monotonic()
            for event in (soak.stop_killing, soak.stop_sending, soak.stop_sampling):
                event.set()
        if service:
            service.close()
        for proc in emulators:
            if proc.poll() is None:
                proc.terminate()
            proc.wait()
        if not args.keep:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
