#!/usr/bin/python3
"""The browser page, driven in Chromium, Firefox or WebKit from its file:// URL, checked
against the native command line: every file the page saves must hold the
same bytes as the one varkinet-cli writes from the same inputs.

Usage: page_test.py PAGE NATIVE_CLI SAMPLE_DIR ENGINE [unittest arguments...]
ENGINE is chromium, firefox (through firefox_bridge.mjs) or webkit (under X).
"""

import http.server
import json
import os
import shutil
import subprocess
import struct
import sys
import tempfile
import threading
import time
import unittest
import warnings
import zipfile
import zlib

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = CLI = SAMPLE = None
ENGINE = 'chromium'
FIREFOX = '/usr/bin/firefox-esr'
MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
TIMEOUT = 30


def cli(*args, cwd, check=True):
    """Runs the native command line; gives (exit status, stdout, stderr)."""
    run = subprocess.run([CLI, *args], cwd=cwd, capture_output=True)
    if check and run.returncode != 0:
        raise AssertionError(f'varkinet-cli {" ".join(args)} failed: {run.stderr.decode()}')
    return run.returncode, run.stdout, run.stderr.decode()


def cli_message(stderr):
    """The CLI's first error line without its "varkinet-cli: " prefix."""
    line = stderr.splitlines()[0]
    prefix = 'varkinet-cli: '
    assert line.startswith(prefix), line
    return line[len(prefix):]


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def append_zero_bomb(path, name, size, aliases):
    """Adds to the zip at `path` an entry `name` of `size` zero bytes,
    deflated, and `aliases` more entries that point at its stream, each with
    a wrong CRC-32. The stream is one block of 16 MiB of zeros, compressed
    once with a full flush (which makes each repetition byte for byte the
    same) and repeated."""
    block = 16 << 20
    assert size % block == 0
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    segment = packer.compress(bytes(block)) + packer.flush(zlib.Z_FULL_FLUSH)
    stream = segment * (size // block) + packer.flush(zlib.Z_FINISH)
    data = bytearray(read(path))
    end = data.rfind(b'PK\x05\x06')
    count, directory_size, directory_offset = struct.unpack_from('<HII', data, end + 10)
    directory = bytes(data[directory_offset:directory_offset + directory_size])
    local = directory_offset
    encoded = name.encode()
    header = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, 0x12345678,
                         len(stream), size, len(encoded), 0) + encoded
    body = header + stream
    entries = []
    for k in range(aliases + 1):
        entry_name = encoded if k == 0 else f'{name}-{k}'.encode()
        entries.append(struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, 0x12345678,
                                   len(stream), size, len(entry_name), 0, 0, 0, 0, 0, local) + entry_name)
    new_directory = directory + b''.join(entries)
    total = count + aliases + 1
    end_record = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, total, total, len(new_directory),
                             directory_offset + len(body), 0)
    with open(path, 'wb') as f:
        f.write(bytes(data[:directory_offset]) + body + new_directory + end_record)


# In WebKit, which has no network log: what the page's policy stops, in the
# page and, as the page repeats them on its document, in its worker.
LISTEN_FOR_VIOLATIONS = """
window.varkinetTestViolations = [];
document.addEventListener('securitypolicyviolation',
                          (e) => window.varkinetTestViolations.push(e.blockedURI));
"""


def accessible_name(element):
    """The element's accessible name. WebKit's driver fails, with no
    message, on an element that has none (an empty alert)."""
    if ENGINE != 'webkit':
        return element.accessible_name
    try:
        return element.accessible_name
    except WebDriverException:
        return ''


def shown_text(driver, element):
    """The element's text as shown. WebKit's driver gives an empty text for
    an element with `overflow: hidden`, as the list's options have (a long
    name ends in an ellipsis), though it is displayed and its innerText is
    right; there the page's own innerText is read."""
    if ENGINE != 'webkit':
        return element.text
    return driver.execute_script('return arguments[0].innerText;', element)


def tree_pss(root):
    """The proportional set size, in bytes, of process `root` and all its
    descendants: a browser's memory, whichever of its processes holds it."""
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as f:
                    parent = int(f.read().rsplit(')', 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(parent, []).append(int(entry))
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo += children.get(pid, [])
        try:
            with open(f'/proc/{pid}/smaps_rollup') as f:
                total += sum(int(line.split()[1]) * 1024 for line in f if line.startswith('Pss:'))
        except OSError:
            pass
    return total


class LoopbackServer:
    """A page on 127.0.0.1 that the browser must be seen to ask for, so that
    a check that sees no request is known to be able to see one."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = b'<!DOCTYPE html><title>probe</title>'
                self.send_response(200)
                self.send_header('Content-Type', 'text/html')
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass
        self.httpd = http.server.HTTPServer(('127.0.0.1', 0), Handler)
        self.url = f'http://127.0.0.1:{self.httpd.server_address[1]}/probe'
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Bridge:
    """Firefox through firefox_bridge.mjs: the few WebDriver calls the tests
    make, as Selenium's driver and elements offer them."""

    def __init__(self, profile, downloads):
        env = dict(os.environ, PUPPETEER_SKIP_DOWNLOAD='1')
        self.process = subprocess.Popen(
            ['node', os.path.join(os.path.dirname(os.path.abspath(__file__)), 'firefox_bridge.mjs'),
             FIREFOX, profile, downloads],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)

    def call(self, op, **fields):
        self.process.stdin.write(json.dumps(dict(op=op, **fields)) + '\n')
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError('the Firefox bridge stopped')
        answer = json.loads(line)
        if not answer['ok']:
            raise AssertionError(f'Firefox: {op}: {answer["error"]}')
        return answer.get('value')

    def get(self, url):
        self.call('get', url=url)

    def find_elements(self, by, value, within=None):
        css = {By.CSS_SELECTOR: value, By.TAG_NAME: value, By.ID: f'[id="{value}"]'}[by]
        return [BridgeElement(self, id) for id in self.call('find', css=css, within=within)]

    def find_element(self, by, value):
        found = self.find_elements(by, value)
        if not found:
            raise AssertionError(f'no element {value!r}')
        return found[0]

    def execute_script(self, source, *args):
        return self.call('script', source=source, args=list(args))

    def execute_async_script(self, source, *args):
        return self.call('asyncScript', source=source, args=list(args))

    def quit(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


class BridgeElement:
    def __init__(self, bridge, id):
        self.bridge, self.id = bridge, id

    text = property(lambda self: self.bridge.call('text', id=self.id))
    accessible_name = property(lambda self: self.bridge.call('name', id=self.id))

    def get_attribute(self, name):
        return self.bridge.call('attribute', id=self.id, name=name)

    def is_enabled(self):
        return self.bridge.call('enabled', id=self.id)

    def is_displayed(self):
        return self.bridge.call('displayed', id=self.id)

    def click(self, control=False):
        self.bridge.call('click', id=self.id, control=control)

    def clear(self):
        self.bridge.call('clear', id=self.id)

    def send_keys(self, *keys):
        self.bridge.call('keys', id=self.id, text=''.join(keys))

    def find_elements(self, by, value):
        return self.bridge.find_elements(by, value, within=self.id)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix=f'varkinet-web-{ENGINE}-')
        cls.downloads = os.path.join(cls.scratch, 'downloads')
        os.mkdir(cls.downloads)
        profile = os.path.join(cls.scratch, 'profile')
        if ENGINE == 'chromium':
            options = webdriver.ChromeOptions()
            options.binary_location = '/usr/bin/chromium'
            for flag in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
                         '--no-first-run', '--disable-background-networking',
                         '--disable-component-update', '--disable-sync',
                         '--window-size=1200,1000', f'--user-data-dir={profile}'):
                options.add_argument(flag)
            options.add_experimental_option('prefs', {
                'download.default_directory': cls.downloads,
                'download.prompt_for_download': False,
            })
            options.set_capability('goog:loggingPrefs', {'performance': 'ALL'})
            cls.driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
            # Headless Chromium drops downloads unless told where they go.
            cls.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                       {'behavior': 'allow', 'downloadPath': cls.downloads})
        elif ENGINE == 'firefox':
            os.mkdir(profile)
            cls.driver = Bridge(profile, cls.downloads)
        else:
            # WebKit saves a download into $HOME's Downloads, whatever it is
            # told: the tests' browser has a home of its own, its Downloads
            # emptied before each test.
            os.environ['HOME'] = cls.scratch
            os.environ.pop('XDG_DOWNLOAD_DIR', None)
            cls.downloads = os.path.join(cls.scratch, 'Downloads')
            os.makedirs(cls.downloads, exist_ok=True)
            # Without a user-dirs.dirs naming it, GLib knows no Downloads
            # folder and WebKit saves into $HOME itself.
            config = os.path.join(cls.scratch, '.config')
            os.makedirs(config, exist_ok=True)
            os.environ['XDG_CONFIG_HOME'] = config
            with open(os.path.join(config, 'user-dirs.dirs'), 'w') as f:
                f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
            options = webdriver.WebKitGTKOptions()
            options.binary_location = MINIBROWSER
            options.add_argument('--automation')
            cls.driver = webdriver.WebKitGTK(executable_path='/usr/bin/WebKitWebDriver', options=options)
        cls.page_url = 'file://' + os.path.abspath(PAGE)
        cls.server = LoopbackServer()
        # The path a browser takes whose worker can read no Blob (WebKit
        # from file://): the page reads the slices for the worker.
        if os.environ.get('VARKINET_READS_ON_PAGE') == '1':
            cls.page_url += '?reads=page'
        # The browser's own start-up requests are in the log too; only what
        # follows is the page's.
        cls.requests_seen()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.server.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.scratch)
        shutil.copy(os.path.join(SAMPLE, 'motions.dat'), os.path.join(self.work, 'a.dat'))
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.fresh_page()
        self.driver.get(self.page_url)
        if ENGINE == 'webkit':
            self.driver.execute_script(LISTEN_FOR_VIOLATIONS)
        self.wait_for(lambda: self.control('Motion database').is_enabled() and self.idle())

    def tearDown(self):
        # Whatever the test did, the page may have asked for nothing but
        # itself and the blobs it made.
        self.assertEqual(self.requests_beyond_the_page(), [])

    # --- What an engine and its driver can do -----------------------------------

    def folder_input_takes_folders(self):
        """Gives None where a folder set on the page's folder input arrives as
        its files, or why it does not."""
        folder = os.path.join(self.work, 'probe-folder')
        os.makedirs(folder, exist_ok=True)
        for name in ('one.bin', 'two.bin'):
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(b'x')
        self.driver.execute_script(
            'const input = document.createElement("input"); input.type = "file";'
            'input.webkitdirectory = true; input.id = "probe-folder-input";'
            'document.body.appendChild(input); return null;')
        probe = self.driver.find_element(By.ID, 'probe-folder-input')
        if ENGINE == 'firefox':
            offered = self.driver.call('offer', id=probe.id, path=folder)
        else:
            probe.send_keys(folder)
            offered = {}
        offered['files'] = self.driver.execute_script(
            'const input = document.getElementById("probe-folder-input");'
            'const names = Array.from(input.files, f => f.webkitRelativePath || f.name);'
            'input.remove(); return names;')
        if sorted(offered.get('files', [])) == ['probe-folder/one.bin', 'probe-folder/two.bin']:
            return None
        return (f'{ENGINE}\'s driver cannot choose a folder for a folder input: it gave '
                f'{offered.get("files")} {offered.get("error", "").splitlines()[0] if offered.get("error") else ""}'.strip())

    def need_folder_input(self):
        reason = self.folder_input_takes_folders()
        if reason:
            print(f'\nskipped: {reason}', file=sys.stderr)
            self.skipTest(reason)

    def file_input_takes_several_files(self):
        """Gives None where several files set at once on a file input that
        takes several all arrive, or why they do not."""
        paths = []
        for name in ('first.bin', 'second.bin'):
            paths.append(os.path.join(self.work, name))
            with open(paths[-1], 'wb') as f:
                f.write(b'x')
        self.driver.execute_script(
            'const input = document.createElement("input"); input.type = "file";'
            'input.multiple = true; input.id = "probe-files-input";'
            'document.body.appendChild(input); return null;')
        self.driver.find_element(By.ID, 'probe-files-input').send_keys('\n'.join(paths))
        names = self.driver.execute_script(
            'const input = document.getElementById("probe-files-input");'
            'const names = Array.from(input.files, f => f.name); input.remove(); return names;')
        if sorted(names) == ['first.bin', 'second.bin']:
            return None
        return f'{ENGINE}\'s driver cannot choose several files at once for a file input: it gave {names}'

    def need_several_files(self):
        reason = self.file_input_takes_several_files()
        if reason:
            print(f'\nskipped: {reason}', file=sys.stderr)
            self.skipTest(reason)

    # --- Helpers ------------------------------------------------------------

    def fresh_page(self):
        """A new tab in place of the last test's, in the same browser."""
        if ENGINE == 'firefox':
            self.driver.call('fresh')
            return
        old = self.driver.current_window_handle
        self.driver.switch_to.new_window('tab')
        new = self.driver.current_window_handle
        self.driver.switch_to.window(old)
        self.driver.close()
        self.driver.switch_to.window(new)

    def browser_root(self):
        """The process whose descendants are the browser's."""
        if ENGINE == 'firefox':
            return self.driver.process.pid
        return self.driver.service.process.pid

    @classmethod
    def requests_seen(cls):
        """The URLs the browser asked for since this was last called; in
        WebKit, which has no network log, the requests the page's policy
        stopped, in the page and its worker."""
        if ENGINE == 'chromium':
            urls = []
            for entry in cls.driver.get_log('performance'):
                message = json.loads(entry['message'])['message']
                if message['method'] == 'Network.requestWillBeSent':
                    urls.append(message['params']['request']['url'])
            return urls
        if ENGINE == 'firefox':
            return cls.driver.call('requests')
        return cls.driver.execute_script(
            'const seen = window.varkinetTestViolations || []; window.varkinetTestViolations = []; return seen;') or []

    def requests(self):
        return self.requests_seen()

    def requests_beyond_the_page(self):
        # A data: URL leaves nothing: Firefox's network log shows one of
        # its own (a font of 1.5 kB) where a page draws certain text.
        page = self.page_url.split('?')[0]
        return [url for url in self.requests()
                if url.split('?')[0] != page and not url.startswith(('blob:', 'data:'))]

    def wait_for(self, condition, message=''):
        def attempt(_):
            try:
                return condition()
            except StaleElementReferenceException:
                return False

        return WebDriverWait(self.driver, TIMEOUT).until(attempt, message)

    def controls(self, name, css='input, button, [role]'):
        """The controls of accessible name `name` (a name ending in "…"
        stands for any name that starts so)."""
        def named(e):
            try:
                shown = accessible_name(e)
            except StaleElementReferenceException:
                return False  # redrawn meanwhile: not the control looked for now
            return shown.startswith(name[:-1]) if name.endswith('…') else shown == name
        return [e for e in self.driver.find_elements(By.CSS_SELECTOR, css) if named(e)]

    def control(self, name, css='input, button, [role]'):
        """The one control named `name`; of several, the one displayed."""
        found = self.controls(name, css)
        if len(found) > 1:
            found = [e for e in found if e.is_displayed()]
        self.assertEqual(len(found), 1, f'controls named {name!r}')
        return found[0]

    def visible_button(self, name):
        buttons = [b for b in self.controls(name, 'button') if b.is_displayed()]
        return buttons[0] if len(buttons) == 1 else None

    def text_of(self, css):
        return self.driver.execute_script(
            'const e = document.querySelector(arguments[0]); return e ? e.textContent : null;', css)

    def alert(self):
        # Read as text: the alert region is out of sight (its words are
        # also beside the control), which a driver's .text leaves out.
        return self.text_of('[role=alert]')

    def status(self):
        return self.text_of('[role=status]')

    def idle(self):
        return self.driver.find_element(By.TAG_NAME, 'main').get_attribute('aria-busy') != 'true'

    def choose(self, name, *paths):
        self.control(name).send_keys('\n'.join(os.path.abspath(p) for p in paths))

    def view(self, name):
        """Selects the view (tab) named `name`."""
        tab = self.control(name, '[role=tab]')
        if tab.get_attribute('aria-selected') != 'true':
            tab.click()
            self.wait_for(lambda: tab.get_attribute('aria-selected') == 'true')

    def option_texts(self):
        self.view("Modder's tools")
        listbox = self.control('Motions')
        return [shown_text(self.driver, o) for o in listbox.find_elements(By.CSS_SELECTOR, '[role=option]')]

    def database_line(self):
        return self.text_of('#database-name') or ''

    def open_database(self, path, expected_count=None):
        self.view('Apply mods')
        self.choose('Motion database', path)
        self.wait_for(lambda: self.idle() and (self.alert() or self.database_line()),
                      'the database opens or fails')
        if expected_count is not None:
            self.assertEqual(self.alert(), '')
            self.assertIn(f' {expected_count} motions', self.database_line())
            self.wait_for(lambda: len(self.option_texts()) == expected_count)

    def scanned(self):
        """Waits for the scan to finish; gives the database's line."""
        self.wait_for(lambda: ', hash ' in self.database_line(), 'the scan to finish')
        return self.database_line()

    def mod_names(self):
        mods = self.control('Mods in load order', '[aria-label]')
        return [shown_text(self.driver, li).split('Move up')[0].strip()
                for li in mods.find_elements(By.TAG_NAME, 'li')]

    def plan_rows(self):
        plan = self.driver.find_element(By.CSS_SELECTOR, '#plan table')
        return [[td.text for td in tr.find_elements(By.TAG_NAME, 'td')]
                for tr in plan.find_elements(By.CSS_SELECTOR, 'tbody tr')]

    def plan_summary(self):
        return self.text_of('#plan-summary')

    def option(self, index):
        for o in self.control('Motions').find_elements(By.CSS_SELECTOR, '[role=option]'):
            if shown_text(self.driver, o).split(' ', 1)[0] == str(index):
                return o
        raise AssertionError(f'no option for motion {index}')

    def select(self, *indices):
        self.option(indices[0]).click()
        for index in indices[1:]:
            if ENGINE == 'firefox':
                self.option(index).click(control=True)
            else:
                ActionChains(self.driver).key_down(Keys.CONTROL).click(self.option(index)).key_up(Keys.CONTROL).perform()
        self.wait_for(lambda: sorted(int(shown_text(self.driver, o).split(' ')[0]) for o in self.selected_options())
                      == sorted(indices))

    def selected_options(self):
        return self.control('Motions').find_elements(By.CSS_SELECTOR, '[role=option][aria-selected=true]')

    def save(self, name='Save …'):
        """Clicks the one visible Save (of the view shown) and gives the
        downloaded file's bytes and name."""
        def ready():
            button = self.visible_button(name)
            return self.idle() and (self.alert() or (button and button.is_enabled()))
        self.wait_for(ready, 'a result to save')
        self.assertEqual(self.alert(), '')
        # Each save of a test finds the folder empty: a browser may save a
        # file of the same name over the last (WebKit) or beside it.
        for old in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, old))
        before = set()
        self.visible_button(name).click()

        def finished():
            new = [n for n in set(os.listdir(self.downloads)) - before]
            done = [n for n in new if not n.endswith(('.crdownload', '.part', '.download'))]
            return done[0] if done and len(new) == 1 else None
        name = self.wait_for(finished, 'the download to finish')
        return read(os.path.join(self.downloads, name)), name

    def zip_mod(self, folder):
        """Zips the mod folder `folder` of the work folder as its one folder."""
        archive = os.path.join(self.work, f'{folder}.zip')
        with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
            for name in sorted(os.listdir(os.path.join(self.work, folder))):
                z.write(os.path.join(self.work, folder, name), f'{folder}/{name}')
        return archive

    def focused(self):
        """The focused element's accessible name or, for one that has none,
        its text."""
        # Found by a mark of the test's: not every driver gives an element
        # back from a script.
        self.driver.execute_script('document.activeElement.setAttribute("data-test-focused", "");')
        element = self.driver.find_element(By.CSS_SELECTOR, '[data-test-focused]')
        name = accessible_name(element)
        text = self.driver.execute_script(
            'const e = document.activeElement; e.removeAttribute("data-test-focused"); return e.textContent;')
        return name or text

    def history(self):
        """The steps of the history, as (name, shown)."""
        listbox = self.control('History', '[aria-label]')
        return [(accessible_name(b), b.get_attribute('aria-current') == 'step')
                for b in listbox.find_elements(By.TAG_NAME, 'button')]

    def wait_for_plan(self, *mods):
        """Waits until the list holds `mods` and their plan is worked out."""
        self.wait_for(lambda: self.mod_names() == list(mods) and self.idle()
                      and self.plan_summary() not in ('', 'Working out the plan…'), 'the plan')
        return self.plan_summary()

    def make_mod(self, folder, replacements):
        """Writes a mod folder with the CLI: the sample with the motions at
        the given indices replaced by the records at the other indices."""
        database = os.path.join(self.work, f'{folder}.dat')
        args = []
        for index, source in replacements.items():
            record = f'{folder}-{source}.bin'
            cli('extract', 'a.dat', '--index', str(source), record, cwd=self.work)
            args += ['--index', str(index), record]
        cli('replace', 'a.dat', *args, '--output', database, cwd=self.work)
        cli('diff', 'a.dat', database, '--write-mod', folder, cwd=self.work)
        return os.path.join(self.work, folder), database

    # --- Tests ----------------------------------------------------------------

    def test_list_and_filter_match_the_cli(self):
        _, out, _ = cli('list', 'a.dat', cwd=self.work)
        lines = [line.replace('\t', ' ') for line in out.decode().splitlines()]
        self.assertGreater(len(lines), 3)
        self.open_database(os.path.join(self.work, 'a.dat'), len(lines))
        self.assertEqual(self.option_texts(), lines)

        # Prefix, any case, in file order; an empty filter shows all again.
        for text in ('s', 'GA', 'caí', 'zz', ''):
            expected = [line for line in lines
                        if line.split(' ', 1)[1].casefold().startswith(text.casefold())]
            field = self.control('Filter')
            field.clear()
            if text:
                field.send_keys(text)
            else:
                field.send_keys('x', Keys.BACKSPACE)
            self.wait_for(lambda: self.option_texts() == expected, f'the view for {text!r}')

    def test_keyboard_selects_and_extraction_saves_the_cli_record(self):
        _, out, _ = cli('list', 'a.dat', cwd=self.work)
        count = len(out.splitlines())
        self.open_database(os.path.join(self.work, 'a.dat'), count)
        listbox = self.control('Motions')
        listbox.send_keys(Keys.END)
        self.wait_for(lambda: listbox.get_attribute('aria-activedescendant'))
        active = self.driver.find_element(By.ID, listbox.get_attribute('aria-activedescendant'))
        self.assertTrue(shown_text(self.driver, active).startswith(f'{count - 1} '))
        listbox.send_keys(Keys.ARROW_UP, Keys.ARROW_UP, Keys.SPACE)
        self.wait_for(lambda: [shown_text(self.driver, o).split(' ')[0] for o in self.selected_options()]
                      == [str(count - 3)])
        listbox.send_keys(Keys.HOME, Keys.ENTER)
        self.wait_for(lambda: len(self.selected_options()) == 2)
        listbox.send_keys(Keys.ENTER)  # toggles motion 0 off again
        self.wait_for(lambda: len(self.selected_options()) == 1)

        self.control('Extract').click()
        saved, _ = self.save()
        cli('extract', 'a.dat', '--index', str(count - 3), 'record.bin', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'record.bin')))

    def test_replacement_saves_the_cli_database(self):
        self.need_several_files()
        cli('extract', 'a.dat', '--index', '2', 'jump.bin', cwd=self.work)
        cli('extract', 'a.dat', '--index', '0', 'walk.bin', cwd=self.work)
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        # Selected 3 then 1: paired by ascending index, files in the order chosen.
        self.select(3, 1)
        self.choose('Replacement files', os.path.join(self.work, 'jump.bin'), os.path.join(self.work, 'walk.bin'))
        # Item by item: WebKit's driver joins a list's items with no line between.
        pairing = [li.text for li in self.driver.find_element(By.ID, 'pairing').find_elements(By.TAG_NAME, 'li')]
        self.assertEqual(len(pairing), 2)
        self.assertTrue(pairing[0].startswith('1 Run') and pairing[0].endswith('jump.bin'), pairing)
        self.assertTrue(pairing[1].startswith('3 Idle') and pairing[1].endswith('walk.bin'), pairing)
        self.control('Replace').click()
        saved, name = self.save()
        # Saved under the database's own name, to replace the game's.
        self.assertEqual(name, 'a.dat')
        cli('replace', 'a.dat', '--index', '1', 'jump.bin', '--index', '3', 'walk.bin',
            '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))

    def test_partial_record_is_refused_as_the_cli_does_and_written_anyway_on_request(self):
        cli('extract', 'a.dat', '--index', '1', 'run.bin', cwd=self.work)
        with open(os.path.join(self.work, 'short.bin'), 'wb') as f:
            f.write(read(os.path.join(self.work, 'run.bin'))[:100])
        status, _, err = cli('replace', 'a.dat', '--index', '1', 'short.bin', '--output', 'x.dat',
                             cwd=self.work, check=False)
        self.assertNotEqual(status, 0)
        expected = cli_message(err).split('; nothing written')[0]

        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.select(1)
        self.choose('Replacement files', os.path.join(self.work, 'short.bin'))
        self.control('Replace').click()
        self.wait_for(lambda: self.idle() and self.alert(), 'the refusal')
        self.assertIn(expected, self.alert())
        self.assertIsNone(self.visible_button('Save …'))
        # The reason is beside the button that overrides it, and has the focus.
        reason = self.driver.execute_script('return document.activeElement.textContent;')
        self.assertIn(expected, reason)

        self.visible_button('Write anyway').click()
        saved, _ = self.save()
        cli('replace', 'a.dat', '--index', '1', 'short.bin', '--force', '--output', 'forced.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'forced.dat')))

    def test_two_mods_a_folder_and_a_zip_apply_as_the_cli_does(self):
        self.need_folder_input()
        folder_mod, _ = self.make_mod('run-mod', {1: 2})
        zipped_mod, _ = self.make_mod('idle-mod', {3: 0, 6: 7})
        archive = os.path.join(self.work, 'idle-mod.zip')
        with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
            for name in sorted(os.listdir(zipped_mod)):
                z.write(os.path.join(zipped_mod, name), f'idle-mod/{name}')

        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.view('Apply mods')
        self.choose('Mod folder', folder_mod)
        self.choose('Mod', archive)
        self.wait_for(lambda: len(self.mod_names()) == 2)
        self.assertEqual(self.mod_names(), ['run-mod', 'idle-mod'])
        saved, _ = self.save()
        cli('apply', 'a.dat', 'run-mod', 'idle-mod', '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))

        rows = self.plan_rows()
        _, out, _ = cli('apply', '--json', '--dry-run', 'a.dat', 'run-mod', 'idle-mod', cwd=self.work)
        expected = [[m['name'], str(m['position']), m['outcome']] for m in json.loads(out)['motions']]
        self.assertEqual([row[1:] for row in rows], expected)
        self.assertEqual(len(expected), 3)

    def test_a_zip_costs_only_what_its_mod_json_names(self):
        # Beside the mod: one entry of 2 GiB of zeros (2 MB deflated) that
        # mod.json does not name, and 9,995 more entries over the same
        # stream, all with a wrong CRC-32: inflating any of them would take
        # the memory it declares, and then fail.
        mod, _ = self.make_mod('lean-mod', {1: 2})
        archive = os.path.join(self.work, 'lean-mod.zip')
        with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
            for name in sorted(os.listdir(mod)):
                z.write(os.path.join(mod, name), f'lean-mod/{name}')
        append_zero_bomb(archive, 'lean-mod/zeros', 2 << 30, aliases=9995)
        self.assertLess(os.path.getsize(archive), 3_000_000)

        # The page reads the zip itself, before any database is open.
        before = tree_pss(self.browser_root())
        peak = before
        started = time.monotonic()
        self.choose('Mod', archive)

        def added():
            nonlocal peak
            peak = max(peak, tree_pss(self.browser_root()))
            return self.idle() and (self.alert() or self.driver.find_elements(By.CSS_SELECTOR, '#mod-list li'))
        self.wait_for(added, 'the mod to be added')
        self.assertEqual(self.alert(), '')
        self.assertLess(time.monotonic() - started, 10)
        # Inflating the 2 GiB would take gigabytes; reading the directory
        # of 10,000 entries and the mod's few files takes a few megabytes.
        self.assertLess(peak - before, 256 << 20, f'the browser grew from {before >> 20} to {peak >> 20} MiB')
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.view('Apply mods')
        saved, _ = self.save()
        cli('apply', 'a.dat', 'lean-mod', '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))

    def test_hostile_mod_json_is_refused_with_the_cli_text(self):
        self.need_folder_input()
        mod, _ = self.make_mod('bad-mod', {1: 2})
        manifest = os.path.join(mod, 'mod.json')
        with open(manifest) as f:
            content = json.load(f)
        content['motions'][0]['file'] = '../../etc/passwd'
        with open(manifest, 'w') as f:
            json.dump(content, f)
        status, _, err = cli('apply', 'a.dat', 'bad-mod', '--output', 'x.dat', cwd=self.work, check=False)
        self.assertNotEqual(status, 0)

        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.view('Apply mods')
        self.choose('Mod folder', mod)
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, '#mod-list li'))
        self.wait_for(lambda: self.idle() and self.alert(), 'the refusal')
        self.assertIn(cli_message(err), self.alert())
        self.assertFalse(self.control('Save', 'button').is_enabled())

    def test_hostile_zips_are_refused(self):
        cases = {
            'climbs out': ([('../mod.json', b'{}')], '".."'),
            'absolute': ([('/mod.json', b'{}')], 'absolute path'),
            'backslash': ([('mod\\mod.json', b'{}')], 'backslash'),
            'nested folders': ([('a/b/mod.json', b'{}')], 'folders inside folders'),
            'two folders': ([('a/mod.json', b'{}'), ('b/x.bin', b'x')], 'one folder'),
            'twice': ([('mod.json', b'{}'), ('mod.json', b'{}')], 'twice'),
        }
        # The page reads a zip itself, before any database is open.
        for case, (entries, expected) in cases.items():
            with self.subTest(case):
                path = os.path.join(self.work, f'{case}.zip')
                with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z, warnings.catch_warnings():
                    warnings.simplefilter('ignore')  # the repeated name is the point
                    for name, data in entries:
                        z.writestr(zipfile.ZipInfo(name), data)
                self.choose('Mod', path)
                self.wait_for(lambda: self.idle() and self.alert(), 'the refusal')
                self.assertIn(expected, self.alert())
                self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, '#mod-list li'), [])

        # An entry that inflates past the size it declares is stopped there.
        path = os.path.join(self.work, 'bomb.zip')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            z.writestr('mod.json', b'\0' * 1_000_000)
        data = bytearray(read(path))
        central = data.rfind(b'PK\x01\x02')
        data[central + 24:central + 28] = (100).to_bytes(4, 'little')
        with open(path, 'wb') as f:
            f.write(data)
        self.choose('Mod', path)
        self.wait_for(lambda: self.idle() and self.alert(), 'the refusal')
        self.assertIn('more than the 100 bytes it declares', self.alert())

    def test_diff_saves_the_cli_mod_as_a_zip(self):
        _, changed = self.make_mod('expected-mod', {1: 2, 4: 5})
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.choose('Second database', changed)
        self.control('Diff').click()
        saved, name = self.save()
        self.assertTrue(name.endswith('.zip'), name)
        table = self.driver.find_element(By.CSS_SELECTOR, '#diff-result table').text
        self.assertIn('Run', table)
        self.assertIn('Caída', table)

        with zipfile.ZipFile(os.path.join(self.downloads, name)) as z:
            self.assertIsNone(z.testzip())
            files = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
        folders = {n.split('/')[0] for n in files}
        self.assertEqual(folders, {name[:-len('.zip')]})
        expected_dir = os.path.join(self.work, 'expected-mod')
        expected = {f: read(os.path.join(expected_dir, f)) for f in os.listdir(expected_dir)}
        self.assertEqual({n.split('/', 1)[1]: data for n, data in files.items()}, expected)

    def test_truncated_database_is_refused_and_offers_no_save(self):
        # A result first, so that a Save left over from it would show.
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.select(0)
        self.control('Extract').click()
        self.save()

        truncated = os.path.join(self.work, 'truncated.dat')
        with open(truncated, 'wb') as f:
            f.write(read(os.path.join(self.work, 'a.dat'))[:500])
        status, _, err = cli('list', truncated, cwd=self.work, check=False)
        self.assertNotEqual(status, 0)
        self.assertIn('Read beyond end of file.', err)
        self.open_database(truncated)
        self.assertIn('Read beyond end of file.', self.alert())
        # Said in words too: what the file is not.
        self.assertIn('truncated.dat is not a motion database', self.alert())
        self.assertIsNone(self.visible_button('Save …'))
        self.assertEqual(self.option_texts(), [])

    def test_page_asks_for_nothing_beyond_itself(self):
        # tearDown checks after every test that the page asked for nothing
        # beyond itself; here, first, that the check sees a request made.
        if ENGINE == 'webkit':
            self.driver.execute_script('fetch(arguments[0]).catch(() => {});', self.server.url)
            self.wait_for(lambda: self.server.url in self.driver.execute_script(
                'return window.varkinetTestViolations'), 'the blocked request to be seen')
            self.driver.execute_script('window.varkinetTestViolations = [];')
        else:
            self.driver.get(self.server.url)
            self.wait_for(lambda: self.server.url in self.requests(), 'the loopback page to be seen')
            self.driver.get(self.page_url)
            self.wait_for(lambda: self.control('Motion database').is_enabled())
            self.requests()
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.select(1)
        self.control('Extract').click()
        self.save()
        self.assertEqual(self.requests_beyond_the_page(), [])

    def test_the_scan_shows_the_database_as_a_mod_names_it(self):
        second = os.path.join(self.work, 'b.dat')
        shutil.copy(os.path.join(SAMPLE, 'motions_v2.dat'), second)
        cli('diff', 'a.dat', 'b.dat', '--write-mod', 'mod', cwd=self.work, check=False)
        with open(os.path.join(self.work, 'mod', 'mod.json'), encoding='utf-8') as f:
            named = json.load(f)['game_database']
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.assertEqual(self.scanned(), f'a.dat: 10 motions, {named["length"]:,} bytes, hash {named["hash"]}.')

    def test_a_database_changed_after_opening_is_not_saved(self):
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.scanned()
        self.select(2)
        self.control('Extract').click()
        self.wait_for(lambda: self.idle() and self.visible_button('Save …'), 'a result to save')
        # The same length, one byte of the record changed: only a check of
        # the bytes themselves can tell.
        path = os.path.join(self.work, 'a.dat')
        data = bytearray(read(path))
        data[-5] ^= 0xff
        with open(path, 'wb') as f:
            f.write(data)
        self.visible_button('Save …').click()
        self.wait_for(lambda: self.alert(), 'the Save to be refused')
        # Chromium and WebKit refuse the read itself, which the page reports
        # as any read of a changed file, naming it and the browser's error;
        # Firefox reads the new bytes, which the scan's hashes then refuse.
        self.assertRegex(self.alert(), r'^(a\.dat: the browser could not read it \((NotReadableError|NotFoundError)\)\. '
                         r'It may have changed or moved since it was picked: pick it again\.'
                         r'|The database changed after it was opened, so the result cannot be saved: '
                         r'it must stay as it is until the result is saved\. Open it again and do it once more\.)$')
        self.wait_for(lambda: not self.visible_button('Save …').is_enabled(), 'Save to be disabled')
        time.sleep(1)
        self.assertEqual(os.listdir(self.downloads), [])

    def test_a_database_changed_under_a_chain_of_steps_is_not_saved(self):
        # A replace carried on into an apply: the apply's bytes come from
        # the replace's, which come from the file opened.
        cli('extract', 'a.dat', '--index', '2', 'jump.bin', cwd=self.work)
        self.make_mod('idle-mod', {3: 0, 6: 7})
        idle_zip = self.zip_mod('idle-mod')
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.select(1)
        self.choose('Replacement files', os.path.join(self.work, 'jump.bin'))
        self.control('Replace').click()
        self.wait_for(lambda: self.idle() and self.text_of('#replace-message').startswith('Replaced Run.'))
        self.view('Apply mods')
        self.control('Continue with this result').click()
        self.wait_for(lambda: self.idle() and 'Replaced Run' in self.status())
        self.choose('Mod', idle_zip)
        self.wait_for_plan('idle-mod')
        self.wait_for(lambda: self.idle() and self.control('Save a.dat', 'button').is_enabled())
        # The last motion's record, which the apply does not touch, changed
        # in the file first opened, its length the same.
        path = os.path.join(self.work, 'a.dat')
        data = bytearray(read(path))
        data[-5] ^= 0xff
        with open(path, 'wb') as f:
            f.write(data)
        self.control('Save a.dat', 'button').click()
        self.wait_for(lambda: self.alert(), 'the Save to be refused')
        self.assertRegex(self.alert(), r'^(a\.dat: the browser could not read it \((NotReadableError|NotFoundError)\)\. '
                         r'|The database changed after it was opened, so the result cannot be saved: )')
        time.sleep(1)
        self.assertEqual(os.listdir(self.downloads), [])

    def test_a_dropped_database_opens_and_its_chooser_names_it(self):
        # A drop made of the page's own events: the file is chosen on an
        # input of the test's, then dropped on the page.
        self.driver.execute_script(
            'const input = document.createElement("input"); input.type = "file"; input.id = "test-drop";'
            'document.body.appendChild(input); return null;')
        self.driver.find_element(By.ID, 'test-drop').send_keys(os.path.join(self.work, 'a.dat'))
        carried = self.driver.execute_script('''
          const file = document.getElementById('test-drop').files[0];
          const data = new DataTransfer();
          data.items.add(file);
          const drop = new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true});
          if (drop.dataTransfer !== data) return false;
          document.getElementById('database-step').dispatchEvent(drop);
          return true;''')
        if not carried:
            reason = f'{ENGINE} makes no drop event that carries files'
            print(f'\nskipped: {reason}', file=sys.stderr)
            self.skipTest(reason)
        self.wait_for(lambda: self.idle() and self.database_line().startswith('a.dat: 10 motions'), 'the drop')
        self.assertEqual(self.alert(), '')
        self.assertEqual(self.driver.execute_script(
            'return Array.from(document.getElementById("database-input").files, f => f.name);'), ['a.dat'])

    def test_a_request_waits_for_the_scan_and_can_be_cancelled(self):
        # The worker's own protocol, from a worker of the test's own made
        # from the page's worker source: all three requests are posted at
        # once, before the scan's first chunk can have been read.
        cli('extract', 'a.dat', '--index', '9', 'nine.bin', cwd=self.work)
        self.driver.execute_script('''
          const input = document.createElement('input');
          input.type = 'file';
          input.id = 'test-database';
          document.body.append(input);''')
        self.driver.find_element(By.ID, 'test-database').send_keys(os.path.join(self.work, 'a.dat'))
        replies = self.driver.execute_async_script('''
          const done = arguments[arguments.length - 1];
          const file = document.getElementById('test-database').files[0];
          const source = document.getElementById('worker-source').textContent;
          const worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
          const seen = [];
          worker.onmessage = async (event) => {
            const m = event.data;
            if (m.read !== undefined) {  // as the page reads for a worker that cannot
              m.file.slice(m.offset, m.offset + m.length).arrayBuffer().then(
                (bytes) => worker.postMessage({readDone: m.read, bytes}, [bytes]),
                (e) => worker.postMessage({readDone: m.read, error: e.name}));
              return;
            }
            if (m.ready) {
              if (!m.workerReads) worker.postMessage({readsOnPage: true});
              worker.postMessage({id: 1, op: 'open', file});
              worker.postMessage({id: 2, op: 'extract', index: 9});
              worker.postMessage({id: 3, op: 'extract', index: 8});
              worker.postMessage({op: 'cancel', target: 3});
              return;
            }
            if (m.fetched !== undefined) return;  // for the page's progress bar
            if (m.scan) { seen.push({scan: m.scan.fed === m.scan.length}); return; }
            if (m.waiting) { seen.push({waiting: m.waiting}); return; }
            const entry = {id: m.id, ok: m.ok, cancelled: !!m.cancelled};
            if (m.blob) entry.bytes = Array.from(new Uint8Array(await m.blob.arrayBuffer()));
            seen.push(entry);
            if (seen.filter((e) => e.id !== undefined).length === 3) { worker.terminate(); done(seen); }
          };''')
        answers = {e['id']: e for e in replies if 'id' in e}
        self.assertTrue(answers[1]['ok'])
        self.assertTrue(answers[3]['cancelled'], replies)
        # The extract waited: the worker said so, and said the scan had
        # passed its record before the reply came.
        order = [('waiting' if 'waiting' in e else 'scan' if 'scan' in e else e['id']) for e in replies]
        self.assertIn('waiting', order[:order.index(2)], order)
        self.assertIn('scan', order[:order.index(2)], order)
        self.assertTrue(answers[2]['ok'], replies)
        self.assertEqual(bytes(answers[2]['bytes']), read(os.path.join(self.work, 'nine.bin')))


    def test_the_players_path_two_mods_a_plan_in_words_and_the_games_name(self):
        self.make_mod('run-mod', {1: 2})
        self.make_mod('idle-mod', {3: 0, 6: 7})
        run_zip, idle_zip = self.zip_mod('run-mod'), self.zip_mod('idle-mod')
        self.open_database(os.path.join(self.work, 'a.dat'))
        self.assertEqual(self.alert(), '')
        # The next step's control has the focus.
        self.assertEqual(self.focused(), 'Mod')
        self.choose('Mod', run_zip)
        self.assertEqual(self.wait_for_plan('run-mod'), '1 motion changes.')
        self.choose('Mod', idle_zip)
        self.assertEqual(self.wait_for_plan('run-mod', 'idle-mod'), '3 motions change.')
        self.assertEqual(self.focused(), '3 motions change.')
        # Each mod's base is the database opened, and the page says so.
        bases = [li.text for li in self.driver.find_elements(By.CSS_SELECTOR, '#plan-bases li')]
        self.assertEqual(len(bases), 2)
        self.assertTrue(all(b.endswith(': your database.') for b in bases), bases)
        self.assertEqual(self.alert(), '')

        saved, name = self.save('Save a.dat')
        self.assertEqual(name, 'a.dat')
        cli('apply', 'a.dat', 'run-mod', 'idle-mod', '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))
        self.assertEqual(self.history(), [('Opened a.dat', False), ('Applied 2 mods', True)])

        # Reordered, the step is made again; the focus stays on the same
        # button, of the neighbouring mod once the moved one is last.
        self.controls('Move down', 'button')[0].click()
        self.wait_for_plan('idle-mod', 'run-mod')
        self.assertEqual(self.focused(), 'Move down')
        saved, _ = self.save('Save a.dat')
        cli('apply', 'a.dat', 'idle-mod', 'run-mod', '--output', 'reordered.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'reordered.dat')))

        # Taking a mod out makes the step again from the database it
        # started from: the same as applying the other mod alone.
        remove = [b for b in self.controls('Remove', 'button')]
        self.assertEqual(len(remove), 2)
        remove[0].click()
        self.assertEqual(self.wait_for_plan('run-mod'), '1 motion changes.')
        self.assertEqual(self.focused(), 'Remove')
        saved, _ = self.save('Save a.dat')
        cli('apply', 'a.dat', 'run-mod', '--output', 'run.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'run.dat')))
        self.assertEqual(self.history(), [('Opened a.dat', False), ('Applied 1 mod', True)])

    def test_a_replace_carried_on_into_an_apply_and_the_history(self):
        cli('extract', 'a.dat', '--index', '2', 'jump.bin', cwd=self.work)
        self.make_mod('idle-mod', {3: 0, 6: 7})
        idle_zip = self.zip_mod('idle-mod')
        cli('replace', 'a.dat', '--index', '1', 'jump.bin', '--output', 'replaced.dat', cwd=self.work)
        cli('apply', 'replaced.dat', 'idle-mod', '--output', 'expected.dat', cwd=self.work)

        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.select(1)
        self.choose('Replacement files', os.path.join(self.work, 'jump.bin'))
        self.control('Replace').click()
        self.wait_for(lambda: self.idle() and self.text_of('#replace-message').startswith('Replaced Run.'),
                      'the replace')
        self.assertTrue(self.focused().startswith('Replaced Run.'), self.focused())

        self.view('Apply mods')
        self.control('Continue with this result').click()
        self.wait_for(lambda: self.idle() and not self.control('Continue with this result').is_enabled())
        self.assertEqual(self.alert(), '')
        # Focus on the status line, which names the step now worked on.
        self.assertEqual(self.driver.execute_script('return document.activeElement.getAttribute("role");'), 'status')
        self.assertIn('Replaced Run', self.status())
        self.choose('Mod', idle_zip)
        summary = self.wait_for_plan('idle-mod')
        # The mod was made from the database as opened, not from this one.
        self.assertTrue(summary.startswith('2 motions change; 1 mod was made for another version of the game: '),
                        summary)
        saved, name = self.save('Save a.dat')
        self.assertEqual(name, 'a.dat')
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))
        self.assertEqual(self.history(), [('Opened a.dat', False), ('Replaced Run', False), ('Applied 1 mod', True)])

        # Back to the replace: Save saves that step's very bytes.
        self.control('Replaced Run', '#history button').click()
        self.wait_for(lambda: self.history()[1] == ('Replaced Run', True))
        saved, _ = self.save('Save a.dat')
        self.assertEqual(saved, read(os.path.join(self.work, 'replaced.dat')))
        # The opening saves nothing, and says why.
        self.control('Opened a.dat', '#history button').click()
        self.wait_for(lambda: self.history()[0] == ('Opened a.dat', True))
        self.assertFalse(self.control('Save', 'button').is_enabled())
        self.assertIn('Add a mod', self.text_of('#result-description'))

        # Acting from an earlier step drops the later ones, and says so.
        self.control('Replaced Run', '#history button').click()
        self.choose('Mod', idle_zip)
        self.wait_for_plan('idle-mod')
        self.assertIn('The later step (Applied 1 mod) was dropped.', self.text_of('#mods-message'))
        saved, _ = self.save('Save a.dat')
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))
        self.assertEqual(self.history(), [('Opened a.dat', False), ('Replaced Run', False), ('Applied 1 mod', True)])

    def test_an_already_applied_pack_is_a_status_not_an_alert(self):
        self.make_mod('idle-mod', {3: 0, 6: 7})
        idle_zip = self.zip_mod('idle-mod')
        cli('apply', 'a.dat', 'idle-mod', '--output', 'applied.dat', cwd=self.work)
        self.open_database(os.path.join(self.work, 'applied.dat'))
        self.choose('Mod', idle_zip)
        summary = self.wait_for_plan('idle-mod')
        # (The mod was made from the database before it was applied, which
        # the plan says too.)
        self.assertTrue(summary.startswith('The database holds these mods already: nothing to change'), summary)
        self.assertEqual(self.alert(), '')
        self.assertIn('holds these mods already', self.status())
        self.assertEqual([row[3] for row in self.plan_rows()], ['skipped', 'skipped'])
        # Nothing new to save, and no second apply was made.
        self.assertEqual(self.history(), [('Opened applied.dat', True)])
        self.assertFalse(self.control('Save', 'button').is_enabled())

    def test_the_scan_shows_its_progress_and_can_be_cancelled(self):
        # The test switch makes the scan of the small sample last.
        self.driver.get(self.page_url + ('&' if '?' in self.page_url else '?') + 'slow=3000')
        if ENGINE == 'webkit':
            self.driver.execute_script(LISTEN_FOR_VIOLATIONS)
        self.wait_for(lambda: self.control('Motion database').is_enabled() and self.idle())
        self.choose('Motion database', os.path.join(self.work, 'a.dat'))
        bar = self.wait_for(lambda: next((e for e in self.controls('Reading the database', '[role=progressbar]')
                                          if e.is_displayed()), None), 'the progress bar')
        self.assertEqual((bar.get_attribute('aria-valuemin'), bar.get_attribute('aria-valuemax')), ('0', '100'))
        self.assertEqual(bar.get_attribute('aria-valuenow'), '0')
        self.assertIn('reading it: 0%', self.database_line())
        self.control('Cancel').click()
        self.wait_for(lambda: self.database_line() == '', 'the database to be closed')
        self.assertIn('closed', self.text_of('#database-message'))
        self.assertFalse(bar.is_displayed())

if __name__ == '__main__':
    PAGE, CLI, SAMPLE, ENGINE = sys.argv[1:5]
    if ENGINE not in ('chromium', 'firefox', 'webkit'):
        sys.exit(f'page_test: no engine {ENGINE!r}: chromium, firefox or webkit')
    # The native command line comes from another build (ci); without it
    # nothing here can be compared, which is a failure, not a skip.
    for path, what in ((PAGE, 'the page'), (CLI, 'the native varkinet-cli (build the ci preset first)')):
        if not os.path.isfile(path):
            sys.exit(f'page_test: {path} is missing: {what}')
    unittest.main(argv=[sys.argv[0], *sys.argv[5:]])
