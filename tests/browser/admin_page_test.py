#!/usr/bin/python3
"""The administration page of `ruvex serve`, as a person sees it: headless chromium driven through
chromedriver (Debian's python3-selenium) against the service and two emulated Daisy devices on
loopback TCP, "a" and "b", where "b" is out of paper and takes 1.5 s over every status read (wait
bytes), so a detection lasts long enough to be seen.

Usage: admin_page_test.py --build BUILD --screenshot FILE. Prints one PASS or FAIL line; exits 1 on
failure. Waits only for conditions (a line from a child, an element, a journal line), never a fixed
time.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

WAIT = 30  # seconds any awaited condition may take at most


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


# ---- the emulated devices and the service ----

class Emulator:
    def __init__(self, build, folder, name, extra):
        self.journal = os.path.join(folder, name + ".journal")
        self.roll_path = os.path.join(folder, name + ".roll")
        self.proc = subprocess.Popen(
            [os.path.join(build, "emulator", "ruvex-emu"), "--family", "daisy", "--tcp", "0", "--journal",
             self.journal, "--roll", self.roll_path] + extra,
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline().strip()  # "TCP 127.0.0.1:PORT" once it listens
        if not line.startswith("TCP "):
            raise Failure("ruvex-emu did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1])

    def lines(self):
        with open(self.journal, encoding="utf-8", errors="replace") as journal:
            return journal.read().splitlines()

    def roll(self):
        if not os.path.exists(self.roll_path):
            return ""
        with open(self.roll_path, encoding="utf-8", errors="replace") as roll:
            return roll.read()


def start_service(build, folder, devices):
    shutil.copy(os.path.join(build, "app", "ruvex"), folder)
    settings = ["ServePrinters=" + ",".join(devices)]
    for name, device in devices.items():
        settings += ["FpType.%s=Daisy" % name, "Ipv4Address.%s=127.0.0.1" % name, "Ipv4Port.%s=%d" % (name, device.port)]
    with open(os.path.join(folder, "ruvex.ini"), "w", newline="") as ini:
        ini.write("".join(line + "\r\n" for line in settings))
    proc = subprocess.Popen([os.path.join(folder, "ruvex"), "serve", "--listen", "127.0.0.1:0"], cwd=folder,
                            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, env=dict(os.environ, RUVEX_SERIAL_PORTS=""),
                            text=True)
    listening = proc.stdout.readline().strip()
    if not listening.startswith("Listening on http://") or proc.stdout.readline().strip() != "Printers detected":
        raise Failure("ruvex serve did not start: " + listening)
    return proc, listening.split("Listening on ", 1)[1]


def api(url, method="GET", body=None):
    request = urllib.request.Request(url, method=method, data=None if body is None else body.encode("utf-8"),
                                     headers={"Content-Type": "application/json"} if body is not None else {})
    try:
        with urllib.request.urlopen(request, timeout=WAIT) as response:
            return response.status, json.loads(response.read() or b"null")
    except urllib.error.HTTPError as error:
        return error.code, None


# ---- the page ----

def browser():
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,900", "--lang=bg", "--force-device-scale-factor=1"):
        options.add_argument(argument)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)


def wait(driver, condition, what):
    try:
        return WebDriverWait(driver, WAIT).until(lambda _: condition())
    except Exception:
        raise Failure("timed out waiting: " + what)


def card(driver, printer):
    return driver.find_element(By.CSS_SELECTOR, '#printers article[data-printer="%s"]' % printer)


def press(driver, printer, action):
    card(driver, printer).find_element(By.CSS_SELECTOR, 'button[data-act="%s"]' % action).click()


def result_of(driver, printer, action_label):
    """Waits for the printer's result box to show the answer of that action and returns the box."""
    def shown():
        box = card(driver, printer).find_element(By.CLASS_NAME, "result")
        heads = box.find_elements(By.CSS_SELECTOR, ".result-head strong")
        return box if heads and heads[0].text == action_label and box.find_elements(By.CLASS_NAME, "badge") else None
    return wait(driver, shown, "the answer of %s on %s" % (action_label, printer))


def requests_to(driver, piece):
    return driver.execute_script(
        "return performance.getEntriesByType('resource').map(e => e.name).filter(n => n.includes(arguments[0]));",
        piece)


def task_row(driver, task_id):
    rows = driver.find_elements(By.CSS_SELECTOR, '#tasks tbody tr[data-task="%s"]' % task_id)
    return rows[0] if rows else None


def run(args, folder, state):
    a = Emulator(args.build, folder, "a", [])
    b = Emulator(args.build, folder, "b", ["--fp-no", "DY000002", "--fp-mem", "36600002", "--fault", "status=2.0",
                                           "--fault", "0x5A:wait=15/100"])
    state["children"] += [a.proc, b.proc]
    service, url = start_service(args.build, folder, {"a": a, "b": b})
    state["children"].append(service)

    # A receipt from a client, with its own task id: the page must list it with its number.
    status, sale = api(url + "/printers/a/receipt?taskId=sale-0001", "POST",
                       '{"uniqueSaleNumber":"DY448967-0001-0000001","items":[{"text":"Хляб","quantity":2,'
                       '"unitPrice":1.2,"taxGroup":2}],"payments":[{"paymentType":"cash","amount":5}]}')
    check(status == 200 and sale["ok"] and sale["receiptNumber"], "the receipt through the API: %s" % sale)

    driver = state["driver"] = browser()
    driver.get(url + "/")
    check(driver.title == "Ruvex", "the page's title is %r" % driver.title)
    wait(driver, lambda: len(driver.find_elements(By.CSS_SELECTOR, "#printers article")) == 2, "two printers")
    facts = {p: {f: card(driver, p).find_element(By.CLASS_NAME, f).text for f in ("serial", "fpmem", "where", "family", "maker")}
             for p in ("a", "b")}
    check(facts["a"] == {"serial": "DY448967", "fpmem": "36607003", "where": "TCP 127.0.0.1:%d" % a.port,
                         "family": "daisy / Daisy", "maker": "Daisy"}, "printer a: %s" % facts["a"])
    check(facts["b"]["serial"] == "DY000002" and facts["b"]["fpmem"] == "36600002", "printer b: %s" % facts["b"])

    row = wait(driver, lambda: task_row(driver, "sale-0001"), "the API's receipt in the task list")
    check("Отпечатан, бон № " + sale["receiptNumber"] in row.text, "the receipt's row: " + row.text)
    settings = driver.find_element(By.ID, "settings").text
    check(url.split("//")[1] in settings and "само този компютър" in settings, "settings: " + settings)
    check(not driver.find_element(By.ID, "exposed").is_displayed(), "no exposure warning on loopback")

    # A status: its messages, each coloured by type; and it costs the one API call, as a direct one.
    sent = len(a.lines())
    check(api(url + "/printers/a/status")[0] == 200, "a direct status")
    direct_cost = len(a.lines()) - sent
    before = len(driver.execute_script("return performance.getEntriesByType('resource')"))
    sent = len(a.lines())
    press(driver, "a", "status")
    box = result_of(driver, "a", "Статус")
    messages = box.find_elements(By.CSS_SELECTOR, "li.msg")
    check(messages and all("msg-info" in m.get_attribute("class") for m in messages),
          "a's status messages: %s" % [m.text for m in messages])
    check("(5.4) Зададени данъчни ставки" in box.text and "Час на устройството" in box.text, "a's status: " + box.text)
    entries = driver.execute_script("return performance.getEntriesByType('resource').map(e => e.name)")
    check(entries[before:] == [url + "/printers/a/status"], "the page's calls for a status: %s" % entries[before:])
    check(len(a.lines()) - sent == direct_cost, "device requests of a status: %d from the page, %d direct"
          % (len(a.lines()) - sent, direct_cost))

    # Paper out stands out, with its code.
    press(driver, "b", "status")
    box = result_of(driver, "b", "Статус")
    major = box.find_elements(By.CSS_SELECTOR, "li.msg.msg-error.msg-major")
    check(major and major[0].find_element(By.CLASS_NAME, "code").text.endswith("E301") and "Няма хартия" in major[0].text,
          "b's paper out: " + box.text)

    # An X report prints on the device's paper roll and joins the task list.
    press(driver, "a", "xreport")
    box = result_of(driver, "a", "X отчет")
    check("успешно" in box.text.lower(), "the X report's answer: " + box.text)
    check("X-ОТЧЕТ" in a.roll(), "the X report on a's paper roll")
    wait(driver, lambda: "X отчет" in driver.find_element(By.CSS_SELECTOR, "#tasks tbody tr").text,
         "the X report first in the task list")

    # Cash in: a malformed amount is refused on the page; a good one reaches the device.
    amount = card(driver, "a").find_element(By.CLASS_NAME, "amount-input")
    sent = len(a.lines())
    amount.send_keys("12,345")
    press(driver, "a", "deposit")
    box = result_of(driver, "a", "Служебно внасяне")
    check("до два знака" in box.text and len(a.lines()) == sent, "a bad amount: " + box.text)
    amount.clear()
    amount.send_keys("10,50")
    press(driver, "a", "deposit")
    wait(driver, lambda: "успешно" in result_of(driver, "a", "Служебно внасяне").text.lower(), "the deposit's answer")
    check("10.50" in a.roll(), "the deposit on a's paper roll")

    # Operations the service may not carry out yet: the page shows the API's answer, whatever it is.
    for action, label in (("cash", "Наличност"), ("duplicate", "Дубликат"), ("reset", "Отказ на отворен бон")):
        press(driver, "a", action)
        box = result_of(driver, "a", label)
        codes = [c.text for c in box.find_elements(By.CSS_SELECTOR, "li.msg .code")]
        check("успешно" in box.text.lower() or any(re.fullmatch(r"E\d{3}", c) for c in codes),
              "%s: an answer with a code: %s" % (action, box.text))
    cash = card(driver, "a").find_element(By.CLASS_NAME, "cash").text
    check(re.fullmatch(r"\d+(\.\d+)?|E\d{3} .+", cash), "the cash line: " + cash)

    # The Z report asks first; cancelled, nothing reaches the device.
    sent = len(a.lines())
    press(driver, "a", "zreport")
    dialog = driver.find_element(By.ID, "z-dialog")
    wait(driver, lambda: dialog.get_attribute("open") is not None, "the Z report's question")
    check("приключва фискалния ден" in dialog.text, "the question: " + dialog.text)
    driver.find_element(By.ID, "z-cancel").click()
    wait(driver, lambda: dialog.get_attribute("open") is None, "the question closed")
    check(len(a.lines()) == sent and "Z-ОТЧЕТ" not in a.roll(), "a cancelled Z report reached the device")
    press(driver, "a", "zreport")
    wait(driver, lambda: dialog.get_attribute("open") is not None, "the Z report's question again")
    driver.find_element(By.ID, "z-ok").click()
    result_of(driver, "a", "Z отчет")
    check("Z-ОТЧЕТ" in a.roll(), "the confirmed Z report on a's paper roll")

    # Detection again: a spinner while it runs, and the printer routes answer 405 meanwhile.
    identified = sum("cmd=5A" in line for line in b.lines())
    driver.find_element(By.ID, "detect").click()
    check(driver.find_element(By.ID, "detecting").is_displayed(), "the spinner while detecting")
    wait(driver, lambda: sum("cmd=5A" in line for line in b.lines()) > identified, "the detection reaching b")
    check(api(url + "/printers")[0] == 405, "GET /printers during a detection")
    wait(driver, lambda: not driver.find_element(By.ID, "detecting").is_displayed(), "the detection's end")
    wait(driver, lambda: len(driver.find_elements(By.CSS_SELECTOR, "#printers article")) == 2, "the printers again")

    # Nothing asked a device behind the page's back: two status buttons, two status calls.
    check(len(requests_to(driver, "/status")) == 2, "status calls: %s" % requests_to(driver, "/status"))

    # The support section: the trace switch, and a device check whose report is offered for download
    # while the paper roll stays as it was.
    switch = driver.find_element(By.ID, "trace-on")
    wait(driver, switch.is_enabled, "the trace switch")
    check(not switch.is_selected(), "the trace is off at first")
    switch.click()
    wait(driver, lambda: api(url + "/service/trace")[1]["on"] is True, "the trace switched on from the page")
    switch.click()
    wait(driver, lambda: api(url + "/service/trace")[1]["on"] is False, "the trace switched off again")
    roll = a.roll()
    driver.find_element(By.CSS_SELECTOR, '#checks tr[data-printer="a"] .run-check').click()
    # Read in one script call: the section redraws its rows when the check's answer comes.
    name, href = wait(driver, lambda: driver.execute_script(
        "const a = document.querySelector('#checks tr[data-printer=\"a\"] a.download');"
        "return a && [a.textContent, a.href];"), "the link to a's check report")
    check(re.fullmatch(r"ruvex-check-DY448967-\d{4}-\d\d-\d\d\.txt", name), "the report's name: " + name)
    with urllib.request.urlopen(href, timeout=WAIT) as response:
        report = response.read().decode("utf-8")
    check("Device number:         DY448967" in report and "Trace of the exchanges" in report, "the report: " + report)
    check(a.roll() == roll, "the check printed nothing")

    # The screenshot: the paper-out status and the tasks, in Bulgarian.
    press(driver, "b", "status")
    result_of(driver, "b", "Статус")
    press(driver, "a", "xreport")
    result_of(driver, "a", "X отчет")
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1280, "height": height, "deviceScaleFactor": 1, "mobile": False})
    driver.save_screenshot(args.screenshot)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # English at a click, and kept.
    driver.find_element(By.ID, "lang-en").click()
    check(driver.find_element(By.CSS_SELECTOR, "section h2").text == "Printers", "the English heading")
    check(card(driver, "b").find_element(By.CSS_SELECTOR, ".result-head strong").text == "Status", "English result")
    driver.refresh()
    wait(driver, lambda: len(driver.find_elements(By.CSS_SELECTOR, "#printers article")) == 2, "printers after reload")
    check(card(driver, "a").find_element(By.CSS_SELECTOR, 'button[data-act="status"]').text == "Status",
          "English kept after a reload")
    driver.find_element(By.ID, "lang-bg").click()

    # A service that listens beyond this computer is announced: the page as it would be served by one
    # listening on 0.0.0.0 (this test listens on loopback only).
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        const realFetch = window.fetch;
        window.fetch = async (...args) => {
          const response = await realFetch(...args);
          if (!String(args[0]).startsWith('/service/tasks')) return response;
          const body = await response.json();
          body.service.listen = '0.0.0.0:8001';
          body.service.loopback = false;
          // And the receipt as a restart would have settled it.
          for (const task of body.tasks) if (task.taskId === 'sale-0001') task.settled = true;
          return new Response(JSON.stringify(body), {status: response.status, headers: response.headers});
        };"""})
    driver.refresh()
    warning = driver.find_element(By.ID, "exposed")
    wait(driver, warning.is_displayed, "the exposure warning")
    check("0.0.0.0:8001" in warning.text and "Z отчет" in warning.text, "the warning: " + warning.text)
    row = wait(driver, lambda: task_row(driver, "sale-0001"), "the settled receipt in the task list")
    check("Отпечатан, бон № " in row.text and "(изяснено след прекъсване)" in row.text, "a settled row: " + row.text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.screenshot = os.path.abspath(args.screenshot)
    folder = tempfile.mkdtemp(prefix="ruvex-admin-")
    state = {"children": [], "driver": None}
    started = time.monotonic()
    verdict = None
    try:
        run(args, folder, state)
    except Failure as failure:
        verdict = str(failure)
    except Exception as error:  # a crash of the test itself is a failure too
        verdict = "%s: %s" % (type(error).__name__, error)
    finally:
        if state["driver"]:
            if verdict:
                state["driver"].save_screenshot(os.path.splitext(args.screenshot)[0] + "-failure.png")
            state["driver"].quit()
        for child in reversed(state["children"]):
            child.terminate()
            child.wait(timeout=WAIT)
        shutil.rmtree(folder, ignore_errors=True)
    took = time.monotonic() - started
    if verdict:
        print("admin page in chromium: FAIL (%.1f s): %s" % (took, verdict))
        return 1
    print("admin page in chromium: PASS (%.1f s; screenshot %s)" % (took, args.screenshot))
    return 0


if __name__ == "__main__":
    sys.exit(main())
