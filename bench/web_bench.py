#!/usr/bin/python3
"""Times the browser page's worker on a large database in headless Chromium
or Firefox ESR, and measures the memory the tab adds.
Also times the worker's background scan after an opening against
file.stream() reading the same file, and the replace and apply once the
scan is done and asked right after an opening.

Run it through bench/web_run.sh, which builds nothing but makes the
database, the replacement and the mod, times the command line with
hyperfine, and then calls this script:

    cmake --preset ci && cmake --build --preset ci --target varkinet-bench-gen varkinet-cli
    cmake --preset web && cmake --build --preset web
    bash bench/web_run.sh

Needs /usr/bin/python3 with selenium (python3-selenium), chromedriver
(chromium-driver) and chromium; for --browser firefox, firefox-esr, node
and the page tests' node packages (tests/web/firefox_bridge.mjs drives it
with puppeteer-core over WebDriver BiDi). The page is opened from file://,
as a user would, and the bench starts its own worker from the page's worker
source, speaking the worker's protocol (web/worker.js); the files reach it
through an <input type=file> the bench adds. Every time is taken in the
page, from posting a request to the reply's arrival (performance.now());
memory is the sum over every process of the browser's (under chromedriver,
or under the bridge) of the resident set size (/proc/PID/statm, every few
milliseconds) and of the proportional set size (Pss in
/proc/PID/smaps_rollup, every tenth sample), sampled by a thread. The
memory through open, scan, replace and apply is taken in a browser started
for it, once per run. The outputs of the last-record replace, the apply and
the apply of a zip holding 2 GiB of zeros beside the mod are each saved once
through a download and compared with the command line's by SHA-256.
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import struct
import sys
import tempfile
import threading
import time
import zipfile
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM_FLAGS = ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync']

# The rows a first screen of the list shows.
FIRST_SCREEN_ROWS = 60

# The bench's own worker and a promise-returning request, in the page.
BENCH_SETUP = r'''
const done = arguments[arguments.length - 1];
const bench = window.varkinetBench = {next: 1, waiting: new Map()};
bench.ask = (request) => new Promise((resolve) => {
  request.id = bench.next++;
  bench.waiting.set(request.id, resolve);
  bench.worker.postMessage(request);
});
bench.input = (id, multiple) => {
  const input = document.createElement('input');
  input.type = 'file';
  input.id = id;
  input.multiple = multiple;
  document.body.append(input);
};
const source = document.getElementById('worker-source').textContent;
bench.worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
// The worker's background scan of the open database: its last word, and
// who waits for the scan to finish.
bench.scan = null;
bench.scanDone = [];
bench.worker.onmessage = (event) => {
  if (event.data.ready !== undefined) { done(event.data); return; }
  if (event.data.scan !== undefined) {
    bench.scan = Object.assign({at: performance.now()}, event.data.scan);
    if (bench.scan.error || bench.scan.fed === bench.scan.length) bench.scanDone.splice(0).forEach((f) => f(bench.scan));
    return;
  }
  if (event.data.waiting !== undefined) return;
  const resolve = bench.waiting.get(event.data.id);
  bench.waiting.delete(event.data.id);
  resolve(event.data);
};
bench.worker.onerror = (event) => done({ready: false, error: String(event.message)});
'''


def descendants(root):
    """The processes under `root`, from /proc."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                stat = f.read()
        except OSError:
            continue
        # The name may hold spaces and parentheses: the fields follow the last ')'.
        parent = int(stat[stat.rindex(')') + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


PAGE_KIB = os.sysconf('SC_PAGE_SIZE') // 1024


def pss_of(pids):
    """The summed Pss, in KiB, of `pids` (a process that ended counts 0)."""
    pss = 0
    for pid in pids:
        try:
            with open(f'/proc/{pid}/smaps_rollup') as f:
                pss += sum(int(line.split()[1]) for line in f if line.startswith('Pss:'))
        except OSError:
            pass
    return pss


def rss_of(pids):
    """The summed Rss, in KiB, of `pids`: from statm, which costs far less than smaps_rollup to read."""
    rss = 0
    for pid in pids:
        try:
            with open(f'/proc/{pid}/statm') as f:
                rss += int(f.read().split()[1]) * PAGE_KIB
        except OSError:
            pass
    return rss


class MemorySampler(threading.Thread):
    """Samples the memory of Chromium's processes until stopped: Rss every
    few milliseconds, Pss (whose rollup takes tens of milliseconds to read
    for a renderer this large) every tenth sample, the last value carried
    between."""

    def __init__(self, driver_pid):
        super().__init__(daemon=True)
        self.driver_pid = driver_pid
        self.samples = []  # (time.monotonic(), pss KiB, rss KiB)
        self.stopping = threading.Event()
        self.lock = threading.Lock()

    def pids(self):
        # Everything chromedriver started, which is Chromium and its children.
        return descendants(self.driver_pid)

    def run(self):
        pids, listed = self.pids(), time.monotonic()
        pss, count = 0, 0
        while not self.stopping.is_set():
            # New renderers and utility processes appear: list them again now and then.
            if time.monotonic() - listed > 0.5:
                pids, listed = self.pids(), time.monotonic()
            if count % 10 == 0:
                pss = pss_of(pids)
            count += 1
            rss = rss_of(pids)
            with self.lock:
                self.samples.append((time.monotonic(), pss, rss))
            time.sleep(0.002)

    def between(self, start, end):
        with self.lock:
            return [s for s in self.samples if start <= s[0] <= end]


def summary(values, unit, digits=3):
    """Median, spread (min to max, and standard deviation) of `values`."""
    sd = statistics.stdev(values) if len(values) > 1 else 0.0
    return (f'median {values and statistics.median(values):.{digits}f} {unit} '
            f'(min {min(values):.{digits}f}, max {max(values):.{digits}f}, sd {sd:.{digits}f}, n={len(values)})')


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, 'rb') as f:
        while chunk := f.read(16 << 20):
            digest.update(chunk)
    return digest.hexdigest()


FIREFOX = '/usr/bin/firefox-esr'
FIREFOX_BRIDGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web', 'firefox_bridge.mjs')


class FirefoxDriver:
    """Firefox ESR through the page tests' bridge (puppeteer-core over
    WebDriver BiDi, tests/web/firefox_bridge.mjs): the few Selenium calls
    this script makes."""

    class Element:
        def __init__(self, driver, number):
            self.driver, self.number = driver, number

        def send_keys(self, text):
            self.driver.call('keys', id=self.number, text=text)

    def __init__(self, profile, downloads):
        env = dict(os.environ, PUPPETEER_SKIP_DOWNLOAD='1')
        self.process = subprocess.Popen(['node', FIREFOX_BRIDGE, FIREFOX, profile, downloads],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True)
        agent = self.execute_script('return navigator.userAgent;')
        self.capabilities = {'browserVersion': agent.rsplit('Firefox/', 1)[-1]}

    def call(self, op, **fields):
        self.process.stdin.write(json.dumps(dict(op=op, **fields)) + '\n')
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            raise SystemExit('the Firefox bridge stopped')
        answer = json.loads(line)
        if not answer['ok']:
            raise SystemExit(f'Firefox: {op}: {answer["error"]}')
        return answer.get('value')

    def get(self, url):
        self.call('get', url=url)

    def execute_script(self, source, *args):
        return self.call('script', source=source, args=list(args))

    def execute_async_script(self, source, *args):
        return self.call('asyncScript', source=source, args=list(args))

    def find_element(self, by, value):
        assert by == By.ID
        found = self.call('find', css=f'[id="{value}"]')
        if not found:
            raise SystemExit(f'no element {value}')
        return self.Element(self, found[0])

    def quit(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


class Page:
    def __init__(self, page, downloads, browser='chromium'):
        self.profile = tempfile.mkdtemp(prefix='varkinet-web-bench-profile-')
        if browser == 'firefox':
            self.driver = FirefoxDriver(self.profile, downloads)
            # Firefox and its processes are the bridge's children.
            self.root_pid = self.driver.process.pid
        else:
            options = webdriver.ChromeOptions()
            for flag in CHROMIUM_FLAGS + [f'--user-data-dir={self.profile}']:
                options.add_argument(flag)
            options.add_experimental_option('prefs', {'download.default_directory': downloads,
                                                      'download.prompt_for_download': False})
            self.service = Service('/usr/bin/chromedriver')
            self.driver = webdriver.Chrome(service=self.service, options=options)
            self.driver.set_script_timeout(900)
            self.driver.execute_cdp_cmd('Page.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
            self.root_pid = self.service.process.pid
        self.driver.get('file://' + os.path.abspath(page))
        ready = self.driver.execute_async_script(BENCH_SETUP)
        if not ready.get('ready'):
            raise SystemExit(f'the worker did not start: {ready}')
        self.driver.execute_script('''
          varkinetBench.input('bench-database', false);
          varkinetBench.input('bench-replacement', false);
          varkinetBench.input('bench-mod', true);
          varkinetBench.input('bench-zip', false);''')

    def version(self):
        return self.driver.capabilities.get('browserVersion', '?')

    def choose(self, input_id, paths):
        self.driver.find_element(By.ID, input_id).send_keys('\n'.join(os.path.abspath(p) for p in paths))

    def run(self, script, *args):
        """Runs `script`, an async function body given `bench` and `args`, and returns what it returns."""
        return self.driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const args = Array.from(arguments).slice(0, -1);'
            '(async (bench, args) => {' + script + '})(window.varkinetBench, args)'
            '.then(done, (e) => done({ok: false, error: String(e)}));', *args)

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


OPEN_AND_LIST = f'''
  const file = document.getElementById('bench-database').files[0];
  const start = performance.now();
  const opened = await bench.ask({{op: 'open', file}});
  if (!opened.ok) return opened;
  const rows = await bench.ask({{op: 'rows', first: 0, count: {FIRST_SCREEN_ROWS}}});
  const ms = performance.now() - start;
  if (!rows.ok) return rows;
  return {{ok: true, ms, count: opened.count, rows: rows.rows.length, first: rows.rows[0]}};
'''

# Opens the database and waits for the worker's scan of it to end.
OPEN_AND_SCAN = '''
  const file = document.getElementById('bench-database').files[0];
  bench.scan = null;
  const start = performance.now();
  const opened = await bench.ask({op: 'open', file});
  if (!opened.ok) return opened;
  const openMs = performance.now() - start;
  // Only now: a word of the scan before the open's reply is the last database's.
  const scan = await new Promise((resolve) => bench.scanDone.push(resolve));
  if (scan.error) return {ok: false, error: scan.error};
  return {ok: true, openMs, scanMs: scan.at - start - openMs, bytes: scan.length, hash: scan.hash};
'''

# The engine's own read of the whole file through file.stream(), in a
# worker of its own, as the scan reads it in a worker.
STREAM = '''
  const file = document.getElementById('bench-database').files[0];
  const source = `onmessage = async (event) => {
    const start = performance.now();
    const reader = event.data.stream().getReader();
    let bytes = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      bytes += value.length;
    }
    postMessage({ms: performance.now() - start, bytes});
  };`;
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const reader = new Worker(url);
  const result = await new Promise((resolve) => {
    reader.onmessage = (event) => resolve(event.data);
    reader.onerror = (event) => resolve({error: String(event.message)});
    reader.postMessage(file);
  });
  reader.terminate();
  URL.revokeObjectURL(url);
  if (result.error) return {ok: false, error: result.error};
  return Object.assign({ok: true}, result);
'''

# Opens the database and, without waiting for the scan, replaces the last
# record: the replace waits for the scan to reach it.
OPEN_THEN_REPLACE = '''
  const [index] = args;
  const file = document.getElementById('bench-database').files[0];
  const replacement = document.getElementById('bench-replacement').files[0];
  bench.output = null;
  const start = performance.now();
  const opened = await bench.ask({op: 'open', file});
  if (!opened.ok) return opened;
  bench.scan = null;
  const openMs = performance.now() - start;
  const reply = await bench.ask({op: 'replace', choices: [{index, file: replacement}], force: false});
  const ms = performance.now() - start;
  if (!reply.ok || reply.blob === undefined) return reply;
  return {ok: true, ms, openMs, scannedMs: bench.scan ? bench.scan.at - start : null, size: reply.blob.size};
'''

# Opens the database and, without waiting for the scan, applies the mod:
# the apply waits for the whole scan.
OPEN_THEN_APPLY = '''
  const file = document.getElementById('bench-database').files[0];
  const files = Array.from(document.getElementById('bench-mod').files).map((file) => ({path: file.name, file}));
  bench.output = null;
  const start = performance.now();
  const opened = await bench.ask({op: 'open', file});
  if (!opened.ok) return opened;
  bench.scan = null;
  const openMs = performance.now() - start;
  const reply = await bench.ask({op: 'apply', mods: [{name: 'bench-mod', files}], laterWins: false, dryRun: false});
  const ms = performance.now() - start;
  if (!reply.ok || reply.blob === undefined) return reply;
  return {ok: true, ms, openMs, scannedMs: bench.scan ? bench.scan.at - start : null, size: reply.blob.size};
'''

# Keeps the output as bench.output, for a download; the previous one is let go.
REPLACE = '''
  const [index] = args;
  const file = document.getElementById('bench-replacement').files[0];
  bench.output = null;
  const start = performance.now();
  const reply = await bench.ask({op: 'replace', choices: [{index, file}], force: false});
  const ms = performance.now() - start;
  if (!reply.ok || reply.blob === undefined) return reply;
  bench.output = reply.blob;
  return {ok: true, ms, size: reply.blob.size, name: reply.name};
'''

APPLY = '''
  const files = Array.from(document.getElementById('bench-mod').files).map((file) => ({path: file.name, file}));
  bench.output = null;
  const start = performance.now();
  const reply = await bench.ask({op: 'apply', mods: [{name: 'bench-mod', files}], laterWins: false, dryRun: false});
  const ms = performance.now() - start;
  if (!reply.ok || reply.blob === undefined) return reply;
  bench.output = reply.blob;
  return {ok: true, ms, size: reply.blob.size, report: reply.report};
'''

# Reads the zip as the page does (web/zip.js) and applies the mod in it.
APPLY_ZIP = '''
  const zipFile = document.getElementById('bench-zip').files[0];
  bench.output = null;
  const start = performance.now();
  const zip = await VarkinetZip.read(zipFile, VarkinetZip.budget());
  const readMs = performance.now() - start;
  const files = zip.files.map((f) => ({path: f.path, file: f.blob}));
  const reply = await bench.ask({op: 'apply', mods: [{name: zip.folder || 'bench-zip', files}], laterWins: false, dryRun: false});
  const ms = performance.now() - start;
  if (!reply.ok || reply.blob === undefined) return reply;
  bench.output = reply.blob;
  return {ok: true, ms, readMs, size: reply.blob.size, report: reply.report, inflated: files.map((f) => f.path)};
'''


def zip_with_zeros(mod, path, size=2 << 30):
    """Writes to `path` a zip of the folder `mod`, under the folder's name,
    with one more entry that mod.json does not name: `size` bytes of zeros,
    deflated to about a thousandth of that. The stream is one block of
    16 MiB of zeros compressed once with a full flush, and repeated."""
    folder = os.path.basename(os.path.normpath(mod))
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(mod)):
            z.write(os.path.join(mod, name), f'{folder}/{name}')
    block = 16 << 20
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    segment = packer.compress(bytes(block)) + packer.flush(zlib.Z_FULL_FLUSH)
    stream = segment * (size // block) + packer.flush(zlib.Z_FINISH)
    with open(path, 'rb') as f:
        data = f.read()
    end = data.rfind(b'PK\x05\x06')
    count, directory_size, directory_offset = struct.unpack_from('<HII', data, end + 10)
    directory = data[directory_offset:directory_offset + directory_size]
    # The CRC-32 of the zeros, without making them: the bytes are never
    # inflated, so any value is as good; the true one keeps the zip valid.
    crc = zlib.crc32(b'')
    zeros = bytes(block)
    for _ in range(size // block):
        crc = zlib.crc32(zeros, crc)
    name = f'{folder}/zeros'.encode()
    header = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(stream), size, len(name), 0) + name
    entry = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc, len(stream), size,
                        len(name), 0, 0, 0, 0, 0, directory_offset) + name
    new_directory = directory + entry
    end_record = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count + 1, count + 1, len(new_directory),
                             directory_offset + len(header) + len(stream), 0)
    with open(path, 'wb') as f:
        f.write(data[:directory_offset] + header + stream + new_directory + end_record)


DOWNLOAD = '''
  const [name] = args;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(bench.output);
  link.download = name;
  document.body.append(link);
  link.click();
  return {ok: true, size: bench.output.size};
'''


# In the page itself: from the database input's change to the first option
# in its listbox.
WATCH_LIST = '''
  const timing = window.varkinetListTiming = {};
  document.addEventListener('change', (event) => {
    if (event.target.id === 'database-input') timing.start = performance.now();
  }, true);
  new MutationObserver(() => {
    if (timing.start !== undefined && timing.shown === undefined && document.querySelector('#motion-list [role=option]'))
      timing.shown = performance.now();
  }).observe(document.getElementById('motion-list'), {childList: true, subtree: true});
'''


def page_list_times(page, url, database, runs):
    """Opens `database` through the page's own input `runs` + 1 times, each in
    a freshly loaded page, and returns the seconds until its listbox showed
    options, the first run left out."""
    times = []
    for run in range(runs + 1):
        page.driver.get(url)
        deadline = time.monotonic() + 60
        while not page.driver.execute_script(
                "const i = document.getElementById('database-input'); return !!i && !i.disabled;"):
            if time.monotonic() > deadline:
                raise SystemExit('the page\'s database input never became enabled')
            time.sleep(0.05)
        page.driver.execute_script(WATCH_LIST)
        page.driver.find_element(By.ID, 'database-input').send_keys(os.path.abspath(database))
        shown = page.driver.execute_async_script('''
          const done = arguments[arguments.length - 1];
          const poll = () => varkinetListTiming.shown !== undefined
            ? done(varkinetListTiming.shown - varkinetListTiming.start) : setTimeout(poll, 5);
          poll();''')
        if run:
            times.append(shown / 1000)
    return times


def checked(reply, what):
    if not reply.get('ok'):
        raise SystemExit(f'{what} failed: {reply}')
    return reply


def timed_runs(page, runs, what, script, *script_args):
    """Runs `script` in the page once not counted (as hyperfine's --warmup 1),
    then `runs` times; gives the counted runs' times in seconds, as the page
    took them, and the last reply."""
    seconds = []
    for run in range(runs + 1):
        reply = checked(page.run(script, *script_args), what)
        if run:
            seconds.append(reply['ms'] / 1000)
    return seconds, reply


def wait_for_download(path, size, limit=600):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if (os.path.exists(path) and not os.path.exists(path + '.crdownload') and not os.path.exists(path + '.part')
                and os.path.getsize(path) == size):
            return
        time.sleep(0.2)
    raise SystemExit(f'the download {path} did not finish in {limit} s')


def settled():
    """Waits for the sampler's next samples after a reply, which a loaded
    machine may not have scheduled during a request of a few milliseconds,
    and returns how long it waited."""
    time.sleep(0.05)
    return 0.05


def session_memory(args, downloads):
    """In a fresh browser each run, as a user's tab: the Pss the browser's
    processes add through an open, its scan, a replace of the last record
    and the apply, each stretch's peak less the level before the open."""
    results = []
    for _ in range(args.runs):
        page = Page(args.page, downloads, args.browser)
        sampler = MemorySampler(page.root_pid)
        sampler.start()
        try:
            page.choose('bench-database', [args.database])
            page.choose('bench-replacement', [args.replacement])
            page.choose('bench-mod', sorted(os.path.join(args.mod, name) for name in os.listdir(args.mod)))
            time.sleep(1.5)
            before = statistics.median(s[1] for s in sampler.between(time.monotonic() - 0.5, time.monotonic()))
            marks = [time.monotonic()]
            scanned = checked(page.run(OPEN_AND_SCAN), 'open and scan')
            marks.append(marks[0] + scanned['openMs'] / 1000)
            marks.append(time.monotonic())
            checked(page.run(REPLACE, args.last), 'replace last')
            marks.append(time.monotonic())
            checked(page.run(APPLY), 'apply')
            marks.append(time.monotonic())
            time.sleep(0.2)  # a last sample after the reply
            marks[-1] = time.monotonic()
            added = {name: (max((s[1] for s in sampler.between(a, b)), default=before) - before) / 1024
                     for name, a, b in zip(('open', 'scan', 'replace', 'apply'), marks, marks[1:])}
            added['all'] = max(added.values())
            added['before'] = before / 1024
            results.append(added)
        finally:
            sampler.stopping.set()
            page.close()
    return results


def saved_digest(page, downloads, name, size):
    """Saves bench.output through a download, as a user would, and returns its SHA-256."""
    saved = os.path.join(downloads, name)
    checked(page.run(DOWNLOAD, name), 'download')
    wait_for_download(saved, size)
    digest = sha256_of(saved)
    os.remove(saved)
    return digest


def cli_medians(path):
    """hyperfine's --export-json: each command's median in seconds, by its name."""
    with open(path) as f:
        results = json.load(f)['results']
    return {r['command']: r for r in results}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--page', required=True, help='the built varkinet.html')
    parser.add_argument('--database', required=True)
    parser.add_argument('--last', type=int, required=True, help='the index of the database\'s last record')
    parser.add_argument('--replacement', required=True, help='one whole record, for the first and the last')
    parser.add_argument('--mod', required=True, help='a folder written by diff --write-mod')
    parser.add_argument('--cli-output', required=True, help='the command line\'s output of the last-record replace')
    parser.add_argument('--cli-apply-output', required=True, help='the command line\'s output of applying --mod')
    parser.add_argument('--cli-times', required=True, help='hyperfine --export-json of "list" and "replace last"')
    parser.add_argument('--runs', type=int, default=7)
    parser.add_argument('--results', help='where to write every figure as JSON')
    parser.add_argument('--browser', choices=('chromium', 'firefox'), default='chromium')
    parser.add_argument('--no-page-list', action='store_true',
                        help='skip opening through the page\'s own input (a page without its interface)')
    args = parser.parse_args()

    downloads = tempfile.mkdtemp(prefix='varkinet-web-bench-downloads-')
    session = session_memory(args, downloads)
    for added in session:
        print('tab added Pss through open, scan, replace, apply, peak since before the open: '
              + ', '.join(f'{name} {value:.0f} MiB' for name, value in added.items()), flush=True)
    session_peaks = [added['all'] for added in session]
    page = Page(args.page, downloads, args.browser)
    sampler = MemorySampler(page.root_pid)
    sampler.start()
    figures = {'browser': args.browser, 'version': page.version(), 'runs': args.runs, 'session_pss_mib': session}
    try:
        page.choose('bench-database', [args.database])
        page.choose('bench-replacement', [args.replacement])
        mod_files = sorted(os.path.join(args.mod, name) for name in os.listdir(args.mod))
        page.choose('bench-mod', mod_files)
        zip_path = os.path.join(downloads, 'zeros-mod.zip')
        zip_with_zeros(args.mod, zip_path)
        figures['zip_bytes'] = os.path.getsize(zip_path)
        page.choose('bench-zip', [zip_path])

        # One run of each first, not counted, as hyperfine's --warmup 1.
        opens, reply = timed_runs(page, args.runs, 'open', OPEN_AND_LIST)
        figures['open'] = opens
        print(f'open + first {FIRST_SCREEN_ROWS} rows of {reply["count"]} motions: {summary(opens, "s")}', flush=True)
        if reply['count'] != args.last + 1:
            raise SystemExit(f'the page counts {reply["count"]} motions, the command line {args.last + 1}')

        # The scan after each opening, against file.stream() over the same
        # file in turn, in the same run.
        scans, streams, scan_opens = [], [], []
        for run in range(args.runs + 1):
            scanned = checked(page.run(OPEN_AND_SCAN), 'open and scan')
            streamed = checked(page.run(STREAM), 'file.stream() read')
            if run:
                scan_opens.append(scanned['openMs'] / 1000)
                scans.append(scanned['scanMs'] / 1000)
                streams.append(streamed['ms'] / 1000)
        size_mb = scanned['bytes'] / 1e6
        scan_speeds = [size_mb / s for s in scans]
        stream_speeds = [size_mb / s for s in streams]
        figures.update(scan=scans, stream=streams, scan_open=scan_opens, scan_hash=scanned['hash'])
        print(f'scan after the open: {summary(scans, "s")} ({statistics.median(scan_speeds):.0f} MB/s); '
              f'file.stream(): {summary(streams, "s")} ({statistics.median(stream_speeds):.0f} MB/s)', flush=True)
        # Leaves the database open and scanned for what follows.
        checked(page.run(OPEN_AND_SCAN), 'open and scan')

        firsts, reply = timed_runs(page, args.runs, 'replace first', REPLACE, 0)
        figures['replace_first'] = firsts
        print(f'replace first record: {summary(firsts, "s")}', flush=True)

        lasts, added_pss, added_rss, sample_gaps = [], [], [], []
        for run in range(args.runs + 1):
            time.sleep(1.0)  # a quiet second to take the level before
            before_window = sampler.between(time.monotonic() - 0.5, time.monotonic())
            start = time.monotonic()
            reply = checked(page.run(REPLACE, args.last), 'replace last')
            end = time.monotonic()
            during = sampler.between(start, end + settled())
            if not run:
                continue
            lasts.append(reply['ms'] / 1000)
            if not before_window or not during:
                raise SystemExit('the memory sampler took no sample around a request')
            pss_before = statistics.median(s[1] for s in before_window)
            rss_before = statistics.median(s[2] for s in before_window)
            added_pss.append((max(s[1] for s in during) - pss_before) / 1024)
            added_rss.append((max(s[2] for s in during) - rss_before) / 1024)
            times = [s[0] for s in during]
            sample_gaps.extend(b - a for a, b in zip(times, times[1:]))
        figures.update(replace_last=lasts, added_pss_mib=added_pss, added_rss_mib=added_rss,
                       tab_pss_mib=pss_before / 1024, tab_rss_mib=rss_before / 1024,
                       sample_gap_ms=statistics.median(sample_gaps) * 1000 if sample_gaps else None)
        print(f'replace last record: {summary(lasts, "s")}', flush=True)
        print(f'  tab added memory, peak minus before: Pss {summary(added_pss, "MiB", 1)}; '
              f'Rss {summary(added_rss, "MiB", 1)}', flush=True)
        figures['last_run_samples'] = [(t - start, p, r) for t, p, r in during]
        print(f'  all the browser\'s processes before the last run: Pss {pss_before / 1024:.0f} MiB, '
              f'Rss {rss_before / 1024:.0f} MiB; median gap between samples '
              f'{figures["sample_gap_ms"]:.1f} ms', flush=True)

        # The last run's output, saved as a user would, against the command line's.
        expected_size = os.path.getsize(args.cli_output)
        if reply['size'] != expected_size:
            raise SystemExit(f'the page\'s output is {reply["size"]} bytes, the command line\'s {expected_size}')
        saved = os.path.join(downloads, 'replaced-last.db')
        checked(page.run(DOWNLOAD, 'replaced-last.db'), 'download')
        wait_for_download(saved, expected_size)
        page_digest, cli_digest = sha256_of(saved), sha256_of(args.cli_output)
        os.remove(saved)
        figures.update(page_sha256=page_digest, cli_sha256=cli_digest)
        print(f'saved output sha256 {page_digest}, command line {cli_digest}: '
              f'{"equal" if page_digest == cli_digest else "DIFFERENT"}', flush=True)

        applies, reply = timed_runs(page, args.runs, 'apply', APPLY)
        figures['apply'] = applies
        report = reply['report']
        if report['outcome'] != 'applied' or len(report['motions']) != 3:
            raise SystemExit(f'the mod did not apply as three motions: {report}')
        print(f'apply a mod of {len(report["motions"])} motions: {summary(applies, "s")}', flush=True)
        figures['apply_report'] = reply['report']
        apply_digest = saved_digest(page, downloads, 'applied.db', reply['size'])
        cli_apply_digest = sha256_of(args.cli_apply_output)
        figures.update(apply_sha256=apply_digest, cli_apply_sha256=cli_apply_digest)
        print(f'saved apply output sha256 {apply_digest}, command line {cli_apply_digest}: '
              f'{"equal" if apply_digest == cli_apply_digest else "DIFFERENT"}', flush=True)


        # The zip: 2 GiB of zeros beside the mod, which mod.json does not name.
        zips, zip_added = [], []
        for run in range(args.runs + 1):
            time.sleep(1.0)
            before_window = sampler.between(time.monotonic() - 0.5, time.monotonic())
            start = time.monotonic()
            reply = checked(page.run(APPLY_ZIP), 'apply the zip')
            during = sampler.between(start, time.monotonic() + settled())
            if reply['report']['outcome'] != 'applied':
                raise SystemExit(f'the zip\'s mod did not apply: {reply["report"]}')
            if run:
                zips.append(reply['ms'] / 1000)
                zip_added.append((max(s[1] for s in during) - statistics.median(s[1] for s in before_window)) / 1024)
        zip_digest = saved_digest(page, downloads, 'applied-zip.db', reply['size'])
        figures.update(zip_apply=zips, zip_added_pss_mib=zip_added, zip_sha256=zip_digest, zip_inflated=reply['inflated'])
        print(f'apply the {figures["zip_bytes"]} byte zip with 2 GiB of zeros: {summary(zips, "s")}, '
              f'inflated {reply["inflated"]}; added Pss {summary(zip_added, "MiB", 1)}; output '
              f'{"equal" if zip_digest == cli_apply_digest else "DIFFERENT"} to the command line\'s', flush=True)

        # Asked right after the open: the replace waits for the scan.
        earlies = []
        for run in range(args.runs + 1):
            reply = checked(page.run(OPEN_THEN_REPLACE, args.last), 'open, then replace last at once')
            if run:
                earlies.append(reply['ms'] / 1000)
                print(f'  open {reply["openMs"] / 1000:.3f} s, scan passed the record at '
                      f'{reply["scannedMs"] / 1000:.3f} s, replaced at {reply["ms"] / 1000:.3f} s', flush=True)
        figures['open_then_replace_last'] = earlies
        print(f'open, then replace last at once: {summary(earlies, "s")}', flush=True)
        early_applies, reply = timed_runs(page, args.runs, 'open, then apply at once', OPEN_THEN_APPLY)
        figures['open_then_apply'] = early_applies
        print(f'open, then apply at once: {summary(early_applies, "s")}', flush=True)

        # Last, as it loads the page anew, which ends the bench's worker.
        if not args.no_page_list:
            listed = page_list_times(page, 'file://' + os.path.abspath(args.page), args.database, args.runs)
            figures['page_list'] = listed
            print(f'open in the page until its listbox shows options: {summary(listed, "s")}', flush=True)
    finally:
        sampler.stopping.set()
        page.close()
        shutil.rmtree(downloads, ignore_errors=True)

    cli = cli_medians(args.cli_times)
    list_median = cli['list']['median']
    replace_median = cli['replace last']['median']
    verdict = lambda ok: 'met' if ok else 'MISSED'
    rows = [
        ('open and first rows', statistics.median(opens), f'<= 2 x list ({2 * list_median:.3f} s)',
         statistics.median(opens) <= 2 * list_median),
        *([('open, page listbox', statistics.median(figures['page_list']), f'<= 2 x list ({2 * list_median:.3f} s)',
             statistics.median(figures['page_list']) <= 2 * list_median)] if 'page_list' in figures else []),
        ('scan', statistics.median(scans), f'>= 80% of file.stream() ({statistics.median(streams) / 0.8:.3f} s)',
         statistics.median(scans) * 0.8 <= statistics.median(streams)),
        ('replace first', statistics.median(firsts), '< 0.2 s', statistics.median(firsts) < 0.2),
        ('replace last, scanned', statistics.median(lasts), '< 0.2 s', statistics.median(lasts) < 0.2),
        ('apply 3-motion, scanned', statistics.median(applies), '< 0.2 s', statistics.median(applies) < 0.2),
        ('open + replace last', statistics.median(earlies),
         f'<= open + scan + 0.2 s ({statistics.median(scan_opens) + statistics.median(scans) + 0.2:.3f} s)',
         statistics.median(earlies) <= statistics.median(scan_opens) + statistics.median(scans) + 0.2),
        ('open + apply', statistics.median(early_applies),
         f'<= open + scan + 0.2 s ({statistics.median(scan_opens) + statistics.median(scans) + 0.2:.3f} s)',
         statistics.median(early_applies) <= statistics.median(scan_opens) + statistics.median(scans) + 0.2),
    ]
    print()
    print(f'Command line medians: list {list_median:.3f} s, replace last {replace_median:.3f} s')
    for name, value, target, ok in rows:
        print(f'{name:22} {value:8.3f} s   target {target}: {verdict(ok)}')
    for name, added in (('Pss', added_pss), ('Rss', added_rss)):
        peak = max(added)
        print(f'{"added memory (" + name + ")":22} {statistics.median(added):8.1f} MiB median, {peak:.1f} max   '
              f'target < 200 MB (190.7 MiB): {verdict(peak * 1048576 < 200e6)}')
    print(f'{"added memory (session)":22} {statistics.median(session_peaks):8.1f} MiB median, {max(session_peaks):.1f} max'
          f' through open, scan, replace, apply   target < 200 MB (190.7 MiB): {verdict(max(session_peaks) * 1048576 < 200e6)}')
    print(f'{"zip of 2 GiB of zeros":22} {statistics.median(zip_added):8.1f} MiB median, {max(zip_added):.1f} max   '
          f'target < 64 MB (61.0 MiB), applied: {verdict(max(zip_added) * 1048576 < 64e6)}')
    identical = page_digest == cli_digest and apply_digest == cli_apply_digest and zip_digest == cli_apply_digest
    print(f'{"saved outputs":22} {"equal" if identical else "DIFFERENT"} to the command line\'s (replace, apply, zip)')
    if args.results:
        figures['cli'] = {'list': list_median, 'replace_last': replace_median}
        with open(args.results, 'w') as f:
            json.dump(figures, f, indent=1)
    return 0 if identical else 1


if __name__ == '__main__':
    sys.exit(main())
