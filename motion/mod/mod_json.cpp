#include "motion/mod/mod_json.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
  // The empty case has to go first, since the tests below read file[0]. "." would name the folder
  // itself.
  if (file.empty() || file == ".") return "names no file";
  const bool driveLetter = file.size() >= 2 && file[1] == ':' &&
                           ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z'));
  if (file[0] == '/' || file[0] == '\\' || driveLetter) return "is an absolute path";
  // Any ".." among the parts, whichever separator the platform reads.
  size_t start = 0;
  // The bound is <= so that a start equal to the size, after a trailing separator, is still a
  // valid, empty part. In "a/.." the parts are "a" and "..", and the second is refused; "..a" is
  // one part and passes.
  while (start <= file.size()) {
    size_t end = file.find_first_of("/\\", start);
    if (end == std::string::npos) end = file.size();
    if (file.compare(start, end - start, "..") == 0 && end - start == 2) return "leaves the mod folder";
    start = end + 1;
  }
  // What still holds a separator here, such as "a/b", would reach into a subfolder, and a ':' is
  // refused anywhere in the name. The earlier tests only give a more exact reason.
  if (file.find_first_of("/\\:") != std::string::npos) return "is not a plain file name in the mod folder";
  if (file.find('\0') != std::string::npos) return "holds a zero byte";
  return "";
}

// One value as the parser hands it over.
struct Value {
  // kOther stands for null, booleans, floats and binary, which no field accepts. The text pointer
  // borrows the parser's string, so it is to be read only during the event.
  enum Kind { kString, kInteger, kUnsigned, kOther } kind = kOther;
  const std::string* text = nullptr;
  int64_t integer = 0;
  uint64_t whole = 0;
};

// Where the parser stands: the objects a mod holds, and the array of its
// motions.
enum class In { kNothing, kTop, kGame, kMotions, kEntry, kBase, kEnd };

// What a field's value must be, which says how it is checked and the
// message of one that is not.
enum class Kind {
  kVersion,   // the format version, kModFormatVersion
  kHashName,  // the name of the hash, kModHashName
  kInfo,      // text for people, at most kMaxModInfoLength bytes
  kText,      // a string
  kFile,      // a plain file name inside the folder, checked when its object closes
  kCount,     // a whole number from 0 to what a database can hold
  kHash,      // 32 hexadecimal digits
  kObject,    // an object, whose fields are the ones `In opens`
  kArray,     // the array of motions, each an object of the fields `In opens`
};

// What the reader fills: what the mod says of itself, and the motion whose
// entry is being read.
struct Parts {
  ModInfo info;
  ModMotion entry;
};
template <typename T>
using Place = T& (*)(Parts&);
template <auto member>
auto& OfInfo(Parts& parts) {
  return parts.info.*member;
}
template <auto member>
auto& OfGame(Parts& parts) {
  return (*parts.info.gameDatabase).*member;  // made when its object opens
}
template <auto member>
auto& OfEntry(Parts& parts) {
  return parts.entry.*member;
}

// A field of mod.json: the object it stands in, its name, whether a mod must
// give it, what it must be, and where its value goes (the one of text, count
// or hash its kind fills; for an object or the array, what is read inside).
struct Field {
  In in;
  std::string_view name;
  bool required = false;
  Kind kind;
  Place<std::string> text = nullptr;
  Place<int64_t> count = nullptr;
  Place<Hash128> hash = nullptr;
  In opens = In::kNothing;
};

// Every field a mod has, each spelled here once. A missing required field is
// reported in this order. A base record stored in the folder is for undoing
// only: its "file" may be absent.
constexpr Field kFields[] = {
    {.in = In::kTop, .name = "version", .required = true, .kind = Kind::kVersion},
    {.in = In::kTop, .name = "hash", .required = true, .kind = Kind::kHashName},
    {.in = In::kTop, .name = "title", .kind = Kind::kInfo, .text = OfInfo<&ModInfo::title>},
    {.in = In::kTop, .name = "author", .kind = Kind::kInfo, .text = OfInfo<&ModInfo::author>},
    {.in = In::kTop, .name = "mod_version", .kind = Kind::kInfo, .text = OfInfo<&ModInfo::modVersion>},
    {.in = In::kTop, .name = "description", .kind = Kind::kInfo, .text = OfInfo<&ModInfo::description>},
    {.in = In::kTop, .name = "game_database", .kind = Kind::kObject, .opens = In::kGame},
    {.in = In::kTop, .name = "motions", .required = true, .kind = Kind::kArray, .opens = In::kMotions},
    {.in = In::kGame,
     .name = "length",
     .required = true,
     .kind = Kind::kCount,
     .count = OfGame<&DatabaseSummary::length>},
    {.in = In::kGame, .name = "hash", .required = true, .kind = Kind::kHash, .hash = OfGame<&DatabaseSummary::hash>},
    {.in = In::kEntry, .name = "name", .required = true, .kind = Kind::kText, .text = OfEntry<&ModMotion::name>},
    {.in = In::kEntry,
     .name = "occurrence",
     .required = true,
     .kind = Kind::kCount,
     .count = OfEntry<&ModMotion::occurrence>},
    {.in = In::kEntry, .name = "index", .required = true, .kind = Kind::kCount, .count = OfEntry<&ModMotion::position>},
    {.in = In::kEntry, .name = "base", .required = true, .kind = Kind::kObject, .opens = In::kBase},
    {.in = In::kEntry, .name = "file", .required = true, .kind = Kind::kFile, .text = OfEntry<&ModMotion::file>},
    {.in = In::kEntry, .name = "length", .required = true, .kind = Kind::kCount, .count = OfEntry<&ModMotion::length>},
    {.in = In::kEntry, .name = "hash", .required = true, .kind = Kind::kHash, .hash = OfEntry<&ModMotion::hash>},
    {.in = In::kBase,
     .name = "length",
     .required = true,
     .kind = Kind::kCount,
     .count = OfEntry<&ModMotion::baseLength>},
    {.in = In::kBase, .name = "hash", .required = true, .kind = Kind::kHash, .hash = OfEntry<&ModMotion::baseHash>},
    {.in = In::kBase, .name = "file", .kind = Kind::kFile, .text = OfEntry<&ModMotion::baseFile>},
};
constexpr size_t kFieldCount = std::size(kFields);

// The field `key` names in the object `in`, or nullptr for one a mod does
// not have.
const Field* FieldNamed(In in, const std::string& key) {
  for (const Field& field : kFields)
    if (field.in == in && field.name == key) return &field;
  return nullptr;
}

// The SAX handler (nlohmann's interface): every event is checked where it
// stands, and a fault raises ModError at once.
class ModJsonReader {
 public:
  explicit ModJsonReader(const std::string& jsonPath) : jsonPath_(jsonPath) {}

  ModInfo& info() { return parts_.info; }
  std::vector<ModMotion>& motions() { return motions_; }
  bool finished() const { return in_ == In::kEnd; }
  size_t errorPosition() const { return errorPosition_; }

  bool null() { return Scalar(Value{}); }
  bool boolean(bool) { return Scalar(Value{}); }
  bool number_integer(json::number_integer_t value) { return Scalar(Value{.kind = Value::kInteger, .integer = value}); }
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

  // Keys inside a passed-over value are dropped. Otherwise key_ holds until the value that follows
  // asks TakeField for its number.
  bool key(json::string_t& key) {
    if (skipping_ == 0) key_ = key;
    return true;
  }

  // Returning false makes sax_parse stop and return false; ParseModJson then builds the message
  // from the position kept here.
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception&) {
    errorPosition_ = position;
    return false;
  }

 private:
  [[noreturn]] void Fault(const std::string& what) const { throw ModError(Where() + ": " + what); }

  // An entry joins motions_ only when it closes, so the size is the index of the one being read:
  // with two entries done, a fault in the third says motions[2].
  std::string Where() const {
    if (in_ == In::kGame) return jsonPath_ + ": game_database";
    if (in_ == In::kEntry) return jsonPath_ + ": motions[" + std::to_string(motions_.size()) + "]";
    if (in_ == In::kBase) return jsonPath_ + ": motions[" + std::to_string(motions_.size()) + "].base";
    return jsonPath_;
  }

  static size_t Number(const Field& field) { return static_cast<size_t>(&field - kFields); }

  // The field `key_` names where the parser stands, marked seen; nullptr
  // for a field a mod does not have, whose value is passed over.
  const Field* TakeField() {
    const Field* field = FieldNamed(in_, key_);
    if (field == nullptr) return nullptr;
    if (seen_[Number(*field)]) Fault("\"" + key_ + "\" is given twice");
    seen_[Number(*field)] = true;
    return field;
  }

  // Enters the object `in`, none of whose fields is seen yet.
  void Enter(In in) {
    in_ = in;
    for (const Field& field : kFields)
      if (field.in == in) seen_[Number(field)] = false;
  }

  [[nodiscard]] bool Open(bool object) {
    if (skipping_ > 0) {
      ++skipping_;
      return Deeper();
    }
    Deeper();
    if (in_ == In::kNothing) {
      if (!object) Fault("is not a JSON object");
      Enter(In::kTop);
      return true;
    }
    if (in_ == In::kMotions) {
      in_ = In::kEntry;  // for the message
      if (!object) Fault("is not an object");
      parts_.entry = ModMotion();
      Enter(In::kEntry);
      return true;
    }
    const Field* field = TakeField();
    if (field == nullptr) {
      skipping_ = 1;
      return true;
    }
    if ((field->kind == Kind::kObject && object) || (field->kind == Kind::kArray && !object)) {
      if (field->opens == In::kGame) parts_.info.gameDatabase.emplace();
      Enter(field->opens);
      return true;
    }
    WrongType(*field);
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
        RequireFields();
        in_ = In::kEnd;
        break;
      case In::kGame:
        RequireFields();
        in_ = In::kTop;
        break;
      case In::kMotions:
        in_ = In::kTop;
        break;
      case In::kEntry:
        RequireFields();
        motions_.push_back(std::move(parts_.entry));
        in_ = In::kMotions;
        break;
      case In::kBase:
        RequireFields();
        in_ = In::kEntry;
        break;
      default:
        break;
    }
    return true;
  }

  // At the end of an object: every field it must have is there, and every
  // file it names is a plain name inside the folder.
  void RequireFields() {
    for (const Field& field : kFields)
      if (field.in == in_ && field.required && !seen_[Number(field)])
        Fault("missing field \"" + std::string(field.name) + "\"");
    for (const Field& field : kFields) {
      if (field.in != in_ || field.kind != Kind::kFile || !seen_[Number(field)]) continue;
      const std::string& file = field.text(parts_);
      if (const std::string fault = FileNameFault(file); !fault.empty())
        Fault("file \"" + ShownText(file) + "\" " + fault);
    }
  }

  [[nodiscard]] bool Scalar(const Value& value) {
    if (skipping_ > 0) return true;
    if (in_ == In::kNothing) Fault("is not a JSON object");
    if (in_ == In::kMotions) {
      in_ = In::kEntry;  // for the message
      Fault("is not an object");
    }
    const Field* field = TakeField();
    if (field == nullptr) return true;
    switch (field->kind) {
      case Kind::kVersion:
        Version(value, *field);
        break;
      case Kind::kHashName:
        HashName(value, *field);
        break;
      case Kind::kInfo:
        field->text(parts_) = Info(value, *field);
        break;
      case Kind::kText:
      case Kind::kFile:
        field->text(parts_) = String(value, *field);
        break;
      case Kind::kCount:
        field->count(parts_) = Count(value, *field);
        break;
      case Kind::kHash:
        field->hash(parts_) = Hash(value, *field);
        break;
      case Kind::kObject:
      case Kind::kArray:
        WrongType(*field);
    }
    return true;
  }

  [[noreturn]] void WrongType(const Field& field) const {
    const std::string name(field.name);
    switch (field.kind) {
      case Kind::kVersion:
        Fault("format version is not a whole number; this program reads version " + std::to_string(kModFormatVersion));
      case Kind::kHashName:
      case Kind::kInfo:
      case Kind::kText:
      case Kind::kFile:
        Fault("\"" + name + "\" is not a string");
      case Kind::kCount:
        Fault("\"" + name + "\" is not a whole number from 0 to " + std::to_string(kMaxFileLength));
      case Kind::kHash:
        Fault("\"" + name + "\" is not 32 hexadecimal digits");
      case Kind::kObject:
        Fault("\"" + name + "\" is not an object");
      case Kind::kArray:
        Fault("\"" + name + "\" is not an array");
    }
    Fault("\"" + name + "\" is not of its type");  // every kind is named above
  }

  void Version(const Value& value, const Field& field) const {
    if (value.kind == Value::kUnsigned && value.whole == uint64_t{kModFormatVersion}) return;
    if (value.kind == Value::kUnsigned || value.kind == Value::kInteger)
      Fault("format version " +
            (value.kind == Value::kUnsigned ? std::to_string(value.whole) : std::to_string(value.integer)) +
            " is not known; this program reads version " + std::to_string(kModFormatVersion));
    WrongType(field);
  }

  void HashName(const Value& value, const Field& field) const {
    if (value.kind != Value::kString) WrongType(field);
    if (*value.text != kModHashName)
      Fault("hash \"" + ShownText(*value.text) + "\" is not known; this program reads \"" + kModHashName + "\"");
  }

  std::string String(const Value& value, const Field& field) const {
    if (value.kind != Value::kString) WrongType(field);
    return *value.text;
  }

  // Text for people: a string (UTF-8, as the parser has checked), bounded.
  std::string Info(const Value& value, const Field& field) const {
    std::string text = String(value, field);
    if (text.size() > kMaxModInfoLength)
      Fault("\"" + std::string(field.name) + "\" is longer than " + std::to_string(kMaxModInfoLength) + " bytes");
    return text;
  }

  // A count or a length: a whole number from 0 to what a database can hold.
  int64_t Count(const Value& value, const Field& field) const {
    if (value.kind != Value::kUnsigned || value.whole > uint64_t(kMaxFileLength)) WrongType(field);
    return static_cast<int64_t>(value.whole);
  }

  Hash128 Hash(const Value& value, const Field& field) const {
    if (value.kind != Value::kString) WrongType(field);
    const auto hash = HashFromHex(*value.text);
    if (!hash) WrongType(field);
    return *hash;
  }

  const std::string& jsonPath_;
  Parts parts_;
  std::vector<ModMotion> motions_;
  In in_ = In::kNothing;
  int depth_ = 0;
  int skipping_ = 0;  // how deep inside a value that is passed over; 0 when in none
  std::string key_;
  std::array<bool, kFieldCount> seen_{};  // by the field's place in kFields
  size_t errorPosition_ = 0;
};

// Raises ModError for the first entry that names a motion an earlier entry
// named: sorting positions keeps memory at one number per motion.
void RefuseMotionsNamedTwice(const std::vector<ModMotion>& motions, const std::string& jsonPath) {
  std::vector<size_t> order(motions.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto key = [&](size_t i) { return std::tie(motions[i].name, motions[i].occurrence); };
  // Being stable, the sort keeps equal motions in list order, so order[k] is the later of two
  // equal neighbours. With names b, a, b, a, all occurrence 0, the order is 1, 3, 0, 2; the
  // repeats are 3 and 2, and entry 2 is reported.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
  // The size, which is no valid index, stands for no repeat found.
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
  // text[cut] is the first byte left out. If a two-byte character fills bytes 79 and 80, byte 80
  // is a continuation byte, so the cut moves to 79 and drops the character whole. Escaping comes
  // after the cut, so no escape is split, though the result may exceed 80 bytes.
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
                                   {"index", motion.position},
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
  // Text after the closing brace makes sax_parse fail even though the reader has finished. Faults
  // in the content do not come this way: they leave sax_parse as a ModError.
  if (!json::sax_parse(text, &reader) || !reader.finished())
    throw ModError(jsonPath + ": is not valid JSON (at byte " + std::to_string(reader.errorPosition()) + ")");
  Mod mod;
  mod.info = std::move(reader.info());
  mod.motions = std::move(reader.motions());
  RefuseMotionsNamedTwice(mod.motions, jsonPath);
  return mod;
}

}  // namespace motion::mod
