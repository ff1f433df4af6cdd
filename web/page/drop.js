// @ts-check
// Files and folders dropped on the page.

// --- Dropping files and folders -------------------------------------------------------

/** @param {any} reader @returns {Promise<any[]>} */
function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

/** @param {any} entry @returns {Promise<File>} */
function entryFile(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

/** Collects a dropped folder's files, bounded in depth and count. @param {any} root @returns {Promise<Mod>} */
async function droppedFolderMod(root) {
  /** @type {ModFile[]} */
  const files = [];
  /** @param {any} directory @param {string} prefix @param {number} depth */
  async function walk(directory, prefix, depth) {
    if (depth > FOLDER_LIMITS.depth) throw new FolderError(`The folder ${root.name} is nested more than ${FOLDER_LIMITS.depth} deep.`);
    const reader = directory.createReader();
    for (;;) {
      const batch = await readEntries(reader);
      if (batch.length === 0) break;
      for (const entry of batch) {
        if (entry.isDirectory) await walk(entry, `${prefix}${entry.name}/`, depth + 1);
        else {
          if (files.length >= FOLDER_LIMITS.files) throw new FolderError(`The folder ${root.name} holds more than the ${FOLDER_LIMITS.files} files a mod may have.`);
          files.push({path: `${prefix}${entry.name}`, file: await entryFile(entry)});
        }
      }
    }
  }
  await walk(root, '', 0);
  return {name: root.name, files};
}

/** @param {DragEvent} event */
function dropped(event) {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (!state.ready || !event.dataTransfer) return;
  const entries = Array.from(event.dataTransfer.items)
    .filter(item => item.kind === 'file')
    .map(item => ({entry: item.webkitGetAsEntry ? item.webkitGetAsEntry() : null, file: item.getAsFile()}));
  const folders = entries.filter(e => e.entry && e.entry.isDirectory);
  const zips = entries.filter(e => !(e.entry && e.entry.isDirectory) && e.file && /\.zip$/i.test(e.file.name));
  const others = entries.filter(e => !folders.includes(e) && !zips.includes(e));
  if (others.length > 1) {
    say('database', 'Drop one database at a time.', true);
    render();
    return;
  }
  if (others.length === 1 && folders.length === 0 && zips.length === 0) {
    const file = /** @type {File} */ (others[0].file);
    // The chooser names the file dropped, as if it had been chosen.
    try {
      const chosen = new DataTransfer();
      chosen.items.add(file);
      ui.databaseInput.files = chosen.files;
    } catch (e) {
      // A browser that cannot set a chooser's files: the line below it names the file.
    }
    openDatabase(file);
    return;
  }
  if (others.length === 1) {
    say('database', 'Drop a database on its own, or mods (folders and .zip files) without a database.', true);
    render();
    return;
  }
  addMods(entries.map(e => folders.includes(e)
    ? () => droppedFolderMod(e.entry)
    : () => readZipMod(/** @type {File} */ (e.file))));
}
