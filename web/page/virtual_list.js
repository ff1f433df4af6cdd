// @ts-check
// The list of motions: only the rows in sight are made.

// The height of a row, as the style sheet makes an option: measured once,
// when the list is first drawn, so that any font size works.
let measuredRowHeight = 0;

function rowHeight() {
  if (measuredRowHeight > 0) return measuredRowHeight;
  const probe = document.createElement('div');
  probe.setAttribute('role', 'option');
  probe.setAttribute('aria-hidden', 'true');
  probe.textContent = 'M';
  ui.list.appendChild(probe);
  const height = probe.getBoundingClientRect().height;
  probe.remove();
  if (height > 0) measuredRowHeight = height;
  // Before the list is laid out (its view hidden) nothing is drawn yet.
  return height > 0 ? height : 1;
}

/** @param {number} count */
function setView(count) {
  state.viewGeneration++;
  state.viewReady = true;
  state.viewCount = count;
  state.rows.clear();
  state.pendingRows.clear();
  state.active = count > 0 ? 0 : -1;
  state.anchor = state.active;
  ui.list.scrollTop = 0;
  renderList();
}

async function filterChanged() {
  if (!state.open) return;
  const generation = ++state.viewGeneration;
  state.viewReady = false;
  const reply = await request('filter', {text: ui.filterInput.value});
  if (generation !== state.viewGeneration) return; // a later keystroke won
  if (!reply.ok) return;
  setView(reply.count);
  render();
}

// Maps the scroll position to rows: one to one while the spacer can be as
// tall as every row, proportionally beyond.
function geometry() {
  const row = rowHeight();
  const total = state.viewCount * row;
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
    row,
    top: /** @param {number} position */ position => scroll + position * row - virtualTop,
  };
}

function renderList() {
  const g = geometry();
  ui.spacer.style.height = `${g.spacer}px`;
  const first = Math.max(0, Math.floor(g.virtualTop / g.row));
  const last = Math.min(state.viewCount, Math.ceil((g.virtualTop + g.client) / g.row) + 1);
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
  for (const option of Array.from(ui.list.querySelectorAll('[role=option]'), e => /** @type {HTMLElement} */ (e))) {
    if (!keep.has(Number(option.dataset.position))) option.remove();
  }
  const active = document.getElementById(`motion-option-${state.active}`);
  if (active) ui.list.setAttribute('aria-activedescendant', active.id);
  else ui.list.removeAttribute('aria-activedescendant');
  if (missing >= 0) fetchRows(Math.max(0, missing - OVERSCAN), last + OVERSCAN);
}

/** @param {number} first @param {number} end */
async function fetchRows(first, end) {
  end = Math.min(end, state.viewCount);
  if (!state.viewReady || first >= end || state.pendingRows.has(first)) return;
  const generation = state.viewGeneration;
  state.pendingRows.add(first);
  const reply = await request('rows', {first, count: end - first});
  if (generation !== state.viewGeneration) return;
  state.pendingRows.delete(first);
  if (!reply.ok) return;
  if (state.rows.size + reply.rows.length > MAX_CACHED_ROWS) state.rows.clear();
  reply.rows.forEach((row, i) => state.rows.set(first + i, row));
  renderList();
}

// Scrolls so that the active option is in sight, then draws.
/** @param {number} position */
function moveActive(position) {
  if (state.viewCount === 0) return;
  position = Math.max(0, Math.min(state.viewCount - 1, position));
  state.active = position;
  const g = geometry();
  const rowTop = position * g.row;
  if (g.scaled) {
    const totalRange = Math.max(1, state.viewCount * g.row - g.client);
    const spacerRange = Math.max(0, g.spacer - g.client);
    if (rowTop < g.virtualTop || rowTop + g.row > g.virtualTop + g.client) {
      const target = Math.min(totalRange, Math.max(0, rowTop - g.client / 2));
      ui.list.scrollTop = target * (spacerRange / totalRange);
    }
  } else if (rowTop < ui.list.scrollTop) {
    ui.list.scrollTop = rowTop;
  } else if (rowTop + g.row > ui.list.scrollTop + g.client) {
    ui.list.scrollTop = rowTop + g.row - g.client;
  }
  renderList();
}

/** @param {number} position */
function toggle(position) {
  const row = state.rows.get(position);
  if (!row) return;
  if (state.selected.has(row[0])) state.selected.delete(row[0]);
  else state.selected.set(row[0], row[1]);
  selectionChanged();
}

function selectionChanged() {
  state.refusedChoices = null;
  state.messages.replace = null;
  render();
}

/** @param {number} from @param {number} to @param {boolean} add */
async function selectRange(from, to, add) {
  const first = Math.min(from, to);
  const count = Math.abs(from - to) + 1;
  if (count > MAX_RANGE_SELECTION) {
    say('extract', `A range of more than ${MAX_RANGE_SELECTION} motions cannot be selected at once.`, true);
    render();
    return;
  }
  const generation = state.viewGeneration;
  const reply = await request('rows', {first, count});
  if (generation !== state.viewGeneration || !reply.ok) return;
  if (!add) state.selected.clear();
  for (const [index, name] of reply.rows) state.selected.set(index, name);
  selectionChanged();
}

/** @param {MouseEvent} event */
function listClicked(event) {
  const option = /** @type {HTMLElement|null} */ (/** @type {Element} */ (event.target).closest('[role=option]'));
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
}

/** @param {KeyboardEvent} event */
function listKey(event) {
  if (state.viewCount === 0) return;
  const page = Math.max(1, Math.floor(ui.list.clientHeight / rowHeight()) - 1);
  /** @type {Record<string, number>} */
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
}

function listFocused() {
  if (state.active < 0 && state.viewCount > 0) state.active = 0;
  renderList();
}

function selectedInOrder() {
  return Array.from(state.selected.entries()).sort((a, b) => a[0] - b[0]);
}
