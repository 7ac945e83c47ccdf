#!/usr/bin/python3
"""Setting the service up from its page, as a shop's technician would: headless chromium against
`ruvex serve` with no printer in its settings and an emulated Daisy device on loopback TCP. The page
adds the device as a network printer (tried first, then saved), the printer is served at once and
prints a receipt sent through the API, and removing it takes it off /printers. Screenshots of the
page in both languages go next to --screenshot (NAME-bg.png, NAME-en.png).

Usage: setup_page_test.py --build BUILD --screenshot FILE. Prints one PASS or FAIL line; exits 1 on
failure. Waits only for conditions, never a fixed time.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from admin_page_test import Emulator, Failure, WAIT, api, browser, card, check, press, result_of, start_service, wait


def text_of(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def full_screenshot(driver, path):
    height = driver.execute_script("return document.documentElement.scrollHeight")
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1280, "height": height, "deviceScaleFactor": 1, "mobile": False})
    driver.save_screenshot(path)
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def printer_cards(driver):
    # Read in one go: the page redraws the cards while it is looked at.
    return driver.execute_script(
        "return [...document.querySelectorAll('#printers article')].map(c => c.dataset.printer);")


def alert_present(driver):
    try:
        return driver.switch_to.alert is not None
    except NoAlertPresentException:
        return False


def type_into(driver, element_id, text):
    field = driver.find_element(By.ID, element_id)
    field.clear()
    field.send_keys(text)


def run(args, folder, state):
    device = Emulator(args.build, folder, "front", [])
    state["children"].append(device.proc)
    service, url = start_service(args.build, folder, {})
    state["children"].append(service)

    driver = state["driver"] = browser()
    driver.get(url + "/")
    wait(driver, lambda: "Няма открити принтери" in text_of(driver, "printers"), "an empty printer list")

    # The form: a Daisy on the network, with the family's usual port filled in until one is typed.
    type_into(driver, "new-id", "front")
    Select(driver.find_element(By.ID, "new-family")).select_by_value("tremol")
    check(driver.find_element(By.ID, "new-port").get_attribute("value") == "8000", "Tremol's port")
    check(driver.find_element(By.ID, "new-lanpass").is_displayed(), "the LAN password field for a Tremol")
    Select(driver.find_element(By.ID, "new-family")).select_by_value("daisy")
    check(not driver.find_element(By.ID, "new-lanpass").is_displayed(), "no LAN password field for a Daisy")
    type_into(driver, "new-host", "127.0.0.1")

    # A port out of range is refused with the reason, and nothing is stored.
    type_into(driver, "new-port", "70000")
    driver.find_element(By.ID, "new-save").click()
    wait(driver, lambda: "65535" in text_of(driver, "new-result"), "the refusal of port 70000")
    check(api(url + "/service/printers") == (200, {}), "nothing configured after a refused save")

    # Try: the device's status and numbers, and still nothing stored.
    type_into(driver, "new-port", str(device.port))
    driver.find_element(By.ID, "new-try").click()
    wait(driver, lambda: "DY448967" in text_of(driver, "new-result"), "the tried device's serial number")
    tried = text_of(driver, "new-result")
    check("Принтерът отговаря" in tried and "36607003" in tried and "Зададени данъчни ставки" in tried,
          "the answer of Try: " + tried)
    check(api(url + "/service/printers") == (200, {}), "Try stored nothing")

    # Save: served at once, listed with its status; a receipt through the API prints right after.
    driver.find_element(By.ID, "new-save").click()
    wait(driver, lambda: "добавен и се обслужва" in text_of(driver, "new-result"), "the saved printer")
    wait(driver, lambda: printer_cards(driver) == ["front"], "the new printer's card")
    check(card(driver, "front").find_element(By.CLASS_NAME, "serial").text == "DY448967", "the card's serial")
    wait(driver, lambda: driver.find_elements(By.CSS_SELECTOR, '#configured tr[data-configured="front"]'),
         "the printer among those of the settings")
    wait(driver, lambda: "front: Daisy 127.0.0.1:%d" % device.port in text_of(driver, "settings"),
         "the printer among the settings the page shows")
    press(driver, "front", "status")
    box = result_of(driver, "front", "Статус")
    check("успешно" in box.text.lower(), "the new printer's status: " + box.text)
    status, sale = api(url + "/printers/front/receipt", "POST",
                       '{"items":[{"text":"Мляко","quantity":1,"unitPrice":2.1,"taxGroup":2}],'
                       '"payments":[{"paymentType":"cash","amount":5}]}')
    check(status == 200 and sale["ok"] and sale["receiptNumber"], "the receipt through the API: %s" % sale)
    check("Мляко" in device.roll(), "the receipt on the paper roll")

    # Who may call the service: shown, and changeable here (the page runs on 127.0.0.1).
    check(driver.find_element(By.ID, "allowed-clients").is_enabled(), "the address list is changeable here")
    type_into(driver, "allowed-clients", "192.168.1.20, 192.168.1.0/28")
    driver.find_element(By.ID, "access-save").click()
    wait(driver, lambda: "192.168.1.0/28" in text_of(driver, "access-state"), "the stored address list")
    check(api(url + "/service/clientaccess")[1]["allowedClients"] == ["192.168.1.20", "192.168.1.0/28"],
          "the address list through the API")

    # English and back, a screenshot of each.
    base = os.path.splitext(args.screenshot)[0]
    driver.find_element(By.ID, "lang-en").click()
    check(driver.find_element(By.CSS_SELECTOR, "#setup h2").text == "Set-up", "the English set-up heading")
    check(driver.find_element(By.ID, "new-try").text == "Try", "the English Try button")
    check("printer \"front\" is added" in text_of(driver, "new-result").lower(), "the result in English")
    full_screenshot(driver, base + "-en.png")
    driver.find_element(By.ID, "lang-bg").click()
    check(driver.find_element(By.CSS_SELECTOR, "#setup h2").text == "Настройка", "the Bulgarian set-up heading")
    check("добавен и се обслужва" in text_of(driver, "new-result"), "the result in Bulgarian again")
    full_screenshot(driver, base + "-bg.png")

    # Remove: asked first, then off the page and off /printers.
    remove = driver.find_element(By.CSS_SELECTOR, 'button[data-remove="front"]')
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", remove)
    remove.click()
    wait(driver, lambda: alert_present(driver), "the question before removing")
    driver.switch_to.alert.accept()
    wait(driver, lambda: printer_cards(driver) == [], "the card gone")
    wait(driver, lambda: "премахнат" in text_of(driver, "configured-result"), "the removal's answer")
    check(api(url + "/printers") == (200, {}), "no printer on /printers after the removal")
    check(api(url + "/service/printers") == (200, {}), "no printer in the settings after the removal")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--screenshot", required=True)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    args.screenshot = os.path.abspath(args.screenshot)
    folder = tempfile.mkdtemp(prefix="ruvex-setup-")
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
        print("set-up from the page in chromium: FAIL (%.1f s): %s" % (took, verdict))
        return 1
    print("set-up from the page in chromium: PASS (%.1f s; screenshots %s-bg.png, -en.png)"
          % (took, os.path.splitext(args.screenshot)[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
