// @ts-check
// A result's Save, "Continue with this result" and going back in the
// history.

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
