// @ts-check
// The page's wiring: each control's event to its handler, then the first
// drawing and the worker.

// The views, as the tabs pattern has them: the arrows (and Home, End) move
// between the tabs and select them; Tab goes on into the panel.
/** @param {'apply'|'tools'} view */
function showView(view) {
  state.view = view;
  render();
}
ui.tabApply.addEventListener('click', () => showView('apply'));
ui.tabTools.addEventListener('click', () => showView('tools'));
for (const tab of [ui.tabApply, ui.tabTools]) {
  tab.addEventListener('keydown', event => {
    // Of two tabs, either arrow goes to the other one.
    const other = tab === ui.tabApply ? 'tools' : 'apply';
    /** @type {Record<string, 'apply'|'tools'>} */
    const moves = {ArrowLeft: other, ArrowRight: other, Home: 'apply', End: 'tools'};
    if (!(event.key in moves)) return;
    event.preventDefault();
    const view = moves[event.key];
    state.focus = () => (view === 'apply' ? ui.tabApply : ui.tabTools);
    showView(view);
  });
}

ui.databaseInput.addEventListener('change', () => {
  const file = ui.databaseInput.files && ui.databaseInput.files[0];
  if (file) openDatabase(file);
});

ui.modZipInput.addEventListener('change', () => {
  const files = Array.from(ui.modZipInput.files || []);
  ui.modZipInput.value = '';
  if (files.length > 0) addMods(files.map(file => () => readZipMod(file)));
});
ui.modFolderInput.addEventListener('change', () => {
  const files = Array.from(ui.modFolderInput.files || []);
  ui.modFolderInput.value = '';
  if (files.length > 0) addMods([async () => folderMod(files)]);
});
ui.laterWinsInput.addEventListener('change', () => {
  state.laterWins = ui.laterWinsInput.checked;
  planMods(false);
});

ui.saveButton.addEventListener('click', () => saveShown());
ui.continueButton.addEventListener('click', () => continueShown());
ui.cancelButton.addEventListener('click', () => cancel());

ui.filterInput.addEventListener('input', () => filterChanged());
ui.list.addEventListener('scroll', () => renderList());
ui.list.addEventListener('click', listClicked);
ui.list.addEventListener('keydown', listKey);
ui.list.addEventListener('focus', listFocused);
window.addEventListener('resize', () => renderList());

ui.extractButton.addEventListener('click', () => extract());
ui.extractSave.addEventListener('click', () => {
  if (state.extracted) save(state.extracted.output, state.extracted.from, 'extract');
});
ui.replacementInput.addEventListener('change', () => {
  state.refusedChoices = null;
  state.messages.replace = null;
  render();
});
ui.replaceButton.addEventListener('click', () => {
  const chosen = pairs();
  if (chosen.length === 0 || chosen.some(p => !p.file)) return;
  replace(chosen.map(p => ({index: p.index, file: p.file})), false);
});
ui.forceButton.addEventListener('click', () => {
  if (state.refusedChoices) replace(state.refusedChoices, true);
});
ui.replaceSave.addEventListener('click', () => {
  const step = shownStep(state.history);
  if (step && step.kind === 'replace') save(step.output, step.from, 'replace');
});
ui.secondInput.addEventListener('change', () => render());
ui.diffButton.addEventListener('click', () => diff());
ui.diffSave.addEventListener('click', () => {
  if (state.diffed) save(state.diffed.output, state.diffed.from, 'diff');
});

// Files dropped anywhere: a database, or mods (folders and .zip files).
document.addEventListener('dragover', event => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', event => {
  if (event.target === document.documentElement || event.target === document.body) {
    document.body.classList.remove('dropping');
  }
});
document.addEventListener('drop', dropped);

render();
startWorker();
