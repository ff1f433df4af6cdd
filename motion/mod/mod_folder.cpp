#include "motion/mod/mod_folder.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "motion/error.h"
#include "motion/file/input_file.h"
#include "motion/file/output_file.h"

namespace motion::mod {
namespace {

using nlohmann::json;

// mod.json lists records, not records' bytes: a few megabytes hold
// hundreds of thousands of motions, and nothing larger is read whole.
constexpr int64_t kMaxModJsonLength = int64_t{64} << 20;

std::filesystem::path FromUtf8(const std::string& path) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

// A link in the folder could lead anywhere: nothing is read through one.
void RefuseLink(const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(FromUtf8(path), ignored)))
    throw ModError(path + ": is a symbolic link; a mod's files must lie in its folder");
}

// Opens a file of the mod, naming it in the error if it cannot be.
void OpenModFile(FileSystem& system, InputFile& file, const std::string& path) {
  RefuseLink(path);
  try {
    file.Open(system, path);
  } catch (const IoError& e) {
    throw ModError(path + ": " + ErrorMessage(e));
  }
}

// Why `file` is not a plain file name inside the folder, or "".
std::string FileNameFault(const std::string& file) {
  if (file.empty() || file == ".") return "names no file";
  const bool driveLetter = file.size() >= 2 && file[1] == ':' &&
                           ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z'));
  if (file[0] == '/' || file[0] == '\\' || driveLetter) return "is an absolute path";
  // Any ".." among the parts, whichever separator the platform reads.
  size_t start = 0;
  while (start <= file.size()) {
    size_t end = file.find_first_of("/\\", start);
    if (end == std::string::npos) end = file.size();
    if (file.compare(start, end - start, "..") == 0 && end - start == 2) return "leaves the mod folder";
    start = end + 1;
  }
  if (file.find_first_of("/\\:") != std::string::npos) return "is not a plain file name in the mod folder";
  if (file.find('\0') != std::string::npos) return "holds a zero byte";
  return "";
}

class Fields {
 public:
  Fields(const json& object, std::string where) : object_(object), where_(std::move(where)) {}

  const json& Get(const char* key) const {
    const auto found = object_.find(key);
    if (found == object_.end()) throw ModError(where_ + ": missing field \"" + key + "\"");
    return *found;
  }
  std::string String(const char* key) const {
    const json& value = Get(key);
    if (!value.is_string()) throw ModError(where_ + ": \"" + key + "\" is not a string");
    return value.get<std::string>();
  }
  // A count or a length: a whole number from 0 to what a database can hold.
  int64_t Count(const char* key) const {
    const json& value = Get(key);
    if (!value.is_number_integer() || value.get<int64_t>() < 0 ||
        (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(kMaxFileLength)) ||
        value.get<int64_t>() > kMaxFileLength)
      throw ModError(where_ + ": \"" + key + "\" is not a whole number from 0 to " + std::to_string(kMaxFileLength));
    return value.get<int64_t>();
  }
  Hash128 Hash(const char* key) const {
    const std::string text = String(key);
    const auto hash = HashFromHex(text);
    if (!hash) throw ModError(where_ + ": \"" + key + "\" is not 32 hexadecimal digits");
    return *hash;
  }
  Fields Object(const char* key) const {
    const json& value = Get(key);
    if (!value.is_object()) throw ModError(where_ + ": \"" + key + "\" is not an object");
    return Fields(value, where_ + "." + key);
  }

 private:
  const json& object_;
  std::string where_;
};

void WriteWhole(FileSet& b, const std::string& path, const void* bytes, size_t size, int64_t fromDatabase,
                int64_t databaseLength) {
  OutputFile out;
  try {
    out.Create(b.system(), path, b.database().info().permissions);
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

void WriteMod(FileSet& b, const DatabaseDiff& diff, const std::string& folder) {
  if (!b.IsDatabaseOpen()) throw IoError(kFileNotOpen);
  std::error_code error;
  std::filesystem::create_directory(FromUtf8(folder), error);
  if (error) throw ModError(folder + ": cannot create the mod folder: " + error.message());
  json motions = json::array();
  for (const ChangedMotion& change : diff.changed) {
    const std::string file = ModRecordFileName(change.name, change.indexA);
    WriteWhole(b, PathInFolder(folder, file), nullptr, 0, change.b.offset, change.b.length);
    motions.push_back({{"name", change.name},
                       {"occurrence", change.occurrence},
                       {"index", change.indexA},
                       {"base", {{"length", change.a.length}, {"hash", HashToHex(change.a.hash)}}},
                       {"file", file},
                       {"length", change.b.length},
                       {"hash", HashToHex(change.b.hash)}});
  }
  const json mod = {{"version", kModFormatVersion}, {"hash", kModHashName}, {"motions", std::move(motions)}};
  const std::string text = mod.dump(2) + "\n";
  WriteWhole(b, PathInFolder(folder, kModJsonName), text.data(), text.size(), 0, 0);
}

Mod ReadMod(FileSystem& system, const std::string& folder) {
  const std::string jsonPath = PathInFolder(folder, kModJsonName);
  std::string text;
  {
    InputFile file;
    OpenModFile(system, file, jsonPath);
    if (file.length() > kMaxModJsonLength)
      throw ModError(jsonPath + ": larger than " + std::to_string(kMaxModJsonLength >> 20) + " MiB");
    text.resize(static_cast<size_t>(file.length()));
    try {
      file.ReadExactAt(text.data(), text.size(), 0);
    } catch (const IoError& e) {
      file.Close();
      throw ModError(jsonPath + ": " + ErrorMessage(e));
    }
    file.Close();
  }
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) throw ModError(jsonPath + ": is not valid JSON");
  if (!root.is_object()) throw ModError(jsonPath + ": is not a JSON object");
  const Fields top(root, jsonPath);
  const json& version = top.Get("version");
  if (!version.is_number_integer() || version.get<int64_t>() != kModFormatVersion)
    throw ModError(jsonPath + ": format version " + version.dump() + " is not known; this program reads version " +
                   std::to_string(kModFormatVersion));
  const std::string hashName = top.String("hash");
  if (hashName != kModHashName)
    throw ModError(jsonPath + ": hash \"" + hashName + "\" is not known; this program reads \"" + kModHashName +
                   "\"");
  const json& list = top.Get("motions");
  if (!list.is_array()) throw ModError(jsonPath + ": \"motions\" is not an array");

  Mod mod;
  std::set<std::pair<std::string, int64_t>> named;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string where = jsonPath + ": motions[" + std::to_string(i) + "]";
    if (!list[i].is_object()) throw ModError(where + ": is not an object");
    const Fields entry(list[i], where);
    ModMotion motion;
    motion.name = entry.String("name");
    motion.occurrence = entry.Count("occurrence");
    motion.index = entry.Count("index");
    const Fields base = entry.Object("base");
    motion.baseLength = base.Count("length");
    motion.baseHash = base.Hash("hash");
    motion.file = entry.String("file");
    motion.length = entry.Count("length");
    motion.hash = entry.Hash("hash");
    if (const std::string fault = FileNameFault(motion.file); !fault.empty())
      throw ModError(where + ": file \"" + motion.file + "\" " + fault);
    if (!named.emplace(motion.name, motion.occurrence).second)
      throw ModError(where + ": motion \"" + motion.name + "\" occurrence " + std::to_string(motion.occurrence) +
                     " is listed twice");
    mod.motions.push_back(std::move(motion));
  }
  // Only once the JSON is whole: its files are then checked against it.
  for (const ModMotion& motion : mod.motions) {
    const std::string path = PathInFolder(folder, motion.file);
    InputFile file;
    OpenModFile(system, file, path);
    if (file.length() != motion.length) {
      file.Close();
      throw ModError(path + ": is " + std::to_string(file.length()) + " bytes long; " + kModJsonName + " says " +
                     std::to_string(motion.length));
    }
    Hash128 hash;
    try {
      hash = HashRange(file, 0, file.length());
    } catch (const IoError& e) {
      file.Close();
      throw ModError(path + ": " + ErrorMessage(e));
    }
    file.Close();
    if (hash != motion.hash)
      throw ModError(path + ": its hash " + HashToHex(hash) + " is not the one " + kModJsonName + " gives, " +
                     HashToHex(motion.hash));
  }
  return mod;
}

}  // namespace motion::mod
