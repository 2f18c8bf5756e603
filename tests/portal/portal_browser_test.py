#!/usr/bin/python3
"""The head-office portal in a real browser: headless Chromium, driven by Selenium, against the
small chain portal_chain builds and serves with valdex-central.

    portal_browser_test.py PORTAL_CHAIN VALDEX_CENTRAL            the tests
    portal_browser_test.py PORTAL_CHAIN VALDEX_CENTRAL --pictures FOLDER
                                                                   the README's pictures

Exit status 0 when every test passes (or the pictures are written), 1 otherwise.
"""

import glob
import os
import re
import subprocess
import sys
import time
import unittest
import urllib.parse

from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PASSWORD = "door-portal-2026"
WEEKDAY_COLOURS = ["#4263eb", "#1c7ed6", "#0ca678", "#74b816", "#f59f00", "#e8590c", "#c2255c"]


class Chain:
    """portal_chain running: the portal's address and the database's socket folder."""

    def __init__(self, chain, central):
        self.process = subprocess.Popen([chain, central], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if len(line) != 3 or line[0] != "ready":
            self.process.kill()
            raise RuntimeError("portal_chain did not start: %r" % line)
        self.base = "http://127.0.0.1:%s" % line[1]
        self.socket = line[2]

    def sql(self, statement):
        psql = sorted(glob.glob("/usr/lib/postgresql/*/bin/psql"))[-1]
        result = subprocess.run([psql, "-h", self.socket, "-U", "postgres", "-d", "valdex",
                                 "-At", "-F", "|", "-c", statement],
                                capture_output=True, text=True, check=True)
        return [row.split("|") for row in result.stdout.splitlines()]

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def browser(width=1280, height=800, javascript=True):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--lang=en-GB",
                     "--window-size=%d,%d" % (width, height), "--hide-scrollbars",
                     "--force-device-scale-factor=1"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {
        "intl.accept_languages": "en-GB,en",
        "profile.managed_default_content_settings.javascript": 1 if javascript else 2,
    })
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(30)
    return driver


def log_in(driver, base, name, password=PASSWORD):
    driver.get(base + "/login")
    driver.find_element(By.NAME, "name").send_keys(name)
    driver.find_element(By.NAME, "password").send_keys(password)
    driver.find_element(By.CSS_SELECTOR, "form.login button").click()
    # The click may return before the answer to the form has come in; a page asked for before
    # then would go without the session cookie.
    WebDriverWait(driver, 20).until(lambda d: not d.current_url.endswith("/login"))


def number(text):
    """The figure at the start of a cell, written with the locale's thousands separators."""
    match = re.match(r"[\d,.\s\u202f]+", text)
    return int(re.sub(r"\D", "", match.group(0))) if match else None


def colours(png_path):
    image = Image.open(png_path).convert("RGB")
    return image.size, set(image.getdata())


def near(colour, seen):
    """Whether a pixel within a few steps of "#rrggbb" is among those seen: the hatching's
    stripes are drawn at an angle and smoothed."""
    wanted = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
    return any(sum(abs(a - b) for a, b in zip(wanted, pixel)) <= 12 for pixel in seen)


class PortalInBrowser(unittest.TestCase):
    chain = None

    def setUp(self):
        self.driver = browser()

    def tearDown(self):
        self.driver.quit()

    def page(self, path):
        self.driver.get(self.chain.base + path)
        return self.driver.find_element(By.TAG_NAME, "main").text

    def test_head_office_sees_every_store_with_the_sums_of_the_hours(self):
        log_in(self.driver, self.chain.base, "anna")
        self.assertTrue(self.driver.current_url.endswith("/stores"), self.driver.current_url)
        start = self.driver.find_element(By.NAME, "from").get_attribute("value")
        end = self.driver.find_element(By.NAME, "to").get_attribute("value")
        sums = dict(self.chain.sql(
            "SELECT store, SUM(count) FROM valdex_hours WHERE date BETWEEN '%s' AND '%s'"
            " GROUP BY store" % (start, end)))
        shown = {}
        for row in self.driver.find_elements(By.CSS_SELECTOR, "tbody tr"):
            store = row.find_element(By.CSS_SELECTOR, "th").text
            shown[store] = number(row.find_elements(By.CSS_SELECTOR, "td")[2].text)
        self.assertEqual(len(shown), 6)
        self.assertEqual(shown, {store: int(total) for store, total in sums.items()})

    def test_a_store_account_reaches_its_own_store_only(self):
        log_in(self.driver, self.chain.base, "nils")
        stores = [cell.text for cell in self.driver.find_elements(By.CSS_SELECTOR, "tbody th")]
        self.assertEqual(stores, ["Aachen Mall"])
        for path in ("/store?name=Berlin+Mitte", "/store.csv?name=Berlin+Mitte&view=period",
                     "/health/store?name=Celle", "/compare?store=Aachen+Mall&store=Celle"):
            text = self.page(path)
            status = self.driver.execute_script(
                "return performance.getEntriesByType('navigation')[0].responseStatus")
            self.assertEqual(status, 403, path)
            self.assertIn("may not see that store", text, path)
            self.assertNotIn("Visitors", text, path)
        health = self.page("/health")
        self.assertIn("Aachen Mall", health)
        self.assertNotIn("Essen", health)
        self.assertIn("Door a", self.page("/store?name=Aachen+Mall"))

    def test_the_fleet_board_shows_the_silent_store(self):
        log_in(self.driver, self.chain.base, "anna")
        self.page("/health")
        deadline = time.monotonic() + 20
        while True:
            rows = {row.find_element(By.TAG_NAME, "th").text: row.text
                    for row in self.driver.find_elements(By.CSS_SELECTOR, "tbody tr")}
            if "Essen Süd" in rows or time.monotonic() > deadline:
                break
            time.sleep(1)
            self.page("/health")
        self.assertIn("Silent", rows.get("Essen Süd", ""), rows)
        self.assertIn("silent_store", rows.get("Essen Süd", ""))
        self.assertIn("b dead_sensor", rows.get("Freiburg", ""))
        self.assertIn("a clock_drift", rows.get("Celle", ""))
        self.driver.find_element(By.LINK_TEXT, "Essen Süd").click()
        self.assertIn("Each door's outcome in the newest 30 runs",
                      self.driver.find_element(By.TAG_NAME, "main").text)

    def test_the_period_chart_draws_in_weekday_colours(self):
        log_in(self.driver, self.chain.base, "anna")
        self.page("/store?name=Essen+S%C3%BCd&view=period")
        chart = self.driver.find_element(By.CSS_SELECTOR, "figure.chart svg")
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "portal-chart-%d.png" % os.getpid())
        chart.screenshot(path)
        size, seen = colours(path)
        os.remove(path)
        self.assertGreater(size[0], 900)
        self.assertGreater(size[1], 250)
        for colour in WEEKDAY_COLOURS[:6]:
            self.assertTrue(near(colour, seen), colour)
        self.assertTrue(near("#d9480f", seen), "the hatched days the silent store is missing")

    def test_the_day_view_marks_opening_hours_and_its_csv_holds_the_hours(self):
        log_in(self.driver, self.chain.base, "anna")
        text = self.page("/store?name=Celle")
        self.assertIn("Visitors per hour and door", text)
        bars = self.driver.find_elements(By.CSS_SELECTOR, "figure.chart rect.bar")
        self.assertEqual(len(bars), 24)
        link = self.driver.find_element(By.PARTIAL_LINK_TEXT, "CSV").get_attribute("href")
        self.assertIn("/store.csv?name=Celle&view=day&date=", link)

    def test_compare_lines_up_stores_and_keeps_its_choices_in_the_address(self):
        log_in(self.driver, self.chain.base, "anna")
        self.page("/compare?store=Celle&store=Freiburg")
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.driver.current_url).query)
        self.assertEqual(query["store"], ["Celle", "Freiburg"])
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "figure.chart polyline")),
                         2)
        headings = [cell.text for cell in self.driver.find_elements(By.CSS_SELECTOR, "thead th")]
        self.assertEqual(headings, ["Date", "Weekday", "Celle", "Freiburg"])

    def test_a_phone_gets_the_page_at_its_width(self):
        self.driver.set_window_size(390, 844)
        log_in(self.driver, self.chain.base, "anna")
        for path in ("/stores", "/health", "/store?name=Celle&view=period"):
            self.page(path)
            overflow = self.driver.execute_script(
                "return document.documentElement.scrollWidth - window.innerWidth")
            self.assertLessEqual(overflow, 0, path)

    def test_the_keyboard_reaches_the_content_first(self):
        log_in(self.driver, self.chain.base, "anna")
        self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.TAB)
        focused = self.driver.switch_to.active_element
        self.assertEqual(focused.text, "Skip to the content")
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, "nav a[aria-current]").text,
                         "Stores")


class PortalWithoutJavaScript(unittest.TestCase):
    chain = None

    def test_every_page_works_without_scripts(self):
        driver = browser(javascript=False)
        try:
            log_in(driver, self.chain.base, "anna")
            self.assertTrue(driver.current_url.endswith("/stores"))
            self.assertEqual(len(driver.find_elements(By.CSS_SELECTOR, "tbody tr")), 6)
            driver.get(self.chain.base + "/store?name=Celle&view=period")
            self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "figure.chart svg"))
            self.assertTrue(driver.find_elements(By.CSS_SELECTOR, "tbody tr"))
        finally:
            driver.quit()


def pictures(chain, folder):
    """Stores, Store, Compare and Health as head office sees them, for the README."""
    driver = browser(1280, 800)
    try:
        log_in(driver, chain.base, "anna")
        for name, path in (("portal-stores.png", "/stores"),
                           ("portal-store.png", "/store?name=Berlin+Mitte&view=period"),
                           ("portal-compare.png",
                            "/compare?store=Aachen+Mall&store=Berlin+Mitte&store=Celle"),
                           ("portal-health.png", "/health")):
            driver.get(chain.base + path)
            time.sleep(0.5)
            driver.save_screenshot(os.path.join(folder, name))
            print(os.path.join(folder, name))
    finally:
        driver.quit()


def main():
    if len(sys.argv) not in (3, 5):
        print(__doc__, file=sys.stderr)
        return 2
    chain = Chain(sys.argv[1], sys.argv[2])
    try:
        if len(sys.argv) == 5:
            pictures(chain, sys.argv[4])
            return 0
        PortalInBrowser.chain = chain
        PortalWithoutJavaScript.chain = chain
        suite = unittest.TestSuite()
        for case in (PortalInBrowser, PortalWithoutJavaScript):
            suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(case))
        return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1
    finally:
        chain.stop()


if __name__ == "__main__":
    sys.exit(main())
