#include "motion/mod/mod_folder.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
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

std::string ReadModJsonText(InputFile& file, const std::string& jsonPath) {
  if (file.length() > kMaxModJsonLength)
    throw ModError(jsonPath + ": larger than " + std::to_string(kMaxModJsonLength >> 20) + " MiB");
  std::string text(static_cast<size_t>(file.length()), '\0');
  OnModFile(jsonPath, [&] { file.ReadExactAt(text.data(), text.size(), 0); });
  (void)file.Close();  // read whole: a failed close of a file only read loses nothing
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
  std::string line = shown + ": is " + std::to_string(layout.fileLength) +
                     (layout.fileLength == 1 ? " byte" : " bytes") + " long";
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
      throw ModError(shown + ": its hash " + HashToHex(hashes[index]) + " is not the one " + kModJsonName +
                     " gives, " + HashToHex(motion.hash));
  }
}

void WriteWhole(FileSet& b, const std::string& path, const void* bytes, size_t size, InputFile* from,
                int64_t offset, int64_t length) {
  OutputFile out;
  const std::optional<Failure> failure = Attempt([&] {
    out.Create(b.system(), path, b.database());
    if (bytes != nullptr) out.WriteExactAt(bytes, size, 0);
    else out.CopyFrom(*from, offset, 0, length);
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
std::string RecordStem(const std::string& name, int64_t index, size_t digits) {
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
  std::string number = std::to_string(index);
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

std::string ModJsonText(const DatabaseDiff& diff, const WriteModOptions& options) {
  // Keys in the order a person reads them, the format version first.
  using ordered_json = nlohmann::ordered_json;
  ordered_json mod = {{"version", kModFormatVersion}, {"hash", kModHashName}};
  const ModInfo& info = options.info;
  for (const std::string* text : {&info.title, &info.author, &info.modVersion, &info.description})
    if (text->size() > kMaxModInfoLength)
      throw ModError("the mod's title, author, version or description is longer than " +
                     std::to_string(kMaxModInfoLength) + " bytes");
  if (!info.title.empty()) mod["title"] = info.title;
  if (!info.author.empty()) mod["author"] = info.author;
  if (!info.modVersion.empty()) mod["mod_version"] = info.modVersion;
  if (!info.description.empty()) mod["description"] = info.description;
  // A database is never empty: a length of 0 is a diff that did not measure A.
  std::optional<DatabaseSummary> game = info.gameDatabase;
  if (diff.wholeA.length > 0) game = diff.wholeA;
  if (game) mod["game_database"] = {{"length", game->length}, {"hash", HashToHex(game->hash)}};
  ordered_json motions = ordered_json::array();
  const size_t digits = ModRecordDigits(diff);
  for (const ChangedMotion& change : diff.changed) {
    ordered_json base = {{"length", change.a.length}, {"hash", HashToHex(change.a.hash)}};
    if (options.withBase) base["file"] = ModBaseFileName(change.name, change.indexA, digits);
    motions.push_back(ordered_json{{"name", change.name},
                                   {"occurrence", change.occurrence},
                                   {"index", change.indexA},
                                   {"base", std::move(base)},
                                   {"file", ModRecordFileName(change.name, change.indexA, digits)},
                                   {"length", change.b.length},
                                   {"hash", HashToHex(change.b.hash)}});
  }
  mod["motions"] = std::move(motions);
  try {
    return mod.dump(2) + "\n";
  } catch (const nlohmann::json::type_error&) {
    throw ModError("the mod's title, author, version or description is not valid UTF-8");
  }
}

// Writes the mod's files into the existing folder `folder`, and `json`, the
// text of its mod.json, last, naming in `*written` each one before it is
// written: one whose commit named it and then failed is there too.
void WriteModFiles(FileSet& b, const DatabaseDiff& diff, const std::string& folder, const WriteModOptions& options,
                   const std::string& json, std::vector<std::string>* written) {
  std::optional<BaseRecords> bases;
  if (options.withBase) bases.emplace(b.system(), options.baseDatabase, diff.wholeA);
  const size_t digits = ModRecordDigits(diff);
  for (const ChangedMotion& change : diff.changed) {
    const std::string file = ModRecordFileName(change.name, change.indexA, digits);
    written->push_back(file);
    WriteWhole(b, PathInFolder(folder, file), nullptr, 0, &b.database(), change.b.offset, change.b.length);
    if (bases) {
      const std::string baseFile = ModBaseFileName(change.name, change.indexA, digits);
      InputFile& a = bases->Checked(change.a);
      written->push_back(baseFile);
      WriteWhole(b, PathInFolder(folder, baseFile), nullptr, 0, &a, change.a.offset, change.a.length);
    }
  }
  if (bases) bases->RequireUnchanged();
  written->push_back(kModJsonName);
  WriteWhole(b, PathInFolder(folder, kModJsonName), json.data(), json.size(), nullptr, 0, 0);
}

// What --write-mod finds at its folder.
struct ExistingFolder {
  enum Kind { kMissing, kEmpty, kMod } kind = kMissing;
  FileInfo identity;               // of a folder holding a mod
  std::vector<std::string> names;  // the files of that mod found there, mod.json last
};

// Nothing but a mod's own files, and hidden temporaries of ours, is ever
// taken away with the mod; the reason a folder is refused is one line.
[[noreturn]] void RefuseFolder(const std::string& folder, const std::string& why) {
  throw ModError(folder + ": " + why +
                 "; --write-mod writes only into a missing or empty folder, or one holding a mod, which it replaces "
                 "whole");
}

// The fault of a listed entry that no mod holds, or "".
std::string ForeignEntry(const FolderEntry& entry, const std::set<std::string, std::less<>>& named) {
  const std::string shown = "\"" + ShownText(entry.name) + "\"";
  if (entry.kind == FolderEntry::kFolder) return "holds the folder " + shown + ", which no mod holds";
  if (entry.kind == FolderEntry::kOther) return "holds " + shown + ", a link or another kind of file, which no mod holds";
  if (IsHiddenTemporaryName(entry.name) || named.count(entry.name)) return "";
  return "holds " + shown + ", which is not part of the mod there";
}

ExistingFolder ExamineFolder(FileSystem& system, const std::string& folder) {
  ExistingFolder found;
  std::unique_ptr<Folder> held;
  if (const std::error_code e = system.OpenFolder(folder, &held)) {
    // Missing, or a path that creating it refuses with its own reason.
    const int code = ErrorCodeFromSystem(e);
    if (code == kFileNotFound || code == kInvalidFilename) return found;
    throw ModError(folder + ": cannot open the mod folder: " + ErrorMessage(SystemError(e)));
  }
  const std::string jsonPath = PathInFolder(folder, kModJsonName);
  // A mod lists at most this many files beyond mod.json, two per motion;
  // a listing longer than that is no mod, and is not read further.
  constexpr size_t kTemporariesAllowed = 64;
  std::vector<FolderEntry> entries;
  std::unique_ptr<ReadableFile> json;
  const std::error_code opened = held->OpenForReading(kModJsonName, &json);
  if (opened && ErrorCodeFromSystem(opened) == kFileNotFound) {
    if (const std::error_code e = held->List(kTemporariesAllowed, &entries))
      throw ModError(folder + ": cannot list the folder: " + ErrorMessage(SystemError(e)));
    for (const FolderEntry& entry : entries)
      if (entry.kind != FolderEntry::kFile || !IsHiddenTemporaryName(entry.name))
        RefuseFolder(folder, "holds \"" + ShownText(entry.name) + "\" and no " + kModJsonName);
    found.kind = ExistingFolder::kEmpty;
    return found;
  }
  Mod mod;
  try {
    if (opened) throw ModError(jsonPath + ": " + ErrorMessage(SystemError(opened)));
    InputFile file;
    try {
      file.Adopt(std::move(json), jsonPath);
    } catch (const IoError& e) {
      throw ModError(jsonPath + ": " + ErrorMessage(e));
    }
    mod = ParseModJson(ReadModJsonText(file, jsonPath), jsonPath);
  } catch (const ModError& e) {
    RefuseFolder(folder, std::string("holds a ") + kModJsonName + " that is no mod (" + e.what() + ")");
  }
  std::set<std::string, std::less<>> named;
  for (const ModMotion& motion : mod.motions) {
    named.insert(motion.file);
    if (!motion.baseFile.empty()) named.insert(motion.baseFile);
  }
  named.insert(kModJsonName);
  if (const std::error_code e = held->List(named.size() + kTemporariesAllowed, &entries))
    throw ModError(folder + ": cannot list the folder: " + ErrorMessage(SystemError(e)));
  if (entries.size() > named.size() + kTemporariesAllowed)
    RefuseFolder(folder, "holds more files than the mod there names");
  for (const FolderEntry& entry : entries) {
    if (const std::string why = ForeignEntry(entry, named); !why.empty()) RefuseFolder(folder, why);
    if (named.count(entry.name) && entry.name != kModJsonName) found.names.push_back(entry.name);
  }
  found.names.push_back(kModJsonName);
  if (const std::error_code e = held->Stat(&found.identity))
    throw ModError(folder + ": " + ErrorMessage(SystemError(e)));
  found.kind = ExistingFolder::kMod;
  return found;
}

// The mod read the other way: each stored base record becomes the record
// put in, and the new record the one it replaces.
void TurnAround(Mod& mod, const std::string& jsonPath) {
  const auto without = std::find_if(mod.motions.begin(), mod.motions.end(),
                                    [](const ModMotion& motion) { return motion.baseFile.empty(); });
  if (without == mod.motions.begin() &&
      std::all_of(without, mod.motions.end(), [](const ModMotion& motion) { return motion.baseFile.empty(); }))
    throw ModError(jsonPath + ": the mod keeps no base records, so it cannot be undone; --with-base on "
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
// its folder. What stays is under a hidden name that a later run sweeps.
void Abandon(FileSystem& system, Folder& fresh, const std::string& freshPath, const std::vector<std::string>& written) {
  // What cannot be removed stays hidden for the sweep: the failure being handled is the one to report.
  for (const std::string& name : written) (void)fresh.RemoveFile(name);
  (void)system.RemoveEmptyFolder(freshPath);
}

// Takes away the old mod, now under the hidden name `oldPath`: only its own
// files, in the very folder that was examined, then the folder if nothing
// else is left. Housekeeping: a failure leaves it to a later sweep.
void RemoveOldMod(FileSystem& system, const std::string& oldPath, const ExistingFolder& old) {
  std::unique_ptr<Folder> held;
  FileInfo now;
  if (system.OpenFolder(oldPath, &held) || held->Stat(&now) || !SameFile(now, old.identity)) return;
  for (const std::string& name : old.names) (void)held->RemoveFile(name);  // a later sweep takes what stays
  held.reset();
  (void)system.RemoveEmptyFolder(oldPath);
}

}  // namespace

std::string ModRecordFileName(const std::string& name, int64_t index, size_t digits) {
  return RecordStem(name, index, digits) + ".bin";
}

std::string ModBaseFileName(const std::string& name, int64_t index, size_t digits) {
  return RecordStem(name, index, digits) + ".base.bin";
}

size_t ModRecordDigits(const DatabaseDiff& diff) {
  int64_t largest = 0;
  for (const ChangedMotion& change : diff.changed) largest = std::max(largest, change.indexA);
  return std::max<size_t>(kModRecordMinimumDigits, std::to_string(largest).size());
}

std::string PathInFolder(const std::string& folder, const std::string& file) {
  if (folder.empty()) return file;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

void WriteMod(FileSet& b, const DatabaseDiff& diff, const std::string& folderGiven, const WriteModOptions& options) {
  if (!b.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  // "mod/", as a shell completes it, is the folder "mod": its hidden
  // neighbour must be made beside it, not inside it.
  std::string folder = folderGiven;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') && folder[folder.size() - 2] != ':')
    folder.pop_back();
  // Refused, if at all, before anything is written.
  const std::string json = ModJsonText(diff, options);
  FileSystem& system = b.system();
  ExistingFolder existing = ExamineFolder(system, folder);
  if (existing.kind == ExistingFolder::kMissing) {
    if (const std::error_code e = system.CreateFolder(folder))
      throw ModError(folder + ": cannot create the mod folder: " + ErrorMessage(SystemError(e)));
    // Looked at again: a folder that came meanwhile is judged as any other.
    existing = ExamineFolder(system, folder);
    if (existing.kind == ExistingFolder::kMissing) throw ModError(folder + ": is gone as soon as it was created");
  }
  std::vector<std::string> written;
  if (existing.kind == ExistingFolder::kEmpty) {
    WriteModFiles(b, diff, folder, options, json, &written);
    return;
  }
  // The new mod is written whole beside the old one, then takes its place
  // in one step: the folder holds one mod or the other, never a mix.
  std::unique_ptr<Folder> fresh;
  std::string freshPath;
  if (const std::error_code e = system.CreateHiddenFolderBeside(folder, &fresh, &freshPath))
    throw ModError(folder + ": cannot create a folder beside it for the new mod: " + ErrorMessage(SystemError(e)));
  try {
    WriteModFiles(b, diff, freshPath, options, json, &written);
  } catch (...) {
    Abandon(system, *fresh, freshPath, written);
    throw;
  }
  std::string oldPath;
  if (const std::error_code e = system.ReplaceFolder(folder, freshPath, &oldPath)) {
    Abandon(system, *fresh, freshPath, written);
    throw ModError(folder + ": cannot put the new mod in the place of the old one: " + ErrorMessage(SystemError(e)));
  }
  fresh.reset();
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
