// @ts-check
// The worker's client: starting it, its requests and replies, the slices the
// page reads for it, and the background scan's progress and Cancel.

// --- The worker ------------------------------------------------------------

let worker = null;
let nextRequest = 1;
const pending = new Map();

function startWorker() {
  try {
    const source = $('worker-source').textContent;
    worker = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
  } catch (e) {
    warn(`The page could not start its worker: ${e.message}`);
    say('');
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
        say('');
        warn(`The motion library could not start: ${message.error}`);
        updateControls();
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
      showWaiting();
      return;
    }
    const waiting = message && pending.get(message.id);
    if (!waiting) return;
    if (message.id === state.waitingFor) {
      state.waitingFor = 0;
      ui.cancelButton.hidden = true;
    }
    pending.delete(message.id);
    waiting(message);
  };
  worker.onerror = event => {
    event.preventDefault();
    warn(`The page's worker stopped: ${event.message || 'unknown error'}`);
    state.ready = false;
    for (const [, resolve] of pending) resolve({ok: false, error: 'The page\'s worker stopped.'});
    pending.clear();
    updateControls();
  };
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
// lets no worker of a page opened from a file read a Blob). The test
// switch "?reads=page" makes the page read them in any browser.
async function chooseReader(workerReads, workerError) {
  const forced = new URLSearchParams(location.search).get('reads') === 'page';
  if (!workerReads || forced) {
    let pageError = '';
    try {
      const bytes = await new Blob([new Uint8Array([1])]).arrayBuffer();
      if (bytes.byteLength !== 1) pageError = 'a short read';
    } catch (e) {
      pageError = e && e.name ? e.name : String(e);
    }
    if (pageError) {
      say('');
      warn(`${browserName()} lets this page read no file, neither in its worker (${workerError || 'refused'}) ` +
        `nor in the page (${pageError}). Open the page from a local web server, or in another browser.`);
      updateControls();
      return;
    }
    worker.postMessage({readsOnPage: true});
  }
  state.ready = true;
  say('Ready. Open a motion database.');
  updateControls();
}

// Reads a slice the worker asks for and hands it over, moved, not copied.
async function readForWorker(message) {
  try {
    const bytes = await message.file.slice(message.offset, message.offset + message.length).arrayBuffer();
    worker.postMessage({readDone: message.read, bytes}, [bytes]);
  } catch (e) {
    worker.postMessage({readDone: message.read, error: e && e.name ? e.name : String(e)});
  }
}

// Sends one request; the promise gives the reply, ok or not. The worker
// answers in the order asked.
function request(op, fields) {
  const id = nextRequest++;
  return new Promise(resolve => {
    pending.set(id, resolve);
    worker.postMessage(Object.assign({id, op}, fields));
  });
}

// --- The background scan -----------------------------------------------------

// Right after opening, the worker reads the whole database in the
// background and walks its records; an action that needs a record it has
// not reached yet waits for it, and can be cancelled meanwhile.
function scanText(scan) {
  if (scan.error) return scan.error;
  const count = scan.count.toLocaleString('en-US');
  if (scan.fed < scan.length) {
    const percent = Math.floor(100 * scan.fed / Math.max(1, scan.length));
    return `Scanning the records: ${percent}% (${scan.walked.toLocaleString('en-US')} of ${count} motions).`;
  }
  if (scan.broken) {
    return `Scanned: the records stop at motion ${scan.walked}, which reaches past the end of the file.`;
  }
  return `Scanned: ${count} motions, ${plural(scan.length, 'byte', 'bytes')}, hash ${scan.hash}.`;
}

function scanProgress(scan) {
  state.scan = scan;
  ui.scanStatus.textContent = scanText(scan);
  if (state.waitingFor) showWaiting();
}

function showWaiting() {
  ui.cancelButton.hidden = false;
  ui.cancelButton.disabled = false;
  const scan = state.scan;
  const percent = scan ? Math.floor(100 * scan.fed / Math.max(1, scan.length)) : 0;
  say(`Waiting for the scan to reach the records needed: ${percent}%…`);
}

ui.cancelButton.addEventListener('click', () => {
  if (!state.waitingFor) return;
  ui.cancelButton.disabled = true;
  worker.postMessage({op: 'cancel', target: state.waitingFor});
});

// Runs one user action: controls are off meanwhile, and the previous
