// @ts-check
// What the player does: the player's path (open the database, add mods, read
// the plan, save), the steps' history, and the modder's tools (extract,
// replace, diff). Each handler changes the state, then render() draws it.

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

// --- Mods ---------------------------------------------------------------------------

/**
 * Adds mods, in the order given, and works out the plan again.
 * @param {(() => Promise<Mod>)[]} readers
 */
function addMods(readers) {
  return action(readers.length === 1 ? 'Reading the mod…' : 'Reading the mods…', 'mods', async () => {
    for (const read of readers) {
      const mod = await read();
      state.mods.push(mod);
      say('mods', `Added the mod ${mod.name} (${plural(mod.files.length, 'file', 'files')}).`);
    }
    await plan(true);
  });
}

// The zips of the list are one apply's: what they have inflated, together,
// is held to one budget, which a removed mod gives back.
/** @param {File} file @returns {Promise<Mod>} */
async function readZipMod(file) {
  const spend = VarkinetZip.budget();
  for (const mod of state.mods) spend.left -= mod.unpacked || 0;
  const zip = await VarkinetZip.read(file, spend);
  const name = zip.folder !== null ? zip.folder : file.name.replace(/\.zip$/i, '');
  return {name, files: zip.files.map(f => ({path: f.path, file: f.blob})),
    unpacked: zip.files.reduce((sum, f) => sum + f.blob.size, 0)};
}

/** A folder chosen whole: its files keep their paths below that folder. @param {File[]} files */
function folderMod(files) {
  if (files.length > FOLDER_LIMITS.files) {
    throw new FolderError(`The folder holds ${files.length} files, more than the ${FOLDER_LIMITS.files} a mod may have.`);
  }
  const name = files[0].webkitRelativePath.split('/')[0];
  return {name, files: files.map(file => ({path: file.webkitRelativePath.split('/').slice(1).join('/'), file}))};
}

/**
 * Moves or removes mod `i`, then works out the plan again. Focus goes to
 * the same button of the moved mod, or of the neighbouring item when it
 * can go no further, or past the list when none is left.
 * @param {number} i @param {'Move up'|'Move down'|'Remove'} what
 */
function changeMod(i, what) {
  const mods = state.mods;
  let target = i;
  if (what === 'Move up' && i > 0) {
    [mods[i - 1], mods[i]] = [mods[i], mods[i - 1]];
    target = i - 1 > 0 ? i - 1 : i;
  } else if (what === 'Move down' && i < mods.length - 1) {
    [mods[i + 1], mods[i]] = [mods[i], mods[i + 1]];
    target = i + 1 < mods.length - 1 ? i + 1 : i;
  } else if (what === 'Remove') {
    const [gone] = mods.splice(i, 1);
    say('mods', `Removed the mod ${gone.name}.`);
    target = Math.min(i, mods.length - 1);
  }
  state.focus = () => {
    const items = ui.modList.querySelectorAll('li');
    if (target < 0 || items.length === 0) return nextControlAfter(ui.modList);
    return /** @type {HTMLElement|null} */ (
      Array.from(items[target].querySelectorAll('button')).find(b => b.textContent === what) || null);
  };
  planMods(false);
}

/** The first control after `element` that can take the focus. @param {HTMLElement} element */
function nextControlAfter(element) {
  const all = Array.from(document.querySelectorAll('input, button, select, textarea, [tabindex]'));
  for (const candidate of all) {
    const e = /** @type {HTMLInputElement} */ (candidate);
    if (!(element.compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING) || element.contains(e)) continue;
    if (e.disabled || e.tabIndex < 0 || e.closest('[hidden]')) continue;
    return e;
  }
  return null;
}

/**
 * Works out the plan of the mods in the list (the library's dry run), and,
 * when it applies, the database it gives, as the step shown. The step is
 * made from the step it started from, whatever the list was before, so
 * that taking a mod out is always right.
 * @param {boolean} focusPlan
 */
function planMods(focusPlan) {
  return action('Working out the plan…', 'mods', () => plan(focusPlan));
}

/** The plan, inside an action. @param {boolean} focusPlan */
async function plan(focusPlan) {
  const mods = state.mods.slice();
  const laterWins = state.laterWins;
  const h = state.history;
  if (!state.open || mods.length === 0) {
    if (isPendingApplyShown()) dropAfterStart(h);
    state.plan = null;
    return;
  }
  tell('Working out the plan…');
  const start = startStep(h);
  const lost = stepsDropped(h, 'apply');
  // Whatever comes of it, a result of other mods is no longer this step's.
  if (isPendingApplyShown()) dropAfterStart(h);
  state.plan = null;
  if (!await ensureOpen(start, 'mods')) return;
  const dry = await request('apply', {mods, laterWins, dryRun: true});
  if (failed(dry, 'mods')) return;
  state.plan = {report: dry.report, mods};
  const outcome = dry.report.outcome;
  if (outcome === 'applied') {
    const reply = await request('apply', {mods, laterWins, dryRun: false});
    if (failed(reply, 'mods')) return;
    if (!reply.blob) {
      say('mods', `The mods were not applied (${reply.report.outcome}).`, true);
      return;
    }
    putStep(h, {kind: 'apply', label: `Applied ${plural(mods.length, 'mod', 'mods')}`,
      from: start, continued: false, mods, laterWins, plan: state.plan,
      output: {blob: reply.blob, name: state.original ? state.original.name : reply.name,
        databaseRanges: reply.databaseRanges},
      description: `Your database with ${plural(mods.length, 'mod', 'mods')} applied (${bytes(reply.blob.size)}).`});
  } else if (lost.length > 0) {
    dropAfterStart(h);
  }
  const words = planWords(dry.report, mods);
  // The plan's words are under "3. The plan"; beside the mods only what
  // is about them: a refusal, steps dropped. Mods already in the database
  // are a plain status, never an alert.
  if (outcome === 'refused' || lost.length > 0) say('mods', words + droppedWords(lost), outcome === 'refused');
  else tell(words);
  if (focusPlan || outcome === 'refused') focusLater(ui.planSummary);
}

function isPendingApplyShown() {
  const shown = shownStep(state.history);
  return !!shown && shown.kind === 'apply' && isPending(shown);
}

/** @param {Step[]} lost */
function droppedWords(lost) {
  if (lost.length === 0) return '';
  return ` ${lost.length === 1 ? 'The later step' : `The ${lost.length} later steps`} (${
    lost.map(s => s.label).join(', ')}) ${lost.length === 1 ? 'was' : 'were'} dropped.`;
}

/**
 * The plan in plain words, from the library's report, its outcome words
 * compared as the library spells them.
 * @param {any} report @param {Mod[]} mods
 */
function planWords(report, mods) {
  const motions = report.motions || [];
  const changing = motions.filter(/** @param {any} m */ m => m.outcome === 'replaced' || m.outcome === 'forced');
  const other = otherBases(report);
  const versions = other.length === 0 ? '' : `; ${plural(other.length, 'mod was', 'mods were')} made for another ` +
    `version of the game: ${other.map(i => modTitle(report, mods, i)).join(', ')}`;
  if (report.outcome === 'already_applied') {
    return `The database holds these mods already: nothing to change${versions}.`;
  }
  if (report.outcome === 'refused') {
    const troubles = motions.filter(/** @param {any} m */ m => m.outcome === 'conflict' || m.outcome === 'missing');
    // "Later mods win" settles conflicts between mods only, never one
    // with a record of the database that no mod knows.
    const betweenMods = motions.some(/** @param {any} m */ m => m.outcome === 'conflict' && m.conflicts_with != null);
    return `The mods cannot be applied: ${plural(troubles.length, 'motion is', 'motions are')} in conflict or ` +
      `missing${versions}; see the table.` +
      (state.laterWins || !betweenMods ? '' : ' "Later mods win" lets the later mod\'s motion stand.');
  }
  return `${plural(changing.length, 'motion changes', 'motions change')}${versions}.`;
}

/** The mods whose base is not the open database, by number. @param {any} report */
function otherBases(report) {
  const own = databaseIdentity(report);
  if (!own) return [];
  const other = [];
  (report.mods || []).forEach(/** @param {any} mod @param {number} i */ (mod, i) => {
    const base = mod.game_database;
    if (base && (base.length !== own.length || base.hash !== own.hash)) other.push(i);
  });
  return other;
}

/** The open database's length and hash, from the report or the scan. @param {any} report */
function databaseIdentity(report) {
  if (report && report.current_database) return report.current_database;
  if (state.scan && state.scan.hash) return {length: state.scan.length, hash: state.scan.hash};
  return null;
}

/** @param {any} report @param {Mod[]} mods @param {number} i */
function modTitle(report, mods, i) {
  const mod = report.mods && report.mods[i];
  const name = mods[i] ? mods[i].name : String(i);
  return mod && mod.title && mod.title !== name ? `${mod.title} (${name})` : name;
}

// --- Save, Continue, the history ---------------------------------------------------

/** @type {WeakMap<Blob, string>} */
const blobUrls = new WeakMap();

/**
 * Saves `output`, made from step `from`. The browser reads its bytes from
 * the database only as it saves it, and one browser (Firefox) gives a
 * File's new bytes if it changed since it was picked: so first the worker
 * reads those stretches again and checks them against the scan's hashes.
 * @param {Output} output @param {number} from @param {string} where
 */
function save(output, from, where) {
  return action(`Checking ${output.name} before saving…`, where, async () => {
    if (!await outputUnchanged(output, from, where)) return;
    let url = blobUrls.get(output.blob);
    if (!url) {
      url = URL.createObjectURL(output.blob);
      blobUrls.set(output.blob, url);
    }
    const link = document.createElement('a');
    link.href = url;
    link.download = output.name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    say(where, `Saved ${output.name} (${bytes(output.blob.size)}): your browser puts it with your downloads.`);
  });
}

/**
 * Whether the stretches `output` takes from step `from`'s database still
 * hold what the scan read (and that step, read again, what it held first).
 * @param {Output} output @param {number} from @param {string} where
 */
async function outputUnchanged(output, from, where) {
  if (state.changed) {
    say(where, DATABASE_CHANGED, true);
    return false;
  }
  if (output.databaseRanges.length === 0) return true;
  if (!await ensureOpen(from, where)) return false;
  const reply = await request('check', {ranges: output.databaseRanges});
  if (reply.ok && !state.changed) return true;
  if (!reply.cancelled) state.changed = true;
  if (state.changed && reply.ok) say(where, DATABASE_CHANGED, true);
  else failed(reply, where);
  return false;
}

function saveShown() {
  const step = shownStep(state.history);
  if (step && step.kind !== 'open') save(step.output, step.from, 'save');
}

// Makes the shown result the database the next action works on: the bytes
// it takes from the step it was made from are checked first, as for Save,
// and then it is opened and read through as any database.
function continueShown() {
  return action('Continuing with this result…', 'save', async () => {
    const h = state.history;
    const step = shownStep(h);
    if (!step || !isPending(step)) return;
    if (!await outputUnchanged(step.output, step.from, 'save')) return;
    continueWith(h);
    state.mods = [];
    state.plan = null;
    if (!await ensureOpen(h.shown, 'save')) return;
    say('save', `Now working on step ${h.shown + 1}, ${step.label}: the next action starts from it.`);
    focusLater(ui.status);
  });
}

/** @param {number} index */
function goBack(index) {
  const h = state.history;
  showStep(h, index);
  const step = h.steps[index];
  state.mods = step.kind === 'apply' && isPending(step) && step.mods ? step.mods.slice() : [];
  state.laterWins = step.kind === 'apply' && step.laterWins !== undefined ? step.laterWins : state.laterWins;
  state.plan = step.kind === 'apply' && step.plan ? step.plan : null;
  const later = h.steps.length - 1 - index;
  say('save', `Showing step ${index + 1}, ${step.label}.` + (later > 0 && !isPending(step)
    ? ` Saving saves it; an action from here drops the ${plural(later, 'later step', 'later steps')}.` : ''));
  state.focus = () => /** @type {HTMLElement|null} */ (ui.history.querySelectorAll('button')[index] || null);
  render();
}

// --- Extract -----------------------------------------------------------------------

function selectedInOrder() {
  return Array.from(state.selected.entries()).sort((a, b) => a[0] - b[0]);
}

function extract() {
  const chosen = selectedInOrder();
  if (chosen.length !== 1) return;
  const [index, name] = chosen[0];
  action(`Extracting ${index} ${name}…`, 'extract', async () => {
    state.extracted = null;
    const start = startStep(state.history);
    if (!await ensureOpen(start, 'extract')) return;
    const reply = await request('extract', {index});
    if (failed(reply, 'extract')) {
      focusLater(ui.extractMessage);
      return;
    }
    state.extracted = {from: start, description: `The record of motion ${index} ${name} (${bytes(reply.blob.size)}).`,
      output: {blob: reply.blob, name: reply.name, databaseRanges: reply.databaseRanges}};
    say('extract', `Extracted motion ${index} ${name}: save it as ${reply.name}.`);
    focusLater(ui.extractMessage);
  });
}

// --- Replace -----------------------------------------------------------------------

// Pairs the selected motions, by ascending index, with the replacement
// files in the order they were chosen.
function pairs() {
  const files = Array.from(ui.replacementInput.files || []);
  return selectedInOrder().map(([index, name], i) => ({index, name, file: files[i]}));
}

/** @param {{index: number, file: File}[]} choices @param {boolean} force */
function replace(choices, force) {
  action(force ? 'Writing anyway…' : 'Replacing…', 'replace', async () => {
    state.refusedChoices = null;
    const h = state.history;
    const start = startStep(h);
    const lost = stepsDropped(h, 'replace');
    if (!await ensureOpen(start, 'replace')) return;
    const reply = await request('replace', {choices, force});
    if (failed(reply, 'replace')) {
      focusLater(ui.replaceMessage);
      return;
    }
    if (reply.refused !== undefined) {
      // "Write anyway" comes with its reason, which has the focus first.
      state.refusedChoices = choices;
      say('replace', `Nothing was written: ${reply.refused}`, true);
      focusLater(ui.replaceMessage);
      return;
    }
    const names = choices.map(c => state.selected.get(c.index) || String(c.index));
    const label = names.length === 1 ? `Replaced ${names[0]}` : `Replaced ${plural(names.length, 'motion', 'motions')}`;
    putStep(h, {kind: 'replace', label, from: start, continued: false,
      output: {blob: reply.blob, name: state.original ? state.original.name : reply.name,
        databaseRanges: reply.databaseRanges},
      description: `Your database with ${names.length === 1 ? names[0] : plural(names.length, 'motion', 'motions')} ` +
        `replaced${force ? ', written anyway' : ''} (${bytes(reply.blob.size)}).`});
    state.mods = [];
    state.plan = null;
    say('replace', `${label}. Save it, or continue with this result (under "Apply mods") to build on it.` +
      droppedWords(lost));
    focusLater(ui.replaceMessage);
  });
}

// --- Diff ----------------------------------------------------------------------------

function diff() {
  const file = ui.secondInput.files && ui.secondInput.files[0];
  if (!file) return;
  action('Comparing…', 'diff', async () => {
    state.diffed = null;
    state.diffReport = null;
    const start = startStep(state.history);
    if (!await ensureOpen(start, 'diff')) return;
    const reply = await request('diff', {file});
    if (failed(reply, 'diff')) {
      focusLater(ui.diffMessage);
      return;
    }
    state.diffReport = {report: reply.report, parts: reply.parts};
    focusLater(ui.diffMessage);
    if (reply.files.length === 0) {
      say('diff', 'No motion changed: there is no mod to make.');
      return;
    }
    const zip = await VarkinetZip.write(reply.name, reply.files);
    const name = `${reply.name}.zip`;
    state.diffed = {from: start, description: `A mod of the changed motions, as a .zip (${bytes(zip.size)}).`,
      output: {blob: zip, name, databaseRanges: []}};
    say('diff', `Compared: ${plural(reply.report.changed.length, 'motion', 'motions')} changed. Save the mod as ${name}.`);
  });
}

// --- Dropping files and folders -------------------------------------------------------

/** @param {any} reader @returns {Promise<any[]>} */
function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

/** @param {any} entry @returns {Promise<File>} */
function entryFile(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

/** Collects a dropped folder's files, bounded in depth and count. @param {any} root @returns {Promise<Mod>} */
async function droppedFolderMod(root) {
  /** @type {ModFile[]} */
  const files = [];
  /** @param {any} directory @param {string} prefix @param {number} depth */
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
  return {name: root.name, files};
}

/** @param {DragEvent} event */
function dropped(event) {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (!state.ready || !event.dataTransfer) return;
  const entries = Array.from(event.dataTransfer.items)
    .filter(item => item.kind === 'file')
    .map(item => ({entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null, file: item.getAsFile()}));
  const folders = entries.filter(e => e.entry && e.entry.isDirectory);
  const zips = entries.filter(e => !(e.entry && e.entry.isDirectory) && e.file && /\.zip$/i.test(e.file.name));
  const others = entries.filter(e => !folders.includes(e) && !zips.includes(e));
  if (others.length > 1) {
    say('database', 'Drop one database at a time.', true);
    render();
    return;
  }
  if (others.length === 1 && folders.length === 0 && zips.length === 0) {
    const file = /** @type {File} */ (others[0].file);
    // The chooser names the file dropped, as if it had been chosen.
    try {
      const chosen = new DataTransfer();
      chosen.items.add(file);
      ui.databaseInput.files = chosen.files;
    } catch (e) {
      // A browser that cannot set a chooser's files: the line below it names the file.
    }
    openDatabase(file);
    return;
  }
  if (others.length === 1) {
    say('database', 'Drop a database on its own, or mods (folders and .zip files) without a database.', true);
    render();
    return;
  }
  addMods(entries.map(e => folders.includes(e)
    ? () => droppedFolderMod(e.entry)
    : () => readZipMod(/** @type {File} */ (e.file))));
}
