// Writes the seed corpus: small valid cases in the fuzz targets' input
// format (fuzz_case.h), one for each kind of database worth starting from;
// and, given a second folder, the mod target's (mod_case.h), one for each
// kind of mod worth starting from. Run as
//   make_seeds FOLDER [MOD_FOLDER]
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_case.h"
#include "tests/fuzz/mod_case.h"
#include "tests/support/temp_dir.h"

using fuzzing::Choice;
using fuzzing::FuzzCase;
using fuzzing::RecordForm;

namespace {

// The selector must stay below 15, the value that marks a long record. Encode writes only the form
// byte for a short one, so K and J are lost.
RecordForm Short(uint8_t selector) { return {selector, 0, 0}; }
RecordForm Long(uint8_t keyCount, uint8_t pairCount) { return {15, keyCount, pairCount}; }

// Decode takes the name count modulo 13, so a count above 12 would not come back as written.
// Records 0, 3, 6 and so on are long, the rest short.
FuzzCase Many(int count) {
  FuzzCase c;
  for (int i = 0; i < count; ++i) {
    c.names.push_back("m" + std::to_string(i));
    c.records.push_back(i % 3 == 0 ? Long(3, 2) : Short(static_cast<uint8_t>(i % 15)));
  }
  c.indexCount = 3;
  c.tail = "end";
  // With five records, position 7 is past the end and only 2 names a record; with twelve, both do.
  // The positions are out of file order.
  c.choices = {{7, "replacement"}, {2, std::string(130, 'x')}};
  return c;
}

// A mod.json of `entries`, each {name, occurrence, file, base record, file number}.
struct Entry {
  std::string name;
  int occurrence;
  std::string file;
  // One digit only, as ResolvedModJson reads a single character after the letter; the same holds
  // for fileNumber.
  int baseRecord;
  int fileNumber;
};
std::string ModJson(const std::vector<Entry>& entries) {
  std::string json = "{\"version\": 1, \"hash\": \"xxh3-128\", \"motions\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::string b = std::to_string(e.baseRecord), f = std::to_string(e.fileNumber);
    json += (i ? ", " : "") + std::string("{\"name\": \"") + e.name +
            "\", \"occurrence\": " + std::to_string(e.occurrence) + ", \"index\": " + b +
            ", \"base\": {\"length\": @n" + b + ", \"hash\": \"@b" + b + "\"}, \"file\": \"" + e.file +
            "\", \"length\": @L" + f + ", \"hash\": \"@H" + f + "\"}";
  }
  return json + "]}";
}

void WriteModSeeds(const std::string& folder) {
  using fuzzing::ModCase;
  using testing_support::DatabaseBuilder;
  const std::string longRecord = fuzzing::RecordBytes(DatabaseBuilder().Name("x").LongRecord(3, 2));
  const std::string shortRecord = fuzzing::RecordBytes(DatabaseBuilder().Name("x").ShortRecord(7));
  ModCase twoMotions;
  twoMotions.files = {{"a.bin", longRecord}, {"b.bin", shortRecord}};
  // The two motions called Run are records 1 and 3 of the fixed database, hence occurrence 0 with
  // base 1 and occurrence 1 with base 3.
  twoMotions.json = ModJson({{"Run", 0, "a.bin", 1, 0}, {"Run", 1, "b.bin", 3, 1}});
  ModCase oneFileTwice = twoMotions;
  oneFileTwice.json = ModJson({{"Run", 0, "a.bin", 1, 0}, {"Jump", 0, "a.bin", 4, 0}});
  ModCase conflictForced = twoMotions;
  conflictForced.force = true;
  conflictForced.json = ModJson({{"Walk", 0, "b.bin", 2, 1}});  // the base of another record
  ModCase notWhole = twoMotions;
  notWhole.files[1].bytes += "!";
  ModCase defaultOutput = twoMotions;
  defaultOutput.outputNamed = false;
  // What a mod says of itself, and a stored base, change nothing in applying it.
  ModCase withInfo = twoMotions;
  withInfo.json.replace(withInfo.json.find("\"motions\""), 0,
                        "\"title\": \"Run \\u001b[31m\", \"author\": \"A\", \"mod_version\": \"1\", "
                        "\"description\": \"D\", \"game_database\": {\"length\": 5, \"hash\": \"@b1\"}, ");
  // Only the first entry matches first: this reopens its base object to add a file name. No such
  // file is in the mod folder.
  withInfo.json.replace(withInfo.json.find("\"}, \"file\""), 2, "\", \"file\": \"a.base.bin\"}");
  const std::vector<std::pair<const char*, ModCase>> seeds = {
      {"two-motions", twoMotions},      {"one-file-twice", oneFileTwice},  {"conflict-forced", conflictForced},
      {"not-a-whole-record", notWhole}, {"default-output", defaultOutput}, {"with-info-and-a-base", withInfo},
  };
  for (const auto& [name, seed] : seeds) testing_support::WriteFile(folder + "/" + name, fuzzing::EncodeMod(seed));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make_seeds FOLDER [MOD_FOLDER]\n");
    return 2;
  }
  struct Seed {
    const char* name;
    FuzzCase fuzzCase;
  };
  FuzzCase noNames;
  noNames.tail = "tail";
  noNames.choices = {{0, "r"}};
  FuzzCase oneShort;
  oneShort.names = {"Walk"};
  oneShort.records = {Short(0)};
  oneShort.choices = {{0, std::string(200, 'R')}};
  FuzzCase shortAndLong;
  shortAndLong.names = {"A", "B"};
  shortAndLong.records = {Short(14), Long(3, 2)};
  shortAndLong.tail = "tail";
  shortAndLong.choices = {{1, "xy"}};
  FuzzCase keyCountOne;
  keyCountOne.names = {"A", "B"};
  keyCountOne.indexCount = 2;
  keyCountOne.records = {Long(1, 0), Short(0)};
  keyCountOne.choices = {{0, ""}};
  FuzzCase oddNames;
  // The explicit length keeps the bytes after the embedded zero. The last two names differ only in
  // case.
  oddNames.names = {std::string("AB\0C\x80\xE9\\\n", 8), "", "ab", "AB"};
  oddNames.records = {Short(3), Long(2, 1), Short(1), Short(2)};
  oddNames.choices = {{1, std::string(112, 'E')}, {3, "z"}};
  FuzzCase keyCountZero = shortAndLong;
  // K - 1 wraps to 4294967295, so the layout rule gives 51539607672 bytes, far past the file's
  // end. The inherited choice selects this record.
  keyCountZero.records = {Short(0), Long(0, 1)};
  FuzzCase cutShort = Many(5);
  // Keeps 599 bytes. Records start at 312 + 17 * 5 + 24 * 3 + 4 = 473 and the first is 164 long,
  // so the cut falls inside it.
  cutShort.cut = 600;
  const std::vector<Seed> seeds = {
      {"no-names", noNames},         {"one-short-record", oneShort},   {"short-and-long", shortAndLong},
      {"k-one-j-zero", keyCountOne}, {"odd-names", oddNames},          {"k-zero", keyCountZero},
      {"many-records", Many(12)},    {"cut-in-the-records", cutShort},
  };
  for (const Seed& seed : seeds)
    testing_support::WriteFile(std::string(argv[1]) + "/" + seed.name, fuzzing::Encode(seed.fuzzCase));
  if (argc == 3) WriteModSeeds(argv[2]);
  return 0;
}
