// @ts-check
// render(): the one place that puts the state into the page, called after
// every change. Parts that hold controls (the mods, the history, the
// tables) are made again only when what they show changed, so that the
// focus stays where it is.

/** @type {Map<HTMLElement, string>} what each rebuilt part last showed */
const drawn = new Map();

/**
 * Calls `draw` when `key` differs from what `element` last showed.
 * @param {HTMLElement} element @param {string} key @param {() => void} draw
 */
function redraw(element, key, draw) {
  if (drawn.get(element) === key) return;
  drawn.set(element, key);
  element.textContent = '';
  draw();
}

/**
 * A button's state, and its reason when it cannot be pressed, shown in
 * `reason` (to which the button points with aria-describedby).
 * @param {HTMLButtonElement} button @param {string} why '' when it can be pressed
 * @param {HTMLElement} reason
 */
function enable(button, why, reason) {
  button.disabled = why !== '';
  reason.textContent = why;
}

/** @param {HTMLElement} element @param {string} text */
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function busyWhy() {
  return state.busy ? `Wait: ${state.busy.text.replace(/…$/, '')}.` : '';
}

function render() {
  const idle = state.ready && !state.busy;
  const open = state.open !== null;
  const h = state.history;
  const shown = shownStep(h);

  // The views.
  for (const [tab, panel, view] of /** @type {[HTMLButtonElement, HTMLElement, string][]} */ (
    [[ui.tabApply, ui.panelApply, 'apply'], [ui.tabTools, ui.panelTools, 'tools']])) {
    const selected = state.view === view;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    panel.hidden = !selected;
  }

  // 1. The database.
  ui.databaseInput.disabled = !state.ready;
  setText(ui.databaseName, databaseLine());
  setText(ui.toolsDatabase, state.original ? `Working on: ${databaseLine()}` : 'Open a database under "Apply mods" first.');

  // 2. The mods.
  ui.modZipInput.disabled = !state.ready;
  ui.modFolderInput.disabled = !state.ready;
  redraw(ui.modList, JSON.stringify(state.mods.map(m => m.name)), drawMods);
  const plan = state.plan;
  const conflicts = !!plan && (plan.report.motions || []).some(
    /** @param {any} m */ m => m.outcome === 'conflict' && m.conflicts_with != null);
  ui.laterWins.hidden = !(conflicts || state.laterWins);
  ui.laterWinsInput.checked = state.laterWins;

  // 3. The plan.
  setText(ui.planSummary, !state.original ? 'Open your database and add a mod to see what it changes.'
    : state.mods.length === 0 ? 'Add a mod to see what it changes.'
      : plan ? planWords(plan.report, plan.mods) : 'Working out the plan…');
  redraw(ui.planBases, planKey(plan), () => drawBases(plan));
  redraw(ui.plan, planKey(plan), () => {
    if (plan) ui.plan.appendChild(planTable(plan.report, plan.mods));
  });

  // 4. Save, continue, the history.
  const savable = !!shown && shown.kind !== 'open';
  setText(ui.saveButton, savable && shown ? `Save ${shown.output.name}` : 'Save');
  ui.saveButton.disabled = !idle || !savable || state.changed;
  setText(ui.resultDescription, !shown ? 'Nothing to save yet: open your database and add a mod.'
    : state.changed ? 'Nothing can be saved: the database changed after it was opened.'
      : !savable ? `${shown.description} Add a mod to make a database to save.`
        : state.busy ? `${shown.description} ${busyWhy()}` : shown.description);
  enable(ui.continueButton, !shown ? 'Open your database first.'
    : !isPending(shown) ? 'This step is already the one the next action starts from.'
      : state.busy ? busyWhy() : '', ui.continueReason);
  redraw(ui.history, JSON.stringify([h.shown, h.steps.map(s => [s.label, s.continued])]), drawHistory);

  // The modder's tools.
  ui.filterInput.disabled = !open;
  setText(ui.viewCount, open ? plural(state.viewCount, 'motion shown', 'motions shown') : '');
  const chosen = state.selected.size;
  setText(ui.selectionSummary, chosen === 0 ? '' : `${plural(chosen, 'motion', 'motions')} selected.`);
  enable(ui.extractButton, !open ? 'Open a database first.' : chosen !== 1 ? 'Select one motion to extract.'
    : busyWhy(), ui.extractReason);
  toolSave(ui.extractSave, state.extracted);
  const files = ui.replacementInput.files ? ui.replacementInput.files.length : 0;
  ui.replacementInput.disabled = !state.ready;
  redraw(ui.pairing, JSON.stringify([selectedInOrder(), pairs().map(p => p.file ? p.file.name : '')]), drawPairing);
  enable(ui.replaceButton, !open ? 'Open a database first.'
    : chosen === 0 ? 'Select the motions to replace, then choose one file for each.'
      : files !== chosen ? `Choose one replacement file for each selected motion (${chosen} selected, ${files} chosen).`
        : busyWhy(), ui.replaceReason);
  ui.forceButton.hidden = !state.refusedChoices;
  ui.forceButton.disabled = !idle;
  const replaced = shown && shown.kind === 'replace' ? {output: shown.output, from: shown.from, description: ''} : null;
  toolSave(ui.replaceSave, replaced);
  ui.secondInput.disabled = !state.ready;
  const second = ui.secondInput.files ? ui.secondInput.files.length : 0;
  enable(ui.diffButton, !open ? 'Open a database first.' : second !== 1 ? 'Choose a second database to compare.'
    : busyWhy(), ui.diffReason);
  redraw(ui.diffResult, String(diffKey(state.diffReport)), () => {
    if (state.diffReport) drawDiff(state.diffReport.report, state.diffReport.parts);
  });
  toolSave(ui.diffSave, state.diffed);

  // The messages, each beside its control.
  for (const [where, element] of /** @type {[string, HTMLElement][]} */ ([
    ['database', ui.databaseMessage], ['mods', ui.modsMessage], ['save', ui.saveMessage],
    ['extract', ui.extractMessage], ['replace', ui.replaceMessage], ['diff', ui.diffMessage]])) {
    const message = state.messages[where];
    setText(element, message ? message.text : '');
    element.classList.toggle('error', !!message && message.error);
  }

  renderProgress();
  renderList();
  ui.main.setAttribute('aria-busy', String(!!state.busy));

  const focus = state.focus;
  state.focus = null;
  const target = focus && focus();
  if (target) target.focus();
}

/** A tool's own Save, named after its file. @param {HTMLButtonElement} button @param {ToolResult|null} result */
function toolSave(button, result) {
  button.hidden = !result;
  if (!result) return;
  setText(button, `Save ${result.output.name}`);
  const why = state.changed && result.output.databaseRanges.length > 0
    ? 'Nothing can be saved: the database changed after it was opened.' : busyWhy();
  button.disabled = !state.ready || why !== '';
  button.title = why;
}

function databaseLine() {
  if (!state.original || !state.open) return '';
  const step = state.history.steps[state.open.step];
  const scan = state.scan;
  const which = state.open.step === 0 ? state.original.name : `${state.original.name} as of step ${state.open.step + 1}, ${step.label}`;
  const size = step.output.blob.size;
  const head = `${which}: ${plural(state.open.count, 'motion', 'motions')}, ${bytes(size)}`;
  if (!scan) return `${head}.`;
  if (scan.error) return `${head}. ${scan.error}`;
  if (scan.fed < scan.length) return `${head}, reading it: ${scanPercent(scan)}%.`;
  if (scan.broken) return `${head}. The records stop at motion ${scan.walked}, which reaches past the end of the file.`;
  return `${head}, hash ${scan.hash}.`;
}

function drawMods() {
  state.mods.forEach((mod, i) => {
    const item = document.createElement('li');
    const label = document.createElement('span');
    label.id = `mod-name-${i}`;
    label.className = 'mod-name';
    label.textContent = mod.name;
    item.appendChild(label);
    /** @type {['Move up'|'Move down'|'Remove', string][]} */
    const controls = [
      ['Move up', i === 0 ? 'The first mod is loaded first already.' : ''],
      ['Move down', i === state.mods.length - 1 ? 'The last mod is loaded last already.' : ''],
      ['Remove', ''],
    ];
    for (const [text, why] of controls) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = text;
      button.setAttribute('aria-describedby', label.id);
      button.disabled = why !== '';
      if (why) button.title = why;
      button.addEventListener('click', () => changeMod(i, text));
      item.appendChild(button);
    }
    ui.modList.appendChild(item);
  });
}

/** @param {any} plan */
function planKey(plan) {
  if (!plan) return '';
  if (!plan.key) plan.key = String(Math.random());
  return plan.key;
}

/** @param {any} diff */
function diffKey(diff) {
  return diff ? planKey(diff) : '';
}

/** Each mod's base against the open database's own. @param {any} plan */
function drawBases(plan) {
  if (!plan) return;
  const own = databaseIdentity(plan.report);
  (plan.report.mods || []).forEach(/** @param {any} mod @param {number} i */ (mod, i) => {
    const item = document.createElement('li');
    const title = modTitle(plan.report, plan.mods, i);
    const base = mod.game_database;
    if (!base) {
      item.textContent = `${title}: names no database it was made from.`;
    } else if (!own || (base.length === own.length && base.hash === own.hash)) {
      item.textContent = `${title}: made from ${bytes(base.length)}, hash ${base.hash}: your database.`;
    } else {
      item.className = 'warning';
      item.textContent = `${title}: made from ${bytes(base.length)}, hash ${base.hash}; yours is ` +
        `${bytes(own.length)}, hash ${own.hash}. It was made for another version of the game.`;
    }
    ui.planBases.appendChild(item);
  });
}

/** @param {string} caption @param {string[]} headings @param {(string|number)[][]} rows */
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

/** @param {any} report @param {Mod[]} mods */
function planTable(report, mods) {
  const rows = (report.motions || []).map(/** @param {any} m */ m =>
    [modTitle(report, mods, m.mod), m.name, m.position === null ? '' : m.position, m.outcome]);
  return table(`The plan: ${report.outcome}`, ['Mod', 'Motion', 'Index', 'Outcome'], rows);
}

// `parts`: how a sentence names each part beside the records, from the library.
/** @param {any} report @param {Record<string, string>} parts */
function drawDiff(report, parts) {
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

function drawHistory() {
  const h = state.history;
  h.steps.forEach((step, i) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = step.label;
    if (i === h.shown) button.setAttribute('aria-current', 'step');
    button.addEventListener('click', () => goBack(i));
    item.appendChild(button);
    if (isPending(step)) {
      const note = document.createElement('span');
      note.className = 'hint';
      note.textContent = ' (not yet continued with)';
      item.appendChild(note);
    }
    ui.history.appendChild(item);
  });
}

function drawPairing() {
  const files = Array.from(ui.replacementInput.files || []);
  const chosen = selectedInOrder();
  for (let i = 0; i < Math.max(chosen.length, files.length); i++) {
    const item = document.createElement('li');
    const motion = chosen[i] ? `${chosen[i][0]} ${chosen[i][1]}` : '(no motion selected)';
    const file = files[i] ? files[i].name : '(no file chosen)';
    item.textContent = `${motion} ← ${file}`;
    ui.pairing.appendChild(item);
  }
}

// The progress bar: the scan's, or an action's once it has lasted half a
// second (while it waits for the scan, the scan's).
function renderProgress() {
  const busy = state.busy;
  const scan = state.scan;
  let label = '';
  let value = 0;
  if (busy && performance.now() - busy.started >= PROGRESS_AFTER_MS) {
    label = busy.text.replace(/…$/, '');
    if (scan && (state.waitingFor || scanRunning())) value = scanPercent(scan);
    else if (scan) value = Math.min(99, Math.floor(100 * busy.fetched / Math.max(1, scan.length)));
  } else if (scan && scanRunning()) {
    label = 'Reading the database';
    value = scanPercent(scan);
  }
  ui.progress.hidden = label === '';
  if (label === '') return;
  ui.cancelButton.hidden = busy ? busy.request === 0 : false;
  ui.progressBar.setAttribute('aria-label', label);
  ui.progressBar.setAttribute('aria-valuenow', String(value));
  ui.progressFill.style.width = `${value}%`;
  setText(ui.progressText, `${label}: ${value}%`);
}
