#!/usr/bin/python3
"""The browser page in Chromium, from its file:// URL, as a keyboard, a
small screen, a large font and a screen reader meet it: the player's path
and a replace by keyboard alone, with focus checked after each step; the
layout at 390 px and at 200% zoom; the motion list at a 24 px default font;
and the accessibility tree. Controls are found by role and accessible name,
as the accessibility tree gives them, never by id or class.

Usage: page_access_test.py PAGE NATIVE_CLI SAMPLE_DIR [unittest arguments...]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = CLI = SAMPLE = None
TIMEOUT = 30
# How long the worker waits before feeding each chunk of the scan
# (?slow=MS), so that the scan of the small sample lasts long enough to
# be seen.
SLOW_SCAN_MS = 4000


def cli(*args, cwd):
    run = subprocess.run([CLI, *args], cwd=cwd, capture_output=True)
    if run.returncode != 0:
        raise AssertionError(f'varkinet-cli {" ".join(args)} failed: {run.stderr.decode()}')
    return run.stdout


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def chromium(scratch, prefs=None):
    """A headless Chromium that saves downloads into scratch/downloads."""
    downloads = os.path.join(scratch, 'downloads')
    os.makedirs(downloads, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for flag in ('--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
                 '--disable-background-networking', '--disable-component-update', '--disable-sync',
                 '--window-size=1200,1000', f'--user-data-dir={os.path.join(scratch, "profile")}'):
        options.add_argument(flag)
    options.add_experimental_option('prefs', {
        'download.default_directory': downloads,
        'download.prompt_for_download': False,
        **(prefs or {}),
    })
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
    return driver, downloads


def role(node):
    return node.get('role', {}).get('value')


def name(node):
    return node.get('name', {}).get('value', '')


def description(node):
    return node.get('description', {}).get('value', '')


def prop(node, key):
    for p in node.get('properties', []):
        if p['name'] == key:
            return p['value'].get('value')
    return None


# Every element that is displayed and wider inside than its box, unless it
# is a box of its own (it scrolls or clips what it holds), and how wide
# the document is against the window.
OVERFLOW = """
const wide = [];
for (const e of document.querySelectorAll('html, body, body *')) {
  if (e.getClientRects().length === 0) continue;
  const overflow = getComputedStyle(e).overflowX;
  if (overflow === 'auto' || overflow === 'scroll' || overflow === 'hidden') continue;
  if (e.scrollWidth > e.clientWidth + 1) {
    const text = (e.innerText || '').trim().slice(0, 40).replace(/\\s+/g, ' ');
    wide.push(`<${e.tagName.toLowerCase()}> "${text}": ${e.scrollWidth} px in ${e.clientWidth}`);
  }
}
return {wide, document: document.documentElement.scrollWidth, window: window.innerWidth};
"""


# The browsers the tests share, by their preferences: one for the file, and
# one more for a preference the browser reads only as it starts.
BROWSERS = {}
SCRATCH = None


def browser(prefs):
    key = repr(sorted((prefs or {}).items()))
    if key not in BROWSERS:
        BROWSERS[key] = chromium(os.path.join(SCRATCH, f'browser-{len(BROWSERS)}'), prefs)
    return BROWSERS[key]


def setUpModule():
    global SCRATCH
    SCRATCH = tempfile.mkdtemp(prefix='varkinet-access-')


def tearDownModule():
    for driver, _ in BROWSERS.values():
        driver.quit()
    shutil.rmtree(SCRATCH, ignore_errors=True)


class Harness(unittest.TestCase):
    """A fresh tab for each test, in the browser of the class's preferences."""

    prefs = None
    query = ''
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.driver, cls.downloads = browser(cls.prefs)
        cls.scratch = SCRATCH
        cls.page_url = 'file://' + os.path.abspath(PAGE)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.scratch)
        shutil.copy(os.path.join(SAMPLE, 'motions.dat'), os.path.join(self.work, 'a.dat'))
        for entry in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, entry))
        old = self.driver.current_window_handle
        self.driver.switch_to.new_window('tab')
        new = self.driver.current_window_handle
        self.driver.switch_to.window(old)
        self.driver.close()
        self.driver.switch_to.window(new)
        self.driver.get(self.page_url + self.query)
        self.wait_for(lambda: self.find('button', 'Motion database') and self.find('button', 'Motion database')[0]
                      .is_enabled(), 'the page to start')

    def wait_for(self, condition, message=''):
        def attempt(_):
            try:
                return condition()
            except StaleElementReferenceException:
                return False
        return WebDriverWait(self.driver, TIMEOUT, poll_frequency=0.1).until(attempt, message)

    # --- The accessibility tree ------------------------------------------

    def nodes(self):
        """The accessibility tree's nodes that are not ignored, in order."""
        return [n for n in self.driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
                if not n.get('ignored')]

    def element(self, node):
        """The DOM element of an accessibility node, as a WebElement."""
        found = self.driver.execute_cdp_cmd('DOM.resolveNode', {'backendNodeId': node['backendDOMNodeId']})
        self.driver.execute_cdp_cmd('Runtime.callFunctionOn', {
            'objectId': found['object']['objectId'],
            'functionDeclaration': 'function () { window.varkinetAccessPick = this; }'})
        return self.driver.execute_script(
            'const e = window.varkinetAccessPick; delete window.varkinetAccessPick; return e;')

    def find_nodes(self, wanted_role, wanted_name=None, within=None, nodes=None):
        """The nodes of a role (and a name, or a name matching a compiled
        pattern), inside node `within` if given."""
        nodes = nodes if nodes is not None else self.nodes()
        parents = {n['nodeId']: n.get('parentId') for n in nodes}
        found = []
        for n in nodes:
            if role(n) != wanted_role:
                continue
            if isinstance(wanted_name, str) and name(n) != wanted_name:
                continue
            if isinstance(wanted_name, re.Pattern) and not wanted_name.search(name(n)):
                continue
            if within is not None:
                up = parents.get(n['nodeId'])
                while up is not None and up != within['nodeId']:
                    up = parents.get(up)
                if up is None:
                    continue
            found.append(n)
        return found

    def find(self, wanted_role, wanted_name=None, within=None):
        return [self.element(n) for n in self.find_nodes(wanted_role, wanted_name, within)]

    def the_node(self, wanted_role, wanted_name=None, within=None):
        found = self.find_nodes(wanted_role, wanted_name, within)
        self.assertEqual(len(found), 1, f'{wanted_role}s named {wanted_name!r}: {[name(n) for n in found]}')
        return found[0]

    def the(self, wanted_role, wanted_name=None, within=None):
        return self.element(self.the_node(wanted_role, wanted_name, within))

    # --- Keys and focus -----------------------------------------------------

    def press(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def shift_tab(self):
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()

    def active(self):
        return self.driver.switch_to.active_element

    def focused(self):
        """The focused element's role and accessible name, as Chromium
        computes them."""
        active = self.active()
        return active.aria_role, active.accessible_name

    def focus_is(self, wanted_role, wanted_name):
        got_role, got_name = self.focused()
        if got_role != wanted_role:
            return False
        return got_name == wanted_name if isinstance(wanted_name, str) else bool(wanted_name.search(got_name))

    def tab_to(self, wanted, backwards=False, limit=40):
        """Presses Tab (or Shift+Tab) until `wanted()` holds of the focus;
        fails naming the controls passed."""
        passed, seen = [], []
        for _ in range(limit):
            if backwards:
                self.shift_tab()
            else:
                self.press(Keys.TAB)
            if wanted():
                return self.active()
            if self.active() in seen:
                break  # round the page once
            seen.append(self.active())
            passed.append(self.focused())
        self.fail(f'{"Shift+" if backwards else ""}Tab never reached it; it went through {passed}')

    def wait_for_focus(self, wanted, message):
        try:
            return self.wait_for(wanted, message)
        except TimeoutException:
            self.fail(f'{message}: focus is on {self.focused()} '
                      f'({self.driver.execute_script("return document.activeElement.outerHTML.slice(0, 200)")})')

    # --- The page's work ------------------------------------------------------

    def mod_zip(self, folder, replacements):
        """A mod .zip made with the CLI: the sample with the motions at the
        given indices replaced by the records at the others."""
        args = []
        for index, source in replacements.items():
            record = f'{folder}-{source}.bin'
            cli('extract', 'a.dat', '--index', str(source), record, cwd=self.work)
            args += ['--index', str(index), record]
        cli('replace', 'a.dat', *args, '--output', f'{folder}.dat', cwd=self.work)
        cli('diff', 'a.dat', f'{folder}.dat', '--write-mod', folder, cwd=self.work)
        archive = os.path.join(self.work, f'{folder}.zip')
        with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
            for entry in sorted(os.listdir(os.path.join(self.work, folder))):
                z.write(os.path.join(self.work, folder, entry), f'{folder}/{entry}')
        return archive

    def choose(self, control, *paths):
        """File choosers cannot be driven by keys: the files are set on the
        input itself."""
        control.send_keys('\n'.join(os.path.abspath(p) for p in paths))

    def downloaded(self, before):
        def finished():
            new = set(os.listdir(self.downloads)) - before
            done = [n for n in new if not n.endswith('.crdownload')]
            return done[0] if done and len(new) == 1 else None
        entry = self.wait_for(finished, 'the download to finish')
        return read(os.path.join(self.downloads, entry)), entry

    def open_database(self, path):
        """Chooses the database and waits for its name to be shown."""
        self.choose(self.the('button', 'Motion database'), path)
        self.wait_for(lambda: os.path.basename(path) in self.driver.execute_script('return document.body.innerText;')
                      and self.the('button', 'Mod').is_enabled(), 'the database to open')

    def description_of(self, element):
        """The text of what an element's aria-describedby names."""
        return self.driver.execute_script('''
          const ids = (arguments[0].getAttribute('aria-describedby') || '').split(/\\s+/).filter(Boolean);
          return ids.map((id) => (document.getElementById(id) || {textContent: ''}).textContent.trim()).join(' ');''',
            element)

    def alert_text(self):
        alerts = self.find_nodes('alert')
        return ' '.join(self.element(n).text for n in alerts)

    def show_view(self, view):
        """Selects the tab of `view` with the mouse."""
        self.the('tab', view).click()
        self.wait_for(lambda: self.find_nodes('tabpanel', view), f'the {view} panel')

    def mod_names(self):
        """The mods in load order, as their Move down buttons' descriptions
        name them."""
        listing = self.the_node('list', 'Mods in load order')
        nodes = self.nodes()
        return [description(n) for n in self.find_nodes('button', 'Move down', within=listing, nodes=nodes)]


class KeyboardTest(Harness):

    def in_plan_summary(self, changes):
        """Whether the focus is on the plan's summary: in the plan's step,
        focusable from a script only, saying how many motions change."""
        plan = self.find_nodes('region', '3. The plan')
        if not plan:
            return False
        active = self.active()
        inside = self.driver.execute_script(
            'return arguments[0].contains(arguments[1]) && arguments[1] !== arguments[0];',
            self.element(plan[0]), active)
        return inside and active.get_attribute('tabindex') == '-1' and re.search(rf'\b{changes} motions\b', active.text)

    def test_the_players_path_by_keyboard_saves_what_the_cli_applies(self):
        run_mod = self.mod_zip('run-mod', {1: 2})
        idle_mod = self.mod_zip('idle-mod', {3: 0, 6: 7})
        extra_mod = self.mod_zip('extra-mod', {5: 4})
        # The views first, the player's selected; Tab goes on into its panel.
        self.tab_to(lambda: self.focused()[0] == 'tab')
        self.assertEqual(self.focused(), ('tab', 'Apply mods'))
        self.assertEqual(self.active().get_attribute('aria-selected'), 'true')
        database = self.tab_to(lambda: self.focus_is('button', 'Motion database'))

        self.choose(database, os.path.join(self.work, 'a.dat'))
        self.wait_for_focus(lambda: self.focus_is('button', 'Mod'), 'after choosing the database, focus on "Mod"')
        self.choose(self.active(), run_mod, idle_mod, extra_mod)
        self.wait_for_focus(lambda: self.in_plan_summary(4), 'after adding the mods, focus on the plan\'s summary')

        # Back to the list by Shift+Tab: the last mod removed by Enter, focus
        # on the Remove of the one before it.
        self.assertEqual(self.mod_names(), ['run-mod', 'idle-mod', 'extra-mod'])
        self.tab_to(lambda: self.focus_is('button', 'Remove')
                    and self.description_of(self.active()) == 'extra-mod', backwards=True)
        self.press(Keys.ENTER)
        self.wait_for(lambda: self.mod_names() == ['run-mod', 'idle-mod'], 'the last mod to be removed')
        self.wait_for_focus(lambda: self.focus_is('button', 'Remove') and self.description_of(self.active()) == 'idle-mod',
                            'after removing the last mod, focus on the "Remove" of the one before')

        # The first mod moved down by Enter, and back up by Space on the
        # button focus lands on.
        self.tab_to(lambda: self.focus_is('button', 'Move down')
                    and self.description_of(self.active()) == 'run-mod', backwards=True)
        self.press(Keys.ENTER)
        self.wait_for(lambda: self.mod_names() == ['idle-mod', 'run-mod'], 'the mod to move down')
        self.wait_for_focus(lambda: self.focus_is('button', 'Move down'),
                            'after moving a mod, focus on the neighbouring item\'s "Move down"')
        self.press(Keys.SPACE)
        self.wait_for(lambda: self.mod_names() == ['run-mod', 'idle-mod'], 'the mod to move back')
        self.wait_for_focus(lambda: self.focus_is('button', 'Move down'),
                            'after moving a mod again, focus on a "Move down"')

        # On to Save, named after the database; Enter saves what the CLI applies.
        self.wait_for(lambda: [n for n in self.find_nodes('button', re.compile(r'^Save .*a\.dat'))
                               if not prop(n, 'disabled')], 'the result\'s Save')
        self.tab_to(lambda: self.focus_is('button', re.compile(r'^Save .*a\.dat')))
        before = set(os.listdir(self.downloads))
        self.press(Keys.ENTER)
        saved, _ = self.downloaded(before)
        cli('apply', 'a.dat', 'run-mod', 'idle-mod', '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))

        # Carried on: focus on the line naming the new current step.
        self.tab_to(lambda: self.focus_is('button', 'Continue with this result'))
        self.press(Keys.ENTER)
        self.wait_for_focus(lambda: self.active().tag_name not in ('body', 'button', 'input')
                            and '2 mods' in self.active().text,
                            'after "Continue with this result", focus on the status line naming the step')

    def test_a_replace_in_the_tools_by_keyboard_saves_what_the_cli_replaces(self):
        cli('extract', 'a.dat', '--index', '2', 'jump.bin', cwd=self.work)
        database = self.tab_to(lambda: self.focus_is('button', 'Motion database'))
        self.choose(database, os.path.join(self.work, 'a.dat'))
        self.wait_for_focus(lambda: self.focus_is('button', 'Mod'), 'after choosing the database, focus on "Mod"')

        # Back to the views' tabs; the arrow moves to the tools and selects them.
        self.tab_to(lambda: self.focused()[0] == 'tab', backwards=True)
        self.assertEqual(self.focused(), ('tab', 'Apply mods'))
        self.press(Keys.ARROW_RIGHT)
        self.wait_for_focus(lambda: self.focus_is('tab', "Modder's tools")
                            and self.active().get_attribute('aria-selected') == 'true',
                            'the right arrow to select "Modder\'s tools"')
        self.wait_for(lambda: self.find_nodes('tabpanel', "Modder's tools"), 'the tools\' panel')

        # Motion 1 by the arrows and Space, its file, and Replace by Enter.
        listbox = self.tab_to(lambda: self.focus_is('listbox', 'Motions'))
        self.wait_for(lambda: len(self.find_nodes('option', within=self.the_node('listbox', 'Motions'))) == 10,
                      'the motions listed')
        self.press(Keys.HOME, Keys.ARROW_DOWN, Keys.SPACE)

        def selected():
            options = listbox.find_elements('css selector', '[role=option][aria-selected=true]')
            return [o.text.split(' ')[0] for o in options]
        self.wait_for(lambda: selected() == ['1'], 'motion 1 to be selected')
        files = self.tab_to(lambda: self.focus_is('button', 'Replacement files'))
        self.choose(files, os.path.join(self.work, 'jump.bin'))
        self.tab_to(lambda: self.focus_is('button', 'Replace'))
        self.press(Keys.ENTER)
        tools = self.the('tabpanel', "Modder's tools")
        self.wait_for_focus(lambda: self.active().tag_name not in ('body', 'button', 'input') and self.active().text
                            and self.driver.execute_script('return arguments[0].contains(arguments[1]);',
                                                           tools, self.active()),
                            'after Replace, focus on its message')
        self.assertEqual(self.alert_text().strip(), '')

        self.tab_to(lambda: self.focus_is('button', re.compile(r'^Save\b')))
        before = set(os.listdir(self.downloads))
        self.press(Keys.ENTER)
        saved, _ = self.downloaded(before)
        cli('replace', 'a.dat', '--index', '1', 'jump.bin', '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))


class LayoutTest(Harness):

    def overflow(self):
        seen = self.driver.execute_script(OVERFLOW)
        wide = list(seen['wide'])
        if seen['document'] > seen['window']:
            wide.append(f'the document: {seen["document"]} px in a window of {seen["window"]}')
        return wide

    def test_nothing_is_wider_than_a_phone_or_a_page_at_200_percent(self):
        run_mod = self.mod_zip('run-mod', {1: 2})
        idle_mod = self.mod_zip('idle-mod', {3: 0, 6: 7})
        shutil.copy(os.path.join(SAMPLE, 'motions_v2.dat'), os.path.join(self.work, 'b.dat'))
        # 390 px: a phone; 640 px: a laptop's 1280 px at 200% zoom.
        for width, scale in ((390, 3), (640, 2)):
            with self.subTest(width=width):
                self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
                    'width': width, 'height': 800, 'deviceScaleFactor': scale, 'mobile': False})
                self.driver.get(self.page_url)
                self.wait_for(lambda: self.find('button', 'Motion database')[0].is_enabled(), 'the page to start')
                self.show_view('Apply mods')
                self.open_database(os.path.join(self.work, 'a.dat'))
                self.choose(self.the('button', 'Mod'), run_mod, idle_mod)
                self.wait_for(lambda: self.find_nodes('table'), 'the plan\'s table')
                self.assertEqual(self.overflow(), [], 'with the plan shown')

                self.show_view("Modder's tools")
                self.choose(self.the('button', 'Second database'), os.path.join(self.work, 'b.dat'))
                self.wait_for(lambda: self.the('button', 'Diff').is_enabled(), 'the second database to be taken')
                tables = len(self.find_nodes('table'))
                self.the('button', 'Diff').click()
                self.wait_for(lambda: len(self.find_nodes('table')) > tables, 'the diff\'s table')
                self.assertEqual(self.alert_text().strip(), '')
                self.assertEqual(self.overflow(), [], 'with the diff shown')
        self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})


class LargeFontTest(Harness):
    """A browser of its own: the default font size is a preference read as
    it starts."""

    prefs = {'webkit.webprefs.default_font_size': 24}

    def test_at_a_24_px_font_each_row_is_hit_where_it_is_drawn(self):
        self.assertEqual(self.driver.execute_script('return getComputedStyle(document.documentElement).fontSize'),
                         '24px', 'the default font size preference')
        self.open_database(os.path.join(self.work, 'a.dat'))
        self.show_view("Modder's tools")
        listbox = self.the('listbox', 'Motions')
        self.wait_for(lambda: len(self.find_nodes('option', within=self.the_node('listbox', 'Motions'))) == 10,
                      'the motions listed')
        self.driver.execute_script('arguments[0].scrollIntoView({block: "start"});', listbox)
        # Each row wholly in the list's view, and the rows elementFromPoint
        # finds at its centre and just inside its top and bottom edges.
        rows = self.driver.execute_script('''
          const list = arguments[0];
          const box = list.getBoundingClientRect();
          const top = box.top + list.clientTop, bottom = Math.min(top + list.clientHeight, innerHeight);
          const found = (x, y) => {
            const hit = document.elementFromPoint(x, y);
            const row = hit && hit.closest('[role=option]');
            return row ? row.textContent : String(hit && hit.tagName);
          };
          const rows = [];
          for (const row of list.querySelectorAll('[role=option]')) {
            const r = row.getBoundingClientRect();
            if (r.height === 0 || r.top < top || r.bottom > bottom) continue;
            const x = r.left + r.width / 2;
            const points = [r.top + 2, r.top + r.height / 2, r.bottom - 2].map((y) => [x, y]);
            rows.push({text: row.textContent, points, hits: points.map(([x, y]) => found(x, y))});
          }
          return rows;''', listbox)
        self.assertGreaterEqual(len(rows), 3, 'rows in view')
        self.assertEqual([r['hits'] for r in rows], [[r['text']] * 3 for r in rows],
                         'the row found at the top, the centre and the bottom of each row')
        # A click at the centre, then just above the bottom edge, selects
        # the row drawn there.
        for row in rows:
            for x, y in row['points'][1:]:
                with self.subTest(row=row['text'], y=y):
                    actions = ActionChains(self.driver)
                    actions.w3c_actions.pointer_action.move_to_location(int(x), int(y))
                    actions.w3c_actions.pointer_action.click()
                    actions.perform()
                    selected = lambda: [o.text for o in listbox.find_elements(
                        'css selector', '[role=option][aria-selected=true]')]
                    try:
                        self.wait_for(lambda: selected() == [row['text']], 'the click to select the row')
                    except TimeoutException:
                        self.fail(f'a click on {row["text"]!r} selected {selected()}')


class AccessibilityTreeTest(Harness):

    query = f'?slow={SLOW_SCAN_MS}'

    def test_the_tree_holds_the_regions_the_names_and_the_progress(self):
        problems = []

        def check(condition, problem):
            if not condition:
                problems.append(problem)

        # Both live regions are in the tree while empty: the alert as the
        # page loads, the status (which greets the player) once emptied here.
        nodes = self.nodes()
        alerts = self.find_nodes('alert', nodes=nodes)
        statuses = self.find_nodes('status', nodes=nodes)
        check(len(alerts) == 1, 'an alert region, in the tree while empty')
        if alerts:
            check(self.element(alerts[0]).text == '', f'the alert empty on load: {self.element(alerts[0]).text!r}')
        check(len(statuses) == 1, 'a status region')
        if statuses:
            status = self.element(statuses[0])
            said = self.driver.execute_script('const said = arguments[0].textContent; arguments[0].textContent = "";'
                                              'return said;', status)
            check(len(self.find_nodes('status')) == 1, 'the status region, in the tree while empty')
            self.driver.execute_script('arguments[0].textContent = arguments[1];', status, said)
        nodes = self.nodes()

        tablists = self.find_nodes('tablist', 'Views', nodes=nodes)
        check(len(tablists) == 1, 'a tablist named "Views"')
        if tablists:
            tabs = self.find_nodes('tab', within=tablists[0], nodes=nodes)
            check([(name(t), prop(t, 'selected')) for t in tabs] == [('Apply mods', True), ("Modder's tools", False)],
                  f'the tabs "Apply mods" (selected) and "Modder\'s tools": {[(name(t), prop(t, "selected")) for t in tabs]}')
        check(len(self.find_nodes('tabpanel', 'Apply mods', nodes=nodes)) == 1, 'a tabpanel named "Apply mods"')

        steps = ["1. Your game's motion database", '2. Mods, in load order', '3. The plan', '4. Save']
        regions = [name(n) for n in self.find_nodes('region', nodes=nodes) if name(n) in steps]
        check(len(regions) == 4, f'the four steps\' regions: {regions}')
        if len(regions) == 4:
            order = self.driver.execute_script('''
              const [a, b, c, d] = arguments;
              return [[a, b], [b, c], [c, d]].every(([x, y]) => x.compareDocumentPosition(y) & 4);''',
                *[self.the('region', step) for step in steps])
            check(order, 'the steps in order')

        # The scan of the database, slowed: a bar with its value, and Cancel.
        self.choose(self.the('button', 'Motion database'), os.path.join(self.work, 'a.dat'))
        bar = None
        deadline = time.monotonic() + SLOW_SCAN_MS / 1000
        while bar is None and time.monotonic() < deadline:
            bars = self.find_nodes('progressbar')
            bar = bars[0] if bars else None
            time.sleep(0.05)
        check(bar is not None, 'a progressbar while the database is scanned')
        if bar is not None:
            check(name(bar) != '', 'the progressbar named after its work')
            check(prop(bar, 'valuemin') == 0 and prop(bar, 'valuemax') == 100,
                  f'the progressbar from 0 to 100: {prop(bar, "valuemin")} to {prop(bar, "valuemax")}')
            value = bar.get('value', {}).get('value')
            check(value is not None and 0 <= float(value) <= 100, f'the progressbar\'s value: {value!r}')
            check(len(self.find_nodes('button', 'Cancel')) == 1, 'a "Cancel" button beside the progressbar')

        # A disabled button says why: in the player's view with the database
        # open and no mods, and in the tools with no motion selected.
        self.wait_for(lambda: not self.find_nodes('progressbar'), 'the scan to end')
        disabled = []
        for view in ('Apply mods', "Modder's tools"):
            self.show_view(view)
            disabled += [(view, name(n), description(n)) for n in self.find_nodes('button')
                         if prop(n, 'disabled')]
        check(disabled != [], 'a disabled button to look at, in either view')
        for view, button, why in disabled:
            check(why != '', f'the disabled "{button}" in {view} saying why')

        # Save is named after the file and described by the result.
        self.show_view('Apply mods')
        self.choose(self.the('button', 'Mod'), self.mod_zip('run-mod', {1: 2}))
        def saves():
            return [n for n in self.find_nodes('button', re.compile(r'^Save\b')) if not prop(n, 'disabled')]
        try:
            self.wait_for(saves, 'the result\'s Save')
        except TimeoutException:
            problems.append('a Save button that can be pressed once the mod is applied')
        for save in saves():
            check(re.match(r'^Save .*a\.dat', name(save)), f'Save named after the file: {name(save)!r}')
            check(description(save) != '', f'"{name(save)}" described by its result')
        self.assertEqual(problems, [])


if __name__ == '__main__':
    PAGE, CLI, SAMPLE = sys.argv[1:4]
    for path, what in ((PAGE, 'the page'), (CLI, 'the native varkinet-cli (build the ci preset first)')):
        if not os.path.isfile(path):
            sys.exit(f'page_access_test: {path} is missing: {what}')
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]])
