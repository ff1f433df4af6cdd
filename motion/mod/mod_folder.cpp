#include "motion/mod/mod_folder.h"

#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "motion/engine/replacement_layout.h"
#include "motion/error.h"
#include "motion/file/input_file.h"
#include "motion/file/output_file.h"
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

std::string ReadModJson(Folder& folder, const std::string& jsonPath) {
  InputFile file;
  OpenInFolder(folder, kModJsonName, jsonPath, file);
  if (file.length() > kMaxModJsonLength)
    throw ModError(jsonPath + ": larger than " + std::to_string(kMaxModJsonLength >> 20) + " MiB");
  std::string text(static_cast<size_t>(file.length()), '\0');
  OnModFile(jsonPath, [&] { file.ReadExactAt(text.data(), text.size(), 0); });
  file.Close();
  return text;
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
        file.Close();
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

void WriteWhole(FileSet& b, const std::string& path, const void* bytes, size_t size, int64_t fromDatabase,
                int64_t databaseLength) {
  OutputFile out;
  try {
    out.Create(b.system(), path, b.database());
    if (bytes != nullptr) out.WriteExactAt(bytes, size, 0);
    else out.CopyFrom(b.database(), fromDatabase, 0, databaseLength);
    out.Commit([&] { b.RequireDatabaseUnchanged(); });
  } catch (...) {
    std::string leftover;
    out.Discard(&leftover);
    RethrowNotingLeftover(leftover);
  }
  std::string leftover;
  if (const std::error_code e = out.Discard(&leftover)) throw SystemError(e);
}

}  // namespace

std::string ModRecordFileName(const std::string& name, int64_t index) {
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
  if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
  return number + (safe.empty() ? "" : "-" + safe) + ".bin";
}

std::string PathInFolder(const std::string& folder, const std::string& file) {
  if (folder.empty()) return file;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + file : folder + "/" + file;
}

void WriteMod(FileSet& b, const DatabaseDiff& diff, const std::string& folder, const WriteModOptions& options) {
  (void)options;  // metadata and base records: not written yet
  if (!b.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  if (const std::error_code e = b.system().CreateFolder(folder))
    throw ModError(folder + ": cannot create the mod folder: " + ErrorMessage(SystemError(e)));
  // Keys in the order a person reads them, the format version first.
  using ordered_json = nlohmann::ordered_json;
  ordered_json motions = ordered_json::array();
  for (const ChangedMotion& change : diff.changed) {
    const std::string file = ModRecordFileName(change.name, change.indexA);
    WriteWhole(b, PathInFolder(folder, file), nullptr, 0, change.b.offset, change.b.length);
    motions.push_back(ordered_json{{"name", change.name},
                       {"occurrence", change.occurrence},
                       {"index", change.indexA},
                       {"base", {{"length", change.a.length}, {"hash", HashToHex(change.a.hash)}}},
                       {"file", file},
                       {"length", change.b.length},
                       {"hash", HashToHex(change.b.hash)}});
  }
  const ordered_json mod = {{"version", kModFormatVersion}, {"hash", kModHashName}, {"motions", std::move(motions)}};
  const std::string text = mod.dump(2) + "\n";
  WriteWhole(b, PathInFolder(folder, kModJsonName), text.data(), text.size(), 0, 0);
}

Mod ReadMod(FileSystem& system, const std::string& folder, ModDirection direction) {
  if (direction == ModDirection::kReverse)
    throw ModError(folder + ": reading a mod turned around is not built yet");
  std::unique_ptr<Folder> opened;
  if (const std::error_code e = system.OpenFolder(folder, &opened))
    throw ModError(folder + ": cannot open the mod folder: " + ErrorMessage(SystemError(e)));
  const std::string jsonPath = PathInFolder(folder, kModJsonName);
  Mod mod;
  mod.motions = ParseModJson(ReadModJson(*opened, jsonPath), jsonPath);
  if (mod.motions.empty()) throw ModError(jsonPath + ": lists no motions; a mod replaces at least one");
  // Only once the JSON is whole: its files are then checked against it.
  OpenModFiles(*opened, folder, mod);
  return mod;
}

}  // namespace motion::mod
