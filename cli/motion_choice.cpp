#include "cli/motion_choice.h"

#include <map>

#include "cli/guarded.h"
#include "cli/name_escape.h"

namespace cli {

std::optional<std::vector<int64_t>> OpenAndResolve(motion::FileSet& files, const std::string& database,
                                                   const std::vector<MotionChoice>& choices,
                                                   motion::OutputMode mode, const std::string& outputPath,
                                                   std::ostream& err) {
  std::map<std::string, int64_t> byName;  // the wanted names, and where each was first found
  for (const MotionChoice& choice : choices) {
    if (choice.name) byName.emplace(*choice.name, -1);
  }
  motion::NameSink findNames;  // by index alone, no name is even decoded
  if (!byName.empty()) {
    findNames = [&, position = int64_t{0}, escaped = std::string()](const std::string& name) mutable {
      EscapeNameInto(escaped, name);
      auto wanted = byName.find(escaped);
      if (wanted != byName.end() && wanted->second < 0) wanted->second = position;
      ++position;
    };
  }
  motion::OpenDatabase(files, database, findNames, mode, outputPath);
  const uint32_t nameCount = files.front->nameCount;
  std::vector<int64_t> positions;
  for (const MotionChoice& choice : choices) {
    const int64_t position = choice.name ? byName.at(*choice.name) : choice.index.value_or(-1);
    if (choice.name && position < 0) {
      err << kPrefix << "no motion named \"" << *choice.name << "\" in " << database << '\n';
      return std::nullopt;
    }
    if (position < 0 || position >= nameCount) {
      err << kPrefix << "motion index " << position << " is out of range: " << database << " has " << nameCount
          << " motions\n";
      return std::nullopt;
    }
    positions.push_back(position);
  }
  return positions;
}

}  // namespace cli
