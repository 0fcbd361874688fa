"""Drives a headless Chromium for the board's tests through its WebDriver.

Reads one JSON command a line on standard input and answers each with one
JSON line on standard output: {"ok": true, "value": ...} or {"ok": false,
"error": "..."}. The browser runs in a fresh profile of its own and ends when
the input ends."""
import json
import os
import shutil
import sys
import tempfile

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

# Counts alert() calls instead of showing them, so that a test can ask.
COUNT_ALERTS = "window.__alerts = 0; window.alert = function () { window.__alerts += 1; };"

# Each element's box, the box around the text inside it and the smallest
# type of that text, in CSS pixels of the viewport, which comes along.
BOXES = """
const edges = (r) => ({left: r.left, top: r.top, right: r.right, bottom: r.bottom});
const around = (a, b) => !a ? b : {left: Math.min(a.left, b.left), top: Math.min(a.top, b.top),
                                   right: Math.max(a.right, b.right), bottom: Math.max(a.bottom, b.bottom)};
return Array.from(document.querySelectorAll(arguments[0]), (element) => {
  let text = null, smallestType = null;
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) text = around(text, edges(rect));
    const type = parseFloat(getComputedStyle(node.parentElement).fontSize);
    smallestType = smallestType === null ? type : Math.min(smallestType, type);
  }
  return {box: edges(element.getBoundingClientRect()), text, smallestType,
          viewport: {width: window.innerWidth, height: window.innerHeight}};
});
"""


def start_browser(downloads, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--no-default-browser-check", "--disable-dev-shm-usage",
                     "--force-device-scale-factor=1", "--window-size=1600,1000",
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_ALERTS})
    return driver


def alert_open(driver):
    try:
        driver.switch_to.alert
        return True
    except NoAlertPresentException:
        return False


def emulate(driver, size):
    """Lays the page out for a screen of size (width, height); None: the window's own."""
    if size:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": size[0], "height": size[1], "deviceScaleFactor": 1, "mobile": False})
    else:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def run(driver, downloads, command, screen):
    op = command["op"]
    if op == "open":
        driver.get("about:blank")  # a fresh page, also where only the part after # differs
        driver.get(command["url"])
        return None
    if op == "texts":
        return driver.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0]), e => e.textContent);", command["css"])
    if op == "attributes":
        return driver.execute_script(
            "return Array.from(document.querySelectorAll(arguments[0]), e => e.getAttribute(arguments[1]));",
            command["css"], command["name"])
    if op == "click":
        # The page may rebuild the element between finding and clicking it: find it again.
        for attempt in range(5):
            try:
                driver.find_elements(By.CSS_SELECTOR, command["css"])[command.get("index", 0)].click()
                return None
            except StaleElementReferenceException:
                if attempt == 4:
                    raise
        return None
    if op == "select":
        Select(driver.find_element(By.CSS_SELECTOR, command["css"])).select_by_value(command["value"])
        return None
    if op == "fill":
        # As a person types it: the value, then the change the form listens for.
        driver.execute_script(
            "const e = document.querySelector(arguments[0]); e.value = arguments[1];"
            "e.dispatchEvent(new Event('change', {bubbles: true}));", command["css"], command["value"])
        return None
    if op == "fetch":
        return driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch(arguments[0], {method: arguments[1]}).then(r => done(r.status), e => done(String(e)));",
            command["path"], command["method"])
    if op == "alerts":
        return {"count": driver.execute_script("return window.__alerts;"), "open": alert_open(driver)}
    if op == "downloads":
        return sorted(name for name in os.listdir(downloads) if not name.endswith(".crdownload"))
    if op == "viewport":
        screen["size"] = (command["width"], command["height"]) if command["width"] else None
        emulate(driver, screen["size"])
        return None
    if op == "lifecycle":
        # "frozen" as a browser freezes a page in the background: no script, no reading of its sockets.
        driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": command["state"]})
        return None
    if op == "boxes":
        return driver.execute_script(BOXES, command["css"])
    if op == "screenshot":
        # The page's own size, without the window around it.
        emulate(driver, (command["width"], command["height"]))
        try:
            return driver.save_screenshot(command["path"])
        finally:
            emulate(driver, screen["size"])
    raise ValueError("no such command: " + op)


def main():
    downloads = sys.argv[1]
    profile = tempfile.mkdtemp(prefix="ardenza-board-chromium-")
    try:
        driver = start_browser(downloads, profile)
    except Exception as error:  # the test shows why the browser did not start
        print(json.dumps({"ok": False, "error": "the browser did not start: %s" % error}), flush=True)
        shutil.rmtree(profile, ignore_errors=True)
        return 1
    print(json.dumps({"ok": True, "value": "ready"}), flush=True)
    screen = {"size": None}  # what the last viewport command set
    try:
        for line in sys.stdin:
            try:
                answer = {"ok": True, "value": run(driver, downloads, json.loads(line), screen)}
            except Exception as error:
                answer = {"ok": False, "error": "%s: %s" % (type(error).__name__, error)}
            print(json.dumps(answer), flush=True)
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
