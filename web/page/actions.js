// @ts-check
// How an action runs (one at a time, its message beside its control) and
// the database it works on: opening one, and closing it.

// --- Actions -------------------------------------------------------------------

/** @type {(() => void)[]} */
let idleWaiters = [];

function whenIdle() {
  return new Promise(resolve => {
    if (!state.busy) resolve(undefined);
    else idleWaiters.push(() => resolve(undefined));
  });
}

/**
 * Runs one action, after any under way: its words in the status line, its
 * message beside `where`'s control, its progress after half a second.
 * @param {string} text @param {string} where @param {() => Promise<void>} body
 */
async function action(text, where, body) {
  while (state.busy) await whenIdle();
  const starter = /** @type {HTMLElement|null} */ (document.activeElement);
  state.busy = {text, started: performance.now(), request: 0, cancelled: false, fetched: 0};
  state.messages[where] = null;
  tell(text);
  render();
  const timer = setTimeout(render, PROGRESS_AFTER_MS);
  try {
    await body();
  } catch (e) {
    const plain = e instanceof VarkinetZip.ZipError || e instanceof FolderError;
    say(where, plain ? e.message : `Something went wrong in the page: ${e.message}`, true);
  } finally {
    clearTimeout(timer);
    state.busy = null;
    render();
    // A control disabled meanwhile lost the focus: it goes back to it.
    if (!state.focus && (document.activeElement === document.body || document.activeElement === null) &&
        starter && starter.isConnected && !(/** @type {HTMLButtonElement} */ (starter).disabled)) {
      starter.focus();
    }
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const wake of waiters) wake();
  }
}

/** Whether a reply failed, saying so beside `where` if it did. @param {any} reply @param {string} where */
function failed(reply, where) {
  if (reply.ok) return false;
  say(where, reply.cancelled ? 'Cancelled.' : reply.error, !reply.cancelled);
  return true;
}

/** @param {HTMLElement} element */
function focusLater(element) {
  state.focus = () => element;
}

// --- Opening ---------------------------------------------------------------------

/**
 * Says that a file is not a motion database, in words, beside the library's
 * text: a .zip is a mod, and anything else is not the game's database.
 * @param {Blob} file @param {string} name @param {string} error
 */
async function notADatabase(file, name, error) {
  if (/the browser could not read it/.test(error)) return error;
  let zip = false;
  try {
    const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
    zip = head[0] === 0x50 && head[1] === 0x4b && head[2] === 3 && head[3] === 4;
  } catch (e) {
    zip = false;
  }
  const what = zip
    ? `${name} is a .zip file, not a motion database: add it under "2. Mods".`
    : `${name} is not a motion database (the game's file of all its motions), or it is damaged.`;
  return `${what} ${error}`;
}

/** @param {File} file */
function openDatabase(file) {
  return action(`Opening ${file.name}…`, 'database', async () => {
    clearMessages();
    state.history = newHistory();
    state.original = null;
    state.open = null;
    state.scan = null;
    state.changed = false;
    state.plan = null;
    state.extracted = null;
    state.diffed = null;
    state.diffReport = null;
    state.refusedChoices = null;
    state.selected.clear();
    ui.filterInput.value = '';
    setView(0);
    const reply = await request('open', {file, name: file.name});
    if (reply.cancelled) {
      say('database', 'Cancelled.');
      return;
    }
    if (!reply.ok) {
      say('database', await notADatabase(file, file.name, reply.error), true);
      focusLater(ui.databaseMessage);
      return;
    }
    state.original = {name: file.name, size: file.size};
    state.history.steps.push({kind: 'open', label: `Opened ${file.name}`, from: -1, continued: true,
      output: {blob: file, name: file.name, databaseRanges: []},
      description: `Your database as you opened it (${bytes(file.size)}): nothing changed yet.`});
    state.history.shown = 0;
    opened(0, reply.count, file.size);
    say('database', `Opened ${file.name}: ${plural(reply.count, 'motion', 'motions')}.`);
    focusLater(ui.modZipInput);
    // Mods chosen before the database are planned now.
    if (state.mods.length > 0) await plan(false);
  });
}

/** @param {number} step @param {number} count @param {number} size */
function opened(step, count, size) {
  state.open = {step, count};
  state.scan = {fed: 0, length: size, walked: 0, count, done: false, broken: false, error: null};
  ui.filterInput.value = '';
  setView(count);
}

/**
 * Makes the worker's database step `index`'s, opening its Blob if another
 * is open: a result is opened as the database, and read through again.
 * @param {number} index @param {string} where
 */
async function ensureOpen(index, where) {
  if (state.open && state.open.step === index) return true;
  const step = state.history.steps[index];
  if (!step || !state.original) return false;
  const reply = await request('open', {file: step.output.blob, name: state.original.name});
  if (failed(reply, where)) return false;
  opened(index, reply.count, step.output.blob.size);
  return true;
}

function closeDatabase(/** @type {string} */ why) {
  post({op: 'close'});
  state.history = newHistory();
  state.original = null;
  state.open = null;
  state.scan = null;
  state.plan = null;
  state.selected.clear();
  setView(0);
  say('database', why);
  render();
}
