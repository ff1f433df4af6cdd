// The page's .zip reader (web/zip.js) under node, which has the same Blob,
// DecompressionStream and TextDecoder as the browsers: what it inflates is
// mod.json and what mod.json names, nothing else, within one budget shared
// by the zips of an apply.
//   node --test tests/web/zip_test.mjs
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';
import {deflateRawSync, crc32 as zlibCrc32} from 'node:zlib';

const source = readFileSync(new URL('../../web/zip.js', import.meta.url), 'utf8');
const VarkinetZip = new Function(`${source}\nreturn VarkinetZip;`)();

function crc32(bytes) {
  if (zlibCrc32) return zlibCrc32(bytes) >>> 0;
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

// Builds a zip from entries {name, data} (deflated) and aliases {name,
// of, size, crc}: central directory entries that point at an earlier
// entry's stream and declare whatever size and CRC they are given.
function makeZip(entries, aliases = []) {
  const parts = [];
  const central = [];
  const at = new Map();
  let offset = 0;
  const directoryEntry = (name, {crc, compressed, size, local}) => {
    const nameBytes = Buffer.from(name);
    const c = Buffer.alloc(46);
    c.writeUInt32LE(0x02014b50, 0);
    c.writeUInt16LE(20, 4);
    c.writeUInt16LE(20, 6);
    c.writeUInt16LE(8, 10);
    c.writeUInt32LE(crc, 16);
    c.writeUInt32LE(compressed, 20);
    c.writeUInt32LE(size, 24);
    c.writeUInt16LE(nameBytes.length, 28);
    c.writeUInt32LE(local, 42);
    central.push(c, nameBytes);
  };
  for (const {name, data} of entries) {
    const nameBytes = Buffer.from(name);
    const packed = deflateRawSync(data);
    const l = Buffer.alloc(30);
    l.writeUInt32LE(0x04034b50, 0);
    l.writeUInt16LE(20, 4);
    l.writeUInt16LE(8, 8);
    l.writeUInt32LE(crc32(data), 14);
    l.writeUInt32LE(packed.length, 18);
    l.writeUInt32LE(data.length, 22);
    l.writeUInt16LE(nameBytes.length, 26);
    parts.push(l, nameBytes, packed);
    const info = {crc: crc32(data), compressed: packed.length, size: data.length, local: offset};
    at.set(name, info);
    directoryEntry(name, info);
    offset += 30 + nameBytes.length + packed.length;
  }
  for (const {name, of, size, crc} of aliases) directoryEntry(name, {...at.get(of), size, crc});
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length + aliases.length, 8);
  end.writeUInt16LE(entries.length + aliases.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return new Blob([...parts, directory, end]);
}

const manifest = (...files) => Buffer.from(JSON.stringify({
  version: 1,
  motions: files.map((file, i) => ({name: `M${i}`, index: i, file, base: {length: 1, hash: 'x'}})),
}));

const record = (n, fill) => Buffer.alloc(n, fill);

async function contents(zip) {
  const out = {};
  for (const f of zip.files) out[f.path] = Buffer.from(await f.blob.arrayBuffer());
  return out;
}

test('only mod.json and the files it names are inflated, whatever else the zip holds', async () => {
  // 9,995 entries declare 2 GiB of a wrong CRC over one stream: reading any
  // of them would fail or take the memory they declare.
  const aliases = [];
  for (let i = 0; i < 9995; i++) {
    aliases.push({name: `mod/pad-${i}.bin`, of: 'mod/pad.bin', size: 0x80000000, crc: 12345});
  }
  const zip = makeZip([
    {name: 'mod/mod.json', data: manifest('a.bin', 'c.bin', 'missing.bin')},
    {name: 'mod/a.bin', data: record(300, 1)},
    {name: 'mod/b.bin', data: record(300, 2)},
    {name: 'mod/c.bin', data: record(200, 3)},
    {name: 'mod/pad.bin', data: record(1000, 0)},
  ], aliases);
  const started = Date.now();
  const read = await VarkinetZip.read(zip);
  assert.ok(Date.now() - started < 5000, `took ${Date.now() - started} ms`);
  assert.equal(read.folder, 'mod');
  const files = await contents(read);
  assert.deepEqual(Object.keys(files).sort(), ['a.bin', 'c.bin', 'mod.json']);
  assert.deepEqual(files['a.bin'], record(300, 1));
  assert.deepEqual(files['c.bin'], record(200, 3));
});

test('a named file that fails to inflate is refused; an unnamed one is never read', async () => {
  const named = makeZip([{name: 'mod.json', data: manifest('a.bin')}, {name: 'x.bin', data: record(10, 0)}],
    [{name: 'a.bin', of: 'x.bin', size: 10, crc: 1}]);
  await assert.rejects(VarkinetZip.read(named), /"a.bin" in the .zip is damaged: its CRC-32 does not match/);
  const unnamed = makeZip([{name: 'mod.json', data: manifest('x.bin')}, {name: 'x.bin', data: record(10, 0)}],
    [{name: 'a.bin', of: 'x.bin', size: 10, crc: 1}]);
  assert.deepEqual(Object.keys(await contents(await VarkinetZip.read(unnamed))).sort(), ['mod.json', 'x.bin']);
});

test('without a mod.json, or with one that is not JSON, only mod.json is given to the library', async () => {
  const none = await VarkinetZip.read(makeZip([{name: 'a.bin', data: record(5, 1)}]));
  assert.deepEqual(none.files, []);
  const broken = await VarkinetZip.read(makeZip([{name: 'mod.json', data: Buffer.from('{"motions": [')},
    {name: 'a.bin', data: record(5, 1)}]));
  assert.deepEqual(broken.files.map(f => f.path), ['mod.json']);
});

test('the zips of one apply share one budget; a mod.json over its bound is refused', async () => {
  const saved = {...VarkinetZip.LIMITS};
  try {
    VarkinetZip.LIMITS.totalBytes = 2000;
    const zipOf = (fill) => makeZip([{name: 'mod.json', data: manifest('a.bin')}, {name: 'a.bin', data: record(700, fill)},
      {name: 'unnamed.bin', data: record(5000, 0)}]);
    const spend = VarkinetZip.budget();
    await VarkinetZip.read(zipOf(1), spend);
    // The unnamed 5,000 bytes cost nothing: the second zip still fits.
    await VarkinetZip.read(zipOf(2), spend);
    await assert.rejects(VarkinetZip.read(zipOf(3), spend), /unpack to more than 2 GiB together/);
    // A fresh apply has the whole budget again.
    await VarkinetZip.read(zipOf(3), VarkinetZip.budget());

    VarkinetZip.LIMITS.modJsonBytes = 10;
    await assert.rejects(VarkinetZip.read(zipOf(1)), /"mod.json" in the .zip is larger than/);
  } finally {
    Object.assign(VarkinetZip.LIMITS, saved);
  }
});
