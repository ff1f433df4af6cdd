// @ts-check
// The controls' state, from the page's state.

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
