// What a mod says of itself, the base records it may keep for undoing, and
// --write-mod over a folder that already holds something.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/file/temporary_name.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "motion/mod/mod_json.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_tests::Result;
using cli_tests::RunCli;
using motion::mod::ModDirection;
using motion::mod::ModError;
using motion::mod::ReadMod;
using testing_support::DatabaseBuilder;
using testing_support::FileExists;
using testing_support::FolderContents;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Json = nlohmann::ordered_json;

// A, and two edits of it: one changes Run and Idle, the other only Jump.
DatabaseBuilder Database(int runKeys, int idleSelector, int jumpSelector) {
  return DatabaseBuilder()
      .Name("Walk")
      .ShortRecord(1)
      .Name("Run")
      .LongRecord(static_cast<uint32_t>(runKeys), 1)
      .Name("Idle")
      .ShortRecord(idleSelector)
      .Name("Jump")
      .ShortRecord(jumpSelector)
      .Tail("end");
}

std::string RecordOf(const DatabaseBuilder& builder, size_t index) {
  const auto record = builder.Records()[index];
  return builder.Build().substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length));
}

std::vector<std::string> HiddenFoldersIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (motion::IsHiddenFolderName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  return names;
}

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

struct ModFolderFixture : ::testing::Test {
  TempDir scratch;
  TempDir dir;
  DatabaseBuilder a = Database(2, 2, 3);
  DatabaseBuilder runAndIdle = Database(3, 5, 3);
  DatabaseBuilder jumpOnly = Database(2, 2, 7);
  std::string pathA = dir.File("a.dat");
  std::string pathRunAndIdle = dir.File("run_and_idle.dat");
  std::string pathJumpOnly = dir.File("jump_only.dat");
  std::string mod = dir.File("mod");

  void SetUp() override {
    WriteFile(pathA, a.Build());
    WriteFile(pathRunAndIdle, runAndIdle.Build());
    WriteFile(pathJumpOnly, jumpOnly.Build());
  }
  Result WriteMod(const std::string& b, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"diff", pathA, b, "--write-mod", mod};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunCli(scratch, args);
  }
  Json ModJson() { return Json::parse(ReadFile(mod + "/mod.json")); }
};

// What a mod says of itself is written in the order a person reads it and
// read back as given, however hostile; a terminal only ever sees it escaped.
TEST_F(ModFolderFixture, MetadataRoundTripsAndIsEscapedWhereShown) {
  const std::string hostile = "\x1b]0;owned\x07Run \xE2\x9C\x93";
  const Result written = WriteMod(pathRunAndIdle, {"--title", hostile, "--author", "Ann", "--mod-version", "1.2",
                                                   "--description", "Faster run"});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(Keys(ModJson()), (std::vector<std::string>{"version", "hash", "title", "author", "mod_version",
                                                       "description", "game_database", "motions"}));
  const motion::mod::Mod read = ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward);
  EXPECT_EQ(read.info.title, hostile);
  EXPECT_EQ(read.info.author, "Ann");
  EXPECT_EQ(read.info.modVersion, "1.2");
  EXPECT_EQ(read.info.description, "Faster run");
  ASSERT_TRUE(read.info.gameDatabase.has_value());  // the diff measures A whole
  const std::string bytesA = a.Build();
  EXPECT_EQ(read.info.gameDatabase->length, static_cast<int64_t>(bytesA.size()));
  EXPECT_EQ(read.info.gameDatabase->hash, motion::mod::HashBytes(bytesA.data(), bytesA.size()));
  const std::string shown = motion::mod::ShownText(read.info.title);
  EXPECT_EQ(shown.find_first_of("\x1b\x07"), std::string::npos) << shown;

  // Without any texts, mod.json holds none of their keys.
  ASSERT_EQ(WriteMod(pathRunAndIdle).status, 0);
  EXPECT_FALSE(ModJson().contains("title"));
  EXPECT_TRUE(ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward).info.title.empty());
}

// The database a mod was made from, as the diff measured it, is written
// after the texts and read back.
TEST_F(ModFolderFixture, TheGameDatabaseIsWrittenAsMeasured) {
  motion::FileSet filesA(motion::SystemFileSystem()), filesB(motion::SystemFileSystem());
  motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(filesA, pathA, filesB, pathRunAndIdle);
  const std::string bytesA = a.Build();
  EXPECT_EQ(diff.wholeA.length, static_cast<int64_t>(bytesA.size()));
  EXPECT_EQ(diff.wholeA.hash, motion::mod::HashBytes(bytesA.data(), bytesA.size()));
  motion::mod::WriteModOptions options;
  options.info.title = "T";
  motion::mod::WriteMod(filesB, diff, mod, options);
  filesB.Close();
  EXPECT_EQ(Keys(ModJson()), (std::vector<std::string>{"version", "hash", "title", "game_database", "motions"}));
  const auto game = ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward).info.gameDatabase;
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(game->length, diff.wholeA.length);
  EXPECT_EQ(game->hash, diff.wholeA.hash);
}

// Each new field is checked as the old ones are: one line naming it.
TEST_F(ModFolderFixture, BadMetadataIsRefusedWithOneLine) {
  ASSERT_EQ(WriteMod(pathRunAndIdle).status, 0);
  const Json good = ModJson();
  struct Case {
    const char* what;
    std::function<void(Json&)> spoil;
    std::string raw;  // replaces the whole file when not empty
    std::string expected;
  };
  const std::string rawBadUtf8 = "{\"version\":1,\"hash\":\"xxh3-128\",\"title\":\"\xFF\",\"motions\":[]}";
  const std::vector<Case> cases = {
      {"title too long", [](Json& j) { j["title"] = std::string(4097, 't'); }, "",
       "\"title\" is longer than 4096 bytes"},
      {"author not a string", [](Json& j) { j["author"] = 5; }, "", "\"author\" is not a string"},
      {"description an object", [](Json& j) { j["description"] = Json::object(); }, "",
       "\"description\" is not a string"},
      {"game_database not an object", [](Json& j) { j["game_database"] = "A"; }, "",
       "\"game_database\" is not an object"},
      {"game_database without its hash",
       [](Json& j) {
         j["game_database"] = {{"length", 5}};
       },
       "", "game_database: missing field \"hash\""},
      {"base file outside", [](Json& j) { j["motions"][0]["base"]["file"] = "../a.dat"; }, "", "leaves the mod folder"},
      {"title not UTF-8", nullptr, rawBadUtf8, "is not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json spoiled = good;
    if (c.spoil) c.spoil(spoiled);
    WriteFile(mod + "/mod.json", c.raw.empty() ? spoiled.dump() : c.raw);
    try {
      ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward);
      ADD_FAILURE() << "read";
    } catch (const ModError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

TEST_F(ModFolderFixture, MetadataOptionsNeedWriteModAndAreBounded) {
  const Result alone = RunCli(scratch, {"diff", pathA, pathRunAndIdle, "--title", "T"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--write-mod"), std::string::npos) << alone.err;
  const Result tooLong = WriteMod(pathRunAndIdle, {"--description", std::string(4097, 'd')});
  EXPECT_EQ(tooLong.status, 2);
  EXPECT_FALSE(FileExists(mod));
}

// --with-base stores A's records beside the new ones; read forward the mod
// is what it was, read turned around it puts A's records back.
TEST_F(ModFolderFixture, WithBaseStoresTheBasesAndTheModReadsTurnedAround) {
  const Result written = WriteMod(pathRunAndIdle, {"--with-base"});
  ASSERT_EQ(written.status, 0) << written.err;
  const Json json = ModJson();
  ASSERT_EQ(json["motions"].size(), 2u);
  EXPECT_EQ(json["motions"][0]["base"]["file"], "000001-Run.base.bin");
  EXPECT_EQ(json["motions"][1]["base"]["file"], "000002-Idle.base.bin");
  EXPECT_EQ(ReadFile(mod + "/000001-Run.base.bin"), RecordOf(a, 1));
  EXPECT_EQ(ReadFile(mod + "/000002-Idle.base.bin"), RecordOf(a, 2));
  EXPECT_EQ(ReadFile(mod + "/000001-Run.bin"), RecordOf(runAndIdle, 1));

  {
    // Scoped: the files these hold open are closed before one is damaged
    // below, which Windows would refuse while they are open.
    const motion::mod::Mod forward = ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward);
    motion::mod::Mod reverse = ReadMod(motion::SystemFileSystem(), mod, ModDirection::kReverse);
    ASSERT_EQ(reverse.motions.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const auto& f = forward.motions[i];
      const auto& r = reverse.motions[i];
      EXPECT_EQ(r.name, f.name);
      EXPECT_EQ(r.occurrence, f.occurrence);
      EXPECT_EQ(r.file, f.baseFile);
      EXPECT_EQ(r.baseFile, f.file);
      EXPECT_EQ(r.length, f.baseLength);
      EXPECT_EQ(r.hash, f.baseHash);
      EXPECT_EQ(r.baseLength, f.length);
      EXPECT_EQ(r.baseHash, f.hash);
      // The files opened are the stored bases, A's very records.
      motion::InputFile& file = reverse.files[reverse.fileOf[i]];
      std::string bytes(static_cast<size_t>(file.length()), '\0');
      file.ReadExactAt(bytes.data(), bytes.size(), 0);
      EXPECT_EQ(bytes, RecordOf(a, i + 1));
    }
  }

  // A damaged base is nothing to a forward reading, which never opens it,
  // and refused turned around.
  WriteFile(mod + "/000002-Idle.base.bin", RecordOf(runAndIdle, 2));
  EXPECT_NO_THROW(ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward));
  try {
    ReadMod(motion::SystemFileSystem(), mod, ModDirection::kReverse);
    ADD_FAILURE() << "a damaged base was read";
  } catch (const ModError& e) {
    EXPECT_NE(std::string(e.what()).find("000002-Idle.base.bin: its hash"), std::string::npos) << e.what();
  }
}

TEST_F(ModFolderFixture, AModWithoutBasesCannotBeTurnedAround) {
  ASSERT_EQ(WriteMod(pathRunAndIdle).status, 0);
  try {
    ReadMod(motion::SystemFileSystem(), mod, ModDirection::kReverse);
    ADD_FAILURE() << "read";
  } catch (const ModError& e) {
    EXPECT_NE(std::string(e.what()).find("keeps no base records, so it cannot be undone; --with-base on diff "
                                         "--write-mod makes one that can"),
              std::string::npos)
        << e.what();
  }
  // Only some keep one: the first without is named.
  ASSERT_EQ(WriteMod(pathRunAndIdle, {"--with-base"}).status, 0);
  Json json = ModJson();
  json["motions"][1]["base"].erase("file");
  WriteFile(mod + "/mod.json", json.dump());
  EXPECT_NO_THROW(ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward));
  try {
    ReadMod(motion::SystemFileSystem(), mod, ModDirection::kReverse);
    ADD_FAILURE() << "read";
  } catch (const ModError& e) {
    EXPECT_NE(std::string(e.what()).find("motions[1]: motion \"Idle\" occurrence 0 keeps no base record"),
              std::string::npos)
        << e.what();
  }
}

// --write-mod over what is already at DIR: a mod is replaced whole, with
// none of its files left; anything else is refused before a byte is written.
TEST_F(ModFolderFixture, AFolderHoldingAModIsReplacedWholeAndAnythingElseRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> make;  // null: DIR missing
    bool replaced;
    std::string refusal;
    // The old folder keeps the temporary, which is no file of the mod: it
    // stays under its hidden name until the next run beside it sweeps it.
    bool leftForTheSweep = false;
  };
  const auto oldMod = [&](const std::string& folder) {
    const Result made = RunCli(scratch, {"diff", pathA, pathRunAndIdle, "--write-mod", folder, "--with-base"});
    ASSERT_EQ(made.status, 0) << made.err;
  };
  const std::vector<Case> cases = {
      {"missing", nullptr, true, ""},
      {"empty", [](const std::string& f) { std::filesystem::create_directory(f); }, true, ""},
      {"an older mod with more records", oldMod, true, ""},
      {"an older mod beside a dead run's temporary",
       [&](const std::string& f) {
         oldMod(f);
         WriteFile(f + "/" + motion::HiddenTemporaryName(), "partial");
       },
       true, "", true},
      {"a mod and a file of the user's",
       [&](const std::string& f) {
         oldMod(f);
         WriteFile(f + "/notes.txt", "mine");
       },
       false, "holds \"notes.txt\", which is not part of the mod there"},
      {"a mod and a subfolder",
       [&](const std::string& f) {
         oldMod(f);
         std::filesystem::create_directory(f + "/000001-Run.bin.d");
       },
       false, "holds the folder \"000001-Run.bin.d\", which no mod holds"},
      {"files but no mod.json",
       [](const std::string& f) {
         std::filesystem::create_directory(f);
         WriteFile(f + "/000001-Run.bin", "x");
       },
       false, "holds \"000001-Run.bin\" and no mod.json"},
      {"a mod.json that is no mod",
       [](const std::string& f) {
         std::filesystem::create_directory(f);
         WriteFile(f + "/mod.json", "{\"version\": 2}");
       },
       false, "holds a mod.json that is no mod ("},
  };
  const std::string jumpRecord = "000003-Jump.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(mod);
    if (c.make) c.make(mod);
    const auto before = FileExists(mod) ? FolderContents(mod) : std::map<std::string, std::string>();
    const Result written = WriteMod(pathJumpOnly);
    if (c.replaced) {
      EXPECT_EQ(written.status, 0) << written.err;
      std::map<std::string, std::string> after = FolderContents(mod);
      std::vector<std::string> names;
      for (const auto& [name, bytes] : after) names.push_back(name);
      EXPECT_EQ(names, (std::vector<std::string>{jumpRecord, "mod.json"}));
      EXPECT_EQ(after[jumpRecord], RecordOf(jumpOnly, 3));
      EXPECT_NO_THROW(ReadMod(motion::SystemFileSystem(), mod, ModDirection::kForward));
    } else {
      EXPECT_EQ(written.status, 2);
      EXPECT_EQ(written.out, "");
      EXPECT_NE(written.err.find(c.refusal), std::string::npos) << written.err;
      EXPECT_EQ(std::count(written.err.begin(), written.err.end(), '\n'), 1) << written.err;
      EXPECT_EQ(FolderContents(mod), before);
    }
    if (c.leftForTheSweep) {
      EXPECT_EQ(HiddenFoldersIn(dir.path()).size(), 1u);
      ASSERT_EQ(WriteMod(pathJumpOnly).status, 0);
    }
    EXPECT_EQ(HiddenFoldersIn(dir.path()), std::vector<std::string>());
  }
}

// A shell completes a folder with a separator after it: the mod is still
// replaced beside it, not inside it.
TEST_F(ModFolderFixture, AFolderNamedWithATrailingSeparatorIsReplacedAsItself) {
  ASSERT_EQ(WriteMod(pathRunAndIdle).status, 0);
  const Result written = RunCli(scratch, {"diff", pathA, pathJumpOnly, "--write-mod", mod + "/"});
  ASSERT_EQ(written.status, 0) << written.err;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : FolderContents(mod)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"000003-Jump.bin", "mod.json"}));
  EXPECT_EQ(HiddenFoldersIn(dir.path()), std::vector<std::string>());
}

// Names sort as positions do: a mod pads all its names to the digits its
// largest position needs, and six digits stay the width of every smaller mod.
TEST(ModRecordNames, ArePaddedToTheDigitsOfTheLargestPosition) {
  const auto diffOf = [](std::vector<int64_t> positions) {
    motion::mod::DatabaseDiff diff;
    for (const int64_t index : positions) {
      motion::mod::ChangedMotion change;
      change.name = "Run";
      change.positionA = index;
      diff.changed.push_back(change);
    }
    return diff;
  };
  struct Case {
    std::vector<int64_t> positions;
    size_t digits;
    std::string first;
  };
  const Case cases[] = {{{1, 999999}, 6, "000001-Run.bin"},
                        {{1, 1000000}, 7, "0000001-Run.bin"},
                        {{5, 12345678901}, 11, "00000000005-Run.bin"}};
  for (const Case& c : cases) {
    const size_t digits = motion::mod::ModRecordDigits(diffOf(c.positions));
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(motion::mod::ModRecordFileName("Run", c.positions[0], digits), c.first);
    EXPECT_EQ(motion::mod::ModBaseFileName("Run", c.positions[0], digits),
              c.first.substr(0, c.first.size() - 4) + ".base.bin");
    // Every name the writer makes is one the sweep knows for a mod's.
    EXPECT_TRUE(motion::IsModFileName(motion::mod::ModRecordFileName("Run", c.positions[1], digits)));
  }
  EXPECT_FALSE(motion::IsModFileName("notes.txt"));
  EXPECT_FALSE(motion::IsModFileName("00001-Run.bin"));
}

}  // namespace
