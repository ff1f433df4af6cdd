// diff's report of the parts beside the records, as text and JSON, and its
// exit statuses, --write-mod's refusal of a mod with nothing in it among them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/database_by_parts.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_tests::Result;
using cli_tests::RunCli;
using testing_support::Database;
using testing_support::FileExists;
using testing_support::FiveMotions;
using testing_support::Short;
using testing_support::TempDir;
using testing_support::WriteFile;
using Json = nlohmann::json;

// Every part differs at once: each has its line, in file order, the records'
// lines in between, and its JSON field.
TEST(DiffParts, EachPartHasItsLineAndField) {
  TempDir scratch, dir;
  const std::string a = dir.File("a.dat"), b = dir.File("b.dat");
  WriteFile(a, FiveMotions().Build());
  Database changed = FiveMotions();
  // Each edit touches one part only, so each line and field expected below traces back to a single
  // edit here.
  changed.header[0] = 'x';
  changed.indexFill = 'j';
  changed.sectionWord = 1;
  changed.tail = "other tail";
  // Swapping whole entries moves name and record together, so this shows up as a change of order
  // and not as two changed records. Index 3 is untouched, which is why Run is reported at 3 in
  // both databases.
  std::swap(changed.motions[0], changed.motions[2]);  // Idle before Walk
  changed.motions[3].record = Short('S');
  WriteFile(b, changed.Build());

  const Result text = RunCli(scratch, {"diff", a, b});
  EXPECT_EQ(text.status, 1) << text.err;
  EXPECT_EQ(text.out,
            "header\tdiffers\nindex-table\tdiffers\nsection-word\tdiffers\nchanged\t3\t3\t112\t112\tRun\n"
            "order\tdiffers\ntail\tdiffers\n");

  const Result json = RunCli(scratch, {"diff", "--json", a, b});
  EXPECT_EQ(json.status, 1) << json.err;
  // Parsing throws on anything but one complete JSON document, so stray text on standard output
  // fails the test here.
  const Json report = Json::parse(json.out);
  for (const char* key :
       {"header_differs", "index_table_differs", "section_word_differs", "order_differs", "tail_differs"})
    EXPECT_EQ(report.at(key), true) << key;
  // Only Run counts as changed; the swapped Walk and Idle keep their own records.
  EXPECT_EQ(report.at("changed").size(), 1u);

  // A file compared with itself must still carry every field, set to false: at() throws on a key
  // left out.
  const Result same = RunCli(scratch, {"diff", "--json", a, a});
  EXPECT_EQ(same.status, 0) << same.err;
  for (const char* key :
       {"header_differs", "index_table_differs", "section_word_differs", "order_differs", "tail_differs"})
    EXPECT_EQ(Json::parse(same.out).at(key), false) << key;
}

// 0 same, 1 differ, 2 trouble; with --write-mod 0 once written, and 1 when
// there is no changed record to write, saying what differs instead.
TEST(DiffParts, ExitStatusesAndTheEmptyModRefusal) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(Database&);
    bool writeMod;
    int status;
    // Compared for equality with all of standard error, final newline included, not searched for
    // as a part of it.
    std::string errorHas;  // "" for nothing on standard error
    bool modWritten;
  };
  const std::vector<Case> cases = {
      {"the same", [](Database&) {}, false, 0, "", false},
      {"only the header", [](Database& d) { d.header[5] = 'x'; }, false, 1, "", false},
      {"a record, written", [](Database& d) { d.motions[1].record = Short('N'); }, true, 0, "", true},
      {"the same, no mod", [](Database&) {}, true, 1,
       "varkinet-cli: no mod written, as no motion's record changed: the databases are the same\n", false},
      {"only the tail, no mod", [](Database& d) { d.tail = "tall"; }, true, 1,
       "varkinet-cli: no mod written, as no motion's record changed: the databases differ only in the bytes "
       "after the records\n",
       false},
      {"order and a lone motion, no mod",
       [](Database& d) {
         // Neither edit alters the record of a motion that both databases hold: the swap changes
         // positions, and New exists only in B. With no changed record there is nothing to write,
         // and the message joins both reasons.
         std::swap(d.motions[0], d.motions[4]);
         d.motions.push_back({"New", Short('n')});
       },
       true, 1,
       "varkinet-cli: no mod written, as no motion's record changed: the databases differ only in the order of "
       "the motions and motions found in one database only\n",
       false},
      {"header, index table and section word, no mod",
       [](Database& d) {
         d.header[5] = 'x';
         d.indexCount = 3;
         d.sectionWord = 0;
       },
       true, 1,
       "varkinet-cli: no mod written, as no motion's record changed: the databases differ only in the header, "
       "the index table and the section word\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh folders for each case: the mod written by one case would otherwise still be there when
    // the next expects none.
    TempDir scratch, dir;
    // The mod folder is only named here, never created, so its existence afterwards is the
    // command's doing.
    const std::string a = dir.File("a.dat"), b = dir.File("b.dat"), mod = dir.File("mod");
    WriteFile(a, FiveMotions().Build());
    Database changed = FiveMotions();
    c.change(changed);
    WriteFile(b, changed.Build());
    std::vector<std::string> args = {"diff", a, b};
    if (c.writeMod) args.insert(args.end(), {"--write-mod", mod});
    const Result result = RunCli(scratch, args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.errorHas);
    EXPECT_EQ(FileExists(mod + "/mod.json"), c.modWritten);
    // A refusal must not leave even an empty folder, which the check for mod.json alone would
    // miss.
    if (!c.modWritten) {
      EXPECT_FALSE(FileExists(mod));
    }
  }

  TempDir scratch, dir;
  const std::string a = dir.File("a.dat");
  WriteFile(a, FiveMotions().Build());
  // B is never written, so the comparison itself fails: status 2, unlike the 1 of a refusal after
  // a finished comparison, and again no folder.
  const Result missing = RunCli(scratch, {"diff", a, dir.File("none.dat"), "--write-mod", dir.File("mod")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_FALSE(FileExists(dir.File("mod")));
}

}  // namespace
