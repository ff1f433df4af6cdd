#include "cli/commands.h"
#include "cli/guarded.h"
#include "cli/json_string.h"
#include "motion/format/name_escape.h"
#include "motion/engine/opening.h"

namespace cli {

int ListCommand(const std::string& database, std::ostream& out, std::ostream& err, OutputFormat format,
                motion::FileSystem& system) {
  return Guarded(
      err,
      [&] {
        motion::FileSet files(system);
        uint32_t index = 0;
        motion::NameSink sink;
        // One element per line as the names arrive, so that memory does not grow
        // with N; opening checks the whole front part before the first. The
        // buffers are reused: a listing can run to millions of names.
        JsonString jsonString;
        std::string escaped;
        if (format == OutputFormat::kJson) {
          sink = [&](const std::string& name) {
            out << (index == 0 ? "[\n  {\"index\":" : ",\n  {\"index\":") << index << ",\"name\":" << jsonString(name)
                << '}';
            ++index;
          };
        } else {
          sink = [&](const std::string& name) {
            motion::EscapeNameInto(escaped, name);
            out << index++ << '\t' << escaped << '\n';
          };
        }
        motion::OpenDatabase(files, database, sink, motion::OutputMode::kNone);
        files.Close();
        if (format == OutputFormat::kJson) out << (index == 0 ? "[]\n" : "\n]\n");
        return FlushOutput(out, err);
      },
      system);
}

}  // namespace cli
