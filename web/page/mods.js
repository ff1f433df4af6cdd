// @ts-check
// The player's mods in load order, and the plan they make, worked out
// again whenever they change.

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
