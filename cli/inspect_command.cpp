#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/name_escape.h"
#include "motion/inspect.h"

namespace cli {
namespace {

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

int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format) {
  (void)format;  // TODO json
  return Guarded(err, [&] {
    motion::FileSet files;
    LayoutPrinter printer(out);
    motion::InspectDatabase(files, database, printer);
    return FlushOutput(out, err);
  });
}

}  // namespace cli
