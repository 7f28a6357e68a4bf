"""The settings page of `sensorctl serve` in headless Chromium.

Each test drives the page as a person would (clicks, keys) against a server
with a fresh state folder of its own, and checks what the page shows against
what the server and the simulated processor hold. Screenshots of each
profile's page are written to $SCREENSHOT_DIR (default: a folder beside the
test's temporary files).

Run with scripts/test-browser, or:
  SENSORCTL=build-asan/tools/sensorctl/sensorctl python3 tools/sensorctl/tests/browser/test_page.py
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

# Waits end as soon as what they wait for happens; the bound only keeps a
# broken run from hanging.
PATIENCE = 30
PROFILES = ["box", "dome", "thermal", "lpr"]
# The tab each profile's screenshot shows: what sets it apart.
SCREENSHOT_TABS = {"box": "image", "dome": "lens", "thermal": "thermal", "lpr": "captureOffset"}
SCRATCH = tempfile.mkdtemp(prefix="sensorctl-browser-")
SCREENSHOTS = os.environ.get("SCREENSHOT_DIR") or os.path.join(SCRATCH, "screenshots")


def read_text(path):
    with open(path) as file:
        return file.read()


def program():
    path = os.environ.get("SENSORCTL") or shutil.which("sensorctl")
    if not path:
        raise unittest.SkipTest("no sensorctl: set SENSORCTL to the built program")
    return path


def find_browser():
    for name in [os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"]:
        if name and shutil.which(name):
            return shutil.which(name)
    raise unittest.SkipTest("no Chromium on PATH (scripts/setup --browser installs it)")


class Server:
    """One `sensorctl serve` on a free loopback port, in a state folder of its own."""

    def __init__(self, profile):
        self.folder = tempfile.mkdtemp(prefix=profile + "-", dir=SCRATCH)
        # The pass that init runs does not wait out its second before the port opens.
        env = dict(os.environ, HOME=self.folder, XDG_STATE_HOME=self.folder, SENSOR_HOST_WAIT_US="0")
        env.pop("SENSOR_CLOCK", None)
        self.out_path = os.path.join(self.folder, "serve.out")
        with open(self.out_path, "w") as out:
            self.process = subprocess.Popen(
                [program(), "--root", os.path.join(self.folder, "state"), "--profile", profile, "serve",
                 "--listen", "127.0.0.1:0"],
                stdout=out, stderr=subprocess.STDOUT, env=env)
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            found = re.search(r"http://127\.0\.0\.1:(\d+)/", read_text(self.out_path))
            if found:
                self.url = found.group(0)
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("serve did not start: " + read_text(self.out_path))

    def api(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.url.rstrip("/") + path, data=data, method=method)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=PATIENCE) as answer:
                return json.load(answer)
        except urllib.error.HTTPError as error:
            return json.load(error)

    def saved_records(self, scheme=0):
        """The (key -> value) records of a scheme's parameter file."""
        path = os.path.join(self.folder, "state/mnt/mtd/code/config_file/sensor%d.cfg" % scheme)
        with open(path, "rb") as file:
            data = file.read()
        return {int.from_bytes(data[i:i + 4], "little"): int.from_bytes(data[i + 4:i + 8], "little", signed=True)
                for i in range(0, len(data) - 7, 8)}

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=PATIENCE)
        return self.process.returncode


def start_browser(width=1280, height=1100, phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = find_browser()
    for argument in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=SCRATCH),
                     "--window-size=%d,%d" % (width, height)]:
        options.add_argument(argument)
    # Chromium refuses to start as root inside its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if phone:
        options.add_experimental_option(
            "mobileEmulation", {"deviceMetrics": {"width": width, "height": height, "pixelRatio": 2}})
    driver_path = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    if not driver_path:
        raise unittest.SkipTest("no chromedriver on PATH (scripts/setup --browser installs it)")
    try:
        socket.gethostbyname("localhost")
    except OSError:
        raise RuntimeError("this system does not resolve localhost (no entry in /etc/hosts): "
                           "Chromium's WebDriver reaches the browser through it")
    return webdriver.Chrome(service=Service(driver_path), options=options)


# What the panel shows, read in one go: every setting row with its control.
READ_PANEL = """
return [...document.querySelectorAll('#panel .setting')].map(row => {
  const range = row.querySelector('input[type=range]');
  const number = row.querySelector('input[type=number]');
  const select = row.querySelector('select');
  const box = row.querySelector('input[role=switch]');
  const button = row.querySelector('button');
  const label = row.querySelector('label');
  const control = range ? {kind: 'slider', min: +range.min, max: +range.max, step: +range.step, value: +range.value}
    : select ? {kind: 'combo', items: [...select.options].map(o => [+o.value, o.text]), value: +select.value}
    : box ? {kind: 'switch', checked: box.checked}
    : number ? {kind: 'number', min: number.min === '' ? null : +number.min,
                max: number.max === '' ? null : +number.max, value: +number.value}
    : button ? {kind: 'button', text: button.textContent}
    : row.querySelector('.info') ? {kind: 'note'} : {kind: 'none'};
  control.key = +row.dataset.key;
  control.unit = row.querySelector('.unit') ? row.querySelector('.unit').textContent : null;
  control.label = label ? label.textContent : (button ? button.textContent : row.textContent.trim());
  return control;
});
"""


# The mean luma of the preview picture above its overlay band, read from its
# pixels (null before the first picture is on screen).
PREVIEW_LUMA = """
const image = document.getElementById('preview-image');
if (!image.complete || !image.naturalWidth) return null;
const canvas = document.createElement('canvas');
canvas.width = image.naturalWidth;
canvas.height = Math.floor(image.naturalHeight * 0.9);
const context = canvas.getContext('2d');
context.drawImage(image, 0, 0);
const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
let sum = 0;
for (let i = 0; i < data.length; i += 4) sum += 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
return sum / (data.length / 4);
"""


# The page as the browser shows it when the tab is in the background: its
# hidden state and the event that tells of a change.
SET_HIDDEN = """
const hidden = arguments[0];
Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => hidden ? 'hidden' : 'visible' });
document.dispatchEvent(new Event('visibilitychange'));
"""


class PageTest(unittest.TestCase):
    def setUp(self):
        self.servers = []
        self.browsers = []

    def tearDown(self):
        for browser in self.browsers:
            browser.quit()
        for server in self.servers:
            self.assertEqual(0, server.stop(), read_text(server.out_path))

    def serve(self, profile="box"):
        server = Server(profile)
        self.servers.append(server)
        return server

    def open(self, server, **size):
        browser = start_browser(**size)
        self.browsers.append(browser)
        self.load(browser, server.url)
        return browser

    def load(self, browser, url):
        browser.get(url)
        self.wait(browser, lambda b: b.execute_script("return document.body.dataset.ready") == "true")

    def wait(self, browser, condition, what="the page"):
        try:
            # The page builds its panel anew after a reload of the channel:
            # an element found a moment before may be gone; look again.
            return WebDriverWait(browser, PATIENCE, poll_frequency=0.05,
                                 ignored_exceptions=[StaleElementReferenceException]).until(condition)
        except TimeoutException:
            self.fail("waited in vain for " + what)

    def wait_for(self, condition, what):
        deadline = time.time() + PATIENCE
        while time.time() < deadline:
            if condition():
                return
            time.sleep(0.05)
        self.fail("waited in vain for " + what)

    def tab(self, browser, key):
        browser.find_element(By.ID, "tab-" + key).click()
        self.wait(browser, lambda b: b.find_element(By.ID, "panel").get_attribute("data-tab") == key)

    def control(self, browser, key):
        return browser.find_element(By.ID, "control-%d" % key)

    def test_every_tab_of_every_profile_shows_the_style(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        for profile in PROFILES:
            server = self.serve(profile)
            browser = self.open(server)
            for channel in server.api("GET", "/api/device")["channels"]:
                number = channel["number"]
                style = server.api("GET", "/api/style?channel=%d" % number)
                if number != server.api("GET", "/api/device")["channels"][0]["number"]:
                    select = browser.find_element(By.ID, "channel")
                    select.find_element(By.CSS_SELECTOR, "option[value='%d']" % number).click()
                    self.wait(browser, lambda b: b.find_element(By.ID, "panel").get_attribute("data-channel") == str(number),
                              "channel %d" % number)
                tabs = [t.get_attribute("data-tab") for t in browser.find_elements(By.CSS_SELECTOR, "#tabs .tab")]
                self.assertEqual([t["key"] for t in style["tabs"]], tabs)
                for tab in style["tabs"]:
                    with self.subTest(profile=profile, channel=number, tab=tab["key"]):
                        self.tab(browser, tab["key"])
                        shown = {c["key"]: c for c in browser.execute_script(READ_PANEL)}
                        self.assertEqual([s["key"] for s in tab["settings"]], list(shown))
                        for setting in tab["settings"]:
                            self.check_control(setting, shown[setting["key"]])
                        if tab["key"] == SCREENSHOT_TABS[profile]:
                            browser.save_screenshot(os.path.join(SCREENSHOTS, "%s.png" % profile))
            if profile == "box":
                self.phone_screenshot(server)

    def check_control(self, setting, shown):
        kind = {"slider": "slider", "combo": "combo", "number": "number", "button": "button", "note": "note"}.get(
            setting["type"])
        if setting["type"] == "switch":
            kind = "switch" if len(setting.get("items", [])) == 2 else "combo"
        self.assertEqual(kind, shown["kind"], setting)
        label = setting["label"]
        self.assertIn(label, shown["label"])
        unit = setting.get("unit")
        if kind == "slider":
            self.assertEqual((setting["min"], setting["max"], setting.get("step", 1)),
                             (shown["min"], shown["max"], shown["step"]))
            self.assertEqual(setting["value"], shown["value"])
            self.assertEqual(unit, shown["unit"])
        elif kind == "number":
            self.assertEqual((setting.get("min"), setting.get("max")), (shown["min"], shown["max"]))
            self.assertEqual(setting["value"], shown["value"])
        elif kind == "combo":
            # An item that is a quantity carries the setting's unit ("1/100 s").
            labels = [i["label"] + (" " + unit if unit and i["label"][:1].isdigit() else "") for i in setting["items"]]
            self.assertEqual([[i["value"], label] for i, label in zip(setting["items"], labels)],
                             shown["items"][:len(setting["items"])])
            if setting["value"] is not None:
                self.assertEqual(setting["value"], shown["value"])
        elif kind == "switch":
            self.assertEqual(setting["value"] == setting["items"][1]["value"], shown["checked"])

    def phone_screenshot(self, server):
        phone = start_browser(390, 844, phone=True)
        self.browsers.append(phone)
        self.load(phone, server.url)
        self.tab(phone, "lamp")
        overflow = phone.execute_script("return document.documentElement.scrollWidth - window.innerWidth")
        self.assertLessEqual(overflow, 0, "the page is wider than a phone's screen")
        phone.save_screenshot(os.path.join(SCREENSHOTS, "box-phone.png"))
        # From the keyboard alone, each control of a long tab comes into view
        # clear of the action bar that stays at the foot of the screen.
        self.tab(phone, "dayNight")
        for _ in range(len(phone.find_elements(By.CSS_SELECTOR, "#panel input, #panel select, #panel button"))):
            phone.switch_to.active_element.send_keys(Keys.TAB)
            hidden = phone.execute_script("""
              const control = document.activeElement, bar = document.querySelector('.actionbar');
              if (!control.closest('#panel')) return null;
              return control.getBoundingClientRect().bottom > bar.getBoundingClientRect().top ? control.id : null;""")
            self.assertIsNone(hidden, "a control the keyboard reached is behind the action bar")

    def test_units_come_from_the_style(self):
        box = self.serve("box")
        browser = self.open(box)
        self.tab(browser, "exposure")
        shutter = browser.find_element(By.CSS_SELECTOR, "#control-49 option[value='12']")
        self.assertEqual("1/100 s", shutter.text)
        self.assertEqual("Auto", browser.find_element(By.CSS_SELECTOR, "#control-16 option[value='0']").text)
        self.assertEqual("dB", browser.find_element(By.CSS_SELECTOR, "[data-key='65'] .unit").text)
        # The language's table writes the unit after the value its own way.
        browser.find_element(By.CSS_SELECTOR, "#language option[value='2']").click()
        self.wait(browser, lambda b: b.find_element(By.ID, "tab-exposure").text == "Belichtung", "German tabs")
        self.assertEqual("1/100 s", browser.find_element(By.CSS_SELECTOR, "#control-49 option[value='12']").text)

        thermal = self.serve("thermal")
        browser = self.open(thermal)
        self.tab(browser, "thermal")
        self.assertEqual("°C", browser.find_element(By.CSS_SELECTOR, "[data-key='8209'] .unit").text)

    def test_day_night_is_shown_only_where_the_channel_has_it(self):
        box = self.serve("box")
        self.assertTrue(self.open(box).find_element(By.ID, "daynight").is_displayed())
        thermal = self.serve("thermal")
        browser = self.open(thermal)
        # The processor answers "day" on a thermal channel too; the channel offers no day/night mode.
        self.assertEqual("day", thermal.api("GET", "/api/status")["day_night"])
        self.assertFalse(browser.find_element(By.ID, "daynight").is_displayed())

    def test_the_save_message_moves_nothing(self):
        server = self.serve()
        browser = self.open(server)
        self.tab(browser, "image")
        server.api("PUT", "/api/settings", {"brightness": 70})
        self.wait(browser, lambda b: b.find_element(By.ID, "dirty").is_displayed(), "unsaved")
        panel = lambda: browser.execute_script("return document.getElementById('panel').getBoundingClientRect().top")
        before = panel()
        browser.find_element(By.ID, "save").click()
        self.wait(browser, lambda b: b.find_element(By.ID, "message").is_displayed(), "the saved message")
        self.assertEqual(before, panel(), "the message moved the settings")
        self.assertEqual(70, server.saved_records(0)[34])
        # It floats over the header: a click puts it away before its time.
        browser.find_element(By.ID, "message").click()
        self.assertFalse(browser.find_element(By.ID, "message").is_displayed())

    def test_unsaved_follows_every_client(self):
        server = self.serve()
        browser, other = self.open(server), self.open(server)
        dirty = lambda b: b.find_element(By.ID, "dirty").is_displayed()
        self.assertFalse(dirty(browser))
        # A change by a script shows on every page as unsaved, and setting it
        # back by hand clears it: the server compares with the saved file.
        server.api("PUT", "/api/settings", {"brightness": 70})
        for page in (browser, other):
            self.wait(page, lambda b: dirty(b) and "attention" in b.find_element(By.ID, "save").get_attribute("class"),
                      "unsaved after a script's change")
        server.api("PUT", "/api/settings", {"brightness": 50})
        self.wait(other, lambda b: not dirty(b), "saved again once the value is back")
        server.api("PUT", "/api/settings", {"brightness": 70})
        self.wait(other, dirty, "unsaved")
        browser.find_element(By.ID, "save").click()
        self.wait(other, lambda b: not dirty(b), "saved on the other page")
        # Unsaved again on a fresh page, from the status alone; Revert clears it.
        server.api("PUT", "/api/settings", {"brightness": 20})
        self.load(browser, server.url)
        self.assertTrue(dirty(browser))
        server.api("POST", "/api/revert", {})
        self.wait(browser, lambda b: not dirty(b), "cleared by a revert elsewhere")

    def test_slider_moved_from_the_keyboard_reaches_the_processor(self):
        server = self.serve()
        browser = self.open(server)
        # The tabs go by the arrow keys, the focus with them.
        browser.find_element(By.ID, "tab-scheme").send_keys(Keys.ARROW_RIGHT)
        self.wait(browser, lambda b: b.find_element(By.ID, "panel").get_attribute("data-tab") == "image", "the next tab")
        self.assertEqual("tab-image", browser.switch_to.active_element.get_attribute("id"))
        mark = server.api("GET", "/api/calls")["next"]
        slider = self.control(browser, 34)
        slider.send_keys(Keys.ARROW_RIGHT * 5)
        self.wait_for(lambda: server.api("GET", "/api/settings/brightness")["value"] == 55, "brightness 55")
        sets = [c for c in server.api("GET", "/api/calls?since=%d" % mark)["calls"] if c["kind"] == "set"]
        self.assertEqual((34, 55), (sets[-1]["command"], sets[-1]["value"]))
        self.assertEqual("55", browser.find_element(By.CSS_SELECTOR, "[data-key='34'] input.number").get_attribute("value"))
        self.wait(browser, lambda b: b.find_element(By.ID, "dirty").is_displayed(), "the change shown as not saved")

    def test_preview_answers_a_slider(self):
        server = self.serve()
        browser = self.open(server)
        self.tab(browser, "image")
        luma = lambda: browser.execute_script(PREVIEW_LUMA)
        self.wait(browser, lambda b: luma() is not None, "the first picture")
        before = luma()
        self.control(browser, 34).send_keys(Keys.END)  # brightness 100
        self.wait_for(lambda: (luma() or 0) > before + 15,
                      "the preview to brighten (mean luma %.1f, now %s)" % (before, luma()))
        # Hidden, the page fetches nothing (one request may still be under
        # way); shown again, it goes on.
        fetched = lambda: browser.execute_script(
            "return performance.getEntriesByType('resource').filter(e => e.name.includes('snapshot.jpg')).length")
        browser.execute_script(SET_HIDDEN, True)
        time.sleep(0.5)
        hidden_at = fetched()
        time.sleep(1.5)
        self.assertLessEqual(fetched() - hidden_at, 1, "pictures fetched while the page was hidden")
        browser.execute_script(SET_HIDDEN, False)
        self.wait_for(lambda: fetched() > hidden_at + 2, "pictures again once the page is shown")

    def test_save_then_reload_shows_the_saved_value_and_revert_returns_to_it(self):
        server = self.serve()
        browser = self.open(server)
        self.tab(browser, "image")
        number = browser.find_element(By.CSS_SELECTOR, "[data-key='2353'] input.number")
        number.clear()
        number.send_keys("66", Keys.ENTER)
        self.wait_for(lambda: server.api("GET", "/api/settings/contrast")["value"] == 66, "contrast 66")
        browser.find_element(By.ID, "save").click()
        self.wait(browser, lambda b: b.find_element(By.ID, "dirty").get_attribute("hidden") is not None, "saved")
        self.assertEqual(66, server.saved_records(0)[2353])

        self.load(browser, server.url)
        self.tab(browser, "image")
        self.assertEqual("66", self.control(browser, 2353).get_attribute("value"))

        # A change not saved, undone by Revert after the confirmation.
        self.control(browser, 2353).send_keys(Keys.END)
        self.wait_for(lambda: server.api("GET", "/api/settings/contrast")["value"] == 100, "contrast 100")
        browser.find_element(By.ID, "revert").click()
        dialog = browser.find_element(By.ID, "confirm")
        self.assertTrue(dialog.is_displayed())
        dialog.find_element(By.CSS_SELECTOR, "button[value=cancel]").click()
        self.assertEqual(100, server.api("GET", "/api/settings/contrast")["value"], "cancelled: nothing reverted")
        browser.find_element(By.ID, "revert").click()
        browser.find_element(By.ID, "confirm-ok").click()
        self.wait_for(lambda: server.api("GET", "/api/settings/contrast")["value"] == 66, "reverted to 66")
        self.wait(browser, lambda b: self.control(b, 2353).get_attribute("value") == "66", "the page back at 66")

    def test_refused_value_is_shown_as_refused(self):
        server = self.serve()
        browser = self.open(server)
        self.tab(browser, "image")
        server.api("POST", "/api/sim/fault", {"setting": "saturation", "times": -1})
        self.control(browser, 2337).send_keys(Keys.END)
        row = ".setting[data-key='2337']"
        self.wait(browser, lambda b: b.find_element(By.CSS_SELECTOR, row).get_attribute("data-state") == "refused",
                  "the refusal")
        self.assertIn("Refused", browser.find_element(By.CSS_SELECTOR, row + " .note").text)
        # The control shows what the processor has, not what was asked.
        self.wait(browser, lambda b: self.control(b, 2337).get_attribute("value") == "50", "the processor's value")
        self.assertEqual(50, server.api("GET", "/api/settings/saturation")["value"])
        server.api("DELETE", "/api/sim/fault", {})

    def test_lowering_the_light_switches_the_page_to_night_live(self):
        server = self.serve()
        browser = self.open(server)
        mode = browser.find_element(By.ID, "control-8000")
        mode.find_element(By.CSS_SELECTOR, "option[value='2']").click()
        self.wait_for(lambda: server.api("GET", "/api/status")["scheme_mode"] == "day/night", "day/night mode")
        self.assertEqual("day", browser.find_element(By.ID, "daynight").get_attribute("data-state"))
        light = browser.find_element(By.ID, "sim-light")
        light.send_keys(Keys.HOME)
        self.wait(browser, lambda b: b.find_element(By.ID, "daynight").get_attribute("data-state") == "night", "night")
        self.wait(browser, lambda b: b.find_element(By.ID, "scheme-now").get_attribute("data-scheme") == "1",
                  "the night scheme")
        self.wait(browser, lambda b: b.find_element(By.ID, "switches").get_attribute("data-count") == "1",
                  "one automatic switch counted")
        self.assertEqual("1", browser.find_element(By.ID, "scheme").get_attribute("value"))

    def test_another_scheme_shows_scheme_0s_scheme_mode(self):
        # Only scheme 0's scheme mode switches schemes: another scheme's page
        # shows that one, held, and says why, in the page's language.
        server = self.serve()
        browser = self.open(server)
        browser.find_element(By.ID, "scheme").find_element(By.CSS_SELECTOR, "option[value='2']").click()
        row = ".setting[data-key='8000']"
        self.wait(browser, lambda b: b.find_element(By.CSS_SELECTOR, row).get_attribute("data-state") == "decided",
                  "the scheme mode held in scheme 2")
        # Scheme 2's own, changed through the API, is kept but switches nothing.
        server.api("PUT", "/api/settings", {"scheme_mode": "schedule"})
        self.assertEqual(1, server.api("GET", "/api/settings/scheme_mode")["value"])
        self.wait(browser, lambda b: b.find_element(By.ID, "dirty").is_displayed(), "the other client's change")
        for reload in (False, True):
            if reload:
                self.load(browser, server.url)
            with self.subTest(reload=reload):
                self.assertEqual("0", self.control(browser, 8000).get_attribute("value"))
                self.assertFalse(self.control(browser, 8000).is_enabled())
                self.assertIn("Only scheme 0's scheme mode", browser.find_element(By.CSS_SELECTOR, row + " .note").text)
                self.assertEqual("chosen by hand", browser.find_element(By.ID, "scheme-mode").text)
        browser.find_element(By.ID, "language").find_element(By.CSS_SELECTOR, "option[value='2']").click()
        self.wait(browser, lambda b: b.find_element(By.CSS_SELECTOR, row + " .note").text.startswith(
            "Nur der Schemamodus von Schema 0"), "the note in German")

        # In scheme 0 the scheme mode is the page's to change, from the keyboard too.
        browser.find_element(By.ID, "scheme").find_element(By.CSS_SELECTOR, "option[value='0']").click()
        self.wait(browser, lambda b: self.control(b, 8000).is_enabled(), "the scheme mode free in scheme 0")
        self.assertEqual("", browser.find_element(By.CSS_SELECTOR, row + " .note").text)
        self.control(browser, 8000).send_keys(Keys.ARROW_DOWN)
        self.wait_for(lambda: server.api("GET", "/api/status")["scheme_mode"] == "schedule", "schedule mode")

    def test_two_pages_stay_in_step(self):
        server = self.serve()
        first, second = self.open(server), self.open(server)
        for browser in (first, second):
            self.tab(browser, "image")
        self.control(first, 2321).send_keys(Keys.ARROW_LEFT * 3)
        self.wait(second, lambda b: self.control(b, 2321).get_attribute("value") == "47", "the other page's change")
        # A scheme chosen on one page is the scheme on the other.
        first.find_element(By.ID, "scheme").find_element(By.CSS_SELECTOR, "option[value='2']").click()
        self.wait(second, lambda b: b.find_element(By.ID, "scheme-now").get_attribute("data-scheme") == "2",
                  "scheme 2 on the other page")
        self.assertEqual("2", second.find_element(By.ID, "scheme").get_attribute("value"))

    def test_language_switch_and_factory_reset(self):
        server = self.serve()
        browser = self.open(server)
        language = browser.find_element(By.ID, "language")
        language.find_element(By.CSS_SELECTOR, "option[value='2']").click()
        self.wait(browser, lambda b: b.find_element(By.ID, "tab-image").text == "Bild", "German tabs")
        self.assertEqual("Speichern", browser.find_element(By.ID, "save").text)
        self.tab(browser, "image")
        self.assertEqual("Helligkeit", browser.find_element(By.CSS_SELECTOR, "label[for='control-34']").text)

        self.control(browser, 34).send_keys(Keys.HOME)
        self.wait_for(lambda: server.api("GET", "/api/settings/brightness")["value"] == 0, "brightness 0")
        browser.find_element(By.ID, "reset").click()
        browser.find_element(By.ID, "confirm-ok").click()
        self.wait_for(lambda: server.api("GET", "/api/settings/brightness")["value"] == 50, "factory brightness")
        self.wait(browser, lambda b: self.control(b, 34).get_attribute("value") == "50", "the page at factory values")


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if not SCREENSHOTS.startswith(SCRATCH):
        shutil.rmtree(SCRATCH, ignore_errors=True)
    failed = len(result.failures) + len(result.errors)
    print("browser: %d passed, %d failed, %d skipped" % (result.testsRun - failed - len(result.skipped), failed,
                                                         len(result.skipped)))
    raise SystemExit(1 if failed or not result.testsRun else 0)
