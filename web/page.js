// The page: the controls a person sees, talking to the motion library in a
// worker. Nothing from a file is ever put into the page as markup: names and
// messages go in as text only.
(function () {
  'use strict';

  const $ = id => document.getElementById(id);
  const ui = {
    status: $('status'),
    alert: $('alert'),
    databaseInput: $('database-input'),
    databaseName: $('database-name'),
    filterInput: $('filter-input'),
    viewCount: $('view-count'),
    list: $('motion-list'),
    spacer: $('motion-list-spacer'),
    selectionSummary: $('selection-summary'),
    extractButton: $('extract-button'),
    replacementInput: $('replacement-input'),
    pairing: $('pairing'),
    replaceButton: $('replace-button'),
    forceButton: $('force-button'),
    modZipInput: $('mod-zip-input'),
    modFolderInput: $('mod-folder-input'),
    modList: $('mod-list'),
    laterWinsInput: $('later-wins-input'),
    applyButton: $('apply-button'),
    plan: $('plan'),
    secondInput: $('second-input'),
    diffButton: $('diff-button'),
    diffResult: $('diff-result'),
    resultDescription: $('result-description'),
    saveButton: $('save-button'),
    scanStatus: $('scan-status'),
    cancelButton: $('cancel-button'),
  };

  // Bounds on the mod folders the page takes, chosen or dropped.
  const FOLDER_LIMITS = {depth: 8, files: 10000};
  class FolderError extends Error {}
  // Pixels per row; the style sheet gives the options the same height.
  const ROW_HEIGHT = 24;
  // Browsers cap an element's height near 33 million pixels; past this the
  // scroll position maps onto the rows proportionally.
  const MAX_SPACER = 8000000;
  const OVERSCAN = 20;
  const MAX_CACHED_ROWS = 4000;
  const MAX_RANGE_SELECTION = 100000;

  const state = {
    ready: false,
    busy: 0,
    database: null, // {name, count}
    viewCount: 0,
    viewGeneration: 0,
    viewReady: false,
    rows: new Map(), // view position -> [index, name]
    pendingRows: new Set(), // first positions of row requests in flight
    active: -1, // view position of the active option
    anchor: -1, // view position a Shift-click extends from
    selected: new Map(), // motion index -> name
    mods: [], // [{name, files: [{path, file}]}]
    result: null, // {blob, name, url}
    refusedChoices: null,
    scan: null, // the worker's scan of the open database, as it last said
    waitingFor: 0, // the request that waits for the scan, if any
  };

  // --- Messages --------------------------------------------------------------

  function say(text) {
    ui.status.textContent = text;
  }

  function warn(text) {
    ui.alert.textContent = text;
  }

  function clearAlert() {
    ui.alert.textContent = '';
  }

  function plural(n, one, many) {
    return `${n} ${n === 1 ? one : many}`;
  }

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
  // result's Save goes away, so that a failed action offers nothing to save.
  async function action(busyText, body) {
    const starter = document.activeElement;
    clearAlert();
    say(busyText);
    state.busy++;
    updateControls();
    try {
      await body();
    } catch (e) {
      say('');
      const plain = e instanceof VarkinetZip.ZipError || e instanceof FolderError;
      warn(plain ? e.message : `Something went wrong in the page: ${e.message}`);
    } finally {
      state.busy--;
      updateControls();
      restoreFocus(starter);
    }
  }

  // After a button's action, the focus goes on to what comes next (a Save,
  // a Write anyway), or stays on a control that was disabled meanwhile.
  function restoreFocus(starter) {
    const focused = document.activeElement;
    const lost = !focused || focused === document.body || focused.hidden;
    if (!lost && !(starter && starter.tagName === 'BUTTON')) return;
    for (const next of [ui.saveButton, ui.forceButton, starter]) {
      if (next && next.tagName === 'BUTTON' && !next.hidden && !next.disabled && next.isConnected) {
        next.focus();
        return;
      }
    }
  }

  function failed(reply) {
    if (reply.ok) return false;
    say('');
    warn(reply.error);
    return true;
  }

  // --- The result and its Save -------------------------------------------------

  // `databaseRanges`: the stretches of the database the result is made of,
  // checked again at Save.
  function showResult(blob, name, description, databaseRanges) {
    dropResult();
    state.result = {blob, name, url: null, databaseRanges: databaseRanges || []};
    ui.resultDescription.textContent = `${description} Save it as "${name}" (${plural(blob.size, 'byte', 'bytes')}).`;
    ui.saveButton.hidden = false;
  }

  function dropResult() {
    if (state.result && state.result.url) URL.revokeObjectURL(state.result.url);
    state.result = null;
    ui.saveButton.hidden = true;
    ui.resultDescription.textContent = 'Nothing made yet.';
  }

  // The browser reads the result's bytes from the database only as it
  // saves it; one browser (Firefox) gives a File's new bytes if it changed
  // since it was picked. So first the worker reads those stretches again
  // and checks them against the scan's hashes.
  ui.saveButton.addEventListener('click', async () => {
    const result = state.result;
    if (!result || result.checking) return;
    if (result.databaseRanges.length > 0) {
      result.checking = true;
      ui.saveButton.disabled = true;
      say('Checking the database before saving…');
      const reply = await request('check', {ranges: result.databaseRanges});
      result.checking = false;
      ui.saveButton.disabled = false;
      if (state.result !== result) return;
      if (failed(reply)) {
        dropResult();
        return;
      }
      say('Saving.');
    }
    if (!result.url) result.url = URL.createObjectURL(result.blob);
    const link = document.createElement('a');
    link.href = result.url;
    link.download = result.name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
  });

  // --- Opening a database --------------------------------------------------------

  function openDatabase(file) {
    return action(`Opening ${file.name}…`, async () => {
      dropResult();
      state.database = null;
      state.selected.clear();
      state.refusedChoices = null;
      ui.forceButton.hidden = true;
      ui.plan.textContent = '';
      ui.diffResult.textContent = '';
      ui.databaseName.textContent = '';
      ui.scanStatus.textContent = '';
      state.scan = null;
      ui.filterInput.value = '';
      setView(0);
      const reply = await request('open', {file});
      if (failed(reply)) return;
      state.database = {name: reply.name, count: reply.count};
      ui.databaseName.textContent = `Open: ${reply.name}, ${plural(reply.count, 'motion', 'motions')}.`;
      say(`Opened ${reply.name}: ${plural(reply.count, 'motion', 'motions')}.`);
      setView(reply.count);
      updatePairing();
    });
  }

  ui.databaseInput.addEventListener('change', () => {
    const file = ui.databaseInput.files[0];
    if (file) openDatabase(file);
  });

  // --- The virtual list ------------------------------------------------------------

  function setView(count) {
    state.viewGeneration++;
    state.viewReady = true;
    state.viewCount = count;
    state.rows.clear();
    state.pendingRows.clear();
    state.active = count > 0 ? 0 : -1;
    state.anchor = state.active;
    ui.list.scrollTop = 0;
    ui.viewCount.textContent = state.database ? plural(count, 'motion shown', 'motions shown') : '';
    renderList();
  }

  ui.filterInput.addEventListener('input', async () => {
    if (!state.database) return;
    const generation = ++state.viewGeneration;
    state.viewReady = false;
    const reply = await request('filter', {text: ui.filterInput.value});
    if (generation !== state.viewGeneration) return; // a later keystroke won
    if (failed(reply)) return;
    setView(reply.count);
  });

  // Maps the scroll position to rows: one to one while the spacer can be as
  // tall as every row, proportionally beyond.
  function geometry() {
    const total = state.viewCount * ROW_HEIGHT;
    const spacer = Math.min(total, MAX_SPACER);
    const client = ui.list.clientHeight;
    const scroll = ui.list.scrollTop;
    const spacerRange = Math.max(0, spacer - client);
    const totalRange = Math.max(0, total - client);
    const virtualTop = spacerRange > 0 ? scroll * (totalRange / spacerRange) : 0;
    return {
      spacer,
      client,
      virtualTop,
      scaled: total !== spacer,
      top: position => scroll + position * ROW_HEIGHT - virtualTop,
    };
  }

  function renderList() {
    const g = geometry();
    ui.spacer.style.height = `${g.spacer}px`;
    const first = Math.max(0, Math.floor(g.virtualTop / ROW_HEIGHT));
    const last = Math.min(state.viewCount, Math.ceil((g.virtualTop + g.client) / ROW_HEIGHT) + 1);
    const keep = new Set();
    let missing = -1;
    for (let position = first; position < last; position++) {
      const row = state.rows.get(position);
      if (!row) {
        if (missing < 0) missing = position;
        continue;
      }
      keep.add(position);
      let option = document.getElementById(`motion-option-${position}`);
      if (!option) {
        option = document.createElement('div');
        option.id = `motion-option-${position}`;
        option.setAttribute('role', 'option');
        option.dataset.position = String(position);
        ui.list.appendChild(option);
      }
      const text = `${row[0]} ${row[1]}`;
      if (option.textContent !== text) option.textContent = text;
      option.dataset.index = String(row[0]);
      option.style.top = `${g.top(position)}px`;
      option.setAttribute('aria-selected', state.selected.has(row[0]) ? 'true' : 'false');
      option.setAttribute('aria-setsize', String(state.viewCount));
      option.setAttribute('aria-posinset', String(position + 1));
      option.classList.toggle('active', position === state.active);
    }
    for (const option of Array.from(ui.list.querySelectorAll('[role=option]'))) {
      if (!keep.has(Number(option.dataset.position))) option.remove();
    }
    const active = document.getElementById(`motion-option-${state.active}`);
    if (active) ui.list.setAttribute('aria-activedescendant', active.id);
    else ui.list.removeAttribute('aria-activedescendant');
    if (missing >= 0) fetchRows(Math.max(0, missing - OVERSCAN), last + OVERSCAN);
  }

  async function fetchRows(first, end) {
    end = Math.min(end, state.viewCount);
    if (!state.viewReady || first >= end || state.pendingRows.has(first)) return;
    const generation = state.viewGeneration;
    state.pendingRows.add(first);
    const reply = await request('rows', {first, count: end - first});
    if (generation !== state.viewGeneration) return;
    state.pendingRows.delete(first);
    if (failed(reply)) return;
    if (state.rows.size + reply.rows.length > MAX_CACHED_ROWS) state.rows.clear();
    reply.rows.forEach((row, i) => state.rows.set(first + i, row));
    renderList();
  }

  ui.list.addEventListener('scroll', () => renderList());
  window.addEventListener('resize', () => renderList());

  // Scrolls so that the active option is in sight, then draws.
  function moveActive(position) {
    if (state.viewCount === 0) return;
    position = Math.max(0, Math.min(state.viewCount - 1, position));
    state.active = position;
    const g = geometry();
    const rowTop = position * ROW_HEIGHT;
    if (g.scaled) {
      const totalRange = Math.max(1, state.viewCount * ROW_HEIGHT - g.client);
      const spacerRange = Math.max(0, g.spacer - g.client);
      if (rowTop < g.virtualTop || rowTop + ROW_HEIGHT > g.virtualTop + g.client) {
        const target = Math.min(totalRange, Math.max(0, rowTop - g.client / 2));
        ui.list.scrollTop = target * (spacerRange / totalRange);
      }
    } else if (rowTop < ui.list.scrollTop) {
      ui.list.scrollTop = rowTop;
    } else if (rowTop + ROW_HEIGHT > ui.list.scrollTop + g.client) {
      ui.list.scrollTop = rowTop + ROW_HEIGHT - g.client;
    }
    renderList();
  }

  function toggle(position) {
    const row = state.rows.get(position);
    if (!row) return;
    if (state.selected.has(row[0])) state.selected.delete(row[0]);
    else state.selected.set(row[0], row[1]);
    selectionChanged();
  }

  function selectionChanged() {
    const n = state.selected.size;
    ui.selectionSummary.textContent = n === 0 ? '' : `${plural(n, 'motion', 'motions')} selected.`;
    ui.forceButton.hidden = true;
    state.refusedChoices = null;
    renderList();
    updatePairing();
    updateControls();
  }

  async function selectRange(from, to, add) {
    const first = Math.min(from, to);
    const count = Math.abs(from - to) + 1;
    if (count > MAX_RANGE_SELECTION) {
      warn(`A range of more than ${MAX_RANGE_SELECTION} motions cannot be selected at once.`);
      return;
    }
    const generation = state.viewGeneration;
    const reply = await request('rows', {first, count});
    if (generation !== state.viewGeneration || failed(reply)) return;
    if (!add) state.selected.clear();
    for (const [index, name] of reply.rows) state.selected.set(index, name);
    selectionChanged();
  }

  ui.list.addEventListener('click', event => {
    const option = event.target.closest('[role=option]');
    if (!option) return;
    ui.list.focus();
    const position = Number(option.dataset.position);
    if (event.shiftKey && state.anchor >= 0) {
      state.active = position;
      selectRange(state.anchor, position, event.ctrlKey || event.metaKey);
      return;
    }
    state.active = position;
    state.anchor = position;
    if (event.ctrlKey || event.metaKey) {
      toggle(position);
    } else {
      const row = state.rows.get(position);
      state.selected.clear();
      if (row) state.selected.set(row[0], row[1]);
      selectionChanged();
    }
  });

  ui.list.addEventListener('keydown', event => {
    if (state.viewCount === 0) return;
    const page = Math.max(1, Math.floor(ui.list.clientHeight / ROW_HEIGHT) - 1);
    const moves = {
      ArrowDown: state.active + 1,
      ArrowUp: state.active - 1,
      PageDown: state.active + page,
      PageUp: state.active - page,
      Home: 0,
      End: state.viewCount - 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      moveActive(moves[event.key]);
      if (!event.shiftKey) state.anchor = state.active;
      return;
    }
    if (event.key === ' ' || event.key === 'Enter') {
      event.preventDefault();
      if (event.shiftKey && state.anchor >= 0) selectRange(state.anchor, state.active, true);
      else {
        state.anchor = state.active;
        toggle(state.active);
      }
    }
  });

  ui.list.addEventListener('focus', () => {
    if (state.active < 0 && state.viewCount > 0) state.active = 0;
    renderList();
  });

  function selectedInOrder() {
    return Array.from(state.selected.entries()).sort((a, b) => a[0] - b[0]);
  }

  // --- Extract -----------------------------------------------------------------------

  ui.extractButton.addEventListener('click', () => {
    const chosen = selectedInOrder();
    if (chosen.length !== 1) return;
    const [index, name] = chosen[0];
    action(`Extracting ${index} ${name}…`, async () => {
      dropResult();
      const reply = await request('extract', {index});
      if (failed(reply)) return;
      say(`Extracted motion ${index} ${name}.`);
      showResult(reply.blob, reply.name, `The record of motion ${index} ${name}.`, reply.databaseRanges);
    });
  });

  // --- Replace -----------------------------------------------------------------------

  // Pairs the selected motions, by ascending index, with the replacement
  // files in the order they were chosen.
  function pairs() {
    const files = Array.from(ui.replacementInput.files);
    return selectedInOrder().map(([index, name], i) => ({index, name, file: files[i]}));
  }

  function updatePairing() {
    ui.pairing.textContent = '';
    const files = Array.from(ui.replacementInput.files);
    const chosen = selectedInOrder();
    if (chosen.length === 0 && files.length === 0) return;
    for (let i = 0; i < Math.max(chosen.length, files.length); i++) {
      const item = document.createElement('li');
      const motion = chosen[i] ? `${chosen[i][0]} ${chosen[i][1]}` : '(no motion selected)';
      const file = files[i] ? files[i].name : '(no file chosen)';
      item.textContent = `${motion} ← ${file}`;
      ui.pairing.appendChild(item);
    }
  }

  ui.replacementInput.addEventListener('change', () => {
    ui.forceButton.hidden = true;
    state.refusedChoices = null;
    updatePairing();
    updateControls();
  });

  function replace(choices, force) {
    action(force ? 'Writing anyway…' : 'Replacing…', async () => {
      dropResult();
      ui.forceButton.hidden = true;
      const reply = await request('replace', {choices, force});
      if (failed(reply)) return;
      if (reply.refused !== undefined) {
        say('Nothing was written.');
        warn(reply.refused);
        state.refusedChoices = choices;
        ui.forceButton.hidden = false;
        return;
      }
      state.refusedChoices = null;
      say(`Replaced ${plural(choices.length, 'motion', 'motions')}.`);
      showResult(reply.blob, reply.name, `The database with ${plural(choices.length, 'motion', 'motions')} replaced.`,
        reply.databaseRanges);
    });
  }

  ui.replaceButton.addEventListener('click', () => {
    const chosen = pairs();
    if (chosen.length === 0 || chosen.some(p => !p.file)) return;
    replace(chosen.map(p => ({index: p.index, file: p.file})), false);
  });

  ui.forceButton.addEventListener('click', () => {
    if (state.refusedChoices) replace(state.refusedChoices, true);
  });

  // --- Mods -----------------------------------------------------------------------------

  function addMod(mod) {
    state.mods.push(mod);
    renderMods();
    say(`Added the mod ${mod.name} (${plural(mod.files.length, 'file', 'files')}).`);
  }

  // The zips of the list are one apply's: what they have inflated, together,
  // is held to one budget, which a removed mod gives back.
  async function addZipMod(file) {
    const spend = VarkinetZip.budget();
    for (const mod of state.mods) spend.left -= mod.unpacked || 0;
    const zip = await VarkinetZip.read(file, spend);
    const name = zip.folder !== null ? zip.folder : file.name.replace(/\.zip$/i, '');
    addMod({name, files: zip.files.map(f => ({path: f.path, file: f.blob})),
      unpacked: zip.files.reduce((sum, f) => sum + f.blob.size, 0)});
  }

  function renderMods() {
    ui.modList.textContent = '';
    state.mods.forEach((mod, i) => {
      const item = document.createElement('li');
      const label = document.createElement('span');
      label.textContent = mod.name;
      item.appendChild(label);
      const controls = [
        ['Up', `Move ${mod.name} up`, i > 0, () => swapMods(i, i - 1)],
        ['Down', `Move ${mod.name} down`, i < state.mods.length - 1, () => swapMods(i, i + 1)],
        ['Remove', `Remove ${mod.name}`, true, () => { state.mods.splice(i, 1); renderMods(); }],
      ];
      for (const [text, name, enabled, run] of controls) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = text;
        button.setAttribute('aria-label', name);
        button.disabled = !enabled;
        button.addEventListener('click', () => {
          run();
          const again = ui.modList.querySelector(`button[aria-label="${CSS.escape(name)}"]:not([disabled])`);
          if (again) again.focus();
        });
        item.appendChild(button);
      }
      ui.modList.appendChild(item);
    });
    updateControls();
  }

  function swapMods(a, b) {
    [state.mods[a], state.mods[b]] = [state.mods[b], state.mods[a]];
    renderMods();
  }

  ui.modZipInput.addEventListener('change', () => {
    const files = Array.from(ui.modZipInput.files);
    ui.modZipInput.value = '';
    action('Reading the mod…', async () => {
      for (const file of files) await addZipMod(file);
    });
  });

  // A folder chosen whole: its files keep their paths below that folder.
  ui.modFolderInput.addEventListener('change', () => {
    const files = Array.from(ui.modFolderInput.files);
    ui.modFolderInput.value = '';
    if (files.length === 0) return;
    clearAlert();
    if (files.length > FOLDER_LIMITS.files) {
      warn(`The folder holds ${files.length} files, more than the ${FOLDER_LIMITS.files} a mod may have.`);
      return;
    }
    const name = files[0].webkitRelativePath.split('/')[0];
    addMod({
      name,
      files: files.map(file => ({path: file.webkitRelativePath.split('/').slice(1).join('/'), file})),
    });
  });

  ui.laterWinsInput.addEventListener('change', () => { ui.plan.textContent = ''; });

  function table(caption, headings, rows) {
    const element = document.createElement('table');
    const captionElement = document.createElement('caption');
    captionElement.textContent = caption;
    element.appendChild(captionElement);
    const head = element.createTHead().insertRow();
    for (const heading of headings) {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.textContent = heading;
      head.appendChild(cell);
    }
    const body = element.createTBody();
    for (const row of rows) {
      const tr = body.insertRow();
      for (const value of row) tr.insertCell().textContent = String(value);
    }
    return element;
  }

  function showPlan(report, mods) {
    ui.plan.textContent = '';
    const title = index => {
      const mod = report.mods && report.mods[index];
      if (mod && mod.title) return `${mod.title} (${mods[index].name})`;
      return mods[index] ? mods[index].name : String(index);
    };
    const rows = (report.motions || []).map(m => [title(m.mod), m.name, m.position, m.outcome]);
    ui.plan.appendChild(table(`Plan: ${report.outcome}`, ['Mod', 'Motion', 'Index', 'Outcome'], rows));
  }

  ui.applyButton.addEventListener('click', () => {
    const mods = state.mods.slice();
    const laterWins = ui.laterWinsInput.checked;
    action('Checking the mods…', async () => {
      dropResult();
      ui.plan.textContent = '';
      const plan = await request('apply', {mods, laterWins, dryRun: true});
      if (failed(plan)) return;
      showPlan(plan.report, mods);
      if (plan.report.outcome === 'refused') {
        say('');
        const troubles = plan.report.motions.filter(m => m.outcome === 'conflict' || m.outcome === 'missing');
        // "Later mods win" settles conflicts between mods only, never one
        // with a record of the database that no mod knows.
        const betweenMods = plan.report.motions.some(m => m.outcome === 'conflict' && m.conflicts_with != null);
        warn(`The mods were not applied: ${plural(troubles.length, 'motion is', 'motions are')} in conflict or missing; see the plan.` +
             (laterWins || !betweenMods ? '' : ' "Later mods win" lets the later mod\'s record stand.'));
        return;
      }
      if (plan.report.outcome === 'already_applied') {
        say('The mods are already applied to this database; nothing to write.');
        return;
      }
      say('Applying the mods…');
      const reply = await request('apply', {mods, laterWins, dryRun: false});
      if (failed(reply)) return;
      if (!reply.blob) {
        say('');
        warn(`The mods were not applied (${reply.report.outcome}).`);
        return;
      }
      say(`Applied ${plural(mods.length, 'mod', 'mods')}.`);
      showResult(reply.blob, reply.name, `The database with ${plural(mods.length, 'mod', 'mods')} applied.`,
        reply.databaseRanges);
    });
  });

  // --- Diff --------------------------------------------------------------------------------

  // `parts`: how a sentence names each part beside the records, from the library.
  function showDiff(report, parts) {
    ui.diffResult.textContent = '';
    const rows = [];
    for (const c of report.changed || []) {
      rows.push(['changed', c.name, c.index_a, c.index_b, c.length_a, c.length_b]);
    }
    for (const m of report.only_in_a || []) rows.push(['only in the open database', m.name, m.index, '', '', '']);
    for (const m of report.only_in_b || []) rows.push(['only in the second database', m.name, '', m.index, '', '']);
    ui.diffResult.appendChild(table('Motions that differ',
      ['Difference', 'Motion', 'Index (open)', 'Index (second)', 'Length (open)', 'Length (second)'], rows));
    const differing = Object.keys(parts).filter(key => report[key]).map(key => parts[key]);
    const note = document.createElement('p');
    note.textContent = differing.length ? `Also differs: ${differing.join(', ')}.` : 'Nothing else differs.';
    ui.diffResult.appendChild(note);
  }

  ui.diffButton.addEventListener('click', () => {
    const file = ui.secondInput.files[0];
    if (!file) return;
    action('Comparing…', async () => {
      dropResult();
      ui.diffResult.textContent = '';
      const reply = await request('diff', {file});
      if (failed(reply)) return;
      showDiff(reply.report, reply.parts);
      if (reply.files.length === 0) {
        say('No motion changed: there is no mod to make.');
        return;
      }
      const zip = await VarkinetZip.write(reply.name, reply.files);
      say(`Compared: ${plural(reply.report.changed.length, 'motion', 'motions')} changed.`);
      showResult(zip, `${reply.name}.zip`, 'A mod of the changed motions, as a .zip.');
    });
  });

  ui.secondInput.addEventListener('change', () => updateControls());

  // --- Dropping files and folders -------------------------------------------------------

  function readEntries(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
  }

  function entryFile(entry) {
    return new Promise((resolve, reject) => entry.file(resolve, reject));
  }

  // Collects a dropped folder's files, bounded in depth and count.
  async function folderFiles(root) {
    const files = [];
    async function walk(directory, prefix, depth) {
      if (depth > FOLDER_LIMITS.depth) throw new FolderError(`The folder ${root.name} is nested more than ${FOLDER_LIMITS.depth} deep.`);
      const reader = directory.createReader();
      for (;;) {
        const batch = await readEntries(reader);
        if (batch.length === 0) break;
        for (const entry of batch) {
          if (entry.isDirectory) await walk(entry, `${prefix}${entry.name}/`, depth + 1);
          else {
            if (files.length >= FOLDER_LIMITS.files) throw new FolderError(`The folder ${root.name} holds more than the ${FOLDER_LIMITS.files} files a mod may have.`);
            files.push({path: `${prefix}${entry.name}`, file: await entryFile(entry)});
          }
        }
      }
    }
    await walk(root, '', 0);
    return files;
  }

  document.addEventListener('dragover', event => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', event => {
    if (event.target === document.documentElement || event.target === document.body) {
      document.body.classList.remove('dropping');
    }
  });
  document.addEventListener('drop', event => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (!state.ready || state.busy) return;
    const entries = Array.from(event.dataTransfer.items)
      .filter(item => item.kind === 'file')
      .map(item => ({entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null, file: item.getAsFile()}));
    const folders = entries.filter(e => e.entry && e.entry.isDirectory);
    const zips = entries.filter(e => !(e.entry && e.entry.isDirectory) && /\.zip$/i.test(e.file.name));
    const others = entries.filter(e => !folders.includes(e) && !zips.includes(e));
    if (others.length > 1) {
      warn('Drop one database at a time.');
      return;
    }
    if (others.length === 1 && folders.length === 0 && zips.length === 0) {
      openDatabase(others[0].file);
      return;
    }
    if (others.length === 1) {
      warn('Drop a database on its own, or mods (folders and .zip files) without a database.');
      return;
    }
    action('Reading the mods…', async () => {
      for (const e of entries) {
        if (folders.includes(e)) addMod({name: e.entry.name, files: await folderFiles(e.entry)});
        else await addZipMod(e.file);
      }
    });
  });

  // --- Controls ---------------------------------------------------------------------------

  function updateControls() {
    const idle = state.ready && state.busy === 0;
    const open = idle && state.database !== null;
    const chosen = state.selected.size;
    const files = ui.replacementInput.files.length;
    ui.databaseInput.disabled = !idle;
    ui.filterInput.disabled = !(state.ready && state.database);
    ui.extractButton.disabled = !(open && chosen === 1);
    ui.replacementInput.disabled = !state.ready;
    ui.replaceButton.disabled = !(open && chosen > 0 && files === chosen);
    ui.forceButton.disabled = !open;
    ui.modZipInput.disabled = !idle;
    ui.modFolderInput.disabled = !idle;
    ui.laterWinsInput.disabled = !state.ready;
    ui.applyButton.disabled = !(open && state.mods.length > 0);
    ui.secondInput.disabled = !state.ready;
    ui.diffButton.disabled = !(open && ui.secondInput.files.length === 1);
  }

  updateControls();
  startWorker();
})();
