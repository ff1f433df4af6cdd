// @ts-check
// What the player does: open a database, extract, replace, apply mods,
// diff, save a result.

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
