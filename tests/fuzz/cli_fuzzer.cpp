// `varkinet-cli list`, `inspect` and `replace --name` over fuzzed cases, on a
// file system held in memory: one line per name, or a single clean error
// line; JSON that parses; a name as `list` prints it leads back to its
// motion; never anything left beside the database.
//
// Each execution runs one of the checks, chosen by the case, or all of them
// when the case says so (as the seeds do): five openings per execution would
// cost the fuzzer most of its speed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cli/commands.h"
#include "tests/fuzz/fuzz_case.h"
#include "tests/fuzz/reference_layout.h"
#include "tests/fuzz/splice_check.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/splice_rule.h"

namespace {

using fuzzing::Require;

const std::string kShortReadLine = "varkinet-cli: db: Read beyond end of file.\n";

size_t LineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Subject {
  testing_support::MemoryFileSystem& system;
  const fuzzing::FuzzCase& fuzzCase;
  const std::string& database;
  const fuzzing::ReferenceLayout& reference;
  std::optional<uint32_t> nameCount;
};

// One line per name, or the short-read line alone. The lines are kept only
// when the replacement by name needs them.
void CheckList(const Subject& s, std::vector<std::string>* listed) {
  std::ostringstream out, err;
  int status = cli::ListCommand("db", out, err, cli::OutputFormat::kText, s.system);
  const std::string text = out.str();
  if (s.nameCount) {
    Require(status == cli::kExitOk && err.str().empty() && LineCount(text) == *s.nameCount);
    Require(text.empty() || text.back() == '\n');
  } else {
    Require(status == cli::kExitFailure && err.str() == kShortReadLine && text.empty());
  }
  if (listed) *listed = Lines(text);
}

// Inspect walks one record per name: it succeeds exactly when the last one
// can be walked, after one line per record before any failure.
void CheckInspect(const Subject& s) {
  std::ostringstream layout, err;
  int status = cli::InspectCommand("db", layout, err, cli::OutputFormat::kText, s.system);
  if (!s.nameCount) {
    Require(status == cli::kExitFailure && err.str() == kShortReadLine && layout.str().empty());
    return;
  }
  bool walkable = *s.nameCount == 0 ? s.reference.RecordsStart().has_value()
                                    : s.reference.Record(*s.nameCount - 1).has_value();
  Require(status == (walkable ? cli::kExitOk : cli::kExitFailure));
  Require(walkable ? err.str().empty() : err.str() == kShortReadLine);
  // Three lines of counts, one per record, four of what follows the records.
  if (walkable) Require(LineCount(layout.str()) == 3 + *s.nameCount + 4);
}

// Valid JSON whatever the name bytes, with an entry per name.
void CheckListJson(const Subject& s) {
  std::ostringstream out, err;
  int status = cli::ListCommand("db", out, err, cli::OutputFormat::kJson, s.system);
  const std::string text = out.str();
  if (s.nameCount) {
    // Validated without building the document, which would cost more than
    // the listing; the format puts one element on each line.
    Require(status == cli::kExitOk && nlohmann::json::accept(text));
    size_t elements = 0;
    for (size_t at = text.find("\n  {"); at != std::string::npos; at = text.find("\n  {", at + 1)) ++elements;
    Require(elements == *s.nameCount);
  } else {
    Require(status == cli::kExitFailure && text.empty() && err.str() == kShortReadLine);
  }
}

// What the inspect object holds at its top level, read as the parser goes
// rather than by building the document, which would cost more than the
// command under test.
struct LayoutShape : nlohmann::json_sax<nlohmann::json> {
  int depth = 0;
  std::string lastKey;
  bool hasError = false;
  bool inRecords = false;
  size_t records = 0;

  bool key(string_t& name) override {
    if (depth == 1) {
      lastKey = name;
      hasError = hasError || name == "error";
    }
    return true;
  }
  bool start_object(std::size_t) override { return Opened(); }
  bool start_array(std::size_t) override {
    inRecords = inRecords || (depth == 1 && lastKey == "records");
    return Opened();
  }
  bool end_object() override { return Closed(); }
  bool end_array() override {
    if (depth == 2) inRecords = false;
    return Closed();
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool Opened() {
    if (inRecords && depth == 2) ++records;
    ++depth;
    return true;
  }
  bool Closed() {
    --depth;
    return true;
  }
};

// Valid JSON too; an inspect that stops short says so in the object.
void CheckInspectJson(const Subject& s) {
  std::ostringstream out, err;
  int status = cli::InspectCommand("db", out, err, cli::OutputFormat::kJson, s.system);
  LayoutShape shape;
  Require(nlohmann::json::sax_parse(out.str(), &shape));
  Require(shape.hasError == (status == cli::kExitFailure));
  Require(err.str() == (status == cli::kExitOk ? "" : kShortReadLine));
  if (status == cli::kExitOk) Require(shape.records == *s.nameCount);
}

// A listed name with its escapes undone: the name as list --json gives it.
std::string Unescaped(const std::string& listed) {
  std::string out;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i] == '\\' && i + 1 < listed.size() && listed[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (listed[i] == '\\' && i + 3 < listed.size() && listed[i + 1] == 'x') {
      const auto value = static_cast<unsigned>(std::stoul(listed.substr(i + 2, 2), nullptr, 16));
      if (value < 0x80) {
        out += static_cast<char>(value);
      } else {
        out += static_cast<char>(0xC0 | value >> 6);
        out += static_cast<char>(0x80 | (value & 0x3F));
      }
      i += 3;
    } else {
      out += listed[i];
    }
  }
  return out;
}

// `replace --name` with the name of the first choice as listed: the first
// motion listed under that name is the one replaced, when the walk of the
// result reads the replacement there as one record of exactly its length;
// otherwise it is refused with one line, and --force writes it.
void CheckReplaceByName(const Subject& s, const std::vector<std::string>& listed) {
  if (!s.nameCount || s.fuzzCase.choices.empty() || s.fuzzCase.choices[0].position >= *s.nameCount) return;
  const fuzzing::Choice& choice = s.fuzzCase.choices[0];
  auto nameOf = [](const std::string& line) { return line.substr(line.find('\t') + 1); };
  const std::string name = nameOf(listed[choice.position]);
  size_t first = 0;
  while (nameOf(listed[first]) != name) ++first;
  const std::string replacementPath = "r";
  s.system.WriteFile(replacementPath, choice.replacement);
  cli::Replacement byName;
  byName.motion.name = name;
  byName.file = replacementPath;
  std::ostringstream err;
  int status = cli::ReplaceCommand("db", {byName}, std::nullopt, err, s.system);
  // Read as list --json gives names, a name with a backslash can be another
  // motion's: the two readings disagree, and the choice is refused.
  size_t asJson = 0;
  while (asJson < listed.size() && Unescaped(nameOf(listed[asJson])) != name) ++asJson;
  if (asJson < listed.size() && asJson != first) {
    Require(status == cli::kExitFailure && err.str().find("\" is ambiguous in db") != std::string::npos &&
            LineCount(err.str()) == 1 && !s.system.ReadFile("db_new"));
    return;
  }
  auto record = s.reference.Record(static_cast<int64_t>(first));
  if (record) {
    const std::string spliced =
        testing_support::ExpectedSplice(s.database, record->offset, record->length, choice.replacement);
    const auto walked = fuzzing::ReferenceLayout(spliced).Record(static_cast<int64_t>(first));
    if (!walked || walked->length != static_cast<int64_t>(choice.replacement.size())) {
      Require(status == cli::kExitFailure && err.str().rfind("varkinet-cli: motion ", 0) == 0 &&
              LineCount(err.str()) == 1 && !s.system.ReadFile("db_new"));
      err.str("");
      status = cli::ReplaceCommand("db", {byName}, std::nullopt, err, s.system, true);
    }
    Require(status == cli::kExitOk && err.str().empty());
    Require(s.system.ReadFile("db_new") == spliced);
  } else {
    Require(status == cli::kExitFailure && err.str() == kShortReadLine && !s.system.ReadFile("db_new"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::FuzzCase c = fuzzing::Decode(data, size);
  static testing_support::MemoryFileSystem system;
  system.Clear();
  const std::string database = c.Database();
  system.WriteFile("db", database);
  const fuzzing::ReferenceLayout reference(database);
  const Subject subject{system, c, database, reference, reference.OpenedNameCount()};

  const int check = c.check % 5;
  const bool all = c.check == fuzzing::FuzzCase::kAllChecks;
  // The replacement by name starts from the names as listed.
  std::vector<std::string> listed;
  if (all || check == 0 || check == 4) CheckList(subject, all || check == 4 ? &listed : nullptr);
  if (all || check == 1) CheckInspect(subject);
  if (all || check == 2) CheckListJson(subject);
  if (all || check == 3) CheckInspectJson(subject);
  // Reading alone leaves nothing beside the database.
  Require(system.FileCount() == 1);
  if (all || check == 4) CheckReplaceByName(subject, listed);
  Require(system.ReadFile("db") == database);
  return 0;
}
