// @ts-check
// The modder's tools: extract, replace and diff.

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
