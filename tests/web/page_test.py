#!/usr/bin/python3
"""The browser page, driven in headless Chromium from its file:// URL, checked
against the native command line: every file the page saves must hold the
same bytes as the one varkinet-cli writes from the same inputs.

Usage: page_test.py PAGE NATIVE_CLI SAMPLE_DIR [unittest arguments...]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings
import zipfile

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE = CLI = SAMPLE = None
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


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix='varkinet-web-')
        cls.downloads = os.path.join(cls.scratch, 'downloads')
        os.mkdir(cls.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for flag in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic',
                     '--no-first-run', '--disable-background-networking',
                     '--disable-component-update', '--disable-sync',
                     '--window-size=1200,1000',
                     f'--user-data-dir={os.path.join(cls.scratch, "profile")}'):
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
        cls.page_url = 'file://' + os.path.abspath(PAGE)
        # The browser's own start-up pages are in the log too; only what
        # follows is the page's.
        cls.driver.get_log('performance')

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(dir=self.scratch)
        shutil.copy(os.path.join(SAMPLE, 'motions.dat'), os.path.join(self.work, 'a.dat'))
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.driver.get(self.page_url)
        self.wait_for(lambda: self.control('Motion database').is_enabled())

    def tearDown(self):
        # Whatever the test did, the page may have asked for nothing but
        # itself and the blobs it made.
        self.assertEqual(self.requests_beyond_the_page(), [])

    # --- Helpers ------------------------------------------------------------

    def requests(self):
        """The URLs the page asked for since the log was last read."""
        urls = []
        for entry in self.driver.get_log('performance'):
            message = json.loads(entry['message'])['message']
            if message['method'] == 'Network.requestWillBeSent':
                urls.append(message['params']['request']['url'])
        return urls

    def requests_beyond_the_page(self):
        return [url for url in self.requests() if url != self.page_url and not url.startswith('blob:')]

    def wait_for(self, condition, message=''):
        def attempt(_):
            try:
                return condition()
            except StaleElementReferenceException:
                return False
        return WebDriverWait(self.driver, TIMEOUT).until(attempt, message)

    def controls(self, name, css='input, button, [role]'):
        return [e for e in self.driver.find_elements(By.CSS_SELECTOR, css)
                if e.accessible_name == name]

    def control(self, name, css='input, button, [role]'):
        found = self.controls(name, css)
        self.assertEqual(len(found), 1, f'controls named {name!r}')
        return found[0]

    def visible_button(self, name):
        buttons = [b for b in self.controls(name, 'button') if b.is_displayed()]
        return buttons[0] if len(buttons) == 1 else None

    def alert(self):
        return self.driver.find_element(By.CSS_SELECTOR, '[role=alert]').text

    def status(self):
        return self.driver.find_element(By.CSS_SELECTOR, '[role=status]').text

    def idle(self):
        return self.control('Motion database').is_enabled()

    def choose(self, name, *paths):
        self.control(name).send_keys('\n'.join(os.path.abspath(p) for p in paths))

    def option_texts(self):
        listbox = self.control('Motions')
        return [o.text for o in listbox.find_elements(By.CSS_SELECTOR, '[role=option]')]

    def open_database(self, path, expected_count=None):
        self.choose('Motion database', path)
        self.wait_for(lambda: self.idle() and (self.alert() or self.option_texts()),
                      'the database opens or fails')
        if expected_count is not None:
            self.assertEqual(self.alert(), '')
            self.wait_for(lambda: len(self.option_texts()) == expected_count)

    def option(self, index):
        for o in self.control('Motions').find_elements(By.CSS_SELECTOR, '[role=option]'):
            if o.text.split(' ', 1)[0] == str(index):
                return o
        raise AssertionError(f'no option for motion {index}')

    def select(self, *indices):
        self.option(indices[0]).click()
        for index in indices[1:]:
            ActionChains(self.driver).key_down(Keys.CONTROL).click(self.option(index)).key_up(Keys.CONTROL).perform()
        self.wait_for(lambda: sorted(int(o.text.split(' ')[0]) for o in self.selected_options())
                      == sorted(indices))

    def selected_options(self):
        return self.control('Motions').find_elements(By.CSS_SELECTOR, '[role=option][aria-selected=true]')

    def save(self):
        """Clicks the one visible Save and gives the downloaded file's bytes and name."""
        self.wait_for(lambda: self.idle() and (self.alert() or self.visible_button('Save')),
                      'a result to save')
        self.assertEqual(self.alert(), '')
        before = set(os.listdir(self.downloads))
        self.visible_button('Save').click()

        def finished():
            new = [n for n in set(os.listdir(self.downloads)) - before]
            done = [n for n in new if not n.endswith('.crdownload')]
            return done[0] if done and len(new) == 1 else None
        name = self.wait_for(finished, 'the download to finish')
        return read(os.path.join(self.downloads, name)), name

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
        self.assertTrue(active.text.startswith(f'{count - 1} '))
        listbox.send_keys(Keys.ARROW_UP, Keys.ARROW_UP, Keys.SPACE)
        self.wait_for(lambda: [o.text.split(' ')[0] for o in self.selected_options()] == [str(count - 3)])
        listbox.send_keys(Keys.HOME, Keys.ENTER)
        self.wait_for(lambda: len(self.selected_options()) == 2)
        listbox.send_keys(Keys.ENTER)  # toggles motion 0 off again
        self.wait_for(lambda: len(self.selected_options()) == 1)

        self.control('Extract').click()
        saved, _ = self.save()
        cli('extract', 'a.dat', '--index', str(count - 3), 'record.bin', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'record.bin')))

    def test_replacement_saves_the_cli_database(self):
        cli('extract', 'a.dat', '--index', '2', 'jump.bin', cwd=self.work)
        cli('extract', 'a.dat', '--index', '0', 'walk.bin', cwd=self.work)
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        # Selected 3 then 1: paired by ascending index, files in the order chosen.
        self.select(3, 1)
        self.choose('Replacement files', os.path.join(self.work, 'jump.bin'), os.path.join(self.work, 'walk.bin'))
        pairing = self.driver.find_element(By.ID, 'pairing').text.splitlines()
        self.assertEqual(len(pairing), 2)
        self.assertTrue(pairing[0].startswith('1 Run') and pairing[0].endswith('jump.bin'), pairing)
        self.assertTrue(pairing[1].startswith('3 Idle') and pairing[1].endswith('walk.bin'), pairing)
        self.control('Replace').click()
        saved, name = self.save()
        self.assertEqual(name, 'a.dat_new')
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
        self.assertIsNone(self.visible_button('Save'))

        self.visible_button('Write anyway').click()
        saved, _ = self.save()
        cli('replace', 'a.dat', '--index', '1', 'short.bin', '--force', '--output', 'forced.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'forced.dat')))

    def test_two_mods_a_folder_and_a_zip_apply_as_the_cli_does(self):
        folder_mod, _ = self.make_mod('run-mod', {1: 2})
        zipped_mod, _ = self.make_mod('idle-mod', {3: 0, 6: 7})
        archive = os.path.join(self.work, 'idle-mod.zip')
        with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:
            for name in sorted(os.listdir(zipped_mod)):
                z.write(os.path.join(zipped_mod, name), f'idle-mod/{name}')

        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.choose('Mod folder', folder_mod)
        self.choose('Mod', archive)
        mods = self.driver.find_element(By.ID, 'mod-list')
        self.wait_for(lambda: len(mods.find_elements(By.TAG_NAME, 'li')) == 2)
        self.assertEqual([li.text.splitlines()[0].split('Up')[0].strip()
                          for li in mods.find_elements(By.TAG_NAME, 'li')], ['run-mod', 'idle-mod'])
        self.control('Apply').click()
        saved, _ = self.save()
        cli('apply', 'a.dat', 'run-mod', 'idle-mod', '--output', 'expected.dat', cwd=self.work)
        self.assertEqual(saved, read(os.path.join(self.work, 'expected.dat')))

        plan = self.driver.find_element(By.CSS_SELECTOR, '#plan table')
        rows = [[td.text for td in tr.find_elements(By.TAG_NAME, 'td')]
                for tr in plan.find_elements(By.CSS_SELECTOR, 'tbody tr')]
        _, out, _ = cli('apply', '--json', '--dry-run', 'a.dat', 'run-mod', 'idle-mod', cwd=self.work)
        expected = [[m['name'], str(m['position']), m['outcome']] for m in json.loads(out)['motions']]
        self.assertEqual([row[1:] for row in rows], expected)
        self.assertEqual(len(expected), 3)

    def test_hostile_mod_json_is_refused_with_the_cli_text(self):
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
        self.choose('Mod folder', mod)
        self.wait_for(lambda: self.driver.find_elements(By.CSS_SELECTOR, '#mod-list li'))
        self.control('Apply').click()
        self.wait_for(lambda: self.idle() and self.alert(), 'the refusal')
        self.assertIn(cli_message(err), self.alert())
        self.assertIsNone(self.visible_button('Save'))

    def test_hostile_zips_are_refused(self):
        cases = {
            'climbs out': ([('../mod.json', b'{}')], '".."'),
            'absolute': ([('/mod.json', b'{}')], 'absolute path'),
            'backslash': ([('mod\\mod.json', b'{}')], 'backslash'),
            'nested folders': ([('a/b/mod.json', b'{}')], 'folders inside folders'),
            'two folders': ([('a/mod.json', b'{}'), ('b/x.bin', b'x')], 'one folder'),
            'twice': ([('mod.json', b'{}'), ('mod.json', b'{}')], 'twice'),
        }
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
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
        self.assertIsNone(self.visible_button('Save'))
        self.assertEqual(self.option_texts(), [])

    def test_page_asks_for_nothing_beyond_itself(self):
        # tearDown checks the log after every test; this one also makes sure
        # the log holds what the page did: its own load and its worker.
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        self.select(1)
        self.control('Extract').click()
        self.save()
        urls = self.requests()
        self.assertIn(self.page_url, urls)
        self.assertTrue(any(url.startswith('blob:') for url in urls), urls)
        self.assertEqual([u for u in urls if u != self.page_url and not u.startswith('blob:')], [])

    def test_the_scan_shows_the_database_as_a_mod_names_it(self):
        second = os.path.join(self.work, 'b.dat')
        shutil.copy(os.path.join(SAMPLE, 'motions_v2.dat'), second)
        cli('diff', 'a.dat', 'b.dat', '--write-mod', 'mod', cwd=self.work, check=False)
        with open(os.path.join(self.work, 'mod', 'mod.json'), encoding='utf-8') as f:
            named = json.load(f)['game_database']
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        scan = self.driver.find_element(By.ID, 'scan-status')
        self.wait_for(lambda: scan.text.startswith('Scanned:'), 'the scan to finish')
        self.assertEqual(scan.text, f'Scanned: 10 motions, {named["length"]} bytes, hash {named["hash"]}.')

    def test_a_database_changed_after_opening_is_not_saved(self):
        self.open_database(os.path.join(self.work, 'a.dat'), 10)
        scan = self.driver.find_element(By.ID, 'scan-status')
        self.wait_for(lambda: scan.text.startswith('Scanned:'), 'the scan to finish')
        self.select(2)
        self.control('Extract').click()
        self.wait_for(lambda: self.idle() and self.visible_button('Save'), 'a result to save')
        # The same length, one byte of the record changed: only a check of
        # the bytes themselves can tell.
        path = os.path.join(self.work, 'a.dat')
        data = bytearray(read(path))
        data[-5] ^= 0xff
        with open(path, 'wb') as f:
            f.write(data)
        self.visible_button('Save').click()
        self.wait_for(lambda: self.alert(), 'the Save to be refused')
        # Chromium refuses the read itself; Firefox reads the new bytes,
        # which the scan's hashes then refuse.
        self.assertTrue('could not read the database again' in self.alert() or
                        'changed after it was opened' in self.alert(), self.alert())
        self.assertIsNone(self.visible_button('Save'))
        time.sleep(1)
        self.assertEqual(os.listdir(self.downloads), [])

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
            if (m.ready) {
              worker.postMessage({id: 1, op: 'open', file});
              worker.postMessage({id: 2, op: 'extract', index: 9});
              worker.postMessage({id: 3, op: 'extract', index: 8});
              worker.postMessage({op: 'cancel', target: 3});
              return;
            }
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


if __name__ == '__main__':
    PAGE, CLI, SAMPLE = sys.argv[1:4]
    # The native command line comes from another build (ci); without it
    # nothing here can be compared, which is a failure, not a skip.
    for path, what in ((PAGE, 'the page'), (CLI, 'the native varkinet-cli (build the ci preset first)')):
        if not os.path.isfile(path):
            sys.exit(f'page_test: {path} is missing: {what}')
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]])
