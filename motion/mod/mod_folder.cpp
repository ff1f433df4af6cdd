#include "motion/mod/mod_folder.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "motion/engine/failure.h"
#include "motion/engine/replacement_layout.h"
#include "motion/error.h"
#include "motion/file/input_file.h"
#include "motion/file/output_file.h"
#include "motion/file/temporary_name.h"
#include "motion/mod/mod_json.h"

namespace motion::mod {
namespace {

// mod.json lists records, not records' bytes: a few megabytes hold
// hundreds of thousands of motions, and nothing larger is read whole.
constexpr int64_t kMaxModJsonLength = int64_t{64} << 20;

// Opens `name` in the mod's folder into `file`, never through a link;
// `shown` is how messages name it.
void OpenInFolder(Folder& folder, const std::string& name, const std::string& shown, InputFile& file) {
  std::unique_ptr<ReadableFile> opened;
  if (const std::error_code e = folder.OpenForReading(name, &opened)) {
    if (e == std::errc::too_many_symbolic_link_levels)
      throw ModError(shown + ": is a symbolic link or another kind of link; a mod's files must lie in its folder");
    throw ModError(shown + ": " + ErrorMessage(SystemError(e)));
  }
  try {
    file.Adopt(std::move(opened), shown);
  } catch (const IoError& e) {
    throw ModError(shown + ": " + ErrorMessage(e));
  }
}

// Runs `step` on the mod's file `shown`, turning a read that fails into a
// ModError naming it.
template <typename Step>
auto OnModFile(const std::string& shown, Step step) {
  try {
    return step();
  } catch (const IoError& e) {
    throw ModError(shown + ": " + ErrorMessage(e));
  }
}

// `keepOpen`: the file stays open after, as the model of files to come.
std::string ReadModJsonText(InputFile& file, const std::string& jsonPath, bool keepOpen = false) {
  if (file.length() > kMaxModJsonLength)
    throw ModError(jsonPath + ": larger than " + std::to_string(kMaxModJsonLength >> 20) + " MiB");
  std::string text(static_cast<size_t>(file.length()), '\0');
  OnModFile(jsonPath, [&] { file.ReadExactAt(text.data(), text.size(), 0); });
  if (!keepOpen) (void)file.Close();  // read whole: a failed close of a file only read loses nothing
  return text;
}

std::string ReadModJson(Folder& folder, const std::string& jsonPath) {
  InputFile file;
  OpenInFolder(folder, kModJsonName, jsonPath, file);
  return ReadModJsonText(file, jsonPath);
}

// A record file must be what the walk of the output will read as one whole
// record, or every motion after it is found in the wrong place. Whatever
// --force allows, a mod that breaks this is malformed.
void RequireWholeRecord(InputFile& file, const std::string& shown) {
  const ReplacementLayout layout = OnModFile(shown, [&] { return ReadReplacementLayout(file); });
  if (layout.fits()) return;
  std::string line =
      shown + ": is " + std::to_string(layout.fileLength) + (layout.fileLength == 1 ? " byte" : " bytes") + " long";
  if (layout.layoutLength)
    line += ", but its own record layout gives " + std::to_string(*layout.layoutLength);
  else
    line += ", too short to hold the record layout it begins";
  throw ModError(line + "; a mod's record must be one whole record");
}

// Opens and checks the files the motions of `mod` name, each once.
void OpenModFiles(Folder& folder, const std::string& folderPath, Mod& mod) {
  std::map<std::string, size_t, std::less<>> byName;
  std::map<std::pair<uint64_t, uint64_t>, size_t> byIdentity;
  std::vector<Hash128> hashes;
  for (const ModMotion& motion : mod.motions) {
    const std::string shown = PathInFolder(folderPath, ShownText(motion.file));
    auto [named, newName] = byName.try_emplace(motion.file, mod.files.size());
    bool newFile = false;
    if (newName) {
      InputFile file;
      OpenInFolder(folder, motion.file, shown, file);
      // A file system that tells no identity (all zeros) dedupes by name only.
      const auto identity = std::make_pair(file.info().device, file.info().inode);
      const bool known = identity.first != 0 || identity.second != 0;
      if (const auto same = byIdentity.find(identity); known && same != byIdentity.end()) {
        named->second = same->second;  // one file under two names: read once
        (void)file.Close();            // a second handle, only read
      } else {
        if (known) byIdentity.emplace(identity, mod.files.size());
        mod.files.push_back(std::move(file));
        hashes.emplace_back();
        newFile = true;
      }
    }
    const size_t index = named->second;
    mod.fileOf.push_back(index);
    InputFile& file = mod.files[index];
    if (file.length() != motion.length)
      throw ModError(shown + ": is " + std::to_string(file.length()) + " bytes long; " + kModJsonName + " says " +
                     std::to_string(motion.length));
    if (newFile) {
      RequireWholeRecord(file, shown);
      hashes[index] = OnModFile(shown, [&] { return HashRange(file, 0, file.length()); });
    }
    if (hashes[index] != motion.hash)
      throw ModError(shown + ": its hash " + HashToHex(hashes[index]) + " is not the one " + kModJsonName + " gives, " +
                     HashToHex(motion.hash));
  }
}

// Where a mod's files go and how each is made.
struct ModTarget {
  std::string folder;  // the folder the files are written into
  InputFile* model;    // the file each takes its mode and access rules from
  // Written into the folder the mod will stand in, not a hidden one: each
  // file then waits under a hidden temporary name until all are written.
  bool inPlace = false;
};

// Writes one file of the mod. Every file but the first of an in-place write
// is made without a sweep of the folder: one sweep a run is enough, and
// one a file would list the growing folder once for each file written.
void WriteWhole(FileSet& b, const ModTarget& target, const std::string& path, bool sweep, const void* bytes,
                size_t size, InputFile* from, int64_t offset, int64_t length) {
  OutputFile out;
  const std::optional<Failure> failure = Attempt([&] {
    if (sweep)
      out.Create(b.system(), path, *target.model);
    else
      out.CreateInSweptFolder(b.system(), path, *target.model);
    if (bytes != nullptr)
      out.WriteExactAt(bytes, size, 0);
    else
      out.CopyFrom(*from, offset, 0, length);
    out.Commit([&] { b.RequireDatabaseUnchanged(); });
  });
  std::string leftover;
  if (failure) {
    (void)out.Discard(&leftover);  // the failure is what to report, with what it left
    failure->Raise(leftover);
  }
  if (const std::error_code e = out.Discard(&leftover)) throw SystemError(e);
}

// The file names of a record and of its stored base: its position in the
// base and its name, kept to ASCII letters, digits, '-', '_' and '.'.
std::string RecordStem(const std::string& name, int64_t position, size_t digits) {
  std::string safe;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.') {
      safe += static_cast<char>(c);
    } else if (c < 0x80 || c >= 0xC0) {
      safe += '_';  // an ASCII character or the lead byte of a UTF-8 sequence
    }
  }
  std::string number = std::to_string(position);
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  return number + (safe.empty() ? "" : "-" + safe);
}

// A's records, read again for --with-base from the database they were
// compared in, each checked on this one handle against the hash the diff
// took before a byte of it is stored.
class BaseRecords {
 public:
  BaseRecords(FileSystem& system, const std::string& path, const DatabaseSummary& whole) : path_(path) {
    try {
      file_.Open(system, path);
    } catch (IoError& e) {
      e.NamingFile(path);
      throw;
    }
    if (whole.length > 0 && file_.length() != whole.length) Changed();
  }

  InputFile& Checked(const RecordSummary& record) {
    const Hash128 hash = OnModFile(path_, [&] { return HashRange(file_, record.offset, record.length); });
    if (hash != record.hash) Changed();
    return file_;
  }

  // After the copies: a change in between would have mixed two files.
  void RequireUnchanged() {
    std::error_code failure;
    if (file_.ChangedSinceOpened(&failure)) Changed();
    if (failure) throw SystemError(failure).NamingFile(path_);
  }

 private:
  [[noreturn]] void Changed() const {
    throw ModError(path_ + ": changed since it was compared; its records cannot be stored as the mod's bases");
  }

  std::string path_;
  InputFile file_;
};

// mod.json for the changed records of `diff`, each named as WriteModFiles
// writes it.
std::string ModJsonText(const DatabaseDiff& diff, const WriteModOptions& options) {
  ModInfo info = options.info;
  // A database is never empty: a length of 0 is a diff that did not measure A.
  if (diff.wholeA.length > 0) info.gameDatabase = diff.wholeA;
  const size_t digits = ModRecordDigits(diff);
  std::vector<ModMotion> motions;
  motions.reserve(diff.changed.size());
  for (const ChangedMotion& change : diff.changed)
    motions.push_back(ModMotion{.name = change.name,
                                .occurrence = change.occurrence,
                                .position = change.positionA,
                                .baseLength = change.a.length,
                                .baseHash = change.a.hash,
                                .baseFile = options.withBase ? ModBaseFileName(change.name, change.positionA, digits)
                                                             : "",
                                .file = ModRecordFileName(change.name, change.positionA, digits),
                                .length = change.b.length,
                                .hash = change.b.hash});
  return FormatModJson(info, motions);
}

// Writes the mod's files into `target`, and `json`, the text of its
// mod.json, last, naming in `*written` each one as it stands in the folder
// before it is written: one whose commit named it and then failed is there
// too. In place, each is written under a hidden temporary name and all are
// renamed into place once all are written, mod.json last: a failure or a
// kill before then leaves only hidden temporaries, which a later run sweeps.
void WriteModFiles(FileSet& b, const DatabaseDiff& diff, const ModTarget& target, const WriteModOptions& options,
                   const std::string& json, std::vector<std::string>* written) {
  std::optional<BaseRecords> bases;
  if (options.withBase) bases.emplace(b.system(), options.baseDatabase, diff.wholeA);
  const size_t digits = ModRecordDigits(diff);
  std::vector<std::pair<std::string, std::string>> renames;  // hidden name, final name
  const auto write = [&](const std::string& file, const void* bytes, size_t size, InputFile* from, int64_t offset,
                         int64_t length) {
    const std::string name = target.inPlace ? HiddenTemporaryName() : file;
    const bool sweep = target.inPlace && written->empty();
    written->push_back(name);
    WriteWhole(b, target, PathInFolder(target.folder, name), sweep, bytes, size, from, offset, length);
    if (target.inPlace) renames.emplace_back(name, file);
  };
  for (const ChangedMotion& change : diff.changed) {
    write(ModRecordFileName(change.name, change.positionA, digits), nullptr, 0, &b.database(), change.b.offset,
          change.b.length);
    if (bases) {
      InputFile& a = bases->Checked(change.a);
      write(ModBaseFileName(change.name, change.positionA, digits), nullptr, 0, &a, change.a.offset, change.a.length);
    }
  }
  if (bases) bases->RequireUnchanged();
  write(kModJsonName, json.data(), json.size(), nullptr, 0, 0);
  for (size_t i = 0; i < renames.size(); ++i) {
    const auto& [hidden, file] = renames[i];
    if (const std::error_code e =
            b.system().RenameToFreeName(PathInFolder(target.folder, hidden), PathInFolder(target.folder, file)))
      throw SystemError(e).NamingFile(PathInFolder(target.folder, file));
    (*written)[i] = file;
  }
}

// What --write-mod finds at its folder, judged through the one handle it
// holds: the exchange later checks that this very folder, holding only
// these files, is what it moved aside.
struct ExistingFolder {
  enum Kind { kMissing, kLink, kEmpty, kMod } kind = kMissing;
  std::unique_ptr<Folder> held;  // the folder judged, for kEmpty and kMod
  FileInfo identity;             // of that folder
  struct File {
    std::string name;
    FileInfo identity;
  };
  std::vector<File> files;                         // of the mod found there, mod.json last
  std::set<std::string, std::less<>> temporaries;  // hidden temporaries of ours found beside them
  // The old mod.json, open: the new mod's files take its mode and access
  // rules, so that replacing a mod never makes it more open.
  std::optional<InputFile> modJson;
};

// Nothing but a mod's own files, and hidden temporaries of ours, is ever
// taken away with the mod; the reason a folder is refused is one line.
[[noreturn]] void RefuseFolder(const std::string& folder, const std::string& why) {
  throw ModError(folder + ": " + why +
                 "; --write-mod writes only into a missing or empty folder, or one holding a mod, which it replaces "
                 "whole");
}

// The fault of a listed entry that no mod holds, or "". A link inside the
// folder is refused as reading a mod refuses it.
std::string ForeignEntry(const FolderEntry& entry, const std::set<std::string, std::less<>>& named) {
  const std::string shown = "\"" + ShownText(entry.name) + "\"";
  if (entry.kind == FolderEntry::kFolder) return "holds the folder " + shown + ", which no mod holds";
  if (entry.kind == FolderEntry::kOther)
    return "holds " + shown + ", a link or another kind of file, which no mod holds";
  if (IsHiddenTemporaryName(entry.name) || named.count(entry.name)) return "";
  return "holds " + shown + ", which is not part of the mod there";
}

// The folder `path` lies in, and its last name.
std::string ParentOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return ".";
  if (separator == 0) return path.substr(0, 1);
  return path.substr(0, separator);
}
std::string LastName(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Whether the folder `path`, held as `held`, can be replaced by another
// under its name: not ".", "..", a root or a mount point, which a rename
// cannot move.
bool CanBeReplaced(FileSystem& system, const std::string& path, const FileInfo& held) {
  const std::string name = LastName(path);
  if (name.empty() || name == "." || name == "..") return false;
  // Told as the folder itself was, through a handle on the parent.
  std::unique_ptr<Folder> parentFolder;
  FileInfo parent;
  if (system.OpenFolder(ParentOf(path), &parentFolder) || parentFolder->Stat(&parent))
    return true;  // the rename itself will tell
  return parent.device == held.device;
}

[[noreturn]] void RefuseUnmovable(const std::string& folder) {
  throw ModError(folder +
                 ": is a mount point, a root, or the current or parent folder, which cannot be replaced "
                 "by another under its name; --write-mod writes into such a folder only when it is empty");
}

// Opens `folder` as itself into `found.held`: a link there is replaced as a
// name, and what it leads to is never written into or emptied. False, with
// `found.kind` said, where there is no folder to judge.
bool OpenAsItself(FileSystem& system, const std::string& folder, ExistingFolder& found) {
  const std::error_code e = system.OpenFolderAsItself(folder, &found.held);
  if (!e) return true;
  if (e == std::errc::too_many_symbolic_link_levels) {
    found.kind = ExistingFolder::kLink;
    return false;
  }
  // Missing, or a path that creating it refuses with its own reason.
  const int code = ErrorCodeFromSystem(e);
  FileInfo there;
  if (code == kInvalidFilename && !system.Identify(folder, &there) && !there.isDirectory)
    throw ModError(folder +
                   ": is a file or another kind of entry, not a folder; --write-mod writes a mod folder, "
                   "into a missing or empty folder or over one holding a mod");
  if (code == kFileNotFound || code == kInvalidFilename) return false;
  throw ModError(folder + ": cannot open the mod folder: " + ErrorMessage(SystemError(e)));
}

// A mod lists at most this many files beyond mod.json, two per motion;
// a listing longer than that is no mod, and is not read further.
constexpr size_t kTemporariesAllowed = 64;

// A folder without mod.json may hold only hidden temporaries of ours.
void JudgeEmpty(const std::string& folder, ExistingFolder& found) {
  std::vector<FolderEntry> entries;
  if (const std::error_code e = found.held->List(kTemporariesAllowed, &entries))
    throw ModError(folder + ": cannot list the folder: " + ErrorMessage(SystemError(e)));
  for (const FolderEntry& entry : entries)
    if (entry.kind != FolderEntry::kFile || !IsHiddenTemporaryName(entry.name))
      RefuseFolder(folder, "holds \"" + ShownText(entry.name) + "\" and no " + kModJsonName);
    else
      found.temporaries.insert(entry.name);
  found.kind = ExistingFolder::kEmpty;
}

// The mod whose mod.json `opened` tells of, kept open in `found.modJson`;
// a folder whose mod.json is no mod is refused.
Mod ReadFoundMod(const std::string& folder, std::error_code opened, std::unique_ptr<ReadableFile> json,
                 ExistingFolder& found) {
  const std::string jsonPath = PathInFolder(folder, kModJsonName);
  try {
    if (opened) {
      if (opened == std::errc::too_many_symbolic_link_levels)
        throw ModError(jsonPath + ": is a symbolic link or another kind of link; a mod's files must lie in its folder");
      throw ModError(jsonPath + ": " + ErrorMessage(SystemError(opened)));
    }
    found.modJson.emplace();
    try {
      found.modJson->Adopt(std::move(json), jsonPath);
    } catch (const IoError& e) {
      throw ModError(jsonPath + ": " + ErrorMessage(e));
    }
    return ParseModJson(ReadModJsonText(*found.modJson, jsonPath, true), jsonPath);
  } catch (const ModError& e) {
    RefuseFolder(folder, std::string("holds a ") + kModJsonName + " that is no mod (" + e.what() + ")");
  }
}

// The files of `mod` in the folder, mod.json last, and the hidden
// temporaries beside them; anything else there is refused.
void ListModFiles(const std::string& folder, const Mod& mod, ExistingFolder& found) {
  std::set<std::string, std::less<>> named;
  for (const ModMotion& motion : mod.motions) {
    named.insert(motion.file);
    if (!motion.baseFile.empty()) named.insert(motion.baseFile);
  }
  named.insert(kModJsonName);
  std::vector<FolderEntry> entries;
  if (const std::error_code e = found.held->List(named.size() + kTemporariesAllowed, &entries))
    throw ModError(folder + ": cannot list the folder: " + ErrorMessage(SystemError(e)));
  if (entries.size() > named.size() + kTemporariesAllowed)
    RefuseFolder(folder, "holds more files than the mod there names");
  for (const FolderEntry& entry : entries) {
    if (const std::string why = ForeignEntry(entry, named); !why.empty()) RefuseFolder(folder, why);
    if (!named.count(entry.name))
      found.temporaries.insert(entry.name);
    else if (entry.name != kModJsonName)
      found.files.push_back({entry.name, {}});
  }
  found.files.push_back({kModJsonName, {}});
}

// Each file's identity, told through the folder held, for the check at the exchange.
void IdentifyModFiles(const std::string& folder, ExistingFolder& found) {
  for (ExistingFolder::File& file : found.files) {
    std::unique_ptr<ReadableFile> one;
    const std::string shown = PathInFolder(folder, ShownText(file.name));
    std::error_code e = found.held->OpenForReading(file.name, &one);
    if (!e) e = one->Stat(&file.identity);
    if (one) (void)one->Close();  // only read
    if (e == std::errc::too_many_symbolic_link_levels)
      RefuseFolder(folder, "holds \"" + ShownText(file.name) + "\", a symbolic link or another kind of link");
    if (e) throw ModError(shown + ": " + ErrorMessage(SystemError(e)));
  }
}

ExistingFolder ExamineFolder(FileSystem& system, const std::string& folder) {
  ExistingFolder found;
  if (!OpenAsItself(system, folder, found)) return found;
  if (const std::error_code e = found.held->Stat(&found.identity))
    throw ModError(folder + ": " + ErrorMessage(SystemError(e)));
  // Another user's folder stays theirs, as an output file of theirs does.
  if (found.identity.ownedByAnother)
    throw ModError(
        folder + ": " + ErrorMessage(kFileAccessDenied) +
        " The folder belongs to another user, and --write-mod replaces only a folder of the user it runs as");
  std::unique_ptr<ReadableFile> json;
  const std::error_code opened = found.held->OpenForReading(kModJsonName, &json);
  if (opened && ErrorCodeFromSystem(opened) == kFileNotFound) {
    JudgeEmpty(folder, found);
    return found;
  }
  const Mod mod = ReadFoundMod(folder, opened, std::move(json), found);
  ListModFiles(folder, mod, found);
  IdentifyModFiles(folder, found);
  found.kind = ExistingFolder::kMod;
  return found;
}

// What the check at the exchange finds.
enum class Judged { kSame, kChanged, kUnknown };

// Whether `moved`, the folder found under the hidden name the exchange gave
// the old one, is that very folder holding only what was judged: the same
// names, each a plain file and the same file. Hidden temporaries found then
// may have gone since; nothing may have come. kUnknown where a failure kept
// it from being told.
// Whether the entry `entry` of the folder `folder` is one of `files`, as
// the same file it was judged.
Judged IsJudgedFile(Folder& folder, const FolderEntry& entry,
                    const std::map<std::string, const FileInfo*, std::less<>>& files) {
  if (entry.kind != FolderEntry::kFile) return Judged::kChanged;
  const auto file = files.find(entry.name);
  if (file == files.end()) return Judged::kChanged;
  std::unique_ptr<ReadableFile> one;
  FileInfo info;
  std::error_code e = folder.OpenForReading(entry.name, &one);
  if (!e) e = one->Stat(&info);
  if (one) (void)one->Close();  // only read
  if (e) return e == std::errc::too_many_symbolic_link_levels ? Judged::kChanged : Judged::kUnknown;
  return SameFile(info, *file->second) ? Judged::kSame : Judged::kChanged;
}

Judged IsAsJudged(FileSystem& system, const std::string& moved, const ExistingFolder& judged) {
  std::unique_ptr<Folder> folder;
  FileInfo now;
  if (const std::error_code e = system.OpenFolderAsItself(moved, &folder))
    return e == std::errc::too_many_symbolic_link_levels ? Judged::kChanged : Judged::kUnknown;
  if (folder->Stat(&now)) return Judged::kUnknown;
  if (!SameFile(now, judged.identity)) return Judged::kChanged;
  std::vector<FolderEntry> entries;
  const size_t expected = judged.files.size() + judged.temporaries.size();
  if (folder->List(expected, &entries)) return Judged::kUnknown;
  if (entries.size() > expected) return Judged::kChanged;
  std::map<std::string, const FileInfo*, std::less<>> files;
  for (const ExistingFolder::File& file : judged.files) files.emplace(file.name, &file.identity);
  size_t seen = 0;
  for (const FolderEntry& entry : entries) {
    if (entry.kind == FolderEntry::kFile && judged.temporaries.count(entry.name)) continue;
    if (const Judged one = IsJudgedFile(*folder, entry, files); one != Judged::kSame) return one;
    ++seen;
  }
  return seen == files.size() ? Judged::kSame : Judged::kChanged;
}

// The mod read the other way: each stored base record becomes the record
// put in, and the new record the one it replaces.
void TurnAround(Mod& mod, const std::string& jsonPath) {
  const auto without = std::find_if(mod.motions.begin(), mod.motions.end(),
                                    [](const ModMotion& motion) { return motion.baseFile.empty(); });
  if (without == mod.motions.begin() &&
      std::all_of(without, mod.motions.end(), [](const ModMotion& motion) { return motion.baseFile.empty(); }))
    throw ModError(jsonPath +
                   ": the mod keeps no base records, so it cannot be undone; --with-base on "
                   "diff --write-mod makes one that can");
  if (without != mod.motions.end())
    throw ModError(jsonPath + ": motions[" + std::to_string(without - mod.motions.begin()) + "]: motion \"" +
                   ShownText(without->name) + "\" occurrence " + std::to_string(without->occurrence) +
                   " keeps no base record, so the mod cannot be undone; --with-base on diff --write-mod makes one "
                   "that can");
  for (ModMotion& motion : mod.motions) {
    std::swap(motion.baseLength, motion.length);
    std::swap(motion.baseHash, motion.hash);
    std::swap(motion.baseFile, motion.file);
  }
}

// Takes away a new mod that will not be put in place: what was written, then
// its folder, now at `freshPath`. What stays is under a hidden name that a
// later run sweeps.
void Abandon(FileSystem& system, const FileInfo& fresh, const std::string& freshPath,
             const std::vector<std::string>& written) {
  // Opened again where it is now, and only if it is that very folder (told
  // by the identity taken when it was made: some systems tell a handle's
  // folder less well once it has moved). A platform whose folder handles
  // remove files by path would follow the name it was made under.
  std::unique_ptr<Folder> there;
  FileInfo now;
  if (system.OpenFolderAsItself(freshPath, &there) || there->Stat(&now) || !SameFile(fresh, now)) return;
  // What cannot be removed stays hidden for the sweep: the failure being handled is the one to report.
  for (const std::string& name : written) (void)there->RemoveFile(name);
  there.reset();
  (void)system.RemoveEmptyFolder(freshPath);
}

// Takes away the old mod, now under the hidden name `oldPath`: only its own
// files, in the very folder that was examined, then the folder if nothing
// else is left. Housekeeping: a failure leaves it to a later sweep.
void RemoveOldMod(FileSystem& system, const std::string& oldPath, const ExistingFolder& old) {
  std::unique_ptr<Folder> held;
  FileInfo now;
  if (system.OpenFolderAsItself(oldPath, &held) || held->Stat(&now) || !SameFile(now, old.identity)) return;
  for (const ExistingFolder::File& file : old.files)
    (void)held->RemoveFile(file.name);  // a later sweep takes what stays
  held.reset();
  (void)system.RemoveEmptyFolder(oldPath);
}

// Removes the name `path`, a link moved aside: never what it leads to.
void RemoveLink(FileSystem& system, const std::string& path) {
  std::unique_ptr<Folder> parent;
  if (!system.OpenFolder(ParentOf(path), &parent)) (void)parent->RemoveFile(LastName(path));
}

std::string LeftAtSentence(const std::string& aside, const std::string& folder) {
  return " The old mod is left at " + ShownText(aside) + "; move it back to " + ShownText(folder) + ".";
}

// What an earlier run left beside `folder` once it had moved the old mod
// aside (see HiddenOldFolderName): with `folder` missing, the run ended
// between its two renames, and the old mod is moved back; otherwise the new
// mod stands, and only the files the old one's own mod.json names, and that
// mod.json, are removed, then the folder if nothing else is left. A link
// moved aside is removed as a name. The folder layer's sweep never takes
// these: it cannot tell an old mod's files from anything else.
void SweepMovedAside(FileSystem& system, const std::string& folder) {
  const std::string parentPath = ParentOf(folder);
  const std::string base = LastName(folder);
  std::unique_ptr<Folder> parent;
  std::vector<FolderEntry> entries;
  // One listing of the parent, however many mods it holds.
  if (system.OpenFolder(parentPath, &parent) || parent->List(std::numeric_limits<size_t>::max() - 1, &entries)) return;
  for (const FolderEntry& entry : entries) {
    std::string of;
    if (!IsMovedAsideName(entry.name, &of) || of != base) continue;
    // Beside `folder` as its own path names it, separators and all.
    const std::string aside = folder.substr(0, folder.size() - base.size()) + entry.name;
    std::unique_ptr<Folder> old;
    const std::error_code opened = system.OpenFolderAsItself(aside, &old);
    if (opened == std::errc::too_many_symbolic_link_levels) {
      (void)parent->RemoveFile(entry.name);
      continue;
    }
    // Another user's stays theirs, as in any sweep.
    FileInfo info;
    if (opened || old->Stat(&info) || info.ownedByAnother) continue;
    FileInfo there;
    const std::error_code missing = system.Identify(folder, &there);
    if (missing && ErrorCodeFromSystem(missing) == kFileNotFound) {
      old.reset();
      if (const std::error_code e = system.RenameToFreeName(aside, folder))
        throw ModError(folder +
                       ": is missing, and the old mod moved aside by a run that ended cannot be moved "
                       "back: " +
                       ErrorMessage(SystemError(e)) + LeftAtSentence(aside, folder));
      continue;
    }
    Mod mod;
    try {
      const std::string jsonPath = PathInFolder(aside, kModJsonName);
      mod = ParseModJson(ReadModJson(*old, jsonPath), jsonPath);
    } catch (const ModError&) {
      // Its mod.json is gone, or was never one: its files are not known.
      (void)system.RemoveEmptyFolder(aside);
      continue;
    }
    for (const ModMotion& motion : mod.motions) {
      (void)old->RemoveFile(motion.file);
      if (!motion.baseFile.empty()) (void)old->RemoveFile(motion.baseFile);
    }
    (void)old->RemoveFile(kModJsonName);
    old.reset();
    (void)system.RemoveEmptyFolder(aside);  // stays while anything else is in it
  }
}

}  // namespace

std::string ModRecordFileName(const std::string& name, int64_t position, size_t digits) {
  return RecordStem(name, position, digits) + ".bin";
}

std::string ModBaseFileName(const std::string& name, int64_t position, size_t digits) {
  return RecordStem(name, position, digits) + ".base.bin";
}

size_t ModRecordDigits(const DatabaseDiff& diff) {
  int64_t largest = 0;
  for (const ChangedMotion& change : diff.changed) largest = std::max(largest, change.positionA);
  return std::max<size_t>(kModRecordMinimumDigits, std::to_string(largest).size());
}

std::string PathInFolder(const std::string& folder, const std::string& file) {
  if (folder.empty()) return file;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

namespace {

// "mod/", as a shell completes it, is the folder "mod": its hidden
// neighbour must be made beside it, not inside it.
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && folder[folder.size() - 2] != ':')
    folder.pop_back();
  return folder;
}

// A mount point or "." keeps its place: the files are written into it,
// each under a hidden name until all are there.
void WriteInPlace(FileSet& b, const DatabaseDiff& diff, const std::string& folder, const WriteModOptions& options,
                  const std::string& json, const ExistingFolder& existing) {
  std::vector<std::string> written;
  const ModTarget target{folder, &b.database(), true};
  if (const std::optional<Failure> failure =
          Attempt([&] { WriteModFiles(b, diff, target, options, json, &written); })) {
    // Taken away through the folder judged; what cannot be is hidden, for the sweep.
    for (const std::string& name : written) (void)existing.held->RemoveFile(name);
    failure->Raise("");
  }
}

// The hidden folder beside the mod's that the new mod is written into whole.
struct FreshFolder {
  std::unique_ptr<Folder> held;
  std::string path;
  FileInfo identity;
  std::vector<std::string> written;  // the files in it, as WriteModFiles names them
};

FreshFolder CreateFreshBeside(FileSystem& system, const std::string& folder) {
  FreshFolder fresh;
  if (const std::error_code e = system.CreateHiddenFolderBeside(folder, &fresh.held, &fresh.path))
    throw ModError(folder + ": cannot create a folder beside it for the new mod: " + ErrorMessage(SystemError(e)));
  if (const std::error_code e = fresh.held->Stat(&fresh.identity)) {
    (void)system.RemoveEmptyFolder(fresh.path);
    throw ModError(fresh.path + ": " + ErrorMessage(SystemError(e)));
  }
  return fresh;
}

// Writes the new mod into `fresh`, as open as the folder it replaces, mode
// and access list (a new folder's are those mkdir gives it); a failure
// takes the fresh folder away.
void WriteIntoFresh(FileSet& b, const DatabaseDiff& diff, const WriteModOptions& options, const std::string& json,
                    ExistingFolder& existing, FreshFolder& fresh) {
  const bool wasMod = existing.kind == ExistingFolder::kMod;
  const ModTarget target{fresh.path, wasMod ? &*existing.modJson : &b.database(), false};
  if (const std::optional<Failure> failure = Attempt([&] {
        if (existing.held) {
          if (const std::error_code e = fresh.held->SetPermissions(existing.identity.permissions)) throw SystemError(e);
          if (const std::error_code e = fresh.held->CopyAccessFrom(*existing.held)) throw SystemError(e);
        }
        WriteModFiles(b, diff, target, options, json, &fresh.written);
      })) {
    Abandon(b.system(), fresh.identity, fresh.path, fresh.written);
    failure->Raise("");
  }
}

// Where there was no folder: the new one takes the name only where nothing
// has come meanwhile.
void PutWhereNoneWas(FileSystem& system, const std::string& folder, const FreshFolder& fresh) {
  const std::error_code e = system.RenameToFreeName(fresh.path, folder);
  if (!e) return;
  Abandon(system, fresh.identity, fresh.path, fresh.written);
  if (e == std::errc::file_exists || e == std::errc::directory_not_empty)
    throw Error(kModFolderChanged, folder + ": " + ErrorMessage(kModFolderChanged));
  throw ModError(folder + ": cannot put the new mod in its place: " + ErrorMessage(SystemError(e)));
}

// Puts the new mod in the place of what stands at `folder`; returns where
// that went.
std::string ReplaceWhatStands(FileSystem& system, const std::string& folder, const FreshFolder& fresh) {
  std::string oldPath;
  const std::error_code e = system.ReplaceFolder(folder, fresh.path, &oldPath);
  if (!e) return oldPath;
  Abandon(system, fresh.identity, fresh.path, fresh.written);
  const std::string left = oldPath.empty() ? "" : LeftAtSentence(oldPath, folder);
  if (e == std::errc::device_or_resource_busy)
    throw ModError(folder +
                   ": is in use, as a mount point or by another program that holds it open, so the new "
                   "mod cannot take its place; nothing is written" +
                   left);
  throw ModError(folder + ": cannot put the new mod in the place of the old one: " + ErrorMessage(SystemError(e)) +
                 left);
}

// What was moved aside to `oldPath`, against what was judged at `folder`;
// nullopt where it was a link, now removed as a name (what it led to is
// never touched).
std::optional<Judged> JudgeMovedAside(FileSystem& system, const std::string& oldPath, const ExistingFolder& existing) {
  if (existing.kind != ExistingFolder::kLink) return IsAsJudged(system, oldPath, existing);
  // Still a link, or a folder put at its name meanwhile, which goes back.
  std::unique_ptr<Folder> moved;
  const std::error_code e = system.OpenFolderAsItself(oldPath, &moved);
  if (e == std::errc::too_many_symbolic_link_levels || e == std::errc::no_such_file_or_directory) {
    RemoveLink(system, oldPath);
    return std::nullopt;
  }
  return Judged::kChanged;
}

// Something came into the old folder, or another folder was put at its
// name, while the new mod was written: it goes back as it was found.
[[noreturn]] void PutBack(FileSystem& system, const std::string& folder, const std::string& oldPath,
                          const FreshFolder& fresh) {
  std::string back;
  if (const std::error_code e = system.ReplaceFolder(folder, oldPath, &back)) {
    throw Error(kModFolderChanged, folder + ": " + ErrorMessage(kModFolderChanged) +
                                       " Putting it back failed: " + ErrorMessage(SystemError(e)) + " It is left at " +
                                       ShownText(oldPath) + ", the new mod at " + ShownText(folder) + ".");
  }
  Abandon(system, fresh.identity, back, fresh.written);
  throw Error(kModFolderChanged, folder + ": " + ErrorMessage(kModFolderChanged));
}

}  // namespace

void WriteMod(FileSet& b, const DatabaseDiff& diff, const std::string& folderGiven, const WriteModOptions& options) {
  if (!b.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  const std::string folder = WithoutTrailingSeparators(folderGiven);
  // Refused, if at all, before anything is written.
  const std::string json = ModJsonText(diff, options);
  FileSystem& system = b.system();
  SweepMovedAside(system, folder);
  ExistingFolder existing = ExamineFolder(system, folder);
  if (existing.kind == ExistingFolder::kEmpty && !CanBeReplaced(system, folder, existing.identity)) {
    WriteInPlace(b, diff, folder, options, json, existing);
    return;
  }
  if (existing.kind == ExistingFolder::kMod && !CanBeReplaced(system, folder, existing.identity))
    RefuseUnmovable(folder);
  // The new mod is written whole beside whatever is there, then takes its
  // place in one step: the folder holds one mod or the other, never a mix,
  // and a run that ends before leaves only a hidden folder, for the sweep.
  FreshFolder fresh = CreateFreshBeside(system, folder);
  WriteIntoFresh(b, diff, options, json, existing, fresh);
  // Its work as the model is done; on Windows a file held open keeps its
  // folder from moving and itself from being removed.
  if (existing.modJson) (void)existing.modJson->Close();
  if (existing.kind == ExistingFolder::kMissing) {
    PutWhereNoneWas(system, folder, fresh);
    return;
  }
  std::string oldPath = ReplaceWhatStands(system, folder, fresh);
  const std::optional<Judged> judged = JudgeMovedAside(system, oldPath, existing);
  if (!judged) return;
  if (*judged == Judged::kChanged) PutBack(system, folder, oldPath, fresh);
  // The new mod stands: the old one needs no way back, and takes the name
  // of a folder that any later sweep may empty of a mod's files, as after
  // the exchange it already has.
  if (oldPath != fresh.path && !system.RenameToFreeName(oldPath, fresh.path)) oldPath = fresh.path;
  fresh.held.reset();
  if (*judged == Judged::kUnknown) return;  // nothing of it is removed here: a later sweep takes only a mod's files
  RemoveOldMod(system, oldPath, existing);
}

Mod ReadMod(FileSystem& system, const std::string& folder, ModDirection direction) {
  std::unique_ptr<Folder> opened;
  if (const std::error_code e = system.OpenFolder(folder, &opened))
    throw ModError(folder + ": cannot open the mod folder: " + ErrorMessage(SystemError(e)));
  const std::string jsonPath = PathInFolder(folder, kModJsonName);
  Mod mod = ParseModJson(ReadModJson(*opened, jsonPath), jsonPath);
  if (mod.motions.empty()) throw ModError(jsonPath + ": lists no motions; a mod replaces at least one");
  if (direction == ModDirection::kReverse) TurnAround(mod, jsonPath);
  // Only once the JSON is whole: its files are then checked against it.
  OpenModFiles(*opened, folder, mod);
  return mod;
}

}  // namespace motion::mod
