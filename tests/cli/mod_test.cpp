// diff and apply end to end: the real binary against databases built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <functional>
#include <map>
#include <sstream>
#include <utility>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/format/name_escape.h"
#include "motion/mod/record_hash.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/mod_databases.h"
#include "tests/support/database_builder.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::AppendWord;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Json = nlohmann::json;
using cli_tests::Database;
using cli_tests::Long;
using cli_tests::Motion;
using cli_tests::Short;

cli::ApplySettings Output(const std::string& output) {
  cli::ApplySettings settings;
  settings.output = output;
  return settings;
}

// The base of every apply case, and the same with two motions changed: the
// first "Run" grows, the second keeps its length with other bytes.
std::vector<Motion> Base() {
  return {{"Walk", Short('w')},
          {"Run", Long(2, 1, 'r')},
          {"Idle", Short('i')},
          {"Run", Short('R')},
          {"Jump", Short('j')}};
}
std::vector<Motion> Modded() {
  std::vector<Motion> m = Base();
  m[1].record = Long(3, 2, 'N');
  m[3].record = Short('S');
  return m;
}

struct ModFixture : ::testing::Test {
  TempDir scratch;
  TempDir dir;
  std::string base = dir.File("base.dat");
  std::string modded = dir.File("modded.dat");
  std::string mod = dir.File("mod");
  std::string out = dir.File("out.dat");

  void SetUp() override {
    WriteFile(base, Database(Base()));
    WriteFile(modded, Database(Modded()));
    const Result made = RunCli(scratch, {"diff", base, modded, "--write-mod", mod});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  Result Apply(const std::string& database, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"apply", database, mod, "--output", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(scratch, args);
  }
};

TEST_F(ModFixture, ApplyChecksEachBaseBeforeWriting) {
  struct Case {
    const char* what;
    std::vector<Motion> database;
    std::vector<std::string> options;
    int status;
    std::vector<Motion> expected;  // empty: no output is written
    std::vector<std::string> errorHas;
  };
  std::vector<Motion> moved = Base();  // a record outside the mod changes length: every offset after moves
  moved[0].record = Long(4, 4, 'W');
  std::vector<Motion> movedModded = Modded();
  movedModded[0].record = moved[0].record;
  std::vector<Motion> conflict = Base();  // someone else's second "Run"
  conflict[3].record = Short('X');
  std::vector<Motion> conflictForced = Modded();
  std::vector<Motion> missing = Base();  // no second "Run", no "Idle" to tell it by
  missing.erase(missing.begin() + 3);
  std::vector<Motion> halfApplied = Base();
  halfApplied[1].record = Long(3, 2, 'N');
  const std::vector<Case> cases = {
      {"the same base", Base(), {}, 0, Modded(), {}},
      {"offsets moved", moved, {}, 0, movedModded, {}},
      {"a conflict is refused", conflict, {}, 1, {}, {"neither the mod's base", "\"Run\" occurrence 1"}},
      {"a conflict with --force", conflict, {"--force"}, 0, conflictForced, {}},
      {"a missing motion", missing, {}, 1, {}, {"not in the database", "\"Run\" occurrence 1"}},
      {"one motion already applied", halfApplied, {}, 0, Modded(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(testing_support::PathOf(out));
    const std::string database = dir.File("case.dat");
    WriteFile(database, Database(c.database));
    const Result result = Apply(database, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const std::string& part : c.errorHas) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    if (c.expected.empty()) {
      EXPECT_FALSE(FileExists(out));
    } else {
      ASSERT_TRUE(FileExists(out));
      EXPECT_TRUE(ReadFile(out) == Database(c.expected));
    }
    EXPECT_EQ(ReadFile(database), Database(c.database));  // only ever read
  }
}

// A database that holds the mod already: without --output nothing is
// written, as there is nothing to do; an output that was named gets the
// database unchanged, and is told so on standard error. Standard output
// keeps to its motion lines, unless it carries the database.
TEST_F(ModFixture, AnAlreadyAppliedModWritesTheUnchangedDatabaseOnlyToAnOutputNamed) {
  const std::string streamed = dir.File("streamed.dat");
  struct Case {
    const char* what;
    std::vector<std::string> output;
    std::string written;  // "" for none
    std::string said;     // on stderr
  };
  const std::vector<Case> cases = {
      {"no --output", {}, "", "nothing is written"},
      {"--output FILE", {"--output", out}, out, motion::EscapeName(out) + " holds it unchanged"},
      {"--output -", {"--output", "-"}, streamed, "standard output holds it unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(testing_support::PathOf(out));
    std::vector<std::string> args = {"apply", modded, mod};
    args.insert(args.end(), c.output.begin(), c.output.end());
    const bool toStream = c.written == streamed;
    const Result result = RunCli(scratch, args, toStream ? streamed : "");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("already applied"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    const std::string lines = "skipped\t1\tRun\nskipped\t3\tRun\n";
    if (toStream) {
      EXPECT_NE(result.err.find(lines), std::string::npos) << result.err;
    } else {
      EXPECT_EQ(result.out, lines);
    }
    EXPECT_FALSE(FileExists(modded + "_new"));
    if (c.written.empty()) {
      EXPECT_FALSE(FileExists(out));
    } else {
      ASSERT_TRUE(FileExists(c.written));
      EXPECT_TRUE(ReadFile(c.written) == ReadFile(modded));
    }
  }
}

// The mod changes only the second "Run"; the first is someone else's. Found
// by occurrence, the second is the base and the first is left alone.
TEST_F(ModFixture, DuplicateNamesAreMatchedByOccurrence) {
  std::vector<Motion> secondOnly = Base();
  secondOnly[3].record = Short('S');
  WriteFile(modded, Database(secondOnly));
  std::filesystem::remove_all(testing_support::PathOf(mod));
  ASSERT_EQ(RunCli(scratch, {"diff", base, modded, "--write-mod", mod}).status, 0);

  std::vector<Motion> othersFirst = Base();
  othersFirst[1].record = Short('O');
  const std::string database = dir.File("case.dat");
  WriteFile(database, Database(othersFirst));
  const Result result = Apply(database);
  ASSERT_EQ(result.status, 0) << result.err;
  std::vector<Motion> expected = othersFirst;
  expected[3].record = Short('S');
  EXPECT_TRUE(ReadFile(out) == Database(expected));
}

// Names are found by their bytes in the database: Windows-1252 characters
// above 0x7F (0x81 has no character and decodes to U+0081), and a zero
// inside a field, which decoding drops, so "R\0un" is a "Run" wherever its
// zero stands. A name no field can hold is missing, not an error.
TEST(ModNames, MatchTheDatabaseBytesOfEachName) {
  TempDir scratch, dir;
  const std::string euro("\x80\xE9\x81", 3);  // "€é\u0081"
  auto names = [&](const std::string& firstRun) {
    return std::vector<Motion>{{euro, Short('e')}, {firstRun, Short('f')}, {"Run", Short('r')}, {"Runs", Short('s')}};
  };
  const std::vector<Motion> a = names(std::string("R\0un", 4));
  std::vector<Motion> b = a;
  b[0].record = Short('E');
  b[2].record = Long(2, 1, 'R');
  const std::string pathA = dir.File("a.dat"), pathB = dir.File("b.dat"), mod = dir.File("mod");
  WriteFile(pathA, Database(a));
  WriteFile(pathB, Database(b));
  ASSERT_EQ(RunCli(scratch, {"diff", pathA, pathB, "--write-mod", mod}).status, 0);
  const Json json = Json::parse(ReadFile(mod + "/mod.json"));
  ASSERT_EQ(json["motions"].size(), 2u);
  EXPECT_EQ(json["motions"][0]["name"], "\xE2\x82\xAC\xC3\xA9\xC2\x81");
  EXPECT_EQ(json["motions"][1]["name"], "Run");
  EXPECT_EQ(json["motions"][1]["occurrence"], 1);  // the "R\0un" field is the first "Run"

  // The zero of the first "Run" stands elsewhere in this copy: still a "Run".
  std::vector<Motion> other = names(std::string("Ru\0n", 4));
  const std::string pathOther = dir.File("other.dat"), out = dir.File("out.dat");
  WriteFile(pathOther, Database(other));
  const Result applied = RunCli(scratch, {"apply", pathOther, mod, "--output", out});
  ASSERT_EQ(applied.status, 0) << applied.err;
  other[0].record = b[0].record;
  other[2].record = b[2].record;
  EXPECT_TRUE(ReadFile(out) == Database(other));

  // Names no field can hold: a character outside the code page, U+0000, and
  // more than 17 bytes.
  std::filesystem::remove(testing_support::PathOf(out));
  Json changed = json;
  changed["motions"][0]["name"] = "Run\xE2\x98\x83";
  changed["motions"][1]["name"] = std::string("R\0un", 4);
  Json third = changed["motions"][1];
  third["name"] = "RunRunRunRunRunRun";
  third["occurrence"] = 0;
  changed["motions"].push_back(third);
  WriteFile(mod + "/mod.json", changed.dump());
  const Result missing = RunCli(scratch, {"apply", pathA, mod, "--output", out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("3 motions of the mod are not in the database"), std::string::npos) << missing.err;
  EXPECT_FALSE(FileExists(out));
}

TEST_F(ModFixture, WriteModHoldsTheChangedRecordsAndTheirBases) {
  const Json json = Json::parse(ReadFile(mod + "/mod.json"));
  ASSERT_EQ(json.at("motions").size(), 2u);
  const Json& first = json.at("motions").at(0);
  EXPECT_EQ(first.at("name"), "Run");
  EXPECT_EQ(first.at("occurrence"), 0);
  EXPECT_EQ(first.at("index"), 1);
  EXPECT_EQ(first.at("base").at("length"), Long(2, 1, 'r').size());
  EXPECT_EQ(first.at("length"), Long(3, 2, 'N').size());
  EXPECT_EQ(first.at("file"), "000001-Run.bin");
  EXPECT_TRUE(ReadFile(mod + "/000001-Run.bin") == Long(3, 2, 'N'));
  motion::mod::Hasher hasher;
  const std::string record = Long(3, 2, 'N');
  hasher.Update(record.data(), record.size());
  EXPECT_EQ(first.at("hash"), motion::mod::HashToHex(hasher.Digest()));
  const Json& second = json.at("motions").at(1);
  EXPECT_EQ(second.at("occurrence"), 1);
  EXPECT_EQ(second.at("file"), "000003-Run.bin");
  // Keys in the order a person reads them, the format version first.
  const std::string text = ReadFile(mod + "/mod.json");
  EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"hash\": \"xxh3-128\",\n  \"game_database\": {\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n  \"motions\": [\n    {\n      \"name\": \"Run\",\n      \"occurrence\": 0,\n"
                      "      \"index\": 1,\n      \"base\": {\n        \"length\": "),
            std::string::npos)
      << text;
}

TEST_F(ModFixture, BadModJsonIsRefusedWithOneLineAndNothingOutsideIsRead) {
  const Json good = Json::parse(ReadFile(mod + "/mod.json"));
  // A file outside the folder with exactly the bytes the mod expects: the
  // only thing that can refuse it is where it lies.
  const std::string record = ReadFile(mod + "/000001-Run.bin");
  WriteFile(dir.File("outside.bin"), record);
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::string raw;  // replaces the JSON when not empty
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"not JSON", nullptr, "{\"version\": 1,", "is not valid JSON"},
      {"not an object", nullptr, "[1, 2]", "is not a JSON object"},
      {"unknown version", [](Json& j) { j["version"] = 2; }, "", "format version 2 is not known"},
      {"unknown hash", [](Json& j) { j["hash"] = "md5"; }, "", "hash \"md5\" is not known"},
      {"missing version", [](Json& j) { j.erase("version"); }, "", "missing field \"version\""},
      {"missing file", [](Json& j) { j["motions"][0].erase("file"); }, "", "motions[0]: missing field \"file\""},
      {"missing base hash", [](Json& j) { j["motions"][1]["base"].erase("hash"); }, "",
       "motions[1].base: missing field \"hash\""},
      {"negative length", [](Json& j) { j["motions"][0]["length"] = -1; }, "", "\"length\" is not a whole number"},
      {"bad hash text", [](Json& j) { j["motions"][0]["hash"] = "xyz"; }, "", "not 32 hexadecimal digits"},
      {"a file above the folder", [](Json& j) { j["motions"][0]["file"] = "../outside.bin"; }, "",
       "leaves the mod folder"},
      {"a backslash path above", [](Json& j) { j["motions"][0]["file"] = "..\\outside.bin"; }, "",
       "leaves the mod folder"},
      {"an absolute file", [&](Json& j) { j["motions"][0]["file"] = dir.File("outside.bin"); }, "",
       "is an absolute path"},
      {"a drive letter", [](Json& j) { j["motions"][0]["file"] = "C:outside.bin"; }, "", "is an absolute path"},
      {"a subfolder", [](Json& j) { j["motions"][0]["file"] = "sub/x.bin"; }, "", "not a plain file name"},
      {"a length that disagrees", [](Json& j) { j["motions"][0]["length"] = j["motions"][0]["length"].get<int>() + 1; },
       "", "mod.json says"},
      {"a hash that disagrees", [](Json& j) { j["motions"][0]["hash"] = std::string(32, '0'); }, "",
       "is not the one mod.json gives"},
      {"a motion twice", [](Json& j) { j["motions"][1]["occurrence"] = 0; }, "", "is listed twice"},
      {"a missing file", [](Json& j) { j["motions"][0]["file"] = "gone.bin"; }, "", "gone.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json edited = good;
    if (c.edit) c.edit(edited);
    WriteFile(mod + "/mod.json", c.raw.empty() ? edited.dump() : c.raw);
    const Result result = Apply(base);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.errorHas), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(FileExists(out));
  }
  // A link inside the folder that leads out of it is not followed, where
  // the system lets a test make one.
  Json linked = good;
  linked["motions"][0]["file"] = "link.bin";
  WriteFile(mod + "/mod.json", linked.dump());
  std::error_code linkFailure;
  std::filesystem::create_symlink(testing_support::PathOf(dir.File("outside.bin")),
                                  testing_support::PathOf(mod + "/link.bin"), linkFailure);
  if (linkFailure) {
    std::cout << "not checked here: a symbolic link in the mod folder (" << linkFailure.message() << ")\n";
    return;
  }
  const Result result = Apply(base);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("is a symbolic link"), std::string::npos) << result.err;
  EXPECT_FALSE(FileExists(out));
}

// A hand-built pair: one motion changed in length, one only in A, one only
// in B, and a duplicate name whose second occurrence is the same in both and
// whose third is only in B.
TEST(ModDiff, ReportsChangedAndLoneMotionsByNameAndOccurrence) {
  TempDir scratch, dir;
  const std::string a = dir.File("a.dat"), b = dir.File("b.dat");
  WriteFile(a, Database({{"Walk", Short('w')}, {"Run", Short('r')}, {"Idle", Short('i')}, {"Run", Short('R')}}));
  WriteFile(b, Database({{"Walk", Short('w')},
                         {"Run", Long(2, 0, 'n')},
                         {"Run", Short('R')},
                         {"New\x01", Short('x')},
                         {"Run", Short('z')}}));

  const Result text = RunCli(scratch, {"diff", a, b});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(text.out, "changed\t1\t1\t112\t136\tRun\nonly-a\t2\tIdle\nonly-b\t3\tNew\\x01\nonly-b\t4\tRun\n");

  const Result json = RunCli(scratch, {"diff", "--json", a, b});
  EXPECT_EQ(json.status, 1) << json.err;
  EXPECT_EQ(Json::parse(json.out), Json::parse(R"({
              "changed": [{"name": "Run", "occurrence": 0, "index_a": 1, "index_b": 1, "length_a": 112,
                           "length_b": 136}],
              "only_in_a": [{"name": "Idle", "occurrence": 0, "index": 2}],
              "only_in_b": [{"name": "New\u0001", "occurrence": 0, "index": 3},
                            {"name": "Run", "occurrence": 2, "index": 4}],
              "header_differs": false, "index_table_differs": false, "section_word_differs": false,
              "order_differs": false, "tail_differs": false})"));

  const Result same = RunCli(scratch, {"diff", a, a});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");

  // The lone motions are reported and left out of a mod; the mod written
  // is the command done.
  const Result written = RunCli(scratch, {"diff", a, b, "--write-mod", dir.File("mod")});
  EXPECT_EQ(written.status, 0);
  EXPECT_NE(written.err.find("3 motions found in one database only left out"), std::string::npos) << written.err;
  EXPECT_EQ(Json::parse(ReadFile(dir.File("mod") + "/mod.json")).at("motions").size(), 1u);
}

// A mod carries records only: what else differs is said on standard error
// once the mod is written, and nothing when nothing else does.
TEST(ModDiff, WriteModSaysWhichOtherDifferencesTheModLeavesOut) {
  TempDir scratch, dir;
  const std::vector<Motion> motions = {{"Walk", Short('w')}, {"Run", Short('r')}};
  const std::string a = dir.File("a.dat");
  WriteFile(a, Database(motions));
  std::vector<Motion> changed = motions;
  changed[1].record = Long(2, 0, 'n');
  const std::string b = Database(changed);
  const size_t header = 10, indexTable = 312 + 17 * motions.size();
  ASSERT_EQ(b[indexTable], 'i');
  struct Case {
    std::vector<size_t> bytes;  // flipped in B
    std::string said;           // "" for no line
  };
  const Case cases[] = {
      {{}, ""},
      {{header}, "the mod leaves out what else differs, the header: a mod carries records only"},
      {{indexTable}, "the mod leaves out what else differs, the index table: "},
      {{header, indexTable}, "the mod leaves out what else differs, the header and the index table: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::string edited = b;
    for (size_t at : c.bytes) edited[at] = 'X';
    WriteFile(dir.File("b.dat"), edited);
    std::filesystem::remove_all(dir.File("mod"));
    const Result written = RunCli(scratch, {"diff", a, dir.File("b.dat"), "--write-mod", dir.File("mod")});
    EXPECT_EQ(written.status, 0) << written.err;
    if (c.said.empty())
      EXPECT_EQ(written.err, "");
    else
      EXPECT_NE(written.err.find(c.said), std::string::npos) << written.err;
    EXPECT_TRUE(FileExists(dir.File("mod") + "/mod.json"));
  }
}

// Trouble is 2, as cmp and diff(1) have it: a script tells it from "differ".
TEST(ModDiff, AFileThatFailsIsTroubleNotADifference) {
  TempDir scratch, dir;
  const std::string a = dir.File("a.dat"), cut = dir.File("cut.dat");
  const std::string whole = Database({{"Walk", Short('w')}, {"Run", Short('r')}});
  WriteFile(a, whole);
  WriteFile(cut, whole.substr(0, whole.size() - 60));  // the last record runs past the end

  const Result cutShort = RunCli(scratch, {"diff", a, cut});
  EXPECT_EQ(cutShort.status, 2);
  EXPECT_EQ(cutShort.out, "");
  EXPECT_NE(cutShort.err.find(cut + ": Read beyond end of file"), std::string::npos) << cutShort.err;

  const Result missing = RunCli(scratch, {"diff", dir.File("none.dat"), a});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("none.dat"), std::string::npos) << missing.err;

  EXPECT_EQ(RunCli(scratch, {"diff", a}).status, 2);
  EXPECT_EQ(RunCli(scratch, {"diff", a, "-"}).status, 2);
  EXPECT_EQ(RunCli(scratch, {"apply", a}).status, 2);
}

// Names that no file system takes as they are still give distinct, plain
// file names.
TEST(ModDiff, RecordFileNamesAreSafeOnEverySystem) {
  TempDir scratch, dir;
  const std::string a = dir.File("a.dat"), b = dir.File("b.dat");
  const std::vector<std::string> names = {"CON", "a/b\\c:d*", "..", "\xE9t\xE9", "run", "Run", ""};
  std::vector<Motion> before, after;
  for (size_t i = 0; i < names.size(); ++i) {
    before.push_back({names[i], Short('a')});
    after.push_back({names[i], Short('b')});
  }
  WriteFile(a, Database(before));
  WriteFile(b, Database(after));
  const Result written = RunCli(scratch, {"diff", a, b, "--write-mod", dir.File("mod")});
  ASSERT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  std::vector<std::string> files;
  const Json json = Json::parse(ReadFile(dir.File("mod") + "/mod.json"));
  for (const Json& m : json.at("motions")) files.push_back(m.at("file").get<std::string>());
  EXPECT_EQ(files, (std::vector<std::string>{"000000-CON.bin", "000001-a_b_c_d_.bin", "000002-...bin", "000003-_t_.bin",
                                             "000004-run.bin", "000005-Run.bin", "000006.bin"}));
  // And the folder applies back to A.
  const Result applied = RunCli(scratch, {"apply", a, dir.File("mod"), "--output", dir.File("out.dat")});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_TRUE(ReadFile(dir.File("out.dat")) == ReadFile(b));
}

// A copy of the mod folder as diff wrote it, for each case to start from.
void CopyFolder(const std::string& from, const std::string& to) {
  std::filesystem::remove_all(testing_support::PathOf(to));
  std::filesystem::copy(testing_support::PathOf(from), testing_support::PathOf(to));
}

// Points motion `i` of the mod at `file`, with the length and hash of `bytes`.
void Describe(Json& json, size_t i, const std::string& file, const std::string& bytes) {
  json["motions"][i]["file"] = file;
  json["motions"][i]["length"] = bytes.size();
  json["motions"][i]["hash"] = motion::mod::HashToHex(motion::mod::HashBytes(bytes.data(), bytes.size()));
}

// Section 1: what apply splices is what it checked, and only a whole record.
TEST_F(ModFixture, ApplyWritesExactlyTheBytesItChecked) {
  const std::string pristine = dir.File("pristine");
  CopyFolder(mod, pristine);
  const Json good = Json::parse(ReadFile(mod + "/mod.json"));
  const std::string firstRecord = Long(3, 2, 'N');
  std::vector<Motion> bothFromFirst = Base();  // both "Run"s take the first one's new record
  bothFromFirst[1].record = firstRecord;
  bothFromFirst[3].record = firstRecord;
  std::vector<Motion> secondLonger = Base();
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // a reason to skip, or ""
    std::vector<std::string> options;
    int status;
    std::vector<Motion> expected;  // empty: no output is written
    std::string errorHas;
  };
  auto edit = [&](const std::function<void(Json&)>& change) {
    Json json = good;
    change(json);
    WriteFile(mod + "/mod.json", json.dump());
  };
  auto link = [&](const std::string& target, const std::string& name) {
    std::error_code failure;
    std::filesystem::create_symlink(testing_support::PathOf(target), testing_support::PathOf(mod + "/" + name),
                                    failure);
    return failure ? "cannot make a symbolic link here: " + failure.message() : std::string();
  };
  const std::string longer = Short('S') + "!";
  const std::vector<Case> cases = {
      {"a record one byte longer than its layout, length and hash agreeing",
       [&] {
         WriteFile(mod + "/000003-Run.bin", longer);
         edit([&](Json& j) { Describe(j, 1, "000003-Run.bin", longer); });
         return "";
       },
       {},
       1,
       {},
       "000003-Run.bin: is 113 bytes long, but its own record layout gives 112"},
      {"the same with --force, which does not cover a malformed mod",
       [&] {
         WriteFile(mod + "/000003-Run.bin", longer);
         edit([&](Json& j) { Describe(j, 1, "000003-Run.bin", longer); });
         return "";
       },
       {"--force"},
       1,
       {},
       "is 113 bytes long, but its own record layout gives 112"},
      {"a record too short for the fields that give its length",
       [&] {
         WriteFile(mod + "/000003-Run.bin", "short");
         edit([&](Json& j) { Describe(j, 1, "000003-Run.bin", "short"); });
         return "";
       },
       {},
       1,
       {},
       "is 5 bytes long, too short to hold the record layout it begins"},
      {"mod.json itself a symbolic link",
       [&] {
         std::filesystem::rename(testing_support::PathOf(mod + "/mod.json"),
                                 testing_support::PathOf(dir.File("real.json")));
         return link(dir.File("real.json"), "mod.json");
       },
       {},
       1,
       {},
       "mod.json: is a symbolic link"},
      {"two motions naming one file",
       [&] {
         edit([&](Json& j) { Describe(j, 1, "000001-Run.bin", firstRecord); });
         return "";
       },
       {},
       0,
       bothFromFirst,
       ""},
      {"one file under two names",
       [&] {
         std::error_code failure;
         std::filesystem::create_hard_link(testing_support::PathOf(mod + "/000001-Run.bin"),
                                           testing_support::PathOf(mod + "/same.bin"), failure);
         if (failure) return "cannot make a hard link here: " + failure.message();
         edit([&](Json& j) { Describe(j, 1, "same.bin", firstRecord); });
         return std::string();
       },
       {},
       0,
       bothFromFirst,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyFolder(pristine, mod);
    std::filesystem::remove(testing_support::PathOf(out));
    if (const std::string skip = c.arrange(); !skip.empty()) {
      std::cout << "not checked here: " << c.what << " (" << skip << ")\n";
      continue;
    }
    const Result result = Apply(base, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    if (!c.errorHas.empty()) {
      EXPECT_NE(result.err.find(c.errorHas), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    if (c.expected.empty()) {
      EXPECT_FALSE(FileExists(out));
    } else {
      ASSERT_TRUE(FileExists(out));
      EXPECT_TRUE(ReadFile(out) == Database(c.expected));
    }
  }
}

// Runs `hook` once, as the database is opened: after apply has checked the
// whole mod, and before the splice reads any of it.
class OnDatabaseOpening final : public motion::FileSystemWrapper {
 public:
  OnDatabaseOpening(motion::FileSystem& target, std::string database, std::function<void()> hook)
      : FileSystemWrapper(target), database_(std::move(database)), hook_(std::move(hook)) {}
  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override {
    if (path == database_ && hook_) std::exchange(hook_, nullptr)();
    return FileSystemWrapper::OpenForReading(path, file);
  }

 private:
  std::string database_;
  std::function<void()> hook_;
};

// The race of section 1, made certain: right after its check, a record
// file's name is made to lead to a file of the same length outside the mod.
// The splice reads the handle the check read, never the name again: in
// memory, where the swap leaves the checked file as it was, the output holds
// the checked bytes; on disk, where taking the name away changes the file's
// link count, the splice sees the file changed and writes nothing. Never do
// the outside bytes reach an output.
TEST_F(ModFixture, ARecordSwappedForALinkAfterItsCheckIsNotRead) {
  const std::string outsideBytes = Short('X');
  const std::string outside = dir.File("outside.bin");
  WriteFile(outside, outsideBytes);
  testing_support::MemoryFileSystem memory;
  memory.WriteFile("base.dat", ReadFile(base));
  memory.CreateFolder("mod");
  for (const char* name : {"mod.json", "000001-Run.bin", "000003-Run.bin"})
    memory.WriteFile(std::string("mod/") + name, ReadFile(mod + "/" + name));
  struct Case {
    const char* what;
    motion::FileSystem& system;
    std::string database, folder, output;
    std::function<std::string()> swap;  // a reason the swap could not be made, or ""
    int status;
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"in memory", memory, "base.dat", "mod", "out.dat",
       [&] {
         memory.WriteFile("mod/000003-Run.bin", outsideBytes);
         return std::string();
       },
       0, ""},
      {"on disk, a symbolic link", motion::SystemFileSystem(), base, mod, out,
       [&] {
         const auto record = testing_support::PathOf(mod + "/000003-Run.bin");
         std::error_code failure;
         std::filesystem::remove(record, failure);
         if (!failure) std::filesystem::create_symlink(testing_support::PathOf(outside), record, failure);
         return failure ? failure.message() : std::string();
       },
       1, "000003-Run.bin: A replacement file changed while it was being read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string swapFailure;
    OnDatabaseOpening system(c.system, c.database, [&] { swapFailure = c.swap(); });
    std::ostringstream printed, errors;
    const int status = cli::ApplyCommand(c.database, {c.folder}, Output(c.output), printed, errors, system);
    if (!swapFailure.empty()) {
      std::cout << "not checked here: " << c.what << " (cannot make the swap: " << swapFailure << ")\n";
      continue;
    }
    EXPECT_EQ(status, c.status) << errors.str();
    EXPECT_NE(errors.str().find(c.errorHas), std::string::npos) << errors.str();
    motion::FileInfo info;
    const bool written = !system.Identify(c.output, &info);
    EXPECT_EQ(written, c.status == 0);
    if (written) {
      EXPECT_NE(printed.str().find("replaced\t3\tRun"), std::string::npos) << printed.str();
      EXPECT_TRUE((&c.system == &memory ? *memory.ReadFile(c.output) : ReadFile(c.output)) == Database(Modded()));
    }
  }
}

// Counts the bytes read from each file opened in a folder, by name.
class FolderReadCounter final : public motion::FileSystemWrapper {
 public:
  FolderReadCounter() : FileSystemWrapper(motion::SystemFileSystem()) {}
  std::map<std::string, int64_t> bytesRead, opens;

  std::error_code OpenFolder(const std::string& path, std::unique_ptr<motion::Folder>* folder) override {
    std::unique_ptr<motion::Folder> opened;
    if (std::error_code e = FileSystemWrapper::OpenFolder(path, &opened)) return e;
    *folder = std::make_unique<CountingFolder>(std::move(opened), *this);
    return {};
  }

 private:
  class CountingFile final : public motion::ReadableFileWrapper {
   public:
    CountingFile(std::unique_ptr<motion::ReadableFile> target, int64_t& bytes)
        : ReadableFileWrapper(std::move(target)), bytes_(bytes) {}
    std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
      const std::error_code e = ReadableFileWrapper::ReadAt(buffer, count, offset, done);
      if (!e) bytes_ += static_cast<int64_t>(*done);
      return e;
    }

   private:
    int64_t& bytes_;
  };
  class CountingFolder final : public motion::FolderWrapper {
   public:
    CountingFolder(std::unique_ptr<motion::Folder> target, FolderReadCounter& owner)
        : FolderWrapper(std::move(target)), owner_(owner) {}
    std::error_code OpenForReading(const std::string& name, std::unique_ptr<motion::ReadableFile>* file) override {
      std::unique_ptr<motion::ReadableFile> opened;
      if (std::error_code e = FolderWrapper::OpenForReading(name, &opened)) return e;
      ++owner_.opens[name];
      *file = std::make_unique<CountingFile>(std::move(opened), owner_.bytesRead[name]);
      return {};
    }

   private:
    FolderReadCounter& owner_;
  };
};

// Work in proportion to the mod: a file that many entries name is opened
// and read once for the check, and once more by the splice, whether the
// mod then applies or is refused.
TEST_F(ModFixture, AFileManyEntriesNameIsReadOnce) {
  const std::string shared = Long(3, 2, 'N');
  Json many = Json::parse(ReadFile(mod + "/mod.json"));
  const Json first = many["motions"][0];
  for (int i = 0; i < 300; ++i) {  // motions the database does not have, all naming the first file
    Json entry = first;
    entry["name"] = "Absent" + std::to_string(i);
    many["motions"].push_back(entry);
  }
  struct Case {
    const char* what;
    Json json;
    int status;
    int64_t readsAtMost;  // bytes of the shared file
  };
  Json twice = Json::parse(ReadFile(mod + "/mod.json"));
  Describe(twice, 1, "000001-Run.bin", shared);
  // The check hashes the file and reads the fields that give its layout;
  // the splice copies it, once for each motion it replaces.
  const auto length = static_cast<int64_t>(shared.size());
  const std::vector<Case> cases = {
      {"300 entries, refused as missing", many, 1, 2 * length},
      {"two entries, applied", twice, 0, 4 * length},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(mod + "/mod.json", c.json.dump());
    std::filesystem::remove(testing_support::PathOf(out));
    FolderReadCounter system;
    std::ostringstream printed, errors;
    EXPECT_EQ(cli::ApplyCommand(base, {mod}, Output(out), printed, errors, system), c.status) << errors.str();
    EXPECT_EQ(system.opens["000001-Run.bin"], 1);
    EXPECT_GE(system.bytesRead["000001-Run.bin"], static_cast<int64_t>(shared.size()));
    EXPECT_LE(system.bytesRead["000001-Run.bin"], c.readsAtMost);
  }
}

// Section 2: a stranger's mod.json is refused in one short line, with no
// crash, no control byte on the terminal, and nothing written.
TEST_F(ModFixture, AStrangersModJsonCannotCrashFloodOrTrick) {
  const Json good = Json::parse(ReadFile(mod + "/mod.json"));
  const std::string esc = "\x1B[31m\x1B]0;owned\x07";
  auto with = [&](const std::function<void(Json&)>& change) {
    Json json = good;
    change(json);
    return json.dump();
  };
  struct Case {
    const char* what;
    std::string json;
    std::string errorHas;
  };
  const std::vector<Case> cases = {
      {"120 KB of nested arrays", "{\"extra\": " + std::string(120000, '['), "mod.json: nests deeper than 64 levels"},
      {"nesting in an entry's field that no mod has",
       "{\"version\": 1, \"motions\": [{\"extra\": " + std::string(70, '[') + "]", "nests deeper than 64"},
      {"no motions", with([](Json& j) { j["motions"] = Json::array(); }), "mod.json: lists no motions"},
      {"a length far from the file's", with([](Json& j) { j["motions"][1]["length"] = 2147483647; }),
       "000003-Run.bin: is 112 bytes long; mod.json says 2147483647"},
      {"control bytes in a name listed twice", with([&](Json& j) {
         j["motions"][0]["name"] = esc;
         j["motions"][1]["name"] = esc;
         j["motions"][1]["occurrence"] = 0;
       }),
       "motion \"\\x1B[31m\\x1B]0;owned\\x07\" occurrence 0 is listed twice"},
      {"control bytes in a file name", with([&](Json& j) { j["motions"][0]["file"] = esc; }),
       "mod/\\x1B[31m\\x1B]0;owned\\x07: "},
      {"control bytes in a file name that leaves the folder",
       with([&](Json& j) { j["motions"][0]["file"] = "../" + esc; }), "leaves the mod folder"},
      {"control bytes in the hash's name", with([&](Json& j) { j["hash"] = esc; }),
       "hash \"\\x1B[31m\\x1B]0;owned\\x07\" is not known"},
      {"a name of a megabyte listed twice", with([&](Json& j) {
         j["motions"][0]["name"] = std::string(1 << 20, 'n');
         j["motions"][1]["name"] = std::string(1 << 20, 'n');
         j["motions"][1]["occurrence"] = 0;
       }),
       "nnn...\" occurrence 0 is listed twice"},
      {"a field given twice", "{\"version\": 1, \"version\": 1}", "\"version\" is given twice"},
      {"a version that is text", with([](Json& j) { j["version"] = "1"; }), "format version is not a whole number"},
      {"a length that is a fraction", with([](Json& j) { j["motions"][0]["length"] = 136.0; }),
       "motions[0]: \"length\" is not a whole number"},
      {"a base that is a number", with([](Json& j) { j["motions"][0]["base"] = 1; }),
       "motions[0]: \"base\" is not an object"},
      {"an entry that is a list", with([](Json& j) { j["motions"][1] = Json::array(); }),
       "motions[1]: is not an object"},
      {"bytes after the object", good.dump() + "x", "is not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(mod + "/mod.json", c.json);
    const Result result = Apply(base);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.errorHas), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_LT(result.err.size(), 400u);
    EXPECT_TRUE(std::none_of(result.err.begin(), result.err.end() - 1, [](char ch) {
      return static_cast<unsigned char>(ch) < 0x20;
    })) << result.err;
    EXPECT_FALSE(FileExists(out));
  }
}

// A game update that renamed Run to Run_old and put a new Run in its place:
// the conflict with the database names where the mod's base went, as a
// missing motion's refusal does, in the text and in the JSON.
TEST_F(ModFixture, AConflictWithTheDatabaseNamesTheMotionsHoldingTheBase) {
  std::vector<Motion> updated = Base();
  updated[1].record = Short('x');                   // the game's new Run
  updated.push_back({"Run_old", Long(2, 1, 'r')});  // the first Run's record, the mod's base
  const std::string game = dir.File("game.dat");
  WriteFile(game, Database(updated));

  const Result text = Apply(game);
  EXPECT_EQ(text.status, 1);
  EXPECT_NE(text.err.find("\"Run\" occurrence 0 at 1: the database holds 112 bytes, "), std::string::npos) << text.err;
  EXPECT_NE(text.err.find("; \"Run_old\" (at 5) holds the record this mod was made from\n"), std::string::npos)
      << text.err;
  EXPECT_EQ(text.err.find("occurrence 1 at 3"), std::string::npos) << text.err;  // at its base: no conflict
  EXPECT_FALSE(FileExists(out));

  const Result json = Apply(game, {"--json"});
  EXPECT_EQ(json.status, 1);
  const Json motions = Json::parse(json.out).at("motions");
  ASSERT_EQ(motions.size(), 2u);
  EXPECT_EQ(motions[0].at("outcome"), "conflict");
  EXPECT_EQ(motions[0].at("base_held_by"), Json::parse(R"([{"position": 5, "name": "Run_old"}])"));
  EXPECT_FALSE(motions[1].contains("base_held_by"));

  // Where no motion holds the base, the line ends with the figures.
  updated.pop_back();
  WriteFile(game, Database(updated));
  const Result nowhere = Apply(game);
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_NE(nowhere.err.find("\"Run\" occurrence 0 at 1: "), std::string::npos) << nowhere.err;
  EXPECT_EQ(nowhere.err.find("holds the record"), std::string::npos) << nowhere.err;
  EXPECT_EQ(Json::parse(Apply(game, {"--json"}).out).at("motions")[0].at("base_held_by"), Json::array());
}

// Names from outside the tool (a folder's, a mod's title) reach a terminal
// escaped: in error lines and in --dry-run's lines.
TEST_F(ModFixture, FolderNamesAndTitlesReachTheTerminalEscaped) {
  const std::string evil = dir.File("ev\x1B]0;pwn\x07il");
  const std::string shown = "ev\\x1B]0;pwn\\x07il";
  // A control byte other than the lines' own tabs and ends, or U+202E.
  const auto raw = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\n' && ch != '\t'; }) ||
           text.find("\xE2\x80\xAE") != std::string::npos;
  };
  std::error_code made;
  std::filesystem::create_directory(testing_support::PathOf(evil), made);
  if (made) {  // Windows allows no control character in a name
    std::cout << "not checked here: a folder named with control bytes (" << made.message() << ")\n";
  } else {
    WriteFile(evil + "/mod.json", "{}");
    const Result broken = RunCli(scratch, {"apply", base, evil, "--output", out});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find(shown + "/mod.json: "), std::string::npos) << broken.err;
    EXPECT_FALSE(raw(broken.err)) << broken.err;

    const Result refused = RunCli(scratch, {"diff", base, modded, "--write-mod", evil});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(shown), std::string::npos) << refused.err;
    EXPECT_FALSE(raw(refused.err)) << refused.err;
  }

  const std::string titled = dir.File("titled");
  ASSERT_EQ(RunCli(scratch, {"diff", base, modded, "--write-mod", titled, "--title", "Run \xE2\x80\xAEnur"}).status, 0);
  const Result dry = RunCli(scratch, {"apply", "--dry-run", base, titled});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("title\tRun \\u202Enur\n"), std::string::npos) << dry.out;
  EXPECT_FALSE(raw(dry.out)) << dry.out;
}

}  // namespace
