// @ts-check
// Reads a mod's .zip and writes one. A zip from outside may be hostile: every
// count, size and offset in it is checked before it is used, and no more is
// ever decompressed than the central directory declares. Only mod.json and
// the files it names are decompressed, so a zip costs what its mod uses,
// whatever else it holds.
const VarkinetZip = (function () {
  'use strict';

  /**
   * An entry of the central directory, checked: its name, split into
   * folders and file, and where its data lies. `path` (its file's name in
   * the mod's folder) and `dataStart` are set once known.
   * @typedef {{name: string, parts: string[], method: number, crc: number, compressedSize: number,
   *   size: number, localOffset: number, path?: string, dataStart?: number}} Entry
   */
  /**
   * A mod's file as read from or written to a zip: its name in the mod's
   * folder and its bytes.
   * @typedef {{path: string, blob: Blob}} ZipFile
   */
  /** What the zips of one apply may still inflate, in bytes.
   * @typedef {{left: number}} Budget
   */

  const LIMITS = {
    entries: 10000,
    // Across all the zips of one apply, not per zip (see budget()).
    totalBytes: 2 * 1024 * 1024 * 1024,
    // As the library's own bound on a mod.json.
    modJsonBytes: 64 * 1024 * 1024,
  };

  // What the inflated files of one apply's zips may add up to. Handing the
  // same budget to each zip of the apply bounds them together.
  /** @returns {Budget} */
  function budget() {
    return {left: LIMITS.totalBytes};
  }

  // The browser holds a Blob's bytes where it likes (on disk if need be);
  // an array of chunks would stay in the worker's memory until the end.
  const BLOB_PIECE = 8 * 1024 * 1024;

  const END_SIGNATURE = 0x06054b50;
  const CENTRAL_SIGNATURE = 0x02014b50;
  const LOCAL_SIGNATURE = 0x04034b50;
  const END_LENGTH = 22;
  const CENTRAL_LENGTH = 46;
  const LOCAL_LENGTH = 30;
  const MAX_COMMENT = 0xffff;
  const UTF8_FLAG = 0x800;

  class ZipError extends Error {}

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  /**
   * @param {number} crc the CRC-32 of the bytes before
   * @param {Uint8Array} bytes
   * @returns {number}
   */
  function crc32Update(crc, bytes) {
    let c = crc ^ 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  /**
   * @param {Blob} blob
   * @param {number} start
   * @param {number} end
   * @returns {Promise<Uint8Array>}
   */
  async function readBytes(blob, start, end) {
    return new Uint8Array(await blob.slice(start, end).arrayBuffer());
  }

  /**
   * The end of central directory record in `tail`, the file's last bytes
   * from `tailStart`.
   * @param {Uint8Array} tail
   * @param {number} tailStart
   * @param {number} size the file's
   * @returns {{view: DataView, at: number, position: number}}
   */
  function findEnd(tail, tailStart, size) {
    const view = new DataView(tail.buffer, tail.byteOffset, tail.byteLength);
    for (let at = tail.length - END_LENGTH; at >= 0; at--) {
      if (view.getUint32(at, true) !== END_SIGNATURE) continue;
      // The comment must run exactly to the end of the file, which rules out
      // the signature's bytes turning up inside a comment.
      if (at + END_LENGTH + view.getUint16(at + 20, true) !== tail.length) continue;
      return {view, at, position: tailStart + at};
    }
    throw new ZipError('This is not a .zip file (no end of central directory).');
  }

  const utf8 = new TextDecoder('utf-8', {fatal: true});

  /**
   * @param {Uint8Array} bytes
   * @returns {string}
   */
  function decodeName(bytes) {
    try {
      return utf8.decode(bytes);
    } catch {
      throw new ZipError('A name in the .zip is not valid UTF-8.');
    }
  }

  // Splits a stored name into folders and file; refuses any name that could
  // point outside the mod's folder.
  /**
   * @param {string} name
   * @returns {{parts: string[], isFolder: boolean}}
   */
  function checkedParts(name) {
    const shown = JSON.stringify(name);
    if (name.includes('\\')) throw new ZipError(`The .zip holds a name with a backslash: ${shown}.`);
    if (name.startsWith('/') || /^[A-Za-z]:/.test(name)) {
      throw new ZipError(`The .zip holds an absolute path: ${shown}.`);
    }
    if (/[\u0000-\u001f\u007f]/.test(name)) {
      throw new ZipError(`The .zip holds a name with a control character: ${shown}.`);
    }
    const parts = name.split('/');
    const isFolder = parts[parts.length - 1] === '';
    if (isFolder) parts.pop();
    if (parts.some(p => p === '..')) throw new ZipError(`The .zip holds a name with "..": ${shown}.`);
    if (parts.some(p => p === '' || p === '.')) throw new ZipError(`The .zip holds a malformed name: ${shown}.`);
    return {parts, isFolder};
  }

  /**
   * The entry's bytes, inflated and checked against its size and CRC-32.
   * @param {Blob} blob the zip
   * @param {Entry} entry with its dataStart
   * @returns {Promise<Blob>}
   */
  async function inflateInto(blob, entry) {
    const dataStart = /** @type {number} */ (entry.dataStart);
    const source = blob.slice(dataStart, dataStart + entry.compressedSize).stream();
    const stream = entry.method === 8 ? source.pipeThrough(new DecompressionStream('deflate-raw')) : source;
    const reader = stream.getReader();
    const pieces = [];
    let chunks = [];
    let pending = 0;
    let length = 0;
    let crc = 0;
    try {
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        length += value.length;
        if (length > entry.size) {
          throw new ZipError(`"${entry.name}" in the .zip holds more than the ${entry.size} bytes it declares.`);
        }
        crc = crc32Update(crc, value);
        chunks.push(value);
        pending += value.length;
        if (pending >= BLOB_PIECE) {
          pieces.push(new Blob(chunks));
          chunks = [];
          pending = 0;
        }
      }
    } catch (e) {
      reader.cancel().catch(() => {});
      if (e instanceof ZipError) throw e;
      throw new ZipError(`"${entry.name}" in the .zip is damaged: it does not decompress.`);
    }
    if (length !== entry.size) {
      throw new ZipError(`"${entry.name}" in the .zip holds ${length} bytes, not the ${entry.size} it declares.`);
    }
    if (crc !== entry.crc) throw new ZipError(`"${entry.name}" in the .zip is damaged: its CRC-32 does not match.`);
    return new Blob([...pieces, ...chunks]);
  }

  // The file names a mod.json's text names: each motion's file and its
  // base's. Text that is not such JSON names nothing, and the library then
  // refuses the mod.json with the command line's words.
  /**
   * @param {string} text
   * @returns {Set<string>}
   */
  function namedFiles(text) {
    /** @type {Set<string>} */
    const names = new Set();
    let manifest;
    try {
      manifest = JSON.parse(text);
    } catch {
      return names;
    }
    const motions = manifest && Array.isArray(manifest.motions) ? manifest.motions : [];
    for (const motion of motions) {
      if (!motion || typeof motion !== 'object') continue;
      if (typeof motion.file === 'string') names.add(motion.file);
      if (motion.base && typeof motion.base === 'object' && typeof motion.base.file === 'string') {
        names.add(motion.base.file);
      }
    }
    return names;
  }

  // Returns {folder, files: [{path, blob}]}: folder is the one folder the
  // files were in (stripped from their paths), or null when they were at the
  // top level. A mod is flat: nothing deeper than that one folder is taken.
  // files are mod.json and the files it names that the zip holds; a name it
  // lacks is left for the library to report. What they inflate to is taken
  // from `spend` (a budget()), shared by the zips of one apply.
  /**
   * @param {Blob} blob the zip
   * @param {Budget} [spend]
   * @returns {Promise<{folder: string | null, files: ZipFile[]}>}
   */
  async function read(blob, spend = budget()) {
    const size = blob.size;
    if (size < END_LENGTH) throw new ZipError('This is not a .zip file (too short).');
    const tailStart = Math.max(0, size - END_LENGTH - MAX_COMMENT);
    const end = findEnd(await readBytes(blob, tailStart, size), tailStart, size);
    const ev = end.view;
    const e = end.at;
    const diskNumber = ev.getUint16(e + 4, true);
    const directoryDisk = ev.getUint16(e + 6, true);
    const entriesHere = ev.getUint16(e + 8, true);
    const entryCount = ev.getUint16(e + 10, true);
    const directorySize = ev.getUint32(e + 12, true);
    const directoryOffset = ev.getUint32(e + 16, true);
    if (diskNumber !== 0 || directoryDisk !== 0 || entriesHere !== entryCount) {
      throw new ZipError('The .zip is split over several files, which is not supported.');
    }
    if (entryCount === 0xffff || directorySize === 0xffffffff || directoryOffset === 0xffffffff) {
      throw new ZipError('The .zip is in the ZIP64 form, which is not supported.');
    }
    if (entryCount > LIMITS.entries) {
      throw new ZipError(`The .zip holds ${entryCount} entries, more than the ${LIMITS.entries} allowed.`);
    }
    if (directoryOffset + directorySize > end.position) {
      throw new ZipError('The .zip is damaged: its central directory lies outside the file.');
    }

    const directory = await readBytes(blob, directoryOffset, directoryOffset + directorySize);
    const dv = new DataView(directory.buffer);
    /** @type {Entry[]} */
    const entries = [];
    let at = 0;
    for (let i = 0; i < entryCount; i++) {
      if (at + CENTRAL_LENGTH > directory.length || dv.getUint32(at, true) !== CENTRAL_SIGNATURE) {
        throw new ZipError('The .zip is damaged: its central directory is cut short.');
      }
      const flags = dv.getUint16(at + 8, true);
      const method = dv.getUint16(at + 10, true);
      const crc = dv.getUint32(at + 16, true);
      const compressedSize = dv.getUint32(at + 20, true);
      const entrySize = dv.getUint32(at + 24, true);
      const nameLength = dv.getUint16(at + 28, true);
      const extraLength = dv.getUint16(at + 30, true);
      const commentLength = dv.getUint16(at + 32, true);
      const localOffset = dv.getUint32(at + 42, true);
      const next = at + CENTRAL_LENGTH + nameLength + extraLength + commentLength;
      if (next > directory.length) throw new ZipError('The .zip is damaged: its central directory is cut short.');
      const name = decodeName(directory.subarray(at + CENTRAL_LENGTH, at + CENTRAL_LENGTH + nameLength));
      at = next;

      const {parts, isFolder} = checkedParts(name);
      if (parts[0] === '__MACOSX') continue; // resource forks the Finder adds
      if (isFolder) {
        if (parts.length > 1) throw new ZipError(`The .zip holds folders inside folders: "${name}".`);
        continue;
      }
      if (flags & 1) throw new ZipError(`"${name}" in the .zip is encrypted, which is not supported.`);
      if (method !== 0 && method !== 8) {
        throw new ZipError(`"${name}" in the .zip uses compression method ${method}; only stored and deflated are supported.`);
      }
      if (compressedSize === 0xffffffff || entrySize === 0xffffffff || localOffset === 0xffffffff) {
        throw new ZipError('The .zip is in the ZIP64 form, which is not supported.');
      }
      if (method === 0 && compressedSize !== entrySize) {
        throw new ZipError(`"${name}" in the .zip is damaged: stored with two different sizes.`);
      }
      if (localOffset + LOCAL_LENGTH > directoryOffset) {
        throw new ZipError(`"${name}" in the .zip is damaged: its offset lies outside the file.`);
      }
      entries.push({name, parts, method, crc, compressedSize, size: entrySize, localOffset});
    }

    /** @type {string | null | undefined} */
    let folder;
    for (const entry of entries) {
      if (entry.parts.length > 2) throw new ZipError(`The .zip holds folders inside folders: "${entry.name}".`);
      const here = entry.parts.length === 2 ? entry.parts[0] : null;
      if (folder === undefined) folder = here;
      else if (folder !== here) {
        throw new ZipError('The .zip must hold either the mod\'s files, or one folder holding them.');
      }
    }
    const seen = new Set();
    for (const entry of entries) {
      const path = entry.parts[entry.parts.length - 1];
      if (seen.has(path)) throw new ZipError(`The .zip holds "${entry.name}" twice.`);
      seen.add(path);
      entry.path = path;
    }

    // Only now is anything decompressed: mod.json, then what it names.
    const byPath = new Map(entries.map(entry => [entry.path, entry]));
    /** @type {(entry: Entry) => Promise<ZipFile>} */
    const inflate = async (entry) => {
      if (entry.size > spend.left) {
        throw new ZipError('The mods\' .zip files would unpack to more than 2 GiB together, more than one apply allows.');
      }
      spend.left -= entry.size;
      const local = await readBytes(blob, entry.localOffset, entry.localOffset + LOCAL_LENGTH);
      const lv = new DataView(local.buffer);
      if (lv.getUint32(0, true) !== LOCAL_SIGNATURE) {
        throw new ZipError(`"${entry.name}" in the .zip is damaged: no local header at its offset.`);
      }
      entry.dataStart = entry.localOffset + LOCAL_LENGTH + lv.getUint16(26, true) + lv.getUint16(28, true);
      if (entry.dataStart + entry.compressedSize > directoryOffset) {
        throw new ZipError(`"${entry.name}" in the .zip is damaged: its data runs past the central directory.`);
      }
      return {path: /** @type {string} */ (entry.path), blob: await inflateInto(blob, entry)};
    };
    /** @type {ZipFile[]} */
    const files = [];
    const manifest = byPath.get('mod.json');
    if (manifest !== undefined) {
      if (manifest.size > LIMITS.modJsonBytes) {
        throw new ZipError(`"${manifest.name}" in the .zip is larger than ${LIMITS.modJsonBytes >> 20} MiB, more than a mod.json may be.`);
      }
      const file = await inflate(manifest);
      files.push(file);
      for (const name of namedFiles(await file.blob.text())) {
        const entry = byPath.get(name);
        if (entry !== undefined && entry !== manifest) files.push(await inflate(entry));
      }
    }
    return {folder: folder === undefined ? null : folder, files};
  }

  // Writes files [{path, blob}] into one folder of a stored (uncompressed)
  // zip. The date is fixed at 1980-01-01 so that the same files give the
  // same zip.
  /**
   * @param {string} folder
   * @param {ZipFile[]} files
   * @returns {Promise<Blob>}
   */
  async function write(folder, files) {
    if (files.length + 1 > 0xffff) throw new ZipError('Too many files for one .zip.');
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    const DOS_DATE = (0 << 9) | (1 << 5) | 1;

    const entries = [{name: `${folder}/`, bytes: new Uint8Array(0)}];
    for (const file of files) {
      entries.push({name: `${folder}/${file.path}`, bytes: new Uint8Array(await file.blob.arrayBuffer())});
    }
    for (const entry of entries) {
      const name = encoder.encode(entry.name);
      const crc = crc32Update(0, entry.bytes);
      const length = entry.bytes.length;
      if (offset + LOCAL_LENGTH + name.length + length > 0xfffffffe) throw new ZipError('The files are too large for one .zip.');
      const local = new DataView(new ArrayBuffer(LOCAL_LENGTH));
      local.setUint32(0, LOCAL_SIGNATURE, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, UTF8_FLAG, true);
      local.setUint16(8, 0, true);
      local.setUint16(10, 0, true);
      local.setUint16(12, DOS_DATE, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, length, true);
      local.setUint32(22, length, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(local.buffer, name, entry.bytes);

      const record = new DataView(new ArrayBuffer(CENTRAL_LENGTH));
      record.setUint32(0, CENTRAL_SIGNATURE, true);
      record.setUint16(4, 20, true);
      record.setUint16(6, 20, true);
      record.setUint16(8, UTF8_FLAG, true);
      record.setUint16(10, 0, true);
      record.setUint16(12, 0, true);
      record.setUint16(14, DOS_DATE, true);
      record.setUint32(16, crc, true);
      record.setUint32(20, length, true);
      record.setUint32(24, length, true);
      record.setUint16(28, name.length, true);
      record.setUint32(38, entry.name.endsWith('/') ? 0x10 : 0, true);
      record.setUint32(42, offset, true);
      central.push(record.buffer, name);
      offset += LOCAL_LENGTH + name.length + length;
    }
    const directorySize = central.reduce((sum, part) => sum + part.byteLength, 0);
    const endRecord = new DataView(new ArrayBuffer(END_LENGTH));
    endRecord.setUint32(0, END_SIGNATURE, true);
    endRecord.setUint16(8, entries.length, true);
    endRecord.setUint16(10, entries.length, true);
    endRecord.setUint32(12, directorySize, true);
    endRecord.setUint32(16, offset, true);
    return new Blob([...parts, ...central, endRecord.buffer], {type: 'application/zip'});
  }

  return {read, write, budget, ZipError, LIMITS};
})();
