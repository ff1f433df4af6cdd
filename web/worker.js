// @ts-check
// The page's worker, after the motion library's own script: it keeps the
// page's Files, runs the library over them one request at a time, and
// answers with Blobs composed of slices of them. Nothing is read until the
// library asks, and nothing is copied into the output: the browser reads
// the slices when the user saves it.
//
// The library never reads a File itself. A call that reads bytes it was not
// given replies with what it needs; the worker fetches that slice,
// asynchronously, gives it to the library and makes the same call again
// (see api.cpp). The worker reads the slices itself where the browser lets
// it; where it cannot (WebKit on a page opened from a file, whose worker
// can read no Blob at all), the page reads them and hands them over.
'use strict';

/**
 * A range the library needs and was not given: `length` bytes of Blob
 * `blob` from `offset`.
 * @typedef {{blob: number, offset: number, length: number}} Need
 */
/**
 * What the library's scan said after its last chunk (vk_scan).
 * @typedef {{fed: number, length: number, walked: number, count: number,
 *   done: boolean, broken: boolean, hash?: string}} ScanState
 */
/**
 * A replacement the page chose: the motion at `index`, replaced by `file`.
 * @typedef {{index: number, file: File}} Choice
 */
/**
 * A mod as the page hands it over: its name and its files, by their paths
 * in the mod's folder.
 * @typedef {{name: string, files: {path: string, file: Blob}[]}} PageMod
 */
/**
 * A message from the page: a request (`id` and `op`, with the fields of
 * its operation), a slice the page read for the worker (`readDone`), or
 * whether the page reads them (`readsOnPage`).
 * @typedef {object} WorkerMessage
 * @property {number} [id]
 * @property {string} [op] open, filter, rows, extract, replace, apply, diff, check or cancel
 * @property {File} [file] open, diff: the database
 * @property {string} [name] open: the name to open it under, where not the File's own
 * @property {string} [text] filter
 * @property {number} [first] rows
 * @property {number} [count] rows
 * @property {number} [index] extract
 * @property {Choice[]} [choices] replace
 * @property {boolean} [force] replace
 * @property {PageMod[]} [mods] apply
 * @property {boolean} [laterWins] apply
 * @property {boolean} [dryRun] apply
 * @property {[number, number][]} [ranges] check: the database's stretches an output takes
 * @property {number} [target] cancel: the request to drop
 * @property {number} [readDone] the page's answer to a read
 * @property {ArrayBuffer} [bytes] the bytes it read
 * @property {string} [error] the name of the error it read none with
 * @property {boolean} [readsOnPage]
 * @property {number} [slowScan] the wait before each chunk of the scan, in ms (the tests' ?slow=MS)
 */
/**
 * An operation's reply, posted with the request's `id` and `ok`.
 * @typedef {Record<string, any>} Reply
 */
/**
 * What a library call replies, parsed: its fields are the call's own (see
 * api.cpp).
 * @typedef {any} LibraryReply
 */

// The Files and Blobs the library reads, by number (null once forgotten).
/** @type {((Blob & {name?: string}) | null)[]} */
var varkinetBlobs = [];
// The bytes fetched for the library, until vk_give copies them in.
/** @type {Uint8Array | null} */
var varkinetFetched = null;

// Every function of the library the worker calls, listed here once: a
// test checks this table against api.cpp's exports, both ways. (Without
// @satisfies, tsc takes an object literal in a script for one that may
// grow, and lets a misspelt call through.)
/** @satisfies {Record<string, (...args: any[]) => any>} */
const library = {
  /** @type {(path: string, blob: number, length: number) => void} */
  addBlob: Module.cwrap('vk_add_blob', null, ['string', 'number', 'number']),
  /** @type {(prefix: string) => void} */
  forget: Module.cwrap('vk_forget', null, ['string']),
  /** @type {(blob: number, offset: number, length: number, asked: number) => void} */
  give: Module.cwrap('vk_give', null, ['number', 'number', 'number', 'number']),
  /** @type {(path: string) => string} */
  open: Module.cwrap('vk_open', 'string', ['string']),
  /** @type {(text: string) => string} */
  filter: Module.cwrap('vk_filter', 'string', ['string']),
  /** @type {(first: number, count: number) => string} */
  rows: Module.cwrap('vk_rows', 'string', ['number', 'number']),
  /** @type {(request: string) => string} */
  extract: Module.cwrap('vk_extract', 'string', ['string']),
  /** @type {(request: string) => string} */
  replace: Module.cwrap('vk_replace', 'string', ['string']),
  /** @type {(request: string) => string} */
  apply: Module.cwrap('vk_apply', 'string', ['string']),
  /** @type {(request: string) => string} */
  diff: Module.cwrap('vk_diff', 'string', ['string']),
  /** @type {(path: string) => string} */
  parts: Module.cwrap('vk_parts', 'string', ['string']),
  /** @type {(size: number) => number} The buffer's address in HEAPU8, 0 for none. */
  scanBuffer: Module.cwrap('vk_scan_buffer', 'number', ['number']),
  /** @type {(offset: number) => string} */
  scan: Module.cwrap('vk_scan', 'string', ['number']),
  /** @type {(offset: number) => string} */
  scanCheck: Module.cwrap('vk_scan_check', 'string', ['number']),
};

class LibraryError extends Error {}

/**
 * The reply of a library call that reads nothing it was not given.
 * @param {string} text the call's JSON
 * @returns {LibraryReply}
 * @throws {LibraryError} the library's failure, as the command line says it
 */
function answer(text) {
  const reply = JSON.parse(text);
  if (reply.error !== undefined) throw new LibraryError(reply.error);
  return reply;
}

// --- Reading the Files -------------------------------------------------------

// Whether the page reads the slices: told by the page at start-up, after
// it has seen whether this worker can read a Blob at all.
let readsOnPage = false;
// The reads asked of the page, by number, until it answers.
/** @type {Map<number, (reply: WorkerMessage) => void>} */
const pageReads = new Map();
let nextPageRead = 1;

// Whether this worker can read a Blob: one it makes itself, of one byte.
/** @returns {Promise<{ok: boolean, error: string}>} */
async function workerCanRead() {
  try {
    const bytes = await new Blob([new Uint8Array([1])]).arrayBuffer();
    return {ok: bytes.byteLength === 1, error: ''};
  } catch (e) {
    return {ok: false, error: e && e.name ? e.name : String(e)};
  }
}

// The browser as a player knows it, for a message about what it cannot do.
/** @returns {string} */
function browserName() {
  const agent = String(self.navigator && navigator.userAgent);
  if (/Firefox\//.test(agent)) return 'Firefox';
  if (/Edg\//.test(agent)) return 'Edge';
  if (/Chrome\//.test(agent)) return 'Chrome';
  if (/AppleWebKit\//.test(agent)) return 'Safari';
  return 'This browser';
}

// The Blobs a slice was read from: once one was, a failure to read it is
// the file's doing (changed or moved), not the browser's refusal.
/** @type {Set<number>} */
const blobsRead = new Set();

/**
 * The failure to read Blob `blob`, which the browser named `name`.
 * @param {number} blob
 * @param {string} name
 * @returns {LibraryError}
 */
function readFailure(blob, name) {
  const file = varkinetBlobs[blob];
  // A result opened as the database is a Blob, with no name of its own.
  const shown = file && file.name ? file.name
    : (blobsUnder.get('db') || []).includes(blob) ? databaseName : 'A file';
  // Only a page opened from a file has no origin of its own.
  const fromFile = String(self.location && self.location.href).startsWith('blob:null');
  const because = readsOnPage && fromFile && !blobsRead.has(blob)
    ? ` If it is as it was, ${browserName()} cannot read files for a page opened from a file: ` +
      'open the page from a local web server, or in another browser.'
    : '';
  return new LibraryError(`${shown}: the browser could not read it (${name}). ` +
    'It may have changed or moved since it was picked: pick it again.' + because);
}

// The `length` bytes of Blob `blob` from `offset`, fewer at its end.
/**
 * @param {number} blob
 * @param {number} offset
 * @param {number} length
 * @returns {Promise<Uint8Array>}
 */
async function fetchSlice(blob, offset, length) {
  const file = /** @type {Blob} */ (varkinetBlobs[blob]);
  if (!readsOnPage) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.slice(offset, offset + length).arrayBuffer());
    } catch (e) {
      throw readFailure(blob, e && e.name ? e.name : String(e));
    }
    blobsRead.add(blob);
    postMessage({fetched: bytes.length});  // for the page's progress bar
    return bytes;
  }
  /** @type {WorkerMessage} */
  const reply = await new Promise((resolve) => {
    const id = nextPageRead++;
    pageReads.set(id, resolve);
    postMessage({read: id, file, offset, length});
  });
  if (reply.error !== undefined) throw readFailure(blob, reply.error);
  blobsRead.add(blob);
  postMessage({fetched: reply.bytes.byteLength});
  return new Uint8Array(reply.bytes);
}

const MAX_SLICE = 16 << 20;

// Whether a slice's buffer is let go as soon as the library has its bytes.
// Firefox frees it only when its collector comes, which it did only after
// the open had fetched the whole front part (73 MB on 1 GiB) so, holding
// it twice. Chromium frees it soon enough by itself, and its later reads
// of the File stalled after such a let-go (in each of three runs of the
// bench on 256 MiB; in none without).
const letGoSlices = /Firefox\//.test(String(self.navigator && navigator.userAgent)) &&
  typeof ArrayBuffer.prototype.transfer === 'function';

// Makes the library call `call(...args)` until it needs no more bytes,
// fetching each range it asks for in between. The ranges stay given to
// the call until it returns, so that each attempt goes on past the last.
/**
 * @template {any[]} A
 * @param {(...args: A) => string} call
 * @param {A} args
 * @returns {Promise<LibraryReply>}
 */
async function fed(call, ...args) {
  /** @type {Need | null} */
  let last = null;
  for (;;) {
    const reply = JSON.parse(call(...args));
    if (reply.need === undefined) {
      if (reply.error !== undefined) throw new LibraryError(reply.error);
      return reply;
    }
    /** @type {Need} */
    const need = reply.need;
    // A range given is never asked for again: that would never end.
    if (last && last.blob === need.blob && last.offset === need.offset)
      throw new Error(`the library asked twice for bytes ${need.offset} of file ${need.blob}`);
    last = need;
    // In slices of at most 16 MiB: the browser holds each while it is read.
    for (let at = need.offset; at < need.offset + need.length;) {
      const asked = Math.min(MAX_SLICE, need.offset + need.length - at);
      const bytes = await fetchSlice(need.blob, at, asked);
      varkinetFetched = bytes;
      const got = bytes.length;
      library.give(need.blob, at, got, asked);
      // A fetched slice is never shared memory: its buffer is its own.
      if (letGoSlices) /** @type {ArrayBuffer} */ (bytes.buffer).transfer(0);
      if (got < asked) break;  // the file ends there
      at += got;
    }
  }
}

// The numbers of the Blobs under each folder of the file layer, so that
// forgetting a folder lets the browser free what they hold.
/** @type {Map<string, number[]>} */
const blobsUnder = new Map();

/** @param {string} folder */
function forget(folder) {
  for (const blob of blobsUnder.get(folder) || []) {
    varkinetBlobs[blob] = null;
    blobsRead.delete(blob);
  }
  blobsUnder.delete(folder);
  library.forget(folder);
}

/**
 * Hands the library `file` as `path` under `folder`.
 * @param {string} folder
 * @param {string} path
 * @param {Blob} file
 */
function addFile(folder, path, file) {
  varkinetBlobs.push(file);
  const blob = varkinetBlobs.length - 1;
  if (!blobsUnder.has(folder)) blobsUnder.set(folder, []);
  /** @type {number[]} */ (blobsUnder.get(folder)).push(blob);
  library.addBlob(folder + '/' + path, blob, file.size);
}

// A file's name as one plain name in the file layer.
/**
 * @param {string | undefined} name
 * @param {string} fallback
 * @returns {string}
 */
function plainName(name, fallback) {
  const plain = String(name || '').replace(/[\/\\]/g, '_');
  return plain === '' || plain === '.' || plain === '..' ? fallback : plain;
}

/**
 * @param {string} text
 * @returns {Uint8Array<ArrayBuffer>}
 */
function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The output at `path` as a Blob of the slices the library composed it of.
// The stretches it takes from the database are noted in `databaseRanges`,
// for the check before it is saved.
/**
 * @param {string} path
 * @param {[number, number][]} [databaseRanges]
 * @returns {Blob}
 */
function blobOf(path, databaseRanges) {
  /** @type {{parts: {blob?: number, offset: number, length: number, bytes?: string}[]}} */
  const composed = answer(library.parts(path));
  if (databaseRanges) {
    for (const part of composed.parts) {
      if (part.bytes === undefined && part.blob === scan.blob) databaseRanges.push([part.offset, part.length]);
    }
  }
  return new Blob(composed.parts.map((part) => part.bytes !== undefined
    ? bytesOfBase64(part.bytes)
    : /** @type {Blob} */ (varkinetBlobs[/** @type {number} */ (part.blob)]).slice(part.offset, part.offset + part.length)),
  {type: 'application/octet-stream'});
}

let databaseName = '';
let databasePath = '';

// A download name made of a motion's name, keeping only what every file
// system takes.
/**
 * @param {string} name
 * @param {number} index
 * @returns {string}
 */
function motionFileName(name, index) {
  const safe = String(name).replace(/[^A-Za-z0-9._-]/g, '_').replace(/^\.+/, '');
  return (safe === '' ? 'motion-' + index : safe) + '.bin';
}

// What each request does, by its `op`: each gives the fields of its reply.
/** @type {Record<string, (request: any) => Reply | Promise<Reply>>} */
const operations = {
  /** @param {WorkerMessage & {file: File}} request */
  async open(request) {
    for (const folder of ['db', 'replacements', 'mods', 'second', 'out']) forget(folder);
    // A File, or a result of the page's as a Blob, under the name it gives.
    databaseName = plainName(request.name || request.file.name, 'database');
    addFile('db', '0/' + databaseName, request.file);
    const path = 'db/0/' + databaseName;
    databasePath = '';
    stopScan();
    const reply = await fed(library.open, path);
    databasePath = path;
    startScan(request.file, varkinetBlobs.length - 1);
    return {count: reply.count, name: databaseName};
  },
  // Lets the database go, and its scan with it.
  close() {
    for (const folder of ['db', 'replacements', 'mods', 'second', 'out']) forget(folder);
    stopScan();
    databasePath = '';
    return {};
  },
  filter(request) {
    return {count: answer(library.filter(String(request.text))).count};
  },
  /** @param {WorkerMessage & {first: number, count: number}} request */
  rows(request) {
    return {rows: answer(library.rows(request.first, request.count)).rows};
  },
  /** @param {WorkerMessage & {index: number}} request */
  async extract(request) {
    forget('out');
    const output = 'out/0/' + request.index;
    const reply = await fed(library.extract, JSON.stringify({index: request.index, output}));
    /** @type {[number, number][]} */
    const databaseRanges = [];
    return {blob: blobOf(output, databaseRanges), name: motionFileName(reply.name, request.index), databaseRanges};
  },
  /** @param {WorkerMessage & {choices: Choice[]}} request */
  async replace(request) {
    forget('replacements');
    const choices = request.choices.map((choice, k) => {
      const name = plainName(choice.file.name, 'replacement');
      addFile('replacements', k + '/' + name, choice.file);
      return {index: choice.index, path: 'replacements/' + k + '/' + name, name};
    });
    const reply = await fed(library.replace, JSON.stringify({choices, force: !!request.force}));
    if (reply.refused !== undefined) return {refused: reply.refused};
    /** @type {[number, number][]} */
    const databaseRanges = [];
    return {blob: blobOf(reply.output, databaseRanges), name: reply.name, databaseRanges};
  },
  /** @param {WorkerMessage & {mods: PageMod[]}} request */
  async apply(request) {
    forget('mods');
    const mods = request.mods.map((mod, k) => {
      const name = plainName(mod.name, 'mod');
      for (const file of mod.files) addFile('mods', k + '/' + name + '/' + file.path, file.file);
      return {folder: 'mods/' + k + '/' + name, name};
    });
    const reply = await fed(library.apply,
      JSON.stringify({mods, laterWins: !!request.laterWins, dryRun: !!request.dryRun}));
    /** @type {Reply} */
    const result = {report: reply.report};
    if (reply.output !== undefined) {
      result.databaseRanges = [];
      result.blob = blobOf(reply.output, result.databaseRanges);
      result.name = reply.name;
    }
    return result;
  },
  /** @param {WorkerMessage & {file: File}} request */
  async diff(request) {
    forget('second');
    forget('out');
    const name = plainName(request.file.name, 'second');
    addFile('second', '0/' + name, request.file);
    const folderName = name.replace(/\.[^.]*$/, '') + '-mod';
    const folder = 'out/0/' + folderName;
    const reply = await fed(library.diff, JSON.stringify({second: 'second/0/' + name, folder}));
    return {report: reply.report, parts: reply.parts,
      files: reply.files.map((/** @type {string} */ file) => ({path: file, blob: blobOf(folder + '/' + file)})),
      name: folderName};
  },
};

// --- The background scan ---------------------------------------------------
//
// Right after an opening, the database is read in chunks, asynchronously,
// and each is fed to the library, which walks the records and keeps an
// index of them that plans start from. A request runs only between two
// chunks; one that needs a record the scan has not reached waits for it.

const SCAN_CHUNK = 16 << 20;  // the library takes at most this at once

// The scan of the open database: its File and its number, and what the
// library said after the last chunk (null before the first).
/** @type {{file: File | null, blob: number, generation: number, state: ScanState | null, error: string | null}} */
const scan = {file: null, blob: -1, generation: 0, state: null, error: null};
// The chunks of the scan under way, until it ends.
/** @type {{next: (offset: number) => Promise<Uint8Array>, cancel: () => void} | null} */
let scanReads = null;
// The tests' "?slow=MS": the wait, in ms, before each chunk is fed.
let slowScan = 0;

// Whether the scan can tell no more: every byte fed, or stopped.
/** @returns {boolean} */
function scanFinished() {
  return scan.file === null || scan.error !== null || (scan.state !== null && scan.state.fed === scan.state.length);
}

// Whether the scan has gone past record `record` (Infinity: every byte;
// below 0: nothing needed).
/**
 * @param {number} record
 * @returns {boolean}
 */
function scanReached(record) {
  if (record < 0 || scanFinished()) return true;
  if (record === Infinity || scan.state === null) return false;
  return scan.state.walked > record || scan.state.broken;
}

function postScan() {
  postMessage({scan: Object.assign({error: scan.error}, scan.state)});
}

function stopScan() {
  scan.generation++;
  // Its reader stops now, not when its next chunk comes.
  if (scanReads !== null) scanReads.cancel();
  scanReads = null;
  scan.file = null;
  scan.blob = -1;
  scan.state = null;
  scan.error = null;
}

// Copies `bytes` into the library's chunk buffer: false if it has no room.
/**
 * @param {Uint8Array} bytes
 * @returns {boolean}
 */
function handChunk(bytes) {
  const at = library.scanBuffer(bytes.length);
  if (at === 0 && bytes.length > 0) return false;
  HEAPU8.set(bytes, at);
  return true;
}

// How many chunks the scan's reader reads ahead, each in a buffer of its
// own: with the library's own chunk buffer, what the scan holds is at most
// this many plus one chunks (64 MiB).
const SCAN_READ_AHEAD = 3;

// The scan's reader, in a worker of its own: in this one a read moves on
// only while the event loop runs, and the library's walk of a chunk does
// not let it, so the next chunk was barely read while this one was walked.
// It reads the File through its byte stream into SCAN_READ_AHEAD buffers
// and hands each filled one over; each comes back once the library has
// its bytes, to be filled again.
// Its source is this function's own, so that it is checked with the rest;
// it runs alone in the reader's global scope, and uses nothing outside it.
function scanReaderMain() {
  'use strict';
  /** @type {ArrayBuffer[]} */
  const free = [];
  /** @type {(() => void) | null} */
  let wake = null;
  /** @type {ReadableStreamBYOBReader | null} */
  let reader = null;
  onmessage = (event) => {
    const message = event.data;
    if (message.file) {
      read(message.file, message.size, message.count);
      return;
    }
    if (message.stop) {
      stop();
      return;
    }
    free.push(message.buffer);
    if (wake) {
      wake();
      wake = null;
    }
  };
  // The stream is let go before the worker ends: Chromium's later reads of
  // the same File stalled after a worker was ended in the middle of one.
  async function stop() {
    try {
      if (reader) await reader.cancel();
    } catch (e) {
      // Cancelled or failed already: nothing is left to let go.
    }
    postMessage({stopped: true});
    close();
  }
  /**
   * @param {Blob} file
   * @param {number} size
   * @param {number} count
   */
  async function read(file, size, count) {
    for (let k = 0; k < count; ++k) free.push(new ArrayBuffer(size));
    try {
      reader = file.stream().getReader({mode: 'byob'});
    } catch (e) {
      postMessage({error: e && e.name ? e.name : String(e)});
      return;
    }
    for (;;) {
      while (free.length === 0) await new Promise((resolve) => { wake = () => resolve(undefined); });
      let buffer = free.shift();
      let filled = 0;
      let ended = false;
      try {
        while (filled < buffer.byteLength) {
          const {done, value} = await reader.read(new Uint8Array(buffer, filled, buffer.byteLength - filled));
          if (value !== undefined) buffer = /** @type {ArrayBuffer} */ (value.buffer);
          if (done) {
            ended = true;
            break;
          }
          filled += value.byteLength;
        }
      } catch (e) {
        postMessage({error: e && e.name ? e.name : String(e)});
        return;
      }
      postMessage({buffer, filled}, [buffer]);
      if (ended) return;
    }
  }
}
const SCAN_READER_SOURCE = '(' + scanReaderMain.toString() + ')();\n';

// The chunks of Blob `blob` in turn: next(offset) gives the one at
// `offset`, which is where the last ended, as bytes valid until the next
// call. Where this worker reads, through the File's byte stream into
// buffers used again for every chunk, in a reader worker where the browser
// starts one (streamReader otherwise): a slice read with arrayBuffer() is
// a new 16 MiB buffer each time, which the collector freed so late that a
// scan of 1 GiB grew the tab by hundreds of MiB, and reading so was slower
// too. Elsewhere (and where the browser has no such reader) slice by
// slice, as the library's requests are read.
/**
 * @param {number} blob
 * @returns {{next: (offset: number) => Promise<Uint8Array>, cancel: () => void}}
 */
function chunkReader(blob) {
  const file = /** @type {Blob} */ (varkinetBlobs[blob]);
  if (!readsOnPage) {
    const reader = readerWorker(blob) || streamReader(blob);
    if (reader !== null) return reader;
  }
  return {
    next: (offset) => fetchSlice(blob, offset, Math.min(file.size, offset + SCAN_CHUNK) - offset),
    cancel() {},
  };
}

// The chunks read in a worker of the scan's own (SCAN_READER_SOURCE), or
// null where this worker cannot start one. One that fails before it has
// handed over a chunk (a browser that refuses a worker from a worker when
// it runs it) gives way to streamReader.
/**
 * @param {number} blob
 * @returns {{next: (offset: number) => Promise<Uint8Array>, cancel: () => void} | null}
 */
function readerWorker(blob) {
  const file = /** @type {Blob} */ (varkinetBlobs[blob]);
  if (typeof Worker !== 'function' || typeof ReadableStreamBYOBReader !== 'function') return null;
  let url = '';
  /** @type {Worker} */
  let worker;
  try {
    url = URL.createObjectURL(new Blob([SCAN_READER_SOURCE], {type: 'text/javascript'}));
    worker = new Worker(url);
  } catch (e) {
    if (url !== '') URL.revokeObjectURL(url);
    return null;
  }
  /** @typedef {{buffer?: ArrayBuffer, filled?: number, error?: string, stopped?: boolean}} ReaderWord */
  /** @type {ReaderWord[]} */
  const arrived = [];
  /** @type {((word: ReaderWord) => void) | null} */
  let wanted = null;
  /** @param {ReaderWord} word */
  const hear = (word) => {
    if (wanted) {
      const resolve = wanted;
      wanted = null;
      resolve(word);
    } else {
      arrived.push(word);
    }
  };
  worker.onmessage = (event) => hear(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    hear({stopped: true});
  };
  worker.postMessage({file, size: Math.min(SCAN_CHUNK, Math.max(file.size, 1)), count: SCAN_READ_AHEAD});
  /** @type {ArrayBuffer | null} */
  let lent = null;  // the buffer the last chunk is a view of
  let handedOver = false;
  /** @type {{next: (offset: number) => Promise<Uint8Array>, cancel: () => void} | null} */
  let instead = null;
  let cancelled = false;
  const cancel = () => {
    cancelled = true;
    arrived.length = 0;
    hear({stopped: true});
    // It ends itself once its stream is let go; ended here if it does not.
    const end = () => {
      worker.terminate();
      URL.revokeObjectURL(url);
    };
    const backstop = setTimeout(end, 2000);
    worker.onmessage = (event) => {
      if (event.data && event.data.stopped) {
        clearTimeout(backstop);
        end();
      }
    };
    worker.postMessage({stop: true});
  };
  return {
    async next(offset) {
      if (instead !== null) return instead.next(offset);
      if (lent !== null) {
        worker.postMessage({buffer: lent}, [lent]);
        lent = null;
      }
      const word = arrived.length > 0 ? /** @type {ReaderWord} */ (arrived.shift())
        : await new Promise((resolve) => { wanted = resolve; });
      if (word.stopped && !cancelled && !handedOver) {
        cancel();
        instead = streamReader(blob) || {
          next: (at) => fetchSlice(blob, at, Math.min(file.size, at + SCAN_CHUNK) - at),
          cancel() {},
        };
        return instead.next(offset);
      }
      if (word.stopped) throw readFailure(blob, cancelled ? 'AbortError' : 'its reader stopped');
      if (word.error !== undefined) throw readFailure(blob, word.error);
      handedOver = true;
      blobsRead.add(blob);
      lent = /** @type {ArrayBuffer} */ (word.buffer);
      return new Uint8Array(lent, 0, word.filled);
    },
    cancel() {
      if (instead !== null) instead.cancel();
      if (!cancelled) cancel();
    },
  };
}

// The chunks read in this worker through the File's byte stream into one
// buffer, or null where the browser has no such reader.
/**
 * @param {number} blob
 * @returns {{next: (offset: number) => Promise<Uint8Array>, cancel: () => void} | null}
 */
function streamReader(blob) {
  const file = /** @type {Blob} */ (varkinetBlobs[blob]);
  /** @type {ReadableStreamBYOBReader} */
  let stream;
  try {
    stream = file.stream().getReader({mode: 'byob'});
  } catch (e) {
    return null;
  }
  const reader = stream;
  let buffer = new ArrayBuffer(Math.min(SCAN_CHUNK, Math.max(file.size, 1)));
  let ended = false;
  return {
    async next() {
      let filled = 0;
      try {
        while (!ended && filled < buffer.byteLength) {
          const {done, value} = await reader.read(new Uint8Array(buffer, filled, buffer.byteLength - filled));
          // The view comes back over the same memory, moved to a new buffer.
          if (value !== undefined) buffer = value.buffer;
          if (done) ended = true;
          else filled += /** @type {Uint8Array} */ (value).byteLength;
        }
      } catch (e) {
        throw readFailure(blob, e && e.name ? e.name : String(e));
      }
      blobsRead.add(blob);
      return new Uint8Array(buffer, 0, filled);
    },
    cancel() {
      reader.cancel().catch(() => {});
    },
  };
}

/**
 * Scans `file`, the open database, which the library knows as Blob `blob`.
 * @param {File} file
 * @param {number} blob
 */
async function startScan(file, blob) {
  const generation = ++scan.generation;
  Object.assign(scan, {file, blob, state: null, error: null});
  let offset = 0;
  const chunks = chunkReader(blob);
  scanReads = chunks;
  /** @type {Promise<Uint8Array> | null} */
  let next = file.size > 0 ? chunks.next(0) : null;
  if (next) next.catch(() => {});  // a read left behind by another opening fails unseen
  while (generation === scan.generation && offset < file.size) {
    let bytes;
    try {
      bytes = await next;
      if (slowScan > 0) await new Promise((resolve) => setTimeout(resolve, slowScan));
    } catch (e) {
      if (generation !== scan.generation) return;
      scan.error = e instanceof LibraryError ? e.message : String(e);
      break;
    }
    if (generation !== scan.generation) {  // another database was opened meanwhile
      chunks.cancel();
      return;
    }
    // Read now: the next read takes the buffer `bytes` is a view of.
    const length = bytes.length;
    if (length === 0) break;  // the file is shorter than when it was picked
    try {
      if (!handChunk(bytes)) throw new LibraryError('Out of memory.');
      // Copied: the next chunk is read while the library takes this one.
      if (offset + length < file.size) {
        next = chunks.next(offset + length);
        next.catch(() => {});
      }
      scan.state = answer(library.scan(offset));
    } catch (e) {
      scan.error = e instanceof LibraryError ? e.message : String(e);
      break;
    }
    offset += length;
    postScan();
    runWaiting();
  }
  chunks.cancel();
  if (generation !== scan.generation) return;
  scanReads = null;
  library.scanBuffer(0);
  if (scanFinished() && scan.error === null) return;  // the last chunk's word was the last
  if (scan.error === null) scan.error = 'The database ended before the scan did.';
  postScan();
  runWaiting();
}

// The record a request needs the scan to have passed, Infinity for all of
// it, or -1 for a request that does not wait. An apply finds its records by
// name inside the library, so it waits for the whole scan; so does the
// check of an output, which compares every chunk it takes.
/**
 * @param {WorkerMessage} request
 * @returns {number}
 */
function neededRecord(request) {
  switch (request.op) {
    case 'extract': return Number(request.index);
    case 'replace': return Math.max(-1, ...request.choices.map((choice) => Number(choice.index)));
    case 'apply': return Infinity;
    case 'check': return Infinity;
    default: return -1;
  }
}

// Checks, before an output is saved, that each chunk it takes from the
// database holds the bytes the scan hashed: a browser that reads a File
// changed since it was picked without a word (Firefox) must not save a
// mix of the two.
const SCAN_CHANGED = 'The database changed after it was opened, so the result cannot be saved: ' +
  'it must stay as it is until the result is saved. Open it again and do it once more.';
/**
 * @param {WorkerMessage} request
 * @returns {Promise<Reply>}
 */
async function checkRanges(request) {
  const file = /** @type {File} */ (scan.file);
  const generation = scan.generation;
  const chunks = new Set();
  for (const [offset, length] of request.ranges || []) {
    for (let c = Math.floor(offset / SCAN_CHUNK); c * SCAN_CHUNK < offset + length; ++c) chunks.add(c);
  }
  for (const c of Array.from(chunks).sort((a, b) => a - b)) {
    const from = c * SCAN_CHUNK;
    const bytes = await fetchSlice(scan.blob, from, Math.min(file.size, from + SCAN_CHUNK) - from);
    if (generation !== scan.generation) throw new LibraryError('Another database was opened meanwhile.');
    if (!handChunk(bytes)) throw new LibraryError('Out of memory.');
    const same = answer(library.scanCheck(from)).same;
    if (!same) throw new LibraryError(SCAN_CHANGED);
  }
  library.scanBuffer(0);
  return {same: true};
}

/** @param {WorkerMessage} request */
async function runRequest(request) {
  try {
    const operation = operations[request.op];
    if (!operation) throw new LibraryError('Unknown request: ' + request.op);
    if (request.op !== 'open' && request.op !== 'close' && databasePath === '') throw new LibraryError('No database is open.');
    postMessage(Object.assign({id: request.id, ok: true}, await operation(request)));
  } catch (e) {
    postMessage({id: request.id, ok: false, error: e instanceof LibraryError ? e.message : String(e)});
  }
}

// Requests that wait for the scan, and those asked after them, in order.
// One runs at a time: a request's attempts and fetches all end before the
// next one starts, and the scan's chunks go to the library only between
// two attempts.
/** @type {WorkerMessage[]} */
const waiting = [];
/** @type {WorkerMessage | null} */
let running = null;  // the request under way, or null

function runWaiting() {
  while (waiting.length > 0 && running === null && scanReached(neededRecord(waiting[0]))) {
    const request = waiting.shift();
    running = request;
    (request.op === 'check' ? runCheck(request) : runRequest(request)).finally(() => {
      running = null;
      runWaiting();
    });
  }
  if (waiting.length > 0 && running === null) postMessage({waiting: waiting[0].id});
}

/** @param {WorkerMessage} request */
async function runCheck(request) {
  try {
    if (scan.file === null) throw new LibraryError('No database is open.');
    if (scan.error !== null) throw new LibraryError(scan.error);
    postMessage(Object.assign({id: request.id, ok: true}, await checkRanges(request)));
  } catch (e) {
    library.scanBuffer(0);
    postMessage({id: request.id, ok: false, error: e instanceof LibraryError ? e.message : String(e)});
  }
}

onmessage = (event) => {
  /** @type {WorkerMessage} */
  const message = event.data;
  if (message && message.readDone !== undefined) {  // a slice the page read
    const resolve = pageReads.get(message.readDone);
    pageReads.delete(message.readDone);
    if (resolve) resolve(message);
    return;
  }
  if (message && message.readsOnPage !== undefined) {
    readsOnPage = !!message.readsOnPage;
    return;
  }
  if (message && message.slowScan !== undefined) {
    slowScan = Number(message.slowScan) || 0;
    return;
  }
  const request = message;
  if (request.op === 'cancel') {
    const at = waiting.findIndex((w) => w.id === request.target);
    if (at >= 0) {
      waiting.splice(at, 1);
      postMessage({id: request.target, ok: false, cancelled: true, error: 'Cancelled.'});
      runWaiting();
    }
    return;
  }
  // The list's own requests read no file and never wait for the scan, nor
  // for a request under way, but for an opening, which fills the list.
  if ((request.op === 'rows' || request.op === 'filter') && (running === null || running.op !== 'open')) {
    runRequest(request);
    return;
  }
  if (request.op === 'open') {
    // A new database drops whatever waited on the old one's scan.
    for (const w of waiting.splice(0)) postMessage({id: w.id, ok: false, cancelled: true, error: 'Cancelled.'});
  }
  waiting.push(request);
  runWaiting();
};

// The page repeats on its document what the policy stops here (page.js).
addEventListener('securitypolicyviolation', (event) => {
  const e = /** @type {SecurityPolicyViolationEvent} */ (event);
  postMessage({blocked: {
    blockedURI: e.blockedURI, violatedDirective: e.violatedDirective, effectiveDirective: e.effectiveDirective,
    originalPolicy: e.originalPolicy, disposition: e.disposition, statusCode: e.statusCode,
  }});
});

workerCanRead().then((reads) => postMessage({ready: true, workerReads: reads.ok, readError: reads.error}));
