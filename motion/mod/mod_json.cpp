#include "motion/mod/mod_json.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string_view>
#include <tuple>

#include "motion/file/input_file.h"
#include "motion/format/name_escape.h"

namespace motion::mod {
namespace {

using nlohmann::json;

// Enough of any name or field to tell which it is.
constexpr size_t kMaxShownBytes = 80;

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

// One value as the parser hands it over.
struct Value {
  enum Kind { kString, kInteger, kUnsigned, kOther } kind = kOther;
  const std::string* text = nullptr;
  int64_t integer = 0;
  uint64_t whole = 0;
};

// The fields of each object a mod holds, by where they stand. A field's
// number is its bit in the mask of those seen; the required ones are in the
// mask beside.
enum class In { kNothing, kTop, kGame, kMotions, kEntry, kBase, kEnd };
constexpr std::string_view kTopFields[] = {"version",     "hash",        "title",         "author",
                                           "mod_version", "description", "game_database", "motions"};
constexpr uint32_t kTopRequired = 1u << 0 | 1u << 1 | 1u << 7;
constexpr std::string_view kGameFields[] = {"length", "hash"};
constexpr uint32_t kGameRequired = 3;
constexpr std::string_view kEntryFields[] = {"name", "occurrence", "index", "base", "file", "length", "hash"};
constexpr uint32_t kEntryRequired = 0x7f;
constexpr std::string_view kBaseFields[] = {"length", "hash", "file"};
constexpr uint32_t kBaseRequired = 3;  // a base record stored in the folder is for undoing only

template <size_t N>
int FieldNumber(const std::string_view (&fields)[N], const std::string& key) {
  for (size_t i = 0; i < N; ++i)
    if (fields[i] == key) return static_cast<int>(i);
  return -1;
}

// The SAX handler (nlohmann's interface): every event is checked where it
// stands, and a fault raises ModError at once.
class ModJsonReader {
 public:
  explicit ModJsonReader(const std::string& jsonPath) : jsonPath_(jsonPath) {}

  ModInfo& info() { return info_; }
  std::vector<ModMotion>& motions() { return motions_; }
  bool finished() const { return in_ == In::kEnd; }
  size_t errorPosition() const { return errorPosition_; }

  bool null() { return Scalar(Value{}); }
  bool boolean(bool) { return Scalar(Value{}); }
  bool number_integer(json::number_integer_t value) {
    return Scalar(Value{.kind = Value::kInteger, .integer = value});
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return Scalar(Value{.kind = Value::kUnsigned, .whole = value});
  }
  bool number_float(json::number_float_t, const json::string_t&) { return Scalar(Value{}); }
  bool string(json::string_t& text) { return Scalar(Value{.kind = Value::kString, .text = &text}); }
  bool binary(json::binary_t&) { return Scalar(Value{}); }

  bool start_object(size_t) { return Open(true); }
  bool start_array(size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(json::string_t& key) {
    if (skipping_ == 0) key_ = key;
    return true;
  }

  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&) {
    errorPosition_ = position;
    return false;
  }

 private:
  [[noreturn]] void Fault(const std::string& what) const { throw ModError(Where() + ": " + what); }

  std::string Where() const {
    if (in_ == In::kGame) return jsonPath_ + ": game_database";
    if (in_ == In::kEntry) return jsonPath_ + ": motions[" + std::to_string(motions_.size()) + "]";
    if (in_ == In::kBase) return jsonPath_ + ": motions[" + std::to_string(motions_.size()) + "].base";
    return jsonPath_;
  }

  // The number of the field `key_` names where the parser stands, marked
  // seen; -1 for a field a mod does not have, whose value is passed over.
  int TakeField() {
    int number = -1;
    uint32_t* seen = nullptr;
    switch (in_) {
      case In::kTop:
        number = FieldNumber(kTopFields, key_);
        seen = &topSeen_;
        break;
      case In::kGame:
        number = FieldNumber(kGameFields, key_);
        seen = &gameSeen_;
        break;
      case In::kEntry:
        number = FieldNumber(kEntryFields, key_);
        seen = &entrySeen_;
        break;
      case In::kBase:
        number = FieldNumber(kBaseFields, key_);
        seen = &baseSeen_;
        break;
      default:
        return -1;
    }
    if (number < 0) return -1;
    if (*seen & (1u << number)) Fault("\"" + key_ + "\" is given twice");
    *seen |= 1u << number;
    return number;
  }

  [[nodiscard]] bool Open(bool object) {
    if (skipping_ > 0) {
      ++skipping_;
      return Deeper();
    }
    Deeper();
    switch (in_) {
      case In::kNothing:
        if (!object) Fault("is not a JSON object");
        in_ = In::kTop;
        return true;
      case In::kMotions:
        if (!object) {
          in_ = In::kEntry;  // for the message
          Fault("is not an object");
        }
        in_ = In::kEntry;
        entry_ = ModMotion();
        entrySeen_ = 0;
        return true;
      default:
        break;
    }
    const int field = TakeField();
    if (field < 0) {
      skipping_ = 1;
      return true;
    }
    if (in_ == In::kTop && kTopFields[field] == "motions" && !object) {
      in_ = In::kMotions;
      return true;
    }
    if (in_ == In::kTop && kTopFields[field] == "game_database" && object) {
      in_ = In::kGame;
      gameSeen_ = 0;
      info_.gameDatabase.emplace();
      return true;
    }
    if (in_ == In::kEntry && kEntryFields[field] == "base" && object) {
      in_ = In::kBase;
      baseSeen_ = 0;
      return true;
    }
    WrongType(field);
  }

  bool Deeper() {  // true, for a SAX event to return; too deep raises
    if (++depth_ > kMaxModJsonDepth)
      throw ModError(jsonPath_ + ": nests deeper than " + std::to_string(kMaxModJsonDepth) + " levels");
    return true;
  }

  [[nodiscard]] bool Close() {
    --depth_;
    if (skipping_ > 0) {
      --skipping_;
      return true;
    }
    switch (in_) {
      case In::kTop:
        RequireFields(kTopFields, kTopRequired, topSeen_);
        in_ = In::kEnd;
        break;
      case In::kGame:
        RequireFields(kGameFields, kGameRequired, gameSeen_);
        in_ = In::kTop;
        break;
      case In::kMotions:
        in_ = In::kTop;
        break;
      case In::kEntry:
        RequireFields(kEntryFields, kEntryRequired, entrySeen_);
        if (const std::string fault = FileNameFault(entry_.file); !fault.empty())
          Fault("file \"" + ShownText(entry_.file) + "\" " + fault);
        motions_.push_back(std::move(entry_));
        in_ = In::kMotions;
        break;
      case In::kBase:
        RequireFields(kBaseFields, kBaseRequired, baseSeen_);
        if (baseSeen_ & 4u) {
          if (const std::string fault = FileNameFault(entry_.baseFile); !fault.empty())
            Fault("file \"" + ShownText(entry_.baseFile) + "\" " + fault);
        }
        in_ = In::kEntry;
        break;
      default:
        break;
    }
    return true;
  }

  template <size_t N>
  void RequireFields(const std::string_view (&fields)[N], uint32_t required, uint32_t seen) const {
    for (size_t i = 0; i < N; ++i)
      if ((required & (1u << i)) && !(seen & (1u << i))) Fault("missing field \"" + std::string(fields[i]) + "\"");
  }

  [[nodiscard]] bool Scalar(const Value& value) {
    if (skipping_ > 0) return true;
    if (in_ == In::kNothing) Fault("is not a JSON object");
    if (in_ == In::kMotions) {
      in_ = In::kEntry;  // for the message
      Fault("is not an object");
    }
    const int field = TakeField();
    if (field < 0) return true;
    if (in_ == In::kTop) {
      switch (field) {
        case 0: Version(value); break;
        case 1: HashName(value); break;
        case 2: info_.title = Info(value, field); break;
        case 3: info_.author = Info(value, field); break;
        case 4: info_.modVersion = Info(value, field); break;
        case 5: info_.description = Info(value, field); break;
        default: WrongType(field);
      }
    } else if (in_ == In::kGame) {
      if (field == 0) info_.gameDatabase->length = Count(value, field);
      else info_.gameDatabase->hash = Hash(value, field);
    } else if (in_ == In::kEntry) {
      switch (field) {
        case 0: entry_.name = String(value, field); break;
        case 1: entry_.occurrence = Count(value, field); break;
        case 2: entry_.index = Count(value, field); break;
        case 4: entry_.file = String(value, field); break;
        case 5: entry_.length = Count(value, field); break;
        case 6: entry_.hash = Hash(value, field); break;
        default: WrongType(field);
      }
    } else if (field == 0) {
      entry_.baseLength = Count(value, field);
    } else if (field == 1) {
      entry_.baseHash = Hash(value, field);
    } else {
      entry_.baseFile = String(value, field);
    }
    return true;
  }

  std::string FieldName(int field) const {
    if (in_ == In::kTop) return std::string(kTopFields[field]);
    if (in_ == In::kGame) return std::string(kGameFields[field]);
    if (in_ == In::kEntry) return std::string(kEntryFields[field]);
    return std::string(kBaseFields[field]);
  }

  [[noreturn]] void WrongType(int field) const {
    const std::string name = FieldName(field);
    if (name == "motions") Fault("\"motions\" is not an array");
    if (name == "base" || name == "game_database") Fault("\"" + name + "\" is not an object");
    if (name == "version") Fault("format version is not a whole number; this program reads version " +
                                 std::to_string(kModFormatVersion));
    if (name == "name" || name == "file" || name == "title" || name == "author" || name == "mod_version" ||
        name == "description" || (name == "hash" && in_ == In::kTop))
      Fault("\"" + name + "\" is not a string");
    if (name == "hash") Fault("\"hash\" is not 32 hexadecimal digits");
    Fault("\"" + name + "\" is not a whole number from 0 to " + std::to_string(kMaxFileLength));
  }

  void Version(const Value& value) const {
    if (value.kind == Value::kUnsigned && value.whole == uint64_t{kModFormatVersion}) return;
    if (value.kind == Value::kUnsigned || value.kind == Value::kInteger)
      Fault("format version " +
            (value.kind == Value::kUnsigned ? std::to_string(value.whole) : std::to_string(value.integer)) +
            " is not known; this program reads version " + std::to_string(kModFormatVersion));
    WrongType(0);
  }

  void HashName(const Value& value) const {
    if (value.kind != Value::kString) WrongType(1);
    if (*value.text != kModHashName)
      Fault("hash \"" + ShownText(*value.text) + "\" is not known; this program reads \"" + kModHashName + "\"");
  }

  std::string String(const Value& value, int field) const {
    if (value.kind != Value::kString) WrongType(field);
    return *value.text;
  }

  // Text for people: a string (UTF-8, as the parser has checked), bounded.
  std::string Info(const Value& value, int field) const {
    std::string text = String(value, field);
    if (text.size() > kMaxModInfoLength)
      Fault("\"" + FieldName(field) + "\" is longer than " + std::to_string(kMaxModInfoLength) + " bytes");
    return text;
  }

  // A count or a length: a whole number from 0 to what a database can hold.
  int64_t Count(const Value& value, int field) const {
    if (value.kind != Value::kUnsigned || value.whole > uint64_t(kMaxFileLength)) WrongType(field);
    return static_cast<int64_t>(value.whole);
  }

  Hash128 Hash(const Value& value, int field) const {
    if (value.kind != Value::kString) WrongType(field);
    const auto hash = HashFromHex(*value.text);
    if (!hash) WrongType(field);
    return *hash;
  }

  const std::string& jsonPath_;
  ModInfo info_;
  std::vector<ModMotion> motions_;
  ModMotion entry_;
  In in_ = In::kNothing;
  int depth_ = 0;
  int skipping_ = 0;  // how deep inside a value that is passed over; 0 when in none
  std::string key_;
  uint32_t topSeen_ = 0, gameSeen_ = 0, entrySeen_ = 0, baseSeen_ = 0;
  size_t errorPosition_ = 0;
};

// Raises ModError for the first entry that names a motion an earlier entry
// named: sorting positions keeps memory at one number per motion.
void RefuseMotionsNamedTwice(const std::vector<ModMotion>& motions, const std::string& jsonPath) {
  std::vector<size_t> order(motions.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto key = [&](size_t i) { return std::tie(motions[i].name, motions[i].occurrence); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  size_t first = motions.size();
  for (size_t k = 1; k < order.size(); ++k)
    if (key(order[k]) == key(order[k - 1])) first = std::min(first, order[k]);
  if (first == motions.size()) return;
  throw ModError(jsonPath + ": motions[" + std::to_string(first) + "]: motion \"" + ShownText(motions[first].name) +
                 "\" occurrence " + std::to_string(motions[first].occurrence) + " is listed twice");
}

}  // namespace

std::string ShownText(const std::string& text) {
  if (text.size() <= kMaxShownBytes) return EscapeName(text);
  size_t cut = kMaxShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return EscapeName(text.substr(0, cut)) + "...";
}

std::string FormatModJson(const ModInfo& info, const std::vector<ModMotion>& motions) {
  // Keys in the order a person reads them, the format version first.
  using ordered_json = nlohmann::ordered_json;
  ordered_json mod = {{"version", kModFormatVersion}, {"hash", kModHashName}};
  for (const std::string* text : {&info.title, &info.author, &info.modVersion, &info.description})
    if (text->size() > kMaxModInfoLength)
      throw ModError("the mod's title, author, version or description is longer than " +
                     std::to_string(kMaxModInfoLength) + " bytes");
  if (!info.title.empty()) mod["title"] = info.title;
  if (!info.author.empty()) mod["author"] = info.author;
  if (!info.modVersion.empty()) mod["mod_version"] = info.modVersion;
  if (!info.description.empty()) mod["description"] = info.description;
  if (info.gameDatabase)
    mod["game_database"] = {{"length", info.gameDatabase->length}, {"hash", HashToHex(info.gameDatabase->hash)}};
  ordered_json entries = ordered_json::array();
  for (const ModMotion& motion : motions) {
    ordered_json base = {{"length", motion.baseLength}, {"hash", HashToHex(motion.baseHash)}};
    if (!motion.baseFile.empty()) base["file"] = motion.baseFile;
    entries.push_back(ordered_json{{"name", motion.name},
                                   {"occurrence", motion.occurrence},
                                   {"index", motion.index},
                                   {"base", std::move(base)},
                                   {"file", motion.file},
                                   {"length", motion.length},
                                   {"hash", HashToHex(motion.hash)}});
  }
  mod["motions"] = std::move(entries);
  try {
    return mod.dump(2) + "\n";
  } catch (const nlohmann::json::type_error&) {
    throw ModError("the mod's title, author, version or description is not valid UTF-8");
  }
}

Mod ParseModJson(const std::string& text, const std::string& jsonPath) {
  ModJsonReader reader(jsonPath);
  if (!json::sax_parse(text, &reader) || !reader.finished())
    throw ModError(jsonPath + ": is not valid JSON (at byte " + std::to_string(reader.errorPosition()) + ")");
  Mod mod;
  mod.info = std::move(reader.info());
  mod.motions = std::move(reader.motions());
  RefuseMotionsNamedTwice(mod.motions, jsonPath);
  return mod;
}

}  // namespace motion::mod
