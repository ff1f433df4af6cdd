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

// The Files and Blobs the library reads, by number.
var varkinetBlobs = [];
// The bytes fetched for the library, until vk_give copies them in.
var varkinetFetched = null;

const library = {
  addBlob: Module.cwrap('vk_add_blob', null, ['string', 'number', 'number']),
  forget: Module.cwrap('vk_forget', null, ['string']),
  give: Module.cwrap('vk_give', null, ['number', 'number', 'number', 'number']),
  open: Module.cwrap('vk_open', 'string', ['string']),
  filter: Module.cwrap('vk_filter', 'string', ['string']),
  rows: Module.cwrap('vk_rows', 'string', ['number', 'number']),
  extract: Module.cwrap('vk_extract', 'string', ['string']),
  replace: Module.cwrap('vk_replace', 'string', ['string']),
  apply: Module.cwrap('vk_apply', 'string', ['string']),
  diff: Module.cwrap('vk_diff', 'string', ['string']),
  parts: Module.cwrap('vk_parts', 'string', ['string']),
};

class LibraryError extends Error {}

function answer(text) {
  const reply = JSON.parse(text);
  if (reply.error !== undefined) throw new LibraryError(reply.error);
  return reply;
}

// --- Reading the Files -------------------------------------------------------

// Whether the page reads the slices: told by the page at start-up, after
// it has seen whether this worker can read a Blob at all.
let readsOnPage = false;
const pageReads = new Map();
let nextPageRead = 1;

// Whether this worker can read a Blob: one it makes itself, of one byte.
async function workerCanRead() {
  try {
    const bytes = await new Blob([new Uint8Array([1])]).arrayBuffer();
    return {ok: bytes.byteLength === 1, error: ''};
  } catch (e) {
    return {ok: false, error: e && e.name ? e.name : String(e)};
  }
}

// The browser as a player knows it, for a message about what it cannot do.
function browserName() {
  const agent = String(self.navigator && navigator.userAgent);
  if (/Firefox\//.test(agent)) return 'Firefox';
  if (/Edg\//.test(agent)) return 'Edge';
  if (/Chrome\//.test(agent)) return 'Chrome';
  if (/AppleWebKit\//.test(agent)) return 'Safari';
  return 'This browser';
}

function readFailure(blob, name) {
  const file = varkinetBlobs[blob];
  const shown = file && file.name ? file.name : 'A file';
  // Only a page opened from a file has no origin of its own.
  const fromFile = String(self.location && self.location.href).startsWith('blob:null');
  const because = readsOnPage && fromFile
    ? ` If it is as it was, ${browserName()} cannot read files for a page opened from a file: ` +
      'open the page from a local web server, or in another browser.'
    : '';
  return new LibraryError(`${shown}: the browser could not read it (${name}). ` +
    'It may have changed or moved since it was picked: pick it again.' + because);
}

// The `length` bytes of Blob `blob` from `offset`, fewer at its end.
async function fetchSlice(blob, offset, length) {
  const file = varkinetBlobs[blob];
  if (!readsOnPage) {
    try {
      return new Uint8Array(await file.slice(offset, offset + length).arrayBuffer());
    } catch (e) {
      throw readFailure(blob, e && e.name ? e.name : String(e));
    }
  }
  const reply = await new Promise((resolve) => {
    const id = nextPageRead++;
    pageReads.set(id, resolve);
    postMessage({read: id, file, offset, length});
  });
  if (reply.error !== undefined) throw readFailure(blob, reply.error);
  return new Uint8Array(reply.bytes);
}

const MAX_SLICE = 16 << 20;

// Makes the library call `call(...args)` until it needs no more bytes,
// fetching each range it asks for in between. The ranges stay given to
// the call until it returns, so that each attempt goes on past the last.
async function fed(call, ...args) {
  let last = null;
  for (;;) {
    const reply = JSON.parse(call(...args));
    if (reply.need === undefined) {
      if (reply.error !== undefined) throw new LibraryError(reply.error);
      return reply;
    }
    const need = reply.need;
    // A range given is never asked for again: that would never end.
    if (last && last.blob === need.blob && last.offset === need.offset)
      throw new Error(`the library asked twice for bytes ${need.offset} of file ${need.blob}`);
    last = need;
    // In slices of at most 16 MiB: the browser holds each while it is read.
    for (let at = need.offset; at < need.offset + need.length;) {
      const asked = Math.min(MAX_SLICE, need.offset + need.length - at);
      varkinetFetched = await fetchSlice(need.blob, at, asked);
      const got = varkinetFetched.length;
      library.give(need.blob, at, got, asked);
      if (got < asked) break;  // the file ends there
      at += got;
    }
  }
}

// The numbers of the Blobs under each folder of the file layer, so that
// forgetting a folder lets the browser free what they hold.
const blobsUnder = new Map();

function forget(folder) {
  for (const blob of blobsUnder.get(folder) || []) varkinetBlobs[blob] = null;
  blobsUnder.delete(folder);
  library.forget(folder);
}

function addFile(folder, path, file) {
  varkinetBlobs.push(file);
  const blob = varkinetBlobs.length - 1;
  if (!blobsUnder.has(folder)) blobsUnder.set(folder, []);
  blobsUnder.get(folder).push(blob);
  library.addBlob(folder + '/' + path, blob, file.size);
}

// A file's name as one plain name in the file layer.
function plainName(name, fallback) {
  const plain = String(name || '').replace(/[\/\\]/g, '_');
  return plain === '' || plain === '.' || plain === '..' ? fallback : plain;
}

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The output at `path` as a Blob of the slices the library composed it of.
function blobOf(path) {
  const composed = answer(library.parts(path));
  return new Blob(composed.parts.map((part) => part.bytes !== undefined
    ? bytesOfBase64(part.bytes)
    : varkinetBlobs[part.blob].slice(part.offset, part.offset + part.length)),
  {type: 'application/octet-stream'});
}

let databaseName = '';
let databasePath = '';

// A download name made of a motion's name, keeping only what every file
// system takes.
function motionFileName(name, index) {
  const safe = String(name).replace(/[^A-Za-z0-9._-]/g, '_').replace(/^\.+/, '');
  return (safe === '' ? 'motion-' + index : safe) + '.bin';
}

const operations = {
  async open(request) {
    for (const folder of ['db', 'replacements', 'mods', 'second', 'out']) forget(folder);
    databaseName = plainName(request.file.name, 'database');
    addFile('db', '0/' + databaseName, request.file);
    const path = 'db/0/' + databaseName;
    databasePath = '';
    const reply = await fed(library.open, path);
    databasePath = path;
    return {count: reply.count, name: databaseName};
  },
  filter(request) {
    return {count: answer(library.filter(String(request.text))).count};
  },
  rows(request) {
    return {rows: answer(library.rows(request.first, request.count)).rows};
  },
  async extract(request) {
    forget('out');
    const output = 'out/0/' + request.index;
    const reply = await fed(library.extract, JSON.stringify({index: request.index, output}));
    return {blob: blobOf(output), name: motionFileName(reply.name, request.index)};
  },
  async replace(request) {
    forget('replacements');
    const choices = request.choices.map((choice, k) => {
      const name = plainName(choice.file.name, 'replacement');
      addFile('replacements', k + '/' + name, choice.file);
      return {index: choice.index, path: 'replacements/' + k + '/' + name, name};
    });
    const reply = await fed(library.replace, JSON.stringify({choices, force: !!request.force}));
    if (reply.refused !== undefined) return {refused: reply.refused};
    return {blob: blobOf(reply.output), name: reply.name};
  },
  async apply(request) {
    forget('mods');
    const mods = request.mods.map((mod, k) => {
      const name = plainName(mod.name, 'mod');
      for (const file of mod.files) addFile('mods', k + '/' + name + '/' + file.path, file.file);
      return {folder: 'mods/' + k + '/' + name, name};
    });
    const reply = await fed(library.apply,
      JSON.stringify({mods, laterWins: !!request.laterWins, dryRun: !!request.dryRun}));
    const result = {report: reply.report};
    if (reply.output !== undefined) {
      result.blob = blobOf(reply.output);
      result.name = reply.name;
    }
    return result;
  },
  async diff(request) {
    forget('second');
    forget('out');
    const name = plainName(request.file.name, 'second');
    addFile('second', '0/' + name, request.file);
    const folderName = name.replace(/\.[^.]*$/, '') + '-mod';
    const folder = 'out/0/' + folderName;
    const reply = await fed(library.diff, JSON.stringify({second: 'second/0/' + name, folder}));
    return {report: reply.report, parts: reply.parts,
      files: reply.files.map((file) => ({path: file, blob: blobOf(folder + '/' + file)})), name: folderName};
  },
};

// One request at a time, in the order asked: a request's attempts and
// fetches all end before the next one starts.
let queue = Promise.resolve();

async function runRequest(request) {
  try {
    const operation = operations[request.op];
    if (!operation) throw new LibraryError('Unknown request: ' + request.op);
    if (request.op !== 'open' && databasePath === '') throw new LibraryError('No database is open.');
    postMessage(Object.assign({id: request.id, ok: true}, await operation(request)));
  } catch (e) {
    postMessage({id: request.id, ok: false, error: e instanceof LibraryError ? e.message : String(e)});
  }
}

onmessage = (event) => {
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
  queue = queue.then(() => runRequest(message));
};

// The page repeats on its document what the policy stops here (page.js).
addEventListener('securitypolicyviolation', (e) => postMessage({blocked: {
  blockedURI: e.blockedURI, violatedDirective: e.violatedDirective, effectiveDirective: e.effectiveDirective,
  originalPolicy: e.originalPolicy, disposition: e.disposition, statusCode: e.statusCode,
}}));

workerCanRead().then((reads) => postMessage({ready: true, workerReads: reads.ok, readError: reads.error}));
