// The page's worker, after the motion library's own script: it keeps the
// page's Files, runs the library over them one request at a time, and
// answers with Blobs composed of slices of them. Nothing is read until the
// library asks, and nothing is copied into the output: the browser reads
// the slices when the user saves it.
'use strict';

// The Files and Blobs the library reads, by number (see blob_reads.cpp).
var varkinetBlobs = [];

const library = {
  addBlob: Module.cwrap('vk_add_blob', null, ['string', 'number', 'number']),
  forget: Module.cwrap('vk_forget', null, ['string']),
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
  open(request) {
    for (const folder of ['db', 'replacements', 'mods', 'second', 'out']) forget(folder);
    databaseName = plainName(request.file.name, 'database');
    addFile('db', '0/' + databaseName, request.file);
    const path = 'db/0/' + databaseName;
    databasePath = '';
    const reply = answer(library.open(path));
    databasePath = path;
    return {count: reply.count, name: databaseName};
  },
  filter(request) {
    return {count: answer(library.filter(String(request.text))).count};
  },
  rows(request) {
    return {rows: answer(library.rows(request.first, request.count)).rows};
  },
  extract(request) {
    forget('out');
    const output = 'out/0/' + request.index;
    const reply = answer(library.extract(JSON.stringify({index: request.index, output})));
    return {blob: blobOf(output), name: motionFileName(reply.name, request.index)};
  },
  replace(request) {
    forget('replacements');
    const choices = request.choices.map((choice, k) => {
      const name = plainName(choice.file.name, 'replacement');
      addFile('replacements', k + '/' + name, choice.file);
      return {index: choice.index, path: 'replacements/' + k + '/' + name, name};
    });
    const reply = answer(library.replace(JSON.stringify({choices, force: !!request.force})));
    if (reply.refused !== undefined) return {refused: reply.refused};
    return {blob: blobOf(reply.output), name: reply.name};
  },
  apply(request) {
    forget('mods');
    const mods = request.mods.map((mod, k) => {
      const name = plainName(mod.name, 'mod');
      for (const file of mod.files) addFile('mods', k + '/' + name + '/' + file.path, file.file);
      return {folder: 'mods/' + k + '/' + name, name};
    });
    const reply = answer(library.apply(JSON.stringify({mods, laterWins: !!request.laterWins, dryRun: !!request.dryRun})));
    const result = {report: reply.report};
    if (reply.output !== undefined) {
      result.blob = blobOf(reply.output);
      result.name = reply.name;
    }
    return result;
  },
  diff(request) {
    forget('second');
    forget('out');
    const name = plainName(request.file.name, 'second');
    addFile('second', '0/' + name, request.file);
    const folderName = name.replace(/\.[^.]*$/, '') + '-mod';
    const folder = 'out/0/' + folderName;
    const reply = answer(library.diff(JSON.stringify({second: 'second/0/' + name, folder})));
    return {report: reply.report, parts: reply.parts,
      files: reply.files.map((file) => ({path: file, blob: blobOf(folder + '/' + file)})), name: folderName};
  },
};

onmessage = (event) => {
  const request = event.data;
  try {
    const operation = operations[request.op];
    if (!operation) throw new LibraryError('Unknown request: ' + request.op);
    if (request.op !== 'open' && databasePath === '') throw new LibraryError('No database is open.');
    postMessage(Object.assign({id: request.id, ok: true}, operation(request)));
  } catch (e) {
    postMessage({id: request.id, ok: false, error: e instanceof LibraryError ? e.message : String(e)});
  }
};

// The page repeats on its document what the policy stops here (page.js).
addEventListener('securitypolicyviolation', (e) => postMessage({blocked: {
  blockedURI: e.blockedURI, violatedDirective: e.violatedDirective, effectiveDirective: e.effectiveDirective,
  originalPolicy: e.originalPolicy, disposition: e.disposition, statusCode: e.statusCode,
}}));

postMessage({ready: true});
