/*
 * Implements the list, replace and inspect commands over the motion library. Each body runs inside
 * Guarded, which turns exceptions into one line on the error stream and a failure status. List and
 * inspect print as the library walks the database, so lines may already be out when an error
 * occurs, and the exit status is what tells a complete listing. Replace walks the names only when
 * it has one to look up, then checks the position and hands it to Splice.
 */
#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "cli/name_escape.h"
#include "motion/error.h"
#include "motion/inspect.h"
#include "motion/opening.h"
#include "motion/splice.h"

namespace cli {
namespace {

constexpr const char* kPrefix = "varkinet-cli: ";

// Runs a command body and turns the library's errors into one line on stderr.
template <typename Body>
int Guarded(std::ostream& err, Body body) {
  try {
    return body();
  } catch (const motion::IoError& e) {
    err << kPrefix << motion::ErrorMessage(e) << '\n';
  } catch (const std::exception& e) {
    err << kPrefix << e.what() << '\n';
  }
  return kExitFailure;
}

// A listing cut short by a full disk must not pass for a complete one. The
// reason is known only when this flush fails: a write that failed earlier
// left the stream bad, and errno may have moved on since.
int FlushOutput(std::ostream& out, std::ostream& err) {
  // Cleared so that an error number left by an earlier call is not given as the reason.
  errno = 0;
  if (out.flush()) return kExitOk;
  err << kPrefix << "cannot write standard output";
  if (errno != 0) err << ": " << std::strerror(errno);
  err << '\n';
  return kExitFailure;
}

// Prints each part of the layout as it is visited and keeps nothing, so memory does not grow with
// the number of records.
class LayoutPrinter final : public motion::LayoutVisitor {
 public:
  explicit LayoutPrinter(std::ostream& out) : out_(out) {}
  void Front(const motion::FrontPart& front) override {
    out_ << "names\t" << front.nameCount << "\nindex entries\t" << front.indexCount << "\nmotion section\t"
         << front.motionSection << '\n';
  }
  void Motion(uint32_t index, const std::string& name, const motion::RecordLayout& record) override {
    out_ << index << '\t' << EscapeName(name) << "\toffset " << record.offset << "\tlength " << record.length;
    if (record.longForm)
      out_ << "\tlong K=" << record.keyCount << " J=" << record.pairCount << '\n';
    else
      out_ << "\tshort\n";
  }
  void End(int64_t namedRecordsEnd, int64_t bytesAfter, uint32_t leading, uint32_t trailing) override {
    out_ << "named records end\t" << namedRecordsEnd << "\nbytes after\t" << bytesAfter
         << "\nleading size word\t" << leading << "\ntrailing size word\t" << trailing << '\n';
  }

 private:
  std::ostream& out_;
};

}  // namespace

int ListCommand(const std::string& database, std::ostream& out, std::ostream& err) {
  return Guarded(err, [&] {
    motion::FileSet files;
    uint32_t index = 0;
    // The callback numbers the names from 0 in the order they arrive; these are the indexes
    // ReplaceCommand accepts.
    motion::OpenDatabase(
        files, database, [&](const std::string& name) { out << index++ << '\t' << EscapeName(name) << '\n'; },
        motion::OutputMode::kNone);
    motion::CloseFileSet(files);
    return FlushOutput(out, err);
  });
}

int ReplaceCommand(const std::string& database, const MotionChoice& choice, const std::string& replacement,
                   std::ostream& err) {
  return Guarded(err, [&] {
    motion::FileSet files;
    int64_t position = 0;
    // Starts as the given index, if there is one; otherwise the name search below fills it.
    std::optional<int64_t> found = choice.index;
    motion::NameSink findName;  // by index, no name is even decoded
    if (choice.name) {
      findName = [&](const std::string& name) {
        // Compares escaped text, so a name can be given just as list prints it. The first match
        // wins: among idle, walk, walk, the name walk gives 1. Counting goes on after a match, but
        // `found` stays.
        if (!found && EscapeName(name) == *choice.name) found = position;
        ++position;
      };
    }
    motion::OpenDatabase(files, database, findName);
    if (choice.name && !found) {
      err << kPrefix << "no motion named \"" << *choice.name << "\" in " << database << '\n';
      return kExitFailure;
    }
    const uint32_t nameCount = files.front->nameCount;
    // `found` is read without a test, so a choice with no name must carry an index. With 10 names,
    // 0 to 9 pass and -1 or 10 is refused before Splice runs.
    if (*found < 0 || *found >= nameCount) {
      err << kPrefix << "motion index " << *found << " is out of range: " << database << " has " << nameCount
          << " motions\n";
      return kExitFailure;
    }
    motion::Splice(files, *found, replacement);
    return kExitOk;
  });
}

int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err) {
  return Guarded(err, [&] {
    motion::FileSet files;
    LayoutPrinter printer(out);
    motion::InspectDatabase(files, database, printer);
    return FlushOutput(out, err);
  });
}

}  // namespace cli
