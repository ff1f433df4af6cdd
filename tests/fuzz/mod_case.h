// How a fuzzer's bytes become a mod to apply: a few record files of any
// name and content in the mod folder, and the rest of the bytes as
// mod.json, applied to one fixed database. In the JSON, "@H0".."@H3" and
// "@L0".."@L3" stand for the hash and length of record file 0..3, and
// "@b0".."@b4" and "@n0".."@n4" for those of the database's records, so
// that a mutation of a seed keeps its hashes right often enough to reach the
// splice. Any byte string decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "motion/mod/record_hash.h"
#include "tests/fuzz/fuzz_case.h"
#include "tests/support/database_builder.h"

namespace fuzzing {

struct ModFile {
  std::string name;
  std::string bytes;
};

struct ModCase {
  bool force = false;
  bool outputNamed = true;  // otherwise DATABASE_new
  std::vector<ModFile> files;
  std::string json;
};

inline constexpr size_t kMaxModFiles = 3;
inline constexpr size_t kMaxModFileName = 12;
inline constexpr size_t kMaxModFileBytes = 400;

inline const std::string kModDatabaseTail = "end";

// The database every mod case applies to: two motions of one name, short
// and long records.
inline testing_support::DatabaseBuilder ModDatabaseBuilder() {
  return testing_support::DatabaseBuilder()
      .Name("Walk")
      .ShortRecord(1)
      .Name("Run")
      .LongRecord(2, 1)
      .Name("Idle")
      .ShortRecord(3)
      .Name("Run")
      .ShortRecord(5)
      .Name("Jump")
      .LongRecord(1, 0)
      .Tail(kModDatabaseTail);
}
inline const std::vector<std::string> kModDatabaseNames = {"Walk", "Run", "Idle", "Run", "Jump"};

// The bytes of a record on its own, as a mod's file holds one.
inline std::string RecordBytes(testing_support::DatabaseBuilder builder) {
  const auto record = builder.Records()[0];
  return builder.Build().substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length));
}

// `json` with its stand-ins replaced.
inline std::string ResolvedModJson(const ModCase& c, const std::string& database,
                                   const std::vector<testing_support::DatabaseBuilder::Record>& records) {
  std::string out;
  for (size_t i = 0; i < c.json.size(); ++i) {
    const char kind = i + 2 < c.json.size() && c.json[i] == '@' ? c.json[i + 1] : 0;
    const int k = kind ? c.json[i + 2] - '0' : -1;
    std::string bytes;
    bool known = false;
    if ((kind == 'H' || kind == 'L') && k >= 0 && k < static_cast<int>(c.files.size())) {
      bytes = c.files[size_t(k)].bytes;
      known = true;
    } else if ((kind == 'b' || kind == 'n') && k >= 0 && k < static_cast<int>(records.size())) {
      bytes = database.substr(size_t(records[size_t(k)].offset), size_t(records[size_t(k)].length));
      known = true;
    }
    if (!known) {
      out += c.json[i];
      continue;
    }
    out += kind == 'H' || kind == 'b' ? motion::mod::HashToHex(motion::mod::HashBytes(bytes.data(), bytes.size()))
                                      : std::to_string(bytes.size());
    i += 2;
  }
  return out;
}

inline ModCase DecodeMod(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  ModCase c;
  const uint8_t flags = in.Take();
  c.force = flags & 1;
  c.outputNamed = !(flags & 2);
  c.files.resize(in.Take() % (kMaxModFiles + 1));
  for (ModFile& file : c.files) {
    file.name = in.TakeBytes(in.Take() % (kMaxModFileName + 1));
    file.bytes = in.TakeBytes(in.Take16() % (kMaxModFileBytes + 1));
  }
  c.json = in.Rest();
  return c;
}

inline std::string EncodeMod(const ModCase& c) {
  std::string out;
  out += static_cast<char>((c.force ? 1 : 0) | (c.outputNamed ? 0 : 2));
  out += static_cast<char>(c.files.size());
  for (const ModFile& file : c.files) {
    out += static_cast<char>(file.name.size());
    out += file.name;
    out += static_cast<char>(file.bytes.size() & 0xFF);
    out += static_cast<char>(file.bytes.size() >> 8);
    out += file.bytes;
  }
  return out + c.json;
}

}  // namespace fuzzing
