/*
 * Turns motions chosen by position or by name into list positions while the database is being
 * opened. The wanted names go into two maps first, one per way of writing a name, and a callback
 * handed to the opening call records where each is first found. The choices are then resolved from
 * those maps in the order given, so result i belongs to choice i. The first choice that cannot be
 * resolved ends the call with no positions.
 */
#include "cli/motion_choice.h"

#include <cctype>
#include <map>
#include <string>

#include "cli/guarded.h"
#include "motion/engine/choice_rules.h"
#include "motion/format/name_escape.h"

namespace cli {
namespace {

// Where each wanted name was first found, -1 until it is.
using FirstFound = std::map<std::string, int64_t>;

// A later duplicate of a name finds a position of 0 or more already stored and changes nothing.
void Note(FirstFound& wanted, const std::string& name, int64_t position) {
  auto found = wanted.find(name);
  if (found != wanted.end() && found->second < 0) found->second = position;
}

}  // namespace

std::string NormalizeListedName(const std::string& name) {
  std::string out = name;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\\') continue;
    // "\\" is one escaped backslash: what follows it is plain text.
    if (out[i + 1] == 'x' && i + 3 < out.size() && std::isxdigit(static_cast<unsigned char>(out[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(out[i + 3]))) {
      out[i + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 2])));
      out[i + 3] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i + 3])));
      // Together with the loop's own step this passes all four characters of the escape.
      i += 3;
    } else {
      ++i;
    }
  }
  return out;
}

std::optional<std::vector<int64_t>> OpenAndResolve(motion::FileSet& files, const std::string& database,
                                                   const std::vector<MotionChoice>& choices, motion::OutputMode mode,
                                                   const std::string& outputPath, std::ostream& err) {
  // A name is looked for both as `list` prints it and as `list --json`
  // gives it, decoded: one who copied it from either finds the motion.
  FirstFound byListed, byDecoded;
  for (const MotionChoice& choice : choices) {
    if (!choice.name) continue;
    // Two choices with the same name share one entry, since emplace leaves an existing key alone.
    byListed.emplace(NormalizeListedName(*choice.name), -1);
    byDecoded.emplace(*choice.name, -1);
  }
  motion::NameSink findNames;  // by position alone, no name is even decoded
  if (!byListed.empty()) {
    // The position is just a count of calls, so it relies on names arriving in list order from the
    // first one. The maps are captured by reference because they are read after the opening.
    findNames = [&, position = int64_t{0}, escaped = std::string()](const std::string& name) mutable {
      motion::EscapeNameInto(escaped, name);
      Note(byListed, escaped, position);
      Note(byDecoded, name, position);
      ++position;
    };
  }
  motion::OpenDatabase(files, database, findNames, mode, outputPath);
  const uint32_t nameCount = files.front().nameCount;
  std::vector<int64_t> positions;
  for (const MotionChoice& choice : choices) {
    int64_t position = choice.position.value_or(-1);
    if (choice.name) {
      const int64_t listed = byListed.at(NormalizeListedName(*choice.name));
      const int64_t decoded = byDecoded.at(*choice.name);
      // Typed with two backslashes, a\\b as listed is the motion whose name holds one backslash,
      // but decoded it is the one whose name holds two.
      if (listed >= 0 && decoded >= 0 && listed != decoded) {
        ErrorLine(err, "the name \"" + *choice.name + "\" is ambiguous in " + database +
                           ": as list prints names it is motion " + std::to_string(listed) +
                           ", as list --json gives them motion " + std::to_string(decoded) + "; choose by --index");
        return std::nullopt;
      }
      position = listed >= 0 ? listed : decoded;
      if (position < 0) {
        ErrorLine(err, "no motion named \"" + *choice.name + "\" in " + database);
        return std::nullopt;
      }
    }
    // A position given by number is first checked here, as the name count is known only after
    // opening.
    if (!motion::IsNamedPosition(position, nameCount)) {
      ErrorLine(err, motion::OutOfRangeText(position, database, nameCount));
      return std::nullopt;
    }
    positions.push_back(position);
  }
  return positions;
}

}  // namespace cli
