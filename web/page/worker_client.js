// @ts-check
// The worker's client: starting it, its requests and replies, the slices the
// page reads for it, the background scan's progress, and Cancel.

/** @type {Worker|null} */
let worker = null;
let nextRequest = 1;
/** @type {Map<number, (reply: any) => void>} */
const pending = new Map();

function startWorker() {
  try {
    const source = $('worker-source').textContent || '';
    worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  } catch (e) {
    say('database', `The page could not start its worker: ${e.message}`, true);
    render();
    return;
  }
  worker.onmessage = event => {
    const message = event.data;
    if (message && message.read !== undefined) {
      readForWorker(message);
      return;
    }
    if (!state.ready && message && 'ready' in message) {
      if (message.ready) {
        chooseReader(message.workerReads, message.readError);
      } else {
        say('database', `The motion library could not start: ${message.error}`, true);
        render();
      }
      return;
    }
    // What the policy stops in the worker is told only to the worker: it
    // is repeated on the document, where one listener sees all the page
    // was stopped from asking for.
    if (message && message.blocked) {
      document.dispatchEvent(new SecurityPolicyViolationEvent('securitypolicyviolation', message.blocked));
      return;
    }
    if (message && message.scan) {
      scanProgress(message.scan);
      return;
    }
    if (message && message.waiting) {
      state.waitingFor = message.waiting;
      render();
      return;
    }
    if (message && message.fetched !== undefined) {
      if (state.busy) state.busy.fetched += message.fetched;
      renderProgress();
      return;
    }
    const resolve = message && pending.get(message.id);
    if (!resolve) return;
    if (message.id === state.waitingFor) state.waitingFor = 0;
    pending.delete(message.id);
    resolve(message);
  };
  worker.onerror = event => {
    event.preventDefault();
    say('database', `The page's worker stopped: ${event.message || 'unknown error'}`, true);
    state.ready = false;
    for (const [, resolve] of pending) resolve({ok: false, error: 'The page\'s worker stopped.'});
    pending.clear();
    render();
  };
}

/** @param {any} message */
function post(message, transfer = []) {
  if (worker) worker.postMessage(message, transfer);
}

// The browser as a player knows it, for a message about what it cannot do.
function browserName() {
  const agent = String(navigator.userAgent);
  if (/Firefox\//.test(agent)) return 'Firefox';
  if (/Edg\//.test(agent)) return 'Edge';
  if (/Chrome\//.test(agent)) return 'Chrome';
  if (/AppleWebKit\//.test(agent)) return 'Safari';
  return 'This browser';
}

// Who reads the slices of the Files that the library asks for: the
// worker, where it can read a Blob; otherwise the page, for it (WebKit
// lets no worker of a page opened from a file read a Blob). Test switches
// in the page's address: "?reads=page" makes the page read them in any
// browser; "?slow=MS" makes the scan wait MS ms before each chunk, so that
// its progress can be seen on a small database.
/** @param {boolean} workerReads @param {string} workerError */
async function chooseReader(workerReads, workerError) {
  const switches = new URLSearchParams(location.search);
  const slow = Number(switches.get('slow'));
  if (slow > 0) post({slowScan: slow});
  if (!workerReads || switches.get('reads') === 'page') {
    let pageError = '';
    try {
      const bytes = await new Blob([new Uint8Array([1])]).arrayBuffer();
      if (bytes.byteLength !== 1) pageError = 'a short read';
    } catch (e) {
      pageError = e && e.name ? e.name : String(e);
    }
    if (pageError) {
      say('database', `${browserName()} lets this page read no file, neither in its worker ` +
        `(${workerError || 'refused'}) nor in the page (${pageError}). Open the page from a local web server, ` +
        'or in another browser.', true);
      render();
      return;
    }
    post({readsOnPage: true});
  }
  state.ready = true;
  tell('Ready. Open your game\'s motion database.');
  render();
}

// Reads a slice the worker asks for and hands it over, moved, not copied.
/** @param {{read: number, file: Blob, offset: number, length: number}} message */
async function readForWorker(message) {
  try {
    const bytes = await message.file.slice(message.offset, message.offset + message.length).arrayBuffer();
    post({readDone: message.read, bytes}, [bytes]);
  } catch (e) {
    post({readDone: message.read, error: e && e.name ? e.name : String(e)});
  }
}

// Sends one request; the promise gives the reply, ok or not. The worker
// answers in the order asked. A request of the action under way can be
// cancelled: its reply is then {ok: false, cancelled: true}.
/** @param {string} op @param {object} [fields] @returns {Promise<any>} */
function request(op, fields = {}) {
  const id = nextRequest++;
  // An opening is not cancelled halfway: the page would no longer know
  // which database the worker has open.
  if (state.busy && op !== 'rows' && op !== 'filter') state.busy.request = op === 'open' ? 0 : id;
  return new Promise(resolve => {
    pending.set(id, resolve);
    post(Object.assign({id, op}, fields));
  });
}

// Cancel: a request that waits for the scan is dropped by the worker; one
// under way runs to its end there, and its reply is dropped here, so that
// nothing it made is shown. The scan alone is cancelled by closing the
// database.
function cancel() {
  const busy = state.busy;
  if (busy) {
    busy.cancelled = true;
    if (busy.request) {
      post({op: 'cancel', target: busy.request});
      const resolve = pending.get(busy.request);
      pending.delete(busy.request);
      if (resolve) resolve({ok: false, cancelled: true, error: 'Cancelled.'});
    }
    return;
  }
  if (scanRunning()) closeDatabase('Stopped: the database was closed before it was read through.');
}

// --- The background scan -----------------------------------------------------

// Right after opening, the worker reads the whole database in the
// background and walks its records; an action that needs a record it has
// not reached yet waits for it.
function scanRunning() {
  const scan = state.scan;
  return !!scan && !scan.error && scan.fed < scan.length;
}

/** @param {Scan} scan */
function scanPercent(scan) {
  return Math.floor(100 * scan.fed / Math.max(1, scan.length));
}

/** @param {Scan} scan */
function scanProgress(scan) {
  state.scan = scan;
  const open = state.open && state.history.steps[state.open.step];
  // The same step read again must hold the same bytes: a File changed
  // since it was picked (which Firefox reads without a word) must not give
  // a mixed result. The first reading's hash is kept.
  if (open && scan.hash) {
    if (open.hash === undefined) open.hash = scan.hash;
    else if (open.hash !== scan.hash) {
      state.changed = true;
      say('database', DATABASE_CHANGED, true);
    }
  }
  render();
}

const DATABASE_CHANGED = 'The database changed after it was opened, so no result can be saved: ' +
  'it must stay as it is until the result is saved. Open it again and do it once more.';
