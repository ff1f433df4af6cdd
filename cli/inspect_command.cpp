#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

// The same walk as one JSON object, keys in the order of the text form.
// Short records have no K and J, so their entries leave "keys" and "pairs"
// out rather than show a 0 that a long record could also hold.
class LayoutCollector final : public motion::LayoutVisitor {
 public:
  void Front(const motion::FrontPart& front) override {
    layout_["names"] = front.nameCount;
    layout_["indexEntries"] = front.indexCount;
    layout_["motionSection"] = front.motionSection;
  }
  void Motion(uint32_t index, const std::string& name, const motion::RecordLayout& record) override {
    nlohmann::ordered_json entry = {{"index", index},
                                    {"name", name},
                                    {"offset", record.offset},
                                    {"length", record.length},
                                    {"form", record.longForm ? "long" : "short"}};
    if (record.longForm) {
      entry["keys"] = record.keyCount;
      entry["pairs"] = record.pairCount;
    }
    records_.push_back(std::move(entry));
  }
  void End(int64_t namedRecordsEnd, int64_t bytesAfter, uint32_t leading, uint32_t trailing) override {
    end_ = {{"namedRecordsEnd", namedRecordsEnd},
            {"bytesAfter", bytesAfter},
            {"leadingSizeWord", leading},
            {"trailingSizeWord", trailing}};
  }
  // What was walked, and `error` when the walk stopped short of the end.
  nlohmann::ordered_json Layout(const std::optional<std::string>& error) const {
    nlohmann::ordered_json layout = layout_;
    layout["records"] = records_;
    layout.update(end_);
    if (error) layout["error"] = *error;
    return layout;
  }

 private:
  nlohmann::ordered_json layout_ = nlohmann::ordered_json::object();
  nlohmann::ordered_json records_ = nlohmann::ordered_json::array();
  nlohmann::ordered_json end_ = nlohmann::ordered_json::object();
};

int InspectJson(const std::string& database, std::ostream& out, std::ostream& err, motion::FileSystem& system) {
  motion::FileSet files(system);
  LayoutCollector collector;
  std::optional<std::string> error;
  try {
    motion::InspectDatabase(files, database, collector);
  } catch (const motion::IoError& e) {
    error = motion::ErrorMessage(e);
  }
  out << collector.Layout(error).dump(2) << '\n';
  if (!error) return FlushOutput(out, err);
  err << kPrefix << *error << '\n';
  FlushOutput(out, err);
  return kExitFailure;
}

}  // namespace

int InspectCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format,
                   motion::FileSystem& system) {
  return Guarded(err, [&] {
    if (format == OutputFormat::kJson) return InspectJson(database, out, err, system);
    motion::FileSet files(system);
    LayoutPrinter printer(out);
    motion::InspectDatabase(files, database, printer);
    return FlushOutput(out, err);
  });
}

}  // namespace cli
