// varkinet-cli end to end: the real binary, its output, its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/database_builder.h"
#include "tests/support/run_program.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::ExpectedSplice;
using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Json = nlohmann::json;
using cli_tests::Fixture;
using cli_tests::LongRecordBytes;
using cli_tests::Result;
using cli_tests::RunCli;
using cli_tests::ShortRecordBytes;


// The expected text below follows the names that Fixture() writes, in order, with indices counted
// from 0. The test also covers standard error and the folder, since list must write to neither.
TEST(Cli, ListPrintsOneLinePerMotion) {
  TempDir dir;
  WriteFile(dir.File("db"), Fixture().Build());
  Result r = RunCli(dir, {"list", dir.File("db")});
  EXPECT_EQ(r.status, 0);
  // Each name shows one rule. The NUL inside "Ru\0n" is dropped, an empty name still keeps its
  // line with the index and tab, a backslash is doubled, a newline becomes the four characters
  // \x0A, and the single byte 0xE9 comes out as the two UTF-8 bytes of é.
  EXPECT_EQ(r.out, "0\tWalk\n1\tRun\n2\t\n3\ta\\\\b\\x0A\xC3\xA9\n");
  EXPECT_EQ(r.err, "");
  // Comparing the whole folder, not one file name, catches a stray file of whatever name.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"db"});

  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows-1252 character: they come out as C1 controls.
  WriteFile(dir.File("db"), DatabaseBuilder().Name("x\x81\x8D\x8F\x90\x9Dy").ShortRecord().Build());
  r = RunCli(dir, {"list", dir.File("db")});
  EXPECT_EQ(r.status, 0);
  // The C1 controls are printed as \xNN escapes, not as raw characters, so that they stay visible
  // and the name can be typed back.
  EXPECT_EQ(r.out, "0\tx\\x81\\x8D\\x8F\\x90\\x9Dy\n");
}

// Without --output the result goes to the database's own path with _new added, here db_new. The
// expected bytes come from the offsets the builder recorded, not from anything the program
// reports.
TEST(Cli, ReplaceByIndexOrNameWritesTheSplicedDatabase) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  // `choice` is the option and its value as passed on the command line. `record` is the position
  // in builder.Records() that the choice has to find.
  struct Case {
    std::vector<std::string> choice;
    size_t record;
  };
  const Case cases[] = {
      {{"--index", "0"}, 0},
      {{"--index", "3"}, 3},
      {{"--name", "Run"}, 1},
      {{"--name", "a\\\\b\\x0A\xC3\xA9"}, 3},
  };
  // This has to be a whole record by its own layout, because replace refuses other bytes unless
  // --force is given.
  const std::string motion = LongRecordBytes(3, 1);
  for (const Case& c : cases) {
    // A new folder for each case, so that db_new from the case before cannot satisfy the check.
    TempDir dir;
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("motion"), motion);
    std::vector<std::string> args = {"replace", dir.File("db")};
    // The choice goes in before the replacement file: replace reads its arguments as an option, a
    // value and then a file.
    args.insert(args.end(), c.choice.begin(), c.choice.end());
    args.push_back(dir.File("motion"));
    Result r = RunCli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Joining the two streams checks in one step that a successful replace is silent on both.
    EXPECT_EQ(r.out + r.err, "");
    auto record = builder.Records()[c.record];
    EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, motion));
  }
}

// Status 1 is for commands that are well formed but fail on the files or on what the database
// holds. Misuse of the command line exits with 2 and has its own test below.
TEST(Cli, FailuresPrintOneLineAndExitWithOne) {
  const std::string noFolder = cli_tests::kNoFolderMessage;
  TempDir dir;
  WriteFile(dir.File("db"), Fixture().Build());
  // Cut to 350 bytes, the database opens normally but ends before the walk through it is done, so
  // the error comes from reading and not from opening.
  WriteFile(dir.File("short"), Fixture().Build().substr(0, 350));
  // One byte is not a whole record, so replace would refuse it in the end. The cases that use it
  // expect another error, which shows that a missing database, a bad output folder or an unknown
  // motion is reported ahead of that refusal.
  WriteFile(dir.File("motion"), "m");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // `err` is the complete standard error text, compared exactly, and it names the path at fault
  // and not simply the first path given. Index 4 is the first one out of range, because the four
  // motions are numbered 0 to 3.
  const std::vector<Case> cases = {
      {{"list", dir.File("missing")}, "varkinet-cli: " + dir.File("missing") + ": File not found.\n"},
      {{"list", dir.File("short")}, "varkinet-cli: " + dir.File("short") + ": Read beyond end of file.\n"},
      {{"replace", dir.File("db"), "--index", "0", dir.File("missing")},
       "varkinet-cli: " + dir.File("missing") + ": File not found.\n"},
      {{"replace", dir.File("missing"), "--index", "0", dir.File("motion")},
       "varkinet-cli: " + dir.File("missing") + ": File not found.\n"},
      {{"replace", dir.File("db"), "--index", "0", dir.File("motion"), "--output", dir.File("nowhere/out")},
       "varkinet-cli: " + dir.File("nowhere/out") + ": " + noFolder + "\n"},
      {{"extract", dir.File("db"), "--index", "0", dir.File("nowhere/out")},
       "varkinet-cli: " + dir.File("nowhere/out") + ": " + noFolder + "\n"},
      // A directory is refused as before, with the reason said.
      {{"list", dir.path()}, "varkinet-cli: " + dir.path() + ": File access denied. It is a directory, not a file.\n"},
      {{"replace", dir.File("db"), "--index", "0", dir.path()},
       "varkinet-cli: " + dir.path() + ": File access denied. It is a directory, not a file.\n"},
      {{"replace", dir.File("db"), "--index", "4", dir.File("motion")},
       "varkinet-cli: motion index 4 is out of range: " + dir.File("db") + " has 4 motions\n"},
      {{"replace", dir.File("db"), "--name", "Jump", dir.File("motion")},
       "varkinet-cli: no motion named \"Jump\" in " + dir.File("db") + "\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // The cases share one folder, so a single look after the loop shows that none of the replaces on
  // db left its default output behind.
  EXPECT_FALSE(FileExists(dir.File("db_new")));
}

TEST(Cli, UsageErrorsExitWithTwoAndHelpWithZero) {
  TempDir dir;
  WriteFile(dir.File("db"), Fixture().Build());
  // Each entry holds the arguments after the program name, so the empty one runs the program with
  // none. The files named here exist where they can, so that it is the form of the command that
  // fails and not a missing file.
  const std::vector<std::vector<std::string>> usageErrors = {
      {},
      {"frobnicate"},
      {"list"},
      {"replace", dir.File("db"), dir.File("db")},
      {"replace", dir.File("db"), "--index", "0", "--name", "Walk", dir.File("db")},
      {"replace", dir.File("db"), "--index", "zero", dir.File("db")},
      {"replace", dir.File("db"), "--index", "0"},
      {"replace", dir.File("db"), "--index", "0", dir.File("db"), "--name", "Walk"},
      {"replace", dir.File("db"), "--index", "0", dir.File("db"), "--index", "1", dir.File("db"), dir.File("db")},
      {"extract", dir.File("db"), dir.File("out")},
      {"extract", dir.File("db"), "--index", "0", "--name", "Walk", dir.File("out")},
      {"extract", dir.File("db"), "--index", "0x0", dir.File("out")},
      {"extract", dir.File("db"), "--index", "0"},
      // An empty output names no file: never DATABASE_new in its place.
      {"extract", dir.File("db"), "--index", "0", ""},
      {"replace", dir.File("db"), "--index", "0", dir.File("db"), "--output", ""},
      // Standard input can be read once, and never as the database.
      {"replace", dir.File("db"), "--index", "0", "-", "--name", "Run", "-"},
      {"replace", "-", "--index", "0", dir.File("db")},
      {"list", "-"},
  };
  for (const auto& args : usageErrors) {
    Result r = RunCli(dir, args);
    // The empty entry has no args[0] to print, hence the test before it. The argument count tells
    // apart the many entries that begin with the same command.
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << ' ' << args.size();
    // rfind with position 0 can match only at the start, so this is a "starts with" check. The
    // rest of the wording is left open.
    EXPECT_EQ(r.err.rfind("varkinet-cli: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A command that does not exist is named back.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"lsit", dir.File("db")}, {"lsit"}}) {
    // Run both with and without a further argument, to show that the command name is judged before
    // its arguments are.
    Result r = RunCli(dir, args);
    EXPECT_EQ(r.status, 2);
    // The message lists the commands in full, so adding or renaming a command means changing this
    // text too.
    EXPECT_EQ(r.err,
              "varkinet-cli: unknown command 'lsit'; the commands are list, inspect, extract, replace, diff, apply and "
              "help\n");
  }
  // help is the same as --help, for the program and for each command.
  const std::string programHelp = RunCli(dir, {"--help"}).out;
  Result r = RunCli(dir, {"help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, programHelp);
  EXPECT_NE(programHelp.find("help"), std::string::npos);
  r = RunCli(dir, {"help", "replace"});
  EXPECT_EQ(r.status, 0);
  // Compared with a second run and not with fixed text, so the help can be reworded without
  // touching this line.
  EXPECT_EQ(r.out, RunCli(dir, {"replace", "--help"}).out);
  EXPECT_NE(r.out.find("--force"), std::string::npos);
  // Asking for help on an unknown command is itself a usage error, although help otherwise exits
  // with 0.
  r = RunCli(dir, {"help", "lsit"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("varkinet-cli: ", 0), 0u) << r.err;
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"},
                                               {"list", "--help"},
                                               {"inspect", "--help"},
                                               {"extract", "--help"},
                                               {"replace", "--help"}}) {
    Result r = RunCli(dir, help);
    EXPECT_EQ(r.status, 0) << help[0];
    EXPECT_NE(r.out.find("Example"), std::string::npos) << help[0];
    // Each help text must show a call of its own command: for {"list", "--help"} the search is for
    // "varkinet-cli list " with the closing space. The program's own help has no command in
    // help[0], so there the example looked for is a replace.
    EXPECT_NE(r.out.find("varkinet-cli " + (help.size() == 1 ? "replace" : help[0]) + " "), std::string::npos)
        << help[0];
  }
  Result version = RunCli(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "varkinet-cli 1.0\n");
  EXPECT_FALSE(FileExists(dir.File("db_new")));
}

TEST(Cli, IndexIsReadAsDecimalDigitsOnly) {
  // At least 11 records are needed, so that index 10 exists and can be told from 8, which is what
  // 010 would mean in octal.
  DatabaseBuilder builder = DatabaseBuilder().MixedRecords(12, 3, 2, 1);
  const std::string database = builder.Build();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  const std::string motion = ShortRecordBytes();
  WriteFile(dir.File("motion"), motion);
  // Each call that succeeds writes the same db_new, so it has to be removed before a later check
  // that nothing was written.
  auto replace = [&](const std::string& index) {
    return RunCli(dir, {"replace", dir.File("db"), "--index", index, dir.File("motion")});
  };

  // Leading zeros do not make it octal: 010 is record 10, not 8.
  Result r = replace("010");
  EXPECT_EQ(r.status, 0) << r.err;
  auto record = builder.Records()[10];
  EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, record.offset, record.length, motion));
  // Removed here so that the last line of the test speaks only for the indices refused after this
  // point.
  std::remove(dir.File("db_new").c_str());

  // Well formed but past the last motion: the database decides, as before.
  r = replace("9223372036854775807");
  // 9223372036854775807 is the largest signed 64-bit value. It still reads as a number, so the
  // failure is status 1 from the range check and not a usage error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "varkinet-cli: motion index 9223372036854775807 is out of range: " + dir.File("db") + " has 12 motions\n");

  // These are refused as text, before any range check: a prefix, a sign, a space, an exponent,
  // nothing at all, or bytes that are not ASCII digits. 9223372036854775808 is one more than the
  // largest value taken above, so the limit lies exactly between the two.
  for (const std::string bad :
       {"0x3", "3a", "+3", "-1", "", " 3", "3 ", "1e1", "\xD9\xA3", "9223372036854775808", "99999999999999999999999"}) {
    r = replace(bad);
    EXPECT_EQ(r.status, 2) << bad;
    // The rejected text is quoted back unchanged, so spaces stay visible and an empty index shows
    // as a pair of quotes.
    EXPECT_NE(r.err.find("\"" + bad + "\""), std::string::npos) << r.err;
  }
  EXPECT_FALSE(FileExists(dir.File("db_new")));
}

TEST(Cli, InspectShowsTheLayoutAsWalked) {
  TempDir dir;
  DatabaseBuilder builder = Fixture();
  std::string database = builder.Build();
  WriteFile(dir.File("db"), database);
  auto records = builder.Records();
  // Builds the expected line for record k from the builder's own offset and length, so the
  // program's walk is checked against where the records were really put.
  auto line = [&](int k, const std::string& name, const std::string& form) {
    return std::to_string(k) + "\t" + name + "\toffset " + std::to_string(records[k].offset) + "\tlength " +
           std::to_string(records[k].length) + "\t" + form + "\n";
  };
  Result r = RunCli(dir, {"inspect", dir.File("db")});
  EXPECT_EQ(r.status, 0);
  // The named records end 4 bytes before the end of the file, since "TAIL" is all that follows
  // them. Its bytes 54 41 49 4C, lowest first, make 0x4C494154, which is 1279869268. The leading
  // word is the 900 set in Fixture().
  EXPECT_EQ(r.out, "names\t4\nindex entries\t1\nmotion section\t" + std::to_string(builder.MotionSectionOffset()) +
                       "\n" + line(0, "Walk", "short") + line(1, "Run", "long K=2 J=1") + line(2, "", "short") +
                       line(3, "a\\\\b\\x0A\xC3\xA9", "short") + "named records end\t" +
                       std::to_string(database.size() - 4) + "\nbytes after\t4\nleading size word\t900\n" +
                       "trailing size word\t1279869268\n");  // "TAIL" read as a little-endian word

  // A record that cannot be walked ends the listing with its error.
  WriteFile(dir.File("db"), database.substr(0, static_cast<size_t>(records[2].offset + 50)));
  // The file now stops 50 bytes into record 2. Records 0 and 1 are whole and are still listed, and
  // the status is 1 even though there is output.
  r = RunCli(dir, {"inspect", dir.File("db")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(line(1, "Run", "long K=2 J=1")), std::string::npos);
  // The newline in front ties the 2 to the start of a line. A record's line may appear only once
  // the record has been walked in full, so there must be none for record 2.
  EXPECT_EQ(r.out.find("\n2\t"), std::string::npos);
  EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("db") + ": Read beyond end of file.\n");
}

// The same record named twice is refused before the database is read,
// whether by equal digits, by digits that read as the same index, or by name.
TEST(Cli, ReplaceRefusesARecordChosenTwice) {
  TempDir dir;
  WriteFile(dir.File("db"), Fixture().Build());
  // One byte each, so neither file is a whole record. Status 2 below shows that the double choice
  // is reported before the replacements are judged, which would give status 1.
  WriteFile(dir.File("a"), "a");
  WriteFile(dir.File("b"), "b");
  // `named` is how the message refers to the motion. It ends in a space because the check joins it
  // directly to "is chosen more than once".
  struct Case {
    std::vector<std::string> choices;
    std::string named;
  };
  // The second case puts another pair between the two that clash, so comparing neighbours would
  // not be enough, and it expects 002 to be reported as 2. In the last case, index 1 and "Run" are
  // the same record of Fixture().
  const Case cases[] = {
      {{"--index", "2", dir.File("a"), "--index", "2", dir.File("b")}, "motion 2 "},
      {{"--index", "2", dir.File("a"), "--name", "Run", dir.File("a"), "--index", "002", dir.File("b")}, "motion 2 "},
      {{"--name", "Run", dir.File("a"), "--index", "0", dir.File("b"), "--name", "Run", dir.File("b")},
       "motion \"Run\" "},
      // Only the database tells that these two are one record.
      {{"--index", "1", dir.File("a"), "--name", "Run", dir.File("b")}, "motion 1 "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"replace", dir.File("db")};
    args.insert(args.end(), c.choices.begin(), c.choices.end());
    Result r = RunCli(dir, args);
    // The status is 2 in all four cases, including the one that can be found only after the
    // database has been read.
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(c.named + "is chosen more than once"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Bad digits in a later pair are still a usage error that quotes them.
  Result r = RunCli(dir, {"replace", dir.File("db"), "--name", "Run", dir.File("a"), "--index", "1e1", dir.File("b")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\"1e1\""), std::string::npos) << r.err;
  // Checked once for all the runs above: no db_new and no other file was left by any of them.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "b", "db"}));
}

// What counts is whether the output is the same file as the database, not whether the paths are
// spelled alike. Hence the hard link and the symbolic link, which are other names for one file.
TEST(Cli, AnOutputThatIsTheDatabaseIsRefused) {
  TempDir dir;
  const std::string database = Fixture().Build();
  WriteFile(dir.File("db"), database);
  // Not a whole record, so the error expected below also shows that the output is checked before
  // the replacement's layout.
  WriteFile(dir.File("a"), "a");
  std::filesystem::create_hard_link(testing_support::PathOf(dir.File("db")), testing_support::PathOf(dir.File("hard")));
  std::vector<std::string> outputs = {dir.File("db"), dir.File("hard")};
  std::vector<std::string> entries = {"a", "db", "hard"};
  std::error_code noLink;
  // The error_code form does not throw, so a system that refuses symbolic links still runs the
  // other cases. The target "db" is relative and is resolved from the folder that holds the link.
  std::filesystem::create_symlink("db", testing_support::PathOf(dir.File("link")), noLink);
  if (noLink) {
    std::cout << "No symbolic links here (" << noLink.message() << "): that name is left out\n";
  } else {
    outputs.push_back(dir.File("link"));
    // Added only if the link was made, and at the end, which keeps the expected names in
    // alphabetical order.
    entries.push_back("link");
  }
  // Both commands that write a file are tried on each name: replace takes it through --output,
  // extract as its last argument.
  for (const std::string& output : outputs) {
    Result r = RunCli(dir, {"replace", dir.File("db"), "--index", "0", dir.File("a"), "--output", output});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.err, "varkinet-cli: " + output + ": The output would replace the database itself.\n");
    r = RunCli(dir, {"extract", dir.File("db"), "--index", "0", output});
    EXPECT_EQ(r.status, 1) << output;
    EXPECT_EQ(r.err, "varkinet-cli: " + output + ": The output would replace the database itself.\n");
  }
  // The refusal has to come before the output is opened for writing, since opening could already
  // have emptied the database. The listing after it shows that no half-written file remains
  // either.
  EXPECT_EQ(ReadFile(dir.File("db")), database);
  EXPECT_EQ(dir.Entries(), entries);
}

TEST(Cli, ListJsonHoldsEveryNameDecoded) {
  TempDir dir;
  // The added motion becomes index 4, although Fixture() has already set its tail. Its byte 0x80
  // is the euro sign in Windows-1252, while 0x81 has no character there and stays the control
  // U+0081.
  WriteFile(dir.File("db"), Fixture().Name("\x80 \x81").ShortRecord().Build());
  Result r = RunCli(dir, {"list", "--json", dir.File("db")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // An assertion and not an expectation, because back() on an empty string is undefined.
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  // Names are the decoded characters, unescaped: a JSON string needs no \xNN.
  const Json expected = Json::parse(R"([{"index": 0, "name": "Walk"}, {"index": 1, "name": "Run"},
      {"index": 2, "name": ""}, {"index": 3, "name": "a\\b\n\u00e9"}, {"index": 4, "name": "\u20ac \u0081"}])");
  // Compared as parsed values first, so a wrong name is told apart from a mere difference in
  // layout, which the text comparison below covers.
  EXPECT_EQ(Json::parse(r.out), expected) << r.out;
  // One element to a line, so that line tools can follow a long listing.
  std::string lines = "[";
  // `lines` has length 1 only while it holds nothing but the opening bracket, so the first element
  // gets no comma. dump() without an indent keeps an element on one line and writes a newline in a
  // name as \n.
  for (const Json& element : expected) lines += (lines.size() == 1 ? "\n  " : ",\n  ") + element.dump();
  EXPECT_EQ(r.out, lines + "\n]\n");

  WriteFile(dir.File("empty"), DatabaseBuilder().Build());
  r = RunCli(dir, {"list", "--json", dir.File("empty")});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no elements the brackets close on the same line; the loop's form above would have left a
  // line break between them.
  EXPECT_EQ(r.out, "[]\n");

  r = RunCli(dir, {"list", "--json", dir.File("missing")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("missing") + ": File not found.\n");
  // Unlike inspect --json, which still prints an object when the walk fails, list --json prints
  // nothing here.
  EXPECT_EQ(r.out, "");
}

TEST(Cli, InspectJsonHoldsTheLayoutAndStopsAtABadRecord) {
  TempDir dir;
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto records = builder.Records();
  WriteFile(dir.File("db"), database);
  // Gives the fields of a short record. A long one is built from it by changing the form and
  // adding its two counts, as is done for "Run".
  auto record = [&](int k, const std::string& name) {
    return Json{{"index", k},
                {"name", name},
                {"offset", records[k].offset},
                {"length", records[k].length},
                {"form", "short"}};
  };
  Json run = record(1, "Run");  // the field holds "Ru\0n"; the NUL is dropped
  run["form"] = "long";
  run["keys"] = 2;
  run["pairs"] = 1;

  Result r = RunCli(dir, {"inspect", "--json", dir.File("db")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.back(), '\n');
  // In the library's brace syntax, a list made up only of pairs that start with a string becomes
  // an object, and other lists become arrays. So the outer braces give an object and the list of
  // records an array.
  const Json whole = {{"names", 4},
                      {"index_entries", 1},
                      {"motion_section", builder.MotionSectionOffset()},
                      {"records", {record(0, "Walk"), run, record(2, ""), record(3, "a\\b\n\u00e9")}},
                      {"named_records_end", database.size() - 4},
                      {"bytes_after", 4},
                      {"leading_size_word", 900},
                      {"trailing_size_word", 1279869268}};
  EXPECT_EQ(Json::parse(r.out), whole) << r.out;
  // Written as it is walked, it still reads as a two-space indented document.
  EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);

  // The last record cut short: the object still comes, with what was walked.
  WriteFile(dir.File("db"), database.substr(0, static_cast<size_t>(records[3].offset + 10)));
  // The cut falls 10 bytes into record 3, so records 0 to 2 are whole and the fourth must not
  // appear.
  r = RunCli(dir, {"inspect", "--json", dir.File("db")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("db") + ": Read beyond end of file.\n");
  // The fields that follow the records in a full listing are absent, and "error" stands in their
  // place. It holds the bare message, without the program name and path that standard error puts
  // in front.
  const Json cut = {{"names", 4},
                    {"index_entries", 1},
                    {"motion_section", builder.MotionSectionOffset()},
                    {"records", {record(0, "Walk"), run, record(2, "")}},
                    {"error", "Read beyond end of file."}};
  EXPECT_EQ(Json::parse(r.out), cut) << r.out;
  // Even after a failure the output has to be closed properly and parse as JSON. ordered_json
  // keeps the keys as written, where the plain type would sort them and the texts would differ.
  EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);

  // Nothing walked at all: the records are an empty array beside the error.
  WriteFile(dir.File("db"), database.substr(0, 10));
  r = RunCli(dir, {"inspect", "--json", dir.File("db")});
  EXPECT_EQ(r.status, 1);
  // The message is taken from the output itself, so the test does not fix which error 10 bytes
  // give. If "error" were missing, the empty default would be written into the expected text and
  // the comparison below would fail.
  const nlohmann::ordered_json empty = {{"records", Json::array()}, {"error", Json::parse(r.out).value("error", "")}};
  EXPECT_EQ(r.out, empty.dump(2) + "\n");
  // The same message must reach both places: the JSON for programs, standard error for people.
  EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("db") + ": " + empty["error"].get<std::string>() + "\n");
}

// Needs the multi-record ReplaceCommand: several pairs in one pass, --output.
TEST(Cli, ReplaceSeveralWritesTheChosenOutput) {
  DatabaseBuilder builder = DatabaseBuilder().MixedRecords(6, 2, 3, 2);
  const std::string database = builder.Build();
  const auto records = builder.Records();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  // A long record in place of a short one, and the other way round.
  const std::string four = LongRecordBytes(4, 3);
  const std::string one = ShortRecordBytes();
  WriteFile(dir.File("four"), four);
  WriteFile(dir.File("one"), one);
  // The pairs are given against file order, record 4 before record 1, one by name and one by
  // index. The program therefore has to put them in order itself if it writes the output in one
  // pass.
  Result r = RunCli(dir, {"replace", dir.File("db"), "--name", "m4", dir.File("four"), "--index", "1", dir.File("one"),
                          "--output", dir.File("edited")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  // Spliced from the back so that the earlier offsets still hold.
  const std::string expected = ExpectedSplice(ExpectedSplice(database, records[4].offset, records[4].length, four),
                                              records[1].offset, records[1].length, one);
  EXPECT_EQ(ReadFile(dir.File("edited")), expected);
  EXPECT_EQ(ReadFile(dir.File("db")), database);
  // --output takes the place of the default name; it does not add a second copy.
  EXPECT_FALSE(FileExists(dir.File("db_new")));
}

// Needs ExtractCommand; extract then replace with the same bytes is the identity.
TEST(Cli, ExtractWritesTheRecordAndRoundTrips) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto records = builder.Records();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  Result r = RunCli(dir, {"extract", dir.File("db"), "--name", "Run", dir.File("run.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The extracted file is the record's bytes and nothing more, with no header or name, which is
  // why replace can take it back as it is.
  EXPECT_EQ(ReadFile(dir.File("run.bin")),
            database.substr(static_cast<size_t>(records[1].offset), static_cast<size_t>(records[1].length)));
  r = RunCli(dir, {"extract", dir.File("db"), "--index", "3", dir.File("three.bin")});
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunCli(dir, {"replace", dir.File("db"), "--name", "Run", dir.File("run.bin"), "--index", "3",
                   dir.File("three.bin"), "--output", dir.File("same")});
  EXPECT_EQ(r.status, 0) << r.err;
  // Comparing the whole file also covers the parts outside the two records: the names, the index
  // and the tail.
  EXPECT_EQ(ReadFile(dir.File("same")), database);
}

// A replacement that is not one whole record by its own layout would send
// every later walk of the output astray: it is refused, and nothing is
// written, unless --force.
TEST(Cli, ReplaceRefusesAReplacementThatIsNotOneWholeRecord) {
  DatabaseBuilder builder = Fixture();
  const std::string database = builder.Build();
  const auto records = builder.Records();
  const std::string record164 = LongRecordBytes(1, 5);  // 124 + 8 * 5
  // The messages below quote 164 and lengths derived from it, such as 164 + 6 = 170 with "stray!"
  // added. If the builder's layout changes, the test stops here and not in puzzling text
  // differences.
  ASSERT_EQ(record164.size(), 164u);
  struct Case {
    const char* what;
    std::string bytes;
    std::string says;  // after "<file> is "
  };
  // There are two kinds of refusal. With 150 of 164 bytes the counts can still be read, so the
  // message gives the length they call for. With 110 bytes, or 95 of a short record, the file ends
  // before the fields that fix its length, so no expected length can be given.
  const Case cases[] = {
      {"stray bytes after it", record164 + "stray!", "170 bytes long, but its own record layout gives 164"},
      {"cut short", record164.substr(0, 150), "150 bytes long, but its own record layout gives 164"},
      {"a short record and one byte", ShortRecordBytes() + "x", "113 bytes long, but its own record layout gives 112"},
      {"too short for its selectors", ShortRecordBytes().substr(0, 95),
       "95 bytes long, too short to hold the record layout it begins"},
      {"too short for K and J", record164.substr(0, 110),
       "110 bytes long, too short to hold the record layout it begins"},
      {"empty", "", "0 bytes long, too short to hold the record layout it begins"},
      {"one byte", "m", "1 byte long, too short to hold the record layout it begins"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.File("db"), database);
    WriteFile(dir.File("good"), ShortRecordBytes());
    WriteFile(dir.File("bad"), c.bytes);
    // Checked for every pair, whichever comes first.
    Result r =
        RunCli(dir, {"replace", dir.File("db"), "--index", "3", dir.File("good"), "--name", "Run", dir.File("bad")});
    EXPECT_EQ(r.status, 1) << c.what;
    // The motion was chosen by name alone, yet the message gives its index as well. The good pair
    // ahead of it on the command line does not hide the error.
    EXPECT_EQ(r.err, "varkinet-cli: motion 1 \"Run\": " + dir.File("bad") + " is " + c.says +
                         "; nothing written (--force writes it anyway)\n")
        << c.what;
    // One bad pair stops the whole command: the good replacement for record 3 is not written on
    // its own.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad", "db", "good"})) << c.what;

    // Runs in the same folder, which was just shown to hold no db_new, so the file read next is
    // from this run. With the empty replacement, the splice simply takes the record out.
    r = RunCli(dir, {"replace", dir.File("db"), "--force", "--name", "Run", dir.File("bad")});
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_EQ(ReadFile(dir.File("db_new")), ExpectedSplice(database, records[1].offset, records[1].length, c.bytes))
        << c.what;
  }

  // A database that cannot be walked through the chosen record fails with
  // its own error: the check is only for records that walked cleanly.
  TempDir dir;
  WriteFile(dir.File("db"), database.substr(0, static_cast<size_t>(records[1].offset + 120)));
  // Not a whole record either, so two errors are possible here, and the one about the database has
  // to win.
  WriteFile(dir.File("bad"), "m");
  Result r = RunCli(dir, {"replace", dir.File("db"), "--index", "1", dir.File("bad")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "varkinet-cli: " + dir.File("db") + ": Read beyond end of file.\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad", "db"}));
}

// --name takes a name as list prints it, with \x escapes in either case, or
// as list --json gives it, decoded; it refuses one that the two readings
// would find in different motions.
TEST(Cli, NameIsTakenAsListedOrAsJsonGivesIt) {
  // The second and third names are chosen to collide: the first of them, as list prints it, is
  // spelled exactly like the other one decoded.
  DatabaseBuilder builder = DatabaseBuilder()
                                .Name("Walk")
                                .ShortRecord(1)
                                .Name("a\\b")  // listed a\\b
                                .ShortRecord(2)
                                .Name("a\\\\b")  // listed a\\\\b
                                .ShortRecord(3)
                                .Name("x\x9D\n\xE9")  // listed x\x9D\x0Aé, in JSON "x\u009d\né"
                                .ShortRecord(4);
  const std::string database = builder.Build();
  const auto records = builder.Records();
  TempDir dir;
  WriteFile(dir.File("db"), database);
  // `name` is the argument as the program receives it, after the C++ escapes are resolved, so
  // "a\\\\b" in the table arrives as a, two backslashes, b.
  struct Case {
    std::string name;
    int record;  // -1: refused as ambiguous
  };
  // "Walk" reads the same both ways and finds one motion, so it is not ambiguous. Two backslashes
  // mean a\b when read as listed, which is motion 1, but are the exact decoded name of motion 2.
  // Four can only be the listed form of motion 2, and a single one only the decoded name of motion
  // 1.
  const Case cases[] = {
      {"Walk", 0},       {"x\\x9D\\x0A\xC3\xA9", 3}, {"x\\x9d\\x0a\xC3\xA9", 3}, {"x\xC2\x9D\n\xC3\xA9", 3},
      {"a\\\\\\\\b", 2},  // only as listed
      {"a\\b", 1},        // only as decoded
      {"a\\\\b", -1},     // listed: motion 1; decoded: motion 2
  };
  for (const Case& c : cases) {
    Result r = RunCli(dir, {"extract", dir.File("db"), "--name", c.name, dir.File("out")});
    // Ambiguity depends on what the database holds and not on how the command is written, so it
    // exits with 1 and not 2.
    if (c.record < 0) {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_EQ(r.err, "varkinet-cli: the name \"" + c.name + "\" is ambiguous in " + dir.File("db") +
                           ": as list prints names it is motion 1, as list --json gives them motion 2; "
                           "choose by --index\n");
      EXPECT_FALSE(FileExists(dir.File("out")));
      continue;
    }
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    const auto& record = records[static_cast<size_t>(c.record)];
    EXPECT_EQ(ReadFile(dir.File("out")),
              database.substr(static_cast<size_t>(record.offset), static_cast<size_t>(record.length)))
        << c.name;
    // Removed so that the next case cannot pass on an old file, and so that the ambiguous case can
    // check that no output exists.
    std::remove(dir.File("out").c_str());
  }
}

}  // namespace
