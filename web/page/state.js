// @ts-check
// The page's controls, its state and its words to the player. Nothing from a
// file is ever put into the page as markup: names and messages go in as
// text only. Handlers change `state` and then call render() (render.js),
// which alone puts the state into the controls.

/** @param {string} id */
const $ = id => /** @type {HTMLElement} */ (document.getElementById(id));
/** @param {string} id */
const $input = id => /** @type {HTMLInputElement} */ (document.getElementById(id));
/** @param {string} id */
const $button = id => /** @type {HTMLButtonElement} */ (document.getElementById(id));

const ui = {
  main: /** @type {HTMLElement} */ (document.querySelector('main')),
  status: $('status'),
  alert: $('alert'),
  progress: $('progress'),
  progressBar: $('progress-bar'),
  progressFill: $('progress-fill'),
  progressText: $('progress-text'),
  cancelButton: $button('cancel-button'),
  tabApply: $button('tab-apply'),
  tabTools: $button('tab-tools'),
  panelApply: $('panel-apply'),
  panelTools: $('panel-tools'),
  databaseStep: $('database-step'),
  databaseInput: $input('database-input'),
  databaseName: $('database-name'),
  databaseMessage: $('database-message'),
  modsStep: $('mods-step'),
  modZipInput: $input('mod-zip-input'),
  modFolderInput: $input('mod-folder-input'),
  modList: $('mod-list'),
  laterWins: $('later-wins'),
  laterWinsInput: $input('later-wins-input'),
  modsMessage: $('mods-message'),
  planSummary: $('plan-summary'),
  planBases: $('plan-bases'),
  plan: $('plan'),
  resultDescription: $('result-description'),
  saveButton: $button('save-button'),
  saveMessage: $('save-message'),
  continueButton: $button('continue-button'),
  continueReason: $('continue-reason'),
  history: $('history'),
  toolsDatabase: $('tools-database'),
  filterInput: $input('filter-input'),
  viewCount: $('view-count'),
  list: $('motion-list'),
  spacer: $('motion-list-spacer'),
  selectionSummary: $('selection-summary'),
  extractButton: $button('extract-button'),
  extractReason: $('extract-reason'),
  extractMessage: $('extract-message'),
  extractSave: $button('extract-save'),
  replacementInput: $input('replacement-input'),
  pairing: $('pairing'),
  replaceButton: $button('replace-button'),
  replaceReason: $('replace-reason'),
  replaceMessage: $('replace-message'),
  forceButton: $button('force-button'),
  replaceSave: $button('replace-save'),
  secondInput: $input('second-input'),
  diffButton: $button('diff-button'),
  diffReason: $('diff-reason'),
  diffMessage: $('diff-message'),
  diffResult: $('diff-result'),
  diffSave: $button('diff-save'),
};

// Bounds on the mod folders the page takes, chosen or dropped.
const FOLDER_LIMITS = {depth: 8, files: 10000};
class FolderError extends Error {}
// Browsers cap an element's height near 33 million pixels; past this the
// scroll position maps onto the rows proportionally.
const MAX_SPACER = 8000000;
const OVERSCAN = 20;
const MAX_CACHED_ROWS = 4000;
const MAX_RANGE_SELECTION = 100000;
// An action that lasts longer than this shows its progress.
const PROGRESS_AFTER_MS = 500;

/** @typedef {{path: string, file: Blob}} ModFile */
/** @typedef {{name: string, files: ModFile[], unpacked?: number}} Mod */
/** @typedef {{blob: Blob, name: string, databaseRanges: number[][]}} Output */
/** @typedef {{text: string, error: boolean}} Message */
/** @typedef {{fed: number, length: number, walked: number, count: number, done: boolean,
 *             broken: boolean, hash?: string, error?: string|null}} Scan */
/**
 * What a tool made that is not a database: an extracted record, a mod .zip.
 * @typedef {{output: Output, description: string, from: number}} ToolResult
 */

const state = {
  ready: false,
  /** The action under way: its words, when it started, the request it waits on. */
  /** @type {{text: string, started: number, request: number, cancelled: boolean, fetched: number}|null} */
  busy: null,
  /** @type {'apply'|'tools'} */
  view: 'apply',
  /** The database the player opened: its name is every saved database's. */
  /** @type {{name: string, size: number}|null} */
  original: null,
  /** The step whose database the worker has open, and what the list shows. */
  /** @type {{step: number, count: number}|null} */
  open: null,
  /** The worker's scan of the open database, as it last said. */
  /** @type {Scan|null} */
  scan: null,
  waitingFor: 0, // the request that waits for the scan, if any
  changed: false, // whether a database read again held other bytes
  history: newHistory(),
  // The list of motions.
  viewCount: 0,
  viewGeneration: 0,
  viewReady: false,
  /** @type {Map<number, [number, string]>} view position -> [index, name] */
  rows: new Map(),
  /** @type {Set<number>} first positions of row requests in flight */
  pendingRows: new Set(),
  active: -1, // view position of the active option
  anchor: -1, // view position a Shift-click extends from
  /** @type {Map<number, string>} motion index -> name */
  selected: new Map(),
  /** The mods of the apply step being made, in load order. */
  /** @type {Mod[]} */
  mods: [],
  laterWins: false,
  /** What the library's dry run said of the mods, for the plan. */
  /** @type {any} */
  plan: null,
  /** @type {{index: number, file: File}[]|null} */
  refusedChoices: null,
  /** @type {ToolResult|null} */
  extracted: null,
  /** @type {ToolResult|null} */
  diffed: null,
  /** @type {any} */
  diffReport: null,
  /** Each message beside the control whose action caused it. */
  /** @type {Record<string, Message|null>} */
  messages: {database: null, mods: null, save: null, extract: null, replace: null, diff: null},
  /** Where focus goes once the page is drawn, if anywhere. */
  /** @type {(() => HTMLElement|null)|null} */
  focus: null,
};

// --- Words ---------------------------------------------------------------------

/** @param {number} n @param {string} one @param {string} many */
function plural(n, one, many) {
  return `${n.toLocaleString('en-US')} ${n === 1 ? one : many}`;
}

/** @param {number} n */
function bytes(n) {
  return plural(n, 'byte', 'bytes');
}

/**
 * Says `text` beside the control `where` (a key of state.messages) and in
 * the live region: the alert for an error, the status otherwise.
 * @param {string} where @param {string} text @param {boolean} [error]
 */
function say(where, text, error = false) {
  state.messages[where] = text ? {text, error} : null;
  tell(text, error);
}

/** In the live regions only. @param {string} text @param {boolean} [error] */
function tell(text, error = false) {
  if (error) {
    ui.alert.textContent = text;
    ui.status.textContent = '';
  } else {
    ui.alert.textContent = '';
    ui.status.textContent = text;
  }
}

function clearMessages() {
  for (const key of Object.keys(state.messages)) state.messages[key] = null;
  ui.alert.textContent = '';
}
