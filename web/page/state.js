// @ts-check
// The page's controls, its state and its words to the player. Nothing from a
// file is ever put into the page as markup: names and messages go in as
// text only.

const $ = id => document.getElementById(id);
const ui = {
  status: $('status'),
  alert: $('alert'),
  databaseInput: $('database-input'),
  databaseName: $('database-name'),
  filterInput: $('filter-input'),
  viewCount: $('view-count'),
  list: $('motion-list'),
  spacer: $('motion-list-spacer'),
  selectionSummary: $('selection-summary'),
  extractButton: $('extract-button'),
  replacementInput: $('replacement-input'),
  pairing: $('pairing'),
  replaceButton: $('replace-button'),
  forceButton: $('force-button'),
  modZipInput: $('mod-zip-input'),
  modFolderInput: $('mod-folder-input'),
  modList: $('mod-list'),
  laterWinsInput: $('later-wins-input'),
  applyButton: $('apply-button'),
  plan: $('plan'),
  secondInput: $('second-input'),
  diffButton: $('diff-button'),
  diffResult: $('diff-result'),
  resultDescription: $('result-description'),
  saveButton: $('save-button'),
  scanStatus: $('scan-status'),
  cancelButton: $('cancel-button'),
};

// Bounds on the mod folders the page takes, chosen or dropped.
const FOLDER_LIMITS = {depth: 8, files: 10000};
class FolderError extends Error {}
// Pixels per row; the style sheet gives the options the same height.
const ROW_HEIGHT = 24;
// Browsers cap an element's height near 33 million pixels; past this the
// scroll position maps onto the rows proportionally.
const MAX_SPACER = 8000000;
const OVERSCAN = 20;
const MAX_CACHED_ROWS = 4000;
const MAX_RANGE_SELECTION = 100000;

const state = {
  ready: false,
  busy: 0,
  database: null, // {name, count}
  viewCount: 0,
  viewGeneration: 0,
  viewReady: false,
  rows: new Map(), // view position -> [index, name]
  pendingRows: new Set(), // first positions of row requests in flight
  active: -1, // view position of the active option
  anchor: -1, // view position a Shift-click extends from
  selected: new Map(), // motion index -> name
  mods: [], // [{name, files: [{path, file}]}]
  result: null, // {blob, name, url}
  refusedChoices: null,
  scan: null, // the worker's scan of the open database, as it last said
  waitingFor: 0, // the request that waits for the scan, if any
};

// --- Messages --------------------------------------------------------------

function say(text) {
  ui.status.textContent = text;
}

function warn(text) {
  ui.alert.textContent = text;
}

function clearAlert() {
  ui.alert.textContent = '';
}

function plural(n, one, many) {
  return `${n} ${n === 1 ? one : many}`;
}
