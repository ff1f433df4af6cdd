// Drives Firefox over its own WebDriver BiDi server with puppeteer-core, for
// page_test.py: one JSON command a line on standard input, one JSON answer a
// line on standard output. Elements are kept here by number, so that the
// test can hold them as Selenium's are held.
//   node firefox_bridge.mjs FIREFOX PROFILE_DIR DOWNLOAD_DIR
import {createInterface} from 'node:readline';
import puppeteer from 'puppeteer-core';

const [firefox, profile, downloads] = process.argv.slice(2);

const browser = await puppeteer.launch({
  browser: 'firefox',
  protocol: 'webDriverBiDi',
  executablePath: firefox,
  headless: true,
  userDataDir: profile,
  extraPrefsFirefox: {
    'browser.download.dir': downloads,
    'browser.download.folderList': 2,
    'browser.download.useDownloadDir': true,
    'browser.download.always_ask_before_handling_new_types': false,
    'browser.download.start_downloads_in_tmp_dir': false,
    'network.captive-portal-service.enabled': false,
    'browser.safebrowsing.downloads.enabled': false,
  },
});
// Every request a page of the test's makes, as the network log has it.
let requests = [];
const record = request => requests.push(request.url());
let page = (await browser.pages())[0] || await browser.newPage();
page.on('request', record);

const elements = new Map();
let nextElement = 0;
function keep(handles) {
  return handles.map(handle => {
    const id = nextElement++;
    elements.set(id, handle);
    return id;
  });
}

// Selenium's key codes (selenium.webdriver.common.keys) as puppeteer's names.
const KEYS = {
  '\ue003': 'Backspace', '\ue007': 'Enter', '\ue009': 'Control', '\ue00d': ' ',
  '\ue010': 'End', '\ue011': 'Home', '\ue012': 'ArrowLeft', '\ue013': 'ArrowUp',
  '\ue014': 'ArrowRight', '\ue015': 'ArrowDown',
};

// The accessible name as the page gives it: aria-label, aria-labelledby, a
// label for the control, or the text of a button.
function accessibleName(e) {
  const label = e.getAttribute('aria-label');
  if (label) return label.trim();
  const by = e.getAttribute('aria-labelledby');
  if (by) return by.split(/\s+/).map(id => (document.getElementById(id) || {}).textContent || '').join(' ').trim();
  if (e.labels && e.labels.length) return Array.from(e.labels, l => l.textContent).join(' ').trim();
  return e.tagName === 'BUTTON' ? e.textContent.trim() : '';
}

const commands = {
  // A new tab in place of the last, for the next test.
  async fresh() {
    const old = page;
    page = await browser.newPage();
    page.on('request', record);
    await old.close();
    elements.clear();
  },
  async get({url}) {
    elements.clear();
    await page.goto(url);
  },
  async find({css, within}) {
    const root = within === null || within === undefined ? page : elements.get(within);
    return keep(await root.$$(css));
  },
  async text({id}) {
    return elements.get(id).evaluate(e => e.innerText);
  },
  async attribute({id, name}) {
    return elements.get(id).evaluate((e, n) => (n in e && typeof e[n] !== 'function' && n !== 'hidden'
      ? (e[n] === null ? null : String(e[n])) : e.getAttribute(n)), name);
  },
  async name({id}) {
    return elements.get(id).evaluate(accessibleName);
  },
  async enabled({id}) {
    return elements.get(id).evaluate(e => !e.disabled);
  },
  async displayed({id}) {
    return elements.get(id).evaluate(e => {
      const style = getComputedStyle(e);
      return !e.closest('[hidden]') && style.display !== 'none' && style.visibility !== 'hidden' &&
        e.getClientRects().length > 0;
    });
  },
  async click({id, control}) {
    if (control) await page.keyboard.down('Control');
    await elements.get(id).click();
    if (control) await page.keyboard.up('Control');
  },
  async clear({id}) {
    await elements.get(id).evaluate(e => { e.value = ''; e.dispatchEvent(new Event('input', {bubbles: true})); });
  },
  // A file input takes the paths; anything else is typed into.
  async keys({id, text}) {
    const element = elements.get(id);
    if (await element.evaluate(e => e.type === 'file')) {
      await element.uploadFile(...text.split('\n'));
      return;
    }
    await element.focus();
    for (const key of text) {
      if (KEYS[key]) await page.keyboard.press(KEYS[key]);
      else await page.keyboard.type(key);
    }
  },
  // Sets `path` on a file input; gives what the driver said if it refused.
  async offer({id, path}) {
    return {error: await elements.get(id).uploadFile(path).then(() => '', e => String(e && e.message || e))};
  },
  async script({source, args}) {
    // A string is evaluated as the driver's own, which the page's policy
    // (no eval) does not stop.
    return page.evaluate(`(function () { ${source} }).apply(null, ${JSON.stringify(args || [])})`);
  },
  // As Selenium's execute_async_script: the script's last argument is the
  // callback that gives its value.
  async asyncScript({source, args}) {
    return page.evaluate(`new Promise((done) => { (function () { ${source} }).apply(null, ` +
      `${JSON.stringify(args || [])}.concat([done])); })`);
  },
  async requests() {
    const seen = requests;
    requests = [];
    return seen;
  },
};

const lines = createInterface({input: process.stdin});
for await (const line of lines) {
  const command = JSON.parse(line);
  let answer;
  try {
    answer = {ok: true, value: await commands[command.op](command)};
  } catch (e) {
    answer = {ok: false, error: String(e && e.message || e)};
  }
  process.stdout.write(JSON.stringify(answer) + '\n');
}
await browser.close();
