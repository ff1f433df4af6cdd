// apply with several mods, a game update, --dry-run and --json, end to end:
// the real binary against databases and mods built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "motion/report/apply_json.h"
#include "cli/apply_text.h"
#include "cli/commands.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/format/name_escape.h"
#include "motion/mod/mod_folder.h"
#include "motion/mod/mod_json.h"
#include "motion/mod/record_hash.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/mod_databases.h"
#include "tests/support/temp_dir.h"

namespace {

using cli_tests::Database;
using cli_tests::Long;
using cli_tests::Motion;
using cli_tests::Result;
using cli_tests::RunCli;
using cli_tests::Short;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Json = nlohmann::json;

// The hash comes from the program's own functions, so the tests check which record a message or
// report names, not the hash algorithm itself.
std::string Hex(const std::string& bytes) {
  return motion::mod::HashToHex(motion::mod::HashBytes(bytes.data(), bytes.size()));
}

// The database the mods are made from, and each mod as the database it
// makes: runA and runB change "Run" from the same base, onTop changes runA's
// "Run" again, jump changes "Jump".
std::vector<Motion> Base() {
  // Positions in the expected output count from 0 in this order, so "Run" is at 1 and "Jump" at 3.
  // Each motion has a different record, so a record written to the wrong motion changes the
  // database and fails the comparison.
  return {{"Walk", Short('w')}, {"Run", Short('r')}, {"Idle", Short('i')}, {"Jump", Long(2, 1, 'j')}};
}
// Takes its own copy of the motions, so the caller's list stays as it was. Order and names are
// kept, and every motion with a listed name gets the new record. A listed name that no motion has
// is ignored without an error, so a misspelt name here gives back the unchanged list.
std::vector<Motion> With(std::vector<Motion> motions, const std::map<std::string, std::string>& records) {
  for (Motion& m : motions)
    if (records.contains(m.name)) m.record = records.at(m.name);
  return motions;
}
// The replacement records differ from one another and from the base ones. kRunA is as long as the
// "Run" it replaces, 112 bytes in the expected messages, while kRunB is built by Long, so
// same-size and other-size replacements both occur.
const std::string kRunA = Short('A'), kRunB = Long(2, 2, 'B'), kRunC = Short('C'), kJump = Long(3, 2, 'J');

// Every test gets a fresh fixture, with its own folders, base database and four mods. Tests may
// add mods under new names, and none sees files left by another.
struct PackFixture : ::testing::Test {
  // These must stay declared before base and out: members are initialized in declaration order,
  // and both paths are built by calling dir.File.
  TempDir scratch, dir;
  std::string base = dir.File("base.dat"), out = dir.File("out.dat");
  std::map<std::string, std::string> mods;  // by name: the folder

  // Runs before each test body. Each mod is made by diffing two whole databases, so these mods
  // differ only in which motion's record changes and from what record it starts. onTop starts from
  // a "Run" that already holds kRunA, which is what lets it follow runA and clash with the plain
  // base.
  void SetUp() override {
    WriteFile(base, Database(Base()));
    MakeMod("runA", Base(), With(Base(), {{"Run", kRunA}}));
    MakeMod("runB", Base(), With(Base(), {{"Run", kRunB}}));
    MakeMod("onTop", With(Base(), {{"Run", kRunA}}), With(Base(), {{"Run", kRunC}}));
    MakeMod("jump", Base(), With(Base(), {{"Jump", kJump}}));
  }
  // Writes both databases, then has the real binary's diff turn their difference into a mod
  // folder, so the applies under test read mods as the program itself writes them. Pass withBase
  // for a mod that a test will undo with --reverse; those tests make all their mods that way. The
  // databases stay beside the folder as name.a and name.b, so a name must not be reused within a
  // test.
  void MakeMod(const std::string& name, const std::vector<Motion>& from, const std::vector<Motion>& to,
               bool withBase = false) {
    const std::string a = dir.File(name + ".a"), b = dir.File(name + ".b");
    WriteFile(a, Database(from));
    WriteFile(b, Database(to));
    // Recorded before the binary runs, so later lookups find the folder's path even if diff
    // failed.
    mods[name] = dir.File(name);
    std::vector<std::string> args = {"diff", a, b, "--write-mod", mods[name]};
    if (withBase) args.push_back("--with-base");
    const Result made = RunCli(scratch, args);
    // ASSERT needs a function returning void, and it leaves only this helper. When the call comes
    // from SetUp, the recorded fatal failure makes GoogleTest skip the test body; when it comes
    // from a test body, that body goes on and is reported as failed.
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // apply DATABASE MODS... --output out.dat OPTIONS...
  Result Apply(const std::string& database, const std::vector<std::string>& names,
               const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"apply", database};
    // at() throws for a name MakeMod never saw, so a typo in a case table stops the test instead
    // of running with one mod fewer. The order of the names is kept, and it decides which mod is
    // the later one.
    for (const std::string& name : names) args.push_back(mods.at(name));
    args.insert(args.end(), {"--output", out});
    // Options go last, after the output. --output is always given here, so tests that need another
    // output or none build the command line themselves.
    args.insert(args.end(), options.begin(), options.end());
    return RunCli(scratch, args);
  }
  // A motion line with the mod folder, as printed when several mods are given.
  std::string Line(const std::string& outcome, const std::string& position, const std::string& name,
                   const std::string& mod, const std::string& by = "") {
    // For example, Line("overridden", "1", "Run", "runA", "runB") gives the outcome, 1, Run,
    // runA's folder and "by " with runB's folder, separated by tabs. With a single mod the folder
    // column is absent, which is why single-mod cases spell out "replaced\t1\tRun\n" instead of
    // calling this.
    std::string line = outcome + '\t' + position + '\t' + name + '\t' + motion::EscapeName(mods.at(mod));
    if (!by.empty()) line += "\tby " + motion::EscapeName(mods.at(by));
    return line + '\n';
  }
};

// Runs each table row against the same base database and checks the exit status, parts of both
// streams, whether an output exists and its exact bytes. Several rows come in pairs with the mods
// turned round, since the order of the command line is what is being tested.
TEST_F(PackFixture, ModsApplyInOrderAndOnlyAModMadeOnTopOfAnotherFollowsIt) {
  struct Case {
    const char* what;
    std::vector<std::string> mods;
    std::vector<std::string> options;
    // 0 for an apply that went through, including one where a mod was found applied already, and 1
    // for a refusal.
    int status;
    std::optional<std::vector<Motion>> expected;  // nothing: no output is written
    // Parts that must appear somewhere in the stream. Other text and the order of the parts are
    // not checked, so an empty list checks nothing.
    std::vector<std::string> outHas, errHas;
  };
  // The chain row: "Run" starts as 'r', runA makes it kRunA, and that is the base onTop was made
  // from, so onTop makes it kRunC. Turned round, onTop meets 'r', neither its base kRunA nor its
  // new kRunC, and the apply is refused. runA and runB both start from 'r', so neither order works
  // until --later-wins lets the last one win.
  const std::vector<Case> cases = {
      {"two mods apart",
       {"runA", "jump"},
       {},
       0,
       With(Base(), {{"Run", kRunA}, {"Jump", kJump}}),
       {Line("replaced", "1", "Run", "runA"), Line("replaced", "3", "Jump", "jump")},
       {}},
      {"the same, the other way round",
       {"jump", "runA"},
       {},
       0,
       With(Base(), {{"Run", kRunA}, {"Jump", kJump}}),
       {Line("replaced", "3", "Jump", "jump"), Line("replaced", "1", "Run", "runA")},
       {}},
      {"one made on top of the other",
       {"runA", "onTop"},
       {},
       0,
       With(Base(), {{"Run", kRunC}}),
       {Line("replaced", "1", "Run", "runA"), Line("replaced", "1", "Run", "onTop")},
       {}},
      {"the one on top first",
       {"onTop", "runA"},
       {},
       1,
       std::nullopt,
       {},
       {"1 motion is neither the mod's base nor its new record", "1 motion is changed by more than one mod"}},
      {"two from one base",
       {"runA", "runB"},
       {},
       1,
       std::nullopt,
       {},
       {"changed by more than one mod", "\"Run\" occurrence 0 at 1: the database holds 112 bytes, " + Hex(Short('r')),
        motion::mod::ShownText(mods.at("runA")) + ": base 112 bytes, " + Hex(Short('r')) + "; new record 112 bytes, " +
            Hex(kRunA),
        motion::mod::ShownText(mods.at("runB")) + ": base 112 bytes, " + Hex(Short('r')) + "; new record " +
            std::to_string(kRunB.size()) + " bytes, " + Hex(kRunB),
        "--later-wins"}},
      {"two from one base, the other way round",
       {"runB", "runA"},
       {},
       1,
       std::nullopt,
       {},
       {"changed by more than one mod"}},
      {"--later-wins",
       {"runA", "runB"},
       {"--later-wins"},
       0,
       With(Base(), {{"Run", kRunB}}),
       {Line("overridden", "1", "Run", "runA", "runB"), Line("replaced", "1", "Run", "runB")},
       {}},
      {"--later-wins, the other way round",
       {"runB", "runA", "jump"},
       {"--later-wins"},
       0,
       With(Base(), {{"Run", kRunA}, {"Jump", kJump}}),
       {Line("overridden", "1", "Run", "runB", "runA"), Line("replaced", "1", "Run", "runA")},
       {}},
      {"--force does not settle two mods",
       {"runA", "runB"},
       {"--force"},
       1,
       std::nullopt,
       {},
       {"changed by more than one mod"}},
      {"one mod twice: the second finds it applied",
       {"runA", "runA"},
       {},
       0,
       With(Base(), {{"Run", kRunA}}),
       {Line("replaced", "1", "Run", "runA"), Line("skipped", "1", "Run", "runA")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one output path. Without the removal, a file from an earlier case would make
    // a refused apply look as if it had written one. Removing a file that isn't there is no error.
    std::filesystem::remove(testing_support::PathOf(out));
    const Result result = Apply(base, c.mods, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const std::string& part : c.outHas) EXPECT_NE(result.out.find(part), std::string::npos) << result.out;
    for (const std::string& part : c.errHas) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    // An ASSERT here, because the read below needs the file. A mismatch ends the whole test, so
    // the cases after it do not run.
    ASSERT_EQ(FileExists(out), c.expected.has_value());
    if (c.expected) {
      // Compared inside EXPECT_TRUE, so a failure does not print two binary databases. Equality of
      // all bytes also shows that the motions no mod touched came through unchanged.
      EXPECT_TRUE(ReadFile(out) == Database(*c.expected));
    }
    // The input database must stay byte for byte the same after every case, applied or refused.
    // The next case also relies on it, since all of them read this one file.
    EXPECT_EQ(ReadFile(base), Database(Base()));
  }
}

// --later-wins chooses between mods, never over a record no mod knows:
// where the database's record is neither the base nor the new record of any
// mod naming the motion, every such mod conflicts with the database, and
// only --force replaces it. Each hint names only the flag that settles its
// kind of conflict.
TEST_F(PackFixture, ARecordNoModKnowsIsReplacedOnlyWithForce) {
  // Three databases, each one record away from the base: "Run" unknown to the mods, "Jump" unknown
  // to the mods, and "Run" already holding runB's new record.
  const std::string other = dir.File("other.dat"), strangeJump = dir.File("strange-jump.dat"),
                    holdsB = dir.File("holds-b.dat");
  // Must stay different from every base and new record of the mods used here. If it matched one,
  // the database's record would be known to a mod and the cases would test something else.
  const std::string kX = Long(4, 4, 'X');
  WriteFile(other, Database(With(Base(), {{"Run", kX}})));
  WriteFile(strangeJump, Database(With(Base(), {{"Jump", kX}})));
  WriteFile(holdsB, Database(With(Base(), {{"Run", kRunB}})));
  // The force hint is matched together with the word after it, the other by the flag alone. As an
  // entry of noHints, laterWins therefore forbids any mention of that flag in the error text, even
  // when the flag was given.
  const std::string force = "--force replaces", laterWins = "--later-wins";
  struct Case {
    const char* what;
    std::string database;
    std::vector<std::string> mods, options;
    int status;
    std::optional<std::vector<Motion>> expected;  // nothing: no output is written
    // One entry for each mod and motion pair, not one for each motion: runA and runB on the same
    // "Run" give two.
    std::vector<std::string> outcomes;            // of the JSON motions, in order
    // Text that standard error must hold, and text it must not. A message that offered both flags
    // for each conflict would pass the first list and fail the second.
    std::vector<std::string> hints, noHints;
  };
  // In the row with both kinds, the database still has 'r' at "Run", so runA is "replaced" and
  // runB conflicts with runA, which --later-wins settles. "Jump" holds kX, so the mod jump
  // conflicts with the database, which takes --force. Only that mix calls for both hints.
  const std::vector<Case> cases = {
      {"one mod", other, {"runA"}, {}, 1, std::nullopt, {"conflict"}, {force}, {laterWins}},
      {"two mods from one base",
       other,
       {"runA", "runB"},
       {},
       1,
       std::nullopt,
       {"conflict", "conflict"},
       {force},
       {laterWins}},
      {"--later-wins does not settle it",
       other,
       {"runA", "runB"},
       {"--later-wins"},
       1,
       std::nullopt,
       {"conflict", "conflict"},
       {force},
       {laterWins}},
      {"one made on top of the other",
       other,
       {"runA", "onTop"},
       {"--later-wins"},
       1,
       std::nullopt,
       {"conflict", "conflict"},
       {force},
       {laterWins}},
      {"...with --force",
       other,
       {"runA", "onTop"},
       {"--force"},
       0,
       With(Base(), {{"Run", kRunC}}),
       {"forced", "replaced"},
       {},
       {}},
      // Forced over the database, the two mods still conflict with each other.
      {"two from one base with --force",
       other,
       {"runA", "runB"},
       {"--force"},
       1,
       std::nullopt,
       {"forced", "conflict"},
       {laterWins},
       {force}},
      {"...and --later-wins",
       other,
       {"runA", "runB"},
       {"--force", "--later-wins"},
       0,
       With(Base(), {{"Run", kRunB}}),
       {"overridden", "replaced"},
       {},
       {}},
      {"both kinds at once",
       strangeJump,
       {"runA", "runB", "jump"},
       {},
       1,
       std::nullopt,
       {"replaced", "conflict", "conflict"},
       {force, laterWins},
       {}},
      // A later mod's new record is one a mod knows: the mods' conflicts
      // are judged in order, the earlier's with the database, the later's
      // with the earlier.
      {"the later mod's record there",
       holdsB,
       {"runA", "runB"},
       {},
       1,
       std::nullopt,
       {"conflict", "conflict"},
       {force, laterWins},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(testing_support::PathOf(out));
    const Result text = Apply(c.database, c.mods, c.options);
    EXPECT_EQ(text.status, c.status) << text.err;
    for (const std::string& hint : c.hints) EXPECT_NE(text.err.find(hint), std::string::npos) << text.err;
    for (const std::string& hint : c.noHints) EXPECT_EQ(text.err.find(hint), std::string::npos) << text.err;
    ASSERT_EQ(FileExists(out), c.expected.has_value());
    if (c.expected) {
      EXPECT_TRUE(ReadFile(out) == Database(*c.expected));
    }

    // The second run repeats the case with --json. The text run's output has to go first, or the
    // check after a refusal would find that file and not one from this run.
    std::filesystem::remove(testing_support::PathOf(out));
    std::vector<std::string> options = c.options;
    options.push_back("--json");
    const Result json = Apply(c.database, c.mods, options);
    EXPECT_EQ(json.status, c.status);
    const Json report = Json::parse(json.out);
    // Two outcomes are enough because every row expects status 0 or 1. A row with a partial apply
    // would need another branch.
    EXPECT_EQ(report.at("outcome"), c.status == 1 ? "refused" : "applied");
    // Looks through all the options, since one row gives --force together with --later-wins.
    const bool forced = std::find(c.options.begin(), c.options.end(), "--force") != c.options.end();
    std::vector<std::string> outcomes;
    for (const Json& motion : report.at("motions")) {
      outcomes.push_back(motion.at("outcome"));
      // Without --force, every conflict at the record no mod knows is with
      // the database.
      if (!forced && motion.at("outcome") == "conflict" && motion.at("found").at("hash") == Hex(kX)) {
        EXPECT_TRUE(motion.at("conflicts_with").is_null()) << motion;
      }
    }
    // Compares the whole list, so a missing, extra or reordered motion fails as well as a wrong
    // outcome.
    EXPECT_EQ(outcomes, c.outcomes);
    if (c.status == 1) {
      // A refused apply must not name an output in its report, even though --output was on the
      // command line.
      EXPECT_TRUE(report.at("output").is_null());
      EXPECT_FALSE(FileExists(out));
    }
  }
}

// An undo takes a pack's own command line: --reverse undoes the last mod
// first, reports in that order, and keeps each mod's place in the JSON.
TEST_F(PackFixture, ReverseUndoesAPackLastFirst) {
  // These are made with their base records stored. undoC is made from runA's result, so undoA,
  // undoC and undoJump form a pack in which undoC can only be undone before undoA.
  MakeMod("undoA", Base(), With(Base(), {{"Run", kRunA}}), true);
  MakeMod("undoB", Base(), With(Base(), {{"Run", kRunB}}), true);
  MakeMod("undoC", With(Base(), {{"Run", kRunA}}), With(Base(), {{"Run", kRunC}}), true);
  MakeMod("undoJump", Base(), With(Base(), {{"Jump", kJump}}), true);
  const std::string packed = dir.File("packed.dat"), won = dir.File("won.dat");
  // The state to undo. Going backwards, undoJump turns kJump into 'j', undoC turns kRunC into
  // kRunA, and undoA turns kRunA into 'r', which gives the base database byte for byte.
  WriteFile(packed, Database(With(Base(), {{"Run", kRunC}, {"Jump", kJump}})));  // undoA, undoC, undoJump
  WriteFile(won, Database(With(Base(), {{"Run", kRunB}})));                      // undoA, undoB --later-wins
  struct Case {
    const char* what;
    std::string database;
    std::vector<std::string> mods, options;
    int status;
    std::optional<std::vector<Motion>> expected;  // nothing: no output is written
    // Compared as a whole except when the status is 1. The "" of the usage error is therefore
    // checked, while the "" of the refused row is only a filler.
    std::string out;                              // standard output, whole, without --json
    std::vector<std::string> errHas, errHasNot;
    // Each number is the mod's index on the command line. The motions are listed in the order they
    // are undone, so the three-mod pack gives 2, 1, 0.
    std::vector<int> jsonMods;  // the JSON motions' "mod", in order; none for a usage error
  };
  const std::vector<Case> cases = {
      {"the pack's own order",
       packed,
       {"undoA", "undoC", "undoJump"},
       {},
       0,
       Base(),
       Line("replaced", "3", "Jump", "undoJump") + Line("replaced", "1", "Run", "undoC") +
           Line("replaced", "1", "Run", "undoA"),
       {},
       {},
       {2, 1, 0}},
      // The order docs once gave: undoC's record is in, and undoA, undone
      // first, finds it. Refused, and never pointed at --later-wins.
      {"the mods turned round",
       packed,
       {"undoC", "undoA"},
       {},
       1,
       std::nullopt,
       "",
       {"changed by more than one mod", "--reverse takes the mods in the order they were applied"},
       {"--later-wins"},
       {1, 0}},
      {"--later-wins", packed, {"undoA", "undoC"}, {"--later-wins"}, 2, std::nullopt, "", {"--later-wins"}, {}, {}},
      {"a database that holds none of the mods",
       base,
       {"undoA", "undoJump"},
       {},
       0,
       Base(),
       Line("skipped", "3", "Jump", "undoJump") + Line("skipped", "1", "Run", "undoA"),
       {"does not hold these mods, so there is nothing to undo"},
       {"already applied"},
       {1, 0}},
      // No state records what a --later-wins winner overrode: undoing it
      // gives back the game's own record, as the docs warn.
      {"the winner of --later-wins", won, {"undoB"}, {}, 0, Base(), "replaced\t1\tRun\n", {}, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(testing_support::PathOf(out));
    std::vector<std::string> options = c.options;
    // Added to every row here, so the table lists only what differs between them.
    options.push_back("--reverse");
    const Result text = Apply(c.database, c.mods, options);
    EXPECT_EQ(text.status, c.status) << text.err;
    // A refusal is judged by its error text alone; for the other statuses standard output must
    // match exactly, including the order of the lines.
    if (c.status != 1) {
      EXPECT_EQ(text.out, c.out);
    }
    for (const std::string& part : c.errHas) EXPECT_NE(text.err.find(part), std::string::npos) << text.err;
    for (const std::string& part : c.errHasNot) EXPECT_EQ(text.err.find(part), std::string::npos) << text.err;
    ASSERT_EQ(FileExists(out), c.expected.has_value());
    if (c.expected) {
      EXPECT_TRUE(ReadFile(out) == Database(*c.expected));
    }
    // The usage error has no report to parse, and Json::parse would throw on output that is not
    // JSON.
    if (c.jsonMods.empty()) continue;

    options.push_back("--json");
    const Json report = Json::parse(Apply(c.database, c.mods, options).out);
    std::vector<int> jsonMods;
    for (const Json& motion : report.at("motions")) jsonMods.push_back(motion.at("mod"));
    EXPECT_EQ(jsonMods, c.jsonMods);
    // The expected outcome is read off the first word of the expected text. That works because
    // each row that goes through is either all "replaced" or all "skipped"; a row mixing them
    // would need its own field.
    EXPECT_EQ(report.at("outcome"), c.status == 1                  ? "refused"
                                    : c.out.starts_with("skipped") ? "already_applied"
                                                                   : "applied");
    // The mods array keeps the command line's order even though the motions come last mod first.
    // That is what makes a motion's "mod" number a usable index into it.
    for (size_t m = 0; m < c.mods.size(); ++m) EXPECT_EQ(report.at("mods").at(m).at("folder"), mods.at(c.mods[m]));
  }
}

// What an apply says: standard output carries one line per motion for
// every apply that is not refused, and nothing else; --skip-missing with
// nothing present is a refusal; an output that is one of a mod's own files
// is refused before anything is written.
TEST_F(PackFixture, AnApplySaysWhatItDidAndWritesOverNoModsFile) {
  MakeMod("undoA", Base(), With(Base(), {{"Run", kRunA}}), true);
  // A small game update: "Idle" is gone, and "Jump" is now "Jump_v2" with the same record. The mod
  // jump finds nothing by name here, while runA still finds its "Run" at 1.
  const std::vector<Motion> update = {{"Walk", Short('w')}, {"Run", Short('r')}, {"Jump_v2", Long(2, 1, 'j')}};
  const std::vector<Motion> updateWithA = With(update, {{"Run", kRunA}});
  const std::string updated = dir.File("update.dat"), updatedWithA = dir.File("update-a.dat"),
                    withA = dir.File("with-a.dat");
  WriteFile(updated, Database(update));
  WriteFile(updatedWithA, Database(updateWithA));
  WriteFile(withA, Database(With(Base(), {{"Run", kRunA}})));
  // Written to the normal output before each run, so a refused apply must leave an older file
  // alone and a successful one must replace it.
  const std::string kept = "an older output";
  // The file in runA's folder that holds its new "Run" record; the 1 is the motion's position in
  // the base. Built with the program's own naming functions, so the test follows a change of the
  // naming scheme.
  const std::string runFile = motion::mod::PathInFolder(mods.at("runA"), motion::mod::ModRecordFileName("Run", 1));
  const std::string linkToRunFile = dir.File("hard-link.bin");
  // The link is the same file under a path outside the mod folder, so a check that only compared
  // path text would let the output through. Both paths lie in the same temporary folder, as a hard
  // link must stay within one file system.
  std::filesystem::create_hard_link(testing_support::PathOf(runFile), testing_support::PathOf(linkToRunFile));
  const std::string refusedOutput = "The output would be written over a file of a mod being applied";
  struct Case {
    const char* what;
    std::string database;
    std::vector<std::string> mods, options;
    std::string output;
    int status;
    std::string outcome;                 // the JSON's; "" for an error, which prints no report
    std::optional<std::string> written;  // what the output holds after; nothing: as it was
    std::string out;                     // standard output, whole, without --json
    std::vector<std::string> errHas;
  };
  // A mod found applied already still writes the output, an unchanged copy of the database, with
  // status 0. With --skip-missing, status 3 says that something was left out, even where the rest
  // was applied already. If nothing at all is present, the result is a refusal with status 1.
  const std::vector<Case> cases = {
      {"applied",
       base,
       {"runA"},
       {},
       out,
       0,
       "applied",
       Database(With(Base(), {{"Run", kRunA}})),
       "replaced\t1\tRun\n",
       {}},
      {"applied already",
       withA,
       {"runA"},
       {},
       out,
       0,
       "already_applied",
       Database(With(Base(), {{"Run", kRunA}})),
       "skipped\t1\tRun\n",
       {"the mod is already applied: " + motion::EscapeName(out) + " holds it unchanged"}},
      {"--skip-missing, nothing present",
       updated,
       {"jump"},
       {"--skip-missing"},
       out,
       1,
       "refused",
       std::nullopt,
       "",
       {"1 motion of the mod is not in the database; nothing is written:\n",
        "\"Jump_v2\" (at 2) holds the record this mod was made from"}},
      {"--skip-missing, what is present applied already",
       updatedWithA,
       {"runA", "jump"},
       {"--skip-missing"},
       out,
       3,
       "already_applied",
       Database(updateWithA),
       Line("skipped", "1", "Run", "runA") + Line("missing", "-", "Jump", "jump"),
       {"--skip-missing leaves it out", "the mods are already applied"}},
      {"the output a mod's record file", base, {"runA"}, {}, runFile, 1, "", std::nullopt, "", {refusedOutput}},
      {"...by another name", base, {"runA", "jump"}, {}, linkToRunFile, 1, "", std::nullopt, "", {refusedOutput}},
      {"...a dry run too", base, {"runA"}, {"--dry-run"}, runFile, 1, "", std::nullopt, "", {refusedOutput}},
      {"the output a mod's mod.json",
       base,
       {"jump", "runA"},
       {},
       motion::mod::PathInFolder(mods.at("runA"), "mod.json"),
       1,
       "",
       std::nullopt,
       "",
       {refusedOutput}},
      {"the output a stored base, undoing",
       withA,
       {"undoA"},
       {"--reverse"},
       motion::mod::PathInFolder(mods.at("undoA"), motion::mod::ModBaseFileName("Run", 1)),
       1,
       "",
       std::nullopt,
       "",
       {refusedOutput}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Tells the rows that aim at a mod's own file from those using the normal output. A mod's file
    // must not be overwritten with the filler text, or the mod would be spoiled for later rows.
    const bool modFile = c.output != out;
    // Each row runs twice, as text and as JSON, and the output is read or reset before each run so
    // that the second is judged on its own.
    for (const bool json : {false, true}) {
      // The output as it was, to tell a write from none.
      const std::string before = modFile ? ReadFile(c.output) : kept;
      if (!modFile) WriteFile(out, kept);
      std::vector<std::string> args = {"apply", c.database};
      for (const std::string& name : c.mods) args.push_back(mods.at(name));
      args.insert(args.end(), {"--output", c.output});
      args.insert(args.end(), c.options.begin(), c.options.end());
      if (json) args.push_back("--json");
      const Result result = RunCli(scratch, args);
      EXPECT_EQ(result.status, c.status) << result.err;
      // With no expected bytes, the file must equal what it held just before the run. This covers
      // both the older output and the mods' files.
      EXPECT_EQ(ReadFile(c.output), c.written.value_or(before));
      // An error found before there is anything to report prints its message on standard error and
      // leaves standard output empty, even with --json, so a script does not get half a report.
      if (json && c.outcome.empty()) {
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(refusedOutput), std::string::npos) << result.err;
        continue;
      }
      if (json) {
        const Json report = Json::parse(result.out);
        EXPECT_EQ(report.at("outcome"), c.outcome);
        // An unchanged copy counts as written too: the "applied already" rows expect true here.
        EXPECT_EQ(report.at("output_written"), c.written.has_value());
        if (!c.written) {
          EXPECT_TRUE(report.at("output").is_null());
        }
        continue;
      }
      for (const std::string& part : c.errHas) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
      if (!c.options.empty() && c.options[0] == "--dry-run") continue;  // keeps its header lines
      EXPECT_EQ(result.out, c.out);
    }
  }
  // Every mod refused as an output is whole still.
  EXPECT_EQ(Apply(base, {"runA", "jump"}).status, 0);
  // Undoing reads undoA's stored base, the file one of the rows named as its output. The earlier
  // apply in turn reads the files of runA and jump.
  EXPECT_EQ(Apply(withA, {"undoA"}, {"--reverse"}).status, 0);
  // Both applies write to the same path, so this is the result of the undo: kRunA turned back into
  // 'r' from the stored record.
  EXPECT_TRUE(ReadFile(out) == Database(Base()));
}

// A conflict with the database shows the record there beside the mod's
// base and new record, so that someone else's change and another game
// version can be told apart.
TEST_F(PackFixture, AConflictShowsTheFiguresOfEveryRecord) {
  // A record that is neither runA's base nor its new record, so the one motion conflicts with the
  // database itself.
  const std::string other = dir.File("other.dat");
  WriteFile(other, Database(With(Base(), {{"Run", Long(4, 4, 'X')}})));
  const Result result = Apply(other, {"runA"});
  EXPECT_EQ(result.status, 1);
  // The whole line is matched, from its indent to the line break, so each length and hash must
  // stand beside the right label. The short records' 112 is written out, while the long one's
  // length is computed.
  EXPECT_NE(result.err.find("  \"Run\" occurrence 0 at 1: the database holds " +
                            std::to_string(Long(4, 4, 'X').size()) + " bytes, " + Hex(Long(4, 4, 'X')) +
                            "; the mod's base is 112 bytes, " + Hex(Short('r')) + ", its new record 112 bytes, " +
                            Hex(kRunA) + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(FileExists(out));
}

// A game update: a motion added before the others, one removed, one
// renamed and the rest reordered. The mod's motions are found by name
// wherever they moved; a renamed one is missing, and the motion that holds
// its base record is named.
TEST_F(PackFixture, AGameUpdateIsAppliedInPartWithSkipMissing) {
  // Changes three motions that fare differently in the update: "Run" only moves, "Jump" is renamed
  // and "Idle" is removed.
  MakeMod("three", Base(), With(Base(), {{"Run", kRunA}, {"Jump", kJump}, {"Idle", Short('I')}}));
  const std::vector<Motion> update = {{"Swim", Short('s')},
                                      {"Jump_v2", Long(2, 1, 'j')},
                                      {"Run", Short('r')},
                                      {"Walk", Short('w')}};
  const std::string updated = dir.File("update.dat");
  WriteFile(updated, Database(update));
  // "Jump_v2" is found by its content: it holds Long(2, 1, 'j'), the very record "Jump" had when
  // the mod was made. No motion holds the base record of "Idle", so its expected line names none.
  const std::string holds =
      "\"Jump\" occurrence 0 is missing; \"Jump_v2\" (at 1) holds the record this mod was made from\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int status;
    // Kept apart from the status, because a dry run exits with 3 like the real apply but must
    // leave no file.
    bool written;
    std::vector<std::string> outHas, errHas;
  };
  // "Run" was at 1 in the base and is at 2 here, so the expected "replaced\t2\tRun" also shows
  // that the position printed is the one in the database being changed. A missing motion has "-"
  // in that column.
  const std::vector<Case> cases = {
      {"refused",
       {},
       1,
       false,
       {},
       {"2 motions of the mod are not in the database; nothing is written:\n", holds, "  \"Idle\" occurrence 0\n"}},
      {"--skip-missing",
       {"--skip-missing"},
       3,
       true,
       {"replaced\t2\tRun\n", "missing\t-\tJump\n", "missing\t-\tIdle\n"},
       {"2 motions of the mod are not in the database; --skip-missing leaves them out:\n", holds}},
      {"--skip-missing --dry-run",
       {"--skip-missing", "--dry-run"},
       3,
       false,
       {"replaced\t2\tRun\n", "missing\t-\tJump\n"},
       {holds}},
      {"--dry-run",
       {"--dry-run"},
       1,
       false,
       {"replaced\t2\tRun\n", "missing\t-\tIdle\n"},
       {"not in the database; the apply would write nothing:\n", holds}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(testing_support::PathOf(out));
    const Result result = Apply(updated, {"three"}, c.options);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const std::string& part : c.outHas) EXPECT_NE(result.out.find(part), std::string::npos) << result.out;
    for (const std::string& part : c.errHas) EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    ASSERT_EQ(FileExists(out), c.written);
    if (c.written) {
      // Only "Run" changes. "Jump_v2" keeps its record: being named as the holder of the base is a
      // hint to the reader, and the mod is not applied to it.
      EXPECT_TRUE(ReadFile(out) == Database(With(update, {{"Run", kRunA}})));
    }
  }
}

// However many motions hold a missing motion's base, a few are named.
TEST_F(PackFixture, AMissingMotionsBaseHoldersAreFewAtMost) {
  std::vector<Motion> copies;
  // Six motions, J0 to J5, all hold the base record of "Jump" and none has its name, so there are
  // more holders than the message lists.
  for (int i = 0; i < 6; ++i) copies.push_back({"J" + std::to_string(i), Long(2, 1, 'j')});
  const std::string database = dir.File("copies.dat");
  WriteFile(database, Database(copies));
  const Result result = Apply(database, {"jump"});
  EXPECT_EQ(result.status, 1);
  // The first three holders are named in database order and the line ends there, without J3 to J5.
  // With several holders the verb is "hold", with one it is "holds".
  EXPECT_NE(result.err.find("  \"Jump\" occurrence 0 is missing; \"J0\" (at 0), \"J1\" (at 1), \"J2\" (at 2) hold the "
                            "record this mod was made from\n"),
            std::string::npos)
      << result.err;
}

// Counts the temporaries asked for: a dry run must create none, not even
// one it would throw away.
class TemporaryCounter final : public motion::FileSystemWrapper {
 public:
  // Wraps the real file system, so the command reads real databases and mods, and only requests
  // for temporaries are noticed.
  TemporaryCounter() : FileSystemWrapper(motion::SystemFileSystem()) {}
  int created = 0;
  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override {
    // Counted before the call is passed on, so a request that then fails counts as well.
    ++created;
    return FileSystemWrapper::CreateTemporaryFor(path, permissions, file);
  }
};

// Checks the dry run twice: inside this process, where a counting file system can be handed to the
// command, and through the real binary, where only the exit status and the files left behind can
// be seen.
TEST_F(PackFixture, ADryRunWritesNothingAndExitsAsTheApplyWould) {
  const std::string applied = dir.File("applied.dat");
  WriteFile(applied, Database(With(Base(), {{"Run", kRunA}})));
  const std::string lacking = dir.File("lacking.dat");  // no "Jump"
  WriteFile(lacking, Database({{"Walk", Short('w')}, {"Run", Short('r')}}));
  struct Case {
    const char* what;
    std::string database;
    std::vector<std::string> mods;
    std::vector<std::string> options;
    int status;
    std::string outHas;
  };
  // The ends of the expected lines differ on purpose. With several mods a tab and the folder
  // follow the name; with one mod the line ends right after it.
  const std::vector<Case> cases = {
      {"it would apply", base, {"runA", "jump"}, {}, 0, "replaced\t3\tJump\t"},
      {"it is applied already", applied, {"runA"}, {}, 0, "skipped\t1\tRun\n"},
      {"two mods in conflict", base, {"runA", "runB"}, {}, 1, "conflict\t1\tRun\t"},
      {"...with --later-wins", base, {"runA", "runB"}, {"--later-wins"}, 0, "overridden\t1\tRun\t"},
      {"a motion missing", lacking, {"runA", "jump"}, {}, 1, "missing\t-\tJump\t"},
      {"...with --skip-missing", lacking, {"runA", "jump"}, {"--skip-missing"}, 3, "replaced\t1\tRun\t"},
      // Nothing left to apply: a refusal, not "applied in part".
      {"every motion missing, with --skip-missing", lacking, {"jump"}, {"--skip-missing"}, 1, "missing\t-\tJump\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Once without an output name and once with one, since the command may pick its path
    // differently in the two cases and must write to neither.
    for (const bool named : {false, true}) {
      cli::ApplySettings settings;
      settings.dryRun = true;
      if (named) settings.output = out;
      // Only the first option is looked at, which is enough while each row has at most one. A row
      // with two would need these lines changed, though the run of the real binary below would
      // take both.
      settings.laterWins = !c.options.empty() && c.options[0] == "--later-wins";
      settings.skipMissing = !c.options.empty() && c.options[0] == "--skip-missing";
      std::vector<std::string> folders;
      for (const std::string& name : c.mods) folders.push_back(mods.at(name));
      // A new counter for each run, so the zero checked below belongs to this run alone.
      TemporaryCounter system;
      std::ostringstream printed, errors;
      EXPECT_EQ(cli::ApplyCommand(c.database, folders, settings, printed, errors, system), c.status) << errors.str();
      EXPECT_NE(printed.str().find(c.outHas), std::string::npos) << printed.str();
      EXPECT_EQ(system.created, 0);
      EXPECT_FALSE(FileExists(out));
      // Looks beside the database as well, which matters for the run where no output was named.
      EXPECT_FALSE(FileExists(c.database + "_new"));
    }
    // The real binary, as a script runs it, exits the same.
    std::vector<std::string> options = c.options;
    options.push_back("--dry-run");
    EXPECT_EQ(Apply(c.database, c.mods, options).status, c.status);
    EXPECT_FALSE(FileExists(out));
  }
}

// What the apply would refuse before any walk, the dry run refuses too.
TEST_F(PackFixture, ADryRunRefusesAnOutputOverTheDatabase) {
  // Runs the dry run and the real apply with the same expectations, so the two cannot drift apart.
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "--dry-run" : "apply");
    // Built by hand because Apply always names the fixture's own output, and here the output has
    // to be the database.
    std::vector<std::string> args = {"apply", base, mods.at("runA"), "--output", base};
    if (dryRun) args.push_back("--dry-run");
    const Result result = RunCli(scratch, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(base), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // The real apply is the run that could harm the file; it must still hold the original bytes
    // after the refusal.
    EXPECT_EQ(ReadFile(base), Database(Base()));
  }
}

TEST_F(PackFixture, JsonGivesEveryMotionWithItsRecords) {
  // Applied for real, the report on standard output.
  const Result applied = Apply(base, {"runA", "runB", "jump"}, {"--later-wins", "--json"});
  // An ASSERT, so a failed run shows its error text instead of an exception from parsing.
  ASSERT_EQ(applied.status, 0) << applied.err;
  const Json report = Json::parse(applied.out);
  EXPECT_EQ(report.at("outcome"), "applied");
  EXPECT_EQ(report.at("dry_run"), false);
  EXPECT_EQ(report.at("output"), out);
  EXPECT_EQ(report.at("output_written"), true);
  ASSERT_EQ(report.at("mods").size(), 3u);
  EXPECT_EQ(report.at("mods").at(1).at("folder"), mods.at("runB"));
  const Json& motions = report.at("motions");
  ASSERT_EQ(motions.size(), 3u);
  EXPECT_EQ(motions.at(0).at("outcome"), "overridden");
  // An index into the report's mods, counted from 0: 1 is runB, the later mod that won "Run".
  EXPECT_EQ(motions.at(0).at("overridden_by"), 1);
  EXPECT_EQ(motions.at(0).at("position"), 1);
  // What the database held before the apply, 'r', and not what the winning mod put there.
  EXPECT_EQ(motions.at(0).at("found").at("hash"), Hex(Short('r')));
  EXPECT_EQ(motions.at(1).at("outcome"), "replaced");
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // commas inside them would otherwise split the macro's arguments.
  EXPECT_EQ(motions.at(1).at("new"), (Json{{"length", kRunB.size()}, {"hash", Hex(kRunB)}}));
  EXPECT_EQ(motions.at(2).at("name"), "Jump");
  EXPECT_EQ(motions.at(2).at("mod"), 2);
  EXPECT_EQ(motions.at(2).at("base").at("length"), Long(2, 1, 'j').size());

  // A dry run refused, with the database on standard output: the report
  // goes to standard error, and no output is named in it.
  const std::string lacking = dir.File("lacking.dat");
  // One database for two kinds of trouble: "Run" holds a record runA does not know, and "Jump" is
  // absent while "Jump2" holds its base record.
  WriteFile(lacking, Database({{"Jump2", Long(2, 1, 'j')}, {"Run", Short('X')}}));
  const Result refused =
      RunCli(scratch, {"apply", lacking, mods.at("runA"), mods.at("jump"), "--output", "-", "--dry-run", "--json"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.out, "");
  // Parsing all of standard error also shows that nothing but the report was printed there, as the
  // parser throws on any text before or after it.
  const Json dry = Json::parse(refused.err);
  EXPECT_EQ(dry.at("outcome"), "refused");
  EXPECT_EQ(dry.at("dry_run"), true);
  EXPECT_TRUE(dry.at("output").is_null());
  EXPECT_EQ(dry.at("output_written"), false);
  const Json& run = dry.at("motions").at(0);
  EXPECT_EQ(run.at("outcome"), "conflict");
  EXPECT_TRUE(run.at("conflicts_with").is_null());  // the database's own record
  EXPECT_EQ(run.at("found").at("hash"), Hex(Short('X')));
  const Json& jump = dry.at("motions").at(1);
  EXPECT_EQ(jump.at("outcome"), "missing");
  EXPECT_TRUE(jump.at("position").is_null());
  // Json::array keeps the outer level a list. With plain braces, nlohmann's rules could read the
  // nesting differently from a one-element array holding an object.
  EXPECT_EQ(jump.at("base_held_by"), (Json::array({{{"position", 0}, {"name", "Jump2"}}})));
  // With no such motion in the database there is no record to describe, so the key is left out,
  // unlike "position", which is present and null.
  EXPECT_FALSE(jump.contains("found"));
}

// A mod's metadata is outside text: a dry run shows it escaped, one line a
// field, and cut short; JSON gives it whole, escaped only as JSON escapes.
TEST(PackMetadata, IsEscapedInTextAndWholeInJson) {
  // The report is filled in by hand and handed straight to the two printers, so no mod folder,
  // database or binary is involved.
  motion::mod::ApplyReport report;
  motion::mod::AppliedMod mod;
  mod.folder = "run\tmod";
  // An escape character followed by ]0; and ended by a bell is how terminals are told to change
  // their window title. Printed raw, the mod's title would act on the terminal, so the text must
  // show both control characters as \x codes.
  mod.info.title = "Fast\x1B]0;owned\x07 run";
  mod.info.author = "someone";
  // The text form keeps 80 characters, counted before escaping: "line one", the line break and
  // "line two " make 18, which leaves room for 62 of the 200 x's, followed by "...". The line
  // break then takes four characters as \x0A without shortening the rest.
  mod.info.description = "line one\nline two " + std::string(200, 'x');
  mod.info.gameDatabase = motion::mod::DatabaseSummary{1000, motion::mod::HashBytes("a", 1)};
  report.mods.push_back(mod);
  report.database = motion::mod::DatabaseSummary{1001, motion::mod::HashBytes("b", 1)};

  std::ostringstream text;
  cli::PrintModSummaries(report, text);
  // Compares the whole text, so the order of the fields is fixed too, and any added line fails
  // here. Hex("a") and Hex("b") match because the summaries hash the same single bytes.
  EXPECT_EQ(text.str(),
            "mod\trun\\x09mod\n"
            "title\tFast\\x1B]0;owned\\x07 run\n"
            "author\tsomeone\n"
            "description\tline one\\x0Aline two " +
                std::string(62, 'x') +
                "...\n"
                "made-from\t1000\t" +
                Hex("a") +
                "\n"
                "database\t1001\t" +
                Hex("b") + "\n");

  const Json parsed = motion::report::ApplyJson(report, "db", std::nullopt, true);
  // Compared after parsing, so the control characters must come back exactly as they went in, and
  // the description with all of its 200 x's.
  EXPECT_EQ(parsed.at("mods").at(0).at("title"), mod.info.title);
  EXPECT_EQ(parsed.at("mods").at(0).at("description"), mod.info.description);
  // This mod was given no version, and the key is left out instead of appearing as null or an
  // empty string.
  EXPECT_FALSE(parsed.at("mods").at(0).contains("mod_version"));
  EXPECT_EQ(parsed.at("mods").at(0).at("game_database").at("length"), 1000);
  EXPECT_EQ(parsed.at("current_database").at("hash"), Hex("b"));
}

}  // namespace
