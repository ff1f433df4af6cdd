#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/json_string.h"
#include "motion/format/name_escape.h"
#include "motion/engine/inspect.h"

namespace cli {
namespace {

class LayoutPrinter final : public motion::LayoutVisitor {
 public:
  explicit LayoutPrinter(std::ostream& out) : out_(out) {}
  void Front(const motion::FrontPart& front) override {
    out_ << "names\t" << front.nameCount << "\nindex entries\t" << front.indexCount << "\nmotion section\t"
         << front.motionSection << '\n';
  }
  void Motion(uint32_t position, const std::string& name, const motion::RecordLayout& record) override {
    motion::EscapeNameInto(escaped_, name);
    out_ << position << '\t' << escaped_ << "\toffset " << record.offset << "\tlength " << record.length;
    if (record.longForm)
      out_ << "\tlong K=" << record.keyCount << " J=" << record.pairCount << '\n';
    else
      out_ << "\tshort\n";
  }
  void End(int64_t namedRecordsEnd, int64_t bytesAfter, uint32_t leading, uint32_t trailing) override {
    out_ << "named records end\t" << namedRecordsEnd << "\nbytes after\t" << bytesAfter << "\nleading size word\t"
         << leading << "\ntrailing size word\t" << trailing << '\n';
  }

 private:
  std::ostream& out_;
  std::string escaped_;  // reused for every name
};

// The same walk as one JSON object, keys in the order of the text form,
// laid out as nlohmann's dump(2) would lay it out. It is written as the walk
// goes so that memory does not grow with the number of records.
// Short records have no K and J, so their entries leave "keys" and "pairs"
// out rather than show a 0 that a long record could also hold.
class LayoutJsonWriter final : public motion::LayoutVisitor {
 public:
  explicit LayoutJsonWriter(std::ostream& out) : out_(out) {}
  void Front(const motion::FrontPart& front) override {
    Member("names") << front.nameCount;
    Member("index_entries") << front.indexCount;
    Member("motion_section") << front.motionSection;
  }
  void Motion(uint32_t position, const std::string& name, const motion::RecordLayout& record) override {
    if (records_ == 0)
      Member("records") << "[\n";
    else
      out_ << ",\n";
    ++records_;
    out_ << "    {\n      \"index\": " << position << ",\n      \"name\": " << jsonString_(name)
         << ",\n      \"offset\": " << record.offset << ",\n      \"length\": " << record.length
         << ",\n      \"form\": \"" << (record.longForm ? "long" : "short") << '"';
    if (record.longForm) out_ << ",\n      \"keys\": " << record.keyCount << ",\n      \"pairs\": " << record.pairCount;
    out_ << "\n    }";
  }
  void End(int64_t namedRecordsEnd, int64_t bytesAfter, uint32_t leading, uint32_t trailing) override {
    CloseRecords();
    Member("named_records_end") << namedRecordsEnd;
    Member("bytes_after") << bytesAfter;
    Member("leading_size_word") << leading;
    Member("trailing_size_word") << trailing;
  }
  // Closes the object; `error` when the walk stopped short of the end.
  void Finish(const std::optional<std::string>& error) {
    CloseRecords();
    if (error) Member("error") << jsonString_(*error);
    out_ << "\n}\n";
  }

 private:
  std::ostream& Member(const char* key) {
    out_ << (members_++ == 0 ? "{\n  \"" : ",\n  \"") << key << "\": ";
    return out_;
  }
  void CloseRecords() {
    if (recordsClosed_) return;
    recordsClosed_ = true;
    if (records_ == 0)
      Member("records") << "[]";
    else
      out_ << "\n  ]";
  }

  std::ostream& out_;
  int members_ = 0;
  uint64_t records_ = 0;
  bool recordsClosed_ = false;
  JsonString jsonString_;
};

int InspectJson(const std::string& database, std::ostream& out, std::ostream& err, motion::FileSystem& system) {
  motion::FileSet files(system);
  LayoutJsonWriter writer(out);
  std::optional<std::string> error;
  std::string line;
  try {
    motion::InspectDatabase(files, database, writer);
  } catch (const motion::IoError& e) {
    error = motion::ErrorMessage(e);
    line = motion::report::DescribeFailure(e, LineView(system));
  }
  writer.Finish(error);
  if (!error) return FlushOutput(out, err);
  ErrorLine(err, line);
  FlushOutput(out, err);
  return kExitFailure;
}

}  // namespace

int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format,
                   motion::FileSystem& system) {
  return Guarded(
      err,
      [&] {
        if (format == OutputFormat::kJson) return InspectJson(database, out, err, system);
        motion::FileSet files(system);
        LayoutPrinter printer(out);
        motion::InspectDatabase(files, database, printer);
        return FlushOutput(out, err);
      },
      system);
}

}  // namespace cli
