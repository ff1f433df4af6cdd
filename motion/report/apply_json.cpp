/*
 * Turns the report of applying mods into one JSON document, and that document into text. ApplyJson
 * builds it from the top down, with ModJson for each mod and MotionJson for each motion, both in
 * the report's order. Some facts that do not apply are null and others have no key, so whoever
 * reads the document must be ready for both.
 */
#include "motion/report/apply_json.h"

namespace motion::report {
namespace {

using motion::mod::MotionOutcome;
using nlohmann::json;

// The braces hold pairs that start with a string, which the JSON library makes into an object
// rather than an array. The hash goes in as hexadecimal text.
json Record(int64_t length, const motion::mod::Hash128& hash) {
  return {{"length", length}, {"hash", motion::mod::HashToHex(hash)}};
}

}  // namespace

// These words are part of the document's format. With no default case, a compiler can warn when a
// new outcome lacks a word; a value outside the enum gives an empty string.
const char* OutcomeWord(MotionOutcome outcome) {
  switch (outcome) {
    case MotionOutcome::kReplaced:
      return "replaced";
    case MotionOutcome::kForced:
      return "forced";
    case MotionOutcome::kSkipped:
      return "skipped";
    case MotionOutcome::kOverridden:
      return "overridden";
    case MotionOutcome::kConflict:
      return "conflict";
    case MotionOutcome::kMissing:
      return "missing";
  }
  return "";
}

const char* ApplyOutcomeWord(motion::mod::ApplyOutcome outcome) {
  switch (outcome) {
    case motion::mod::ApplyOutcome::kApplied:
      return "applied";
    case motion::mod::ApplyOutcome::kAlreadyApplied:
      return "already_applied";
    case motion::mod::ApplyOutcome::kRefused:
      return "refused";
  }
  return "";
}

namespace {

// One mod's entry: its folder and what its mod.json says of it.
json ModJson(const motion::mod::AppliedMod& mod) {
  json entry{{"folder", mod.folder}};
  // Pointers into `mod`, so no text is copied before it is known to be wanted; an empty text gets
  // no key.
  const std::pair<const char*, const std::string*> fields[] = {{"title", &mod.info.title},
                                                               {"author", &mod.info.author},
                                                               {"mod_version", &mod.info.modVersion},
                                                               {"description", &mod.info.description}};
  for (const auto& [key, value] : fields)
    if (!value->empty()) entry[key] = *value;
  if (mod.info.gameDatabase)
    entry["game_database"] = Record(mod.info.gameDatabase->length, mod.info.gameDatabase->hash);
  return entry;
}

// One motion's entry: what its mod names, what was found, and the verdict.
json MotionJson(const motion::mod::MotionReport& motion) {
  const motion::mod::ModMotion& m = motion.motion;
  // A negative position means the motion has no place to report: "position" is then null and
  // "found" is left out below. Both arms of the choice are made json because they must have one
  // type.
  json entry{{"mod", motion.mod},
             {"name", m.name},
             {"occurrence", m.occurrence},
             {"outcome", OutcomeWord(motion.outcome)},
             {"position", motion.position >= 0 ? json(motion.position) : json(nullptr)},
             {"base", Record(m.baseLength, m.baseHash)},
             {"new", Record(m.length, m.hash)}};
  if (motion.position >= 0) entry["found"] = Record(motion.found.length, motion.found.hash);
  // Each conflict has this key; null means that the report names nothing it conflicts with.
  if (motion.outcome == MotionOutcome::kConflict)
    entry["conflicts_with"] = motion.conflictsWith ? json(*motion.conflictsWith) : json(nullptr);
  if (motion.overriddenBy) entry["overridden_by"] = *motion.overriddenBy;
  if (motion.outcome == MotionOutcome::kMissing ||
      (motion.outcome == MotionOutcome::kConflict && !motion.conflictsWith)) {
    // Made an array from the start, since a plain json value would come out as null, not [], when
    // there are no holders.
    json holders = json::array();
    for (const motion::mod::BaseHolder& holder : motion.baseHolders)
      holders.push_back({{"position", holder.position}, {"name", holder.name}});
    entry["base_held_by"] = std::move(holders);
  }
  return entry;
}

}  // namespace

json ApplyJson(const motion::mod::ApplyReport& report, const std::string& database,
               const std::optional<std::string>& output, bool dryRun) {
  json mods = json::array();
  for (const motion::mod::AppliedMod& mod : report.mods) mods.push_back(ModJson(mod));
  json motions = json::array();
  for (const motion::mod::MotionReport& motion : report.motions) motions.push_back(MotionJson(motion));
  json document{{"database", database},
                {"dry_run", dryRun},
                {"outcome", ApplyOutcomeWord(report.outcome)},
                {"output", output ? json(*output) : json(nullptr)},
                {"output_written", report.outputWritten},
                {"mods", std::move(mods)},
                {"motions", std::move(motions)}};
  if (report.database) document["current_database"] = Record(report.database->length, report.database->hash);
  return document;
}

// Indents by two spaces and leaves UTF-8 as it is rather than escaping it. Bytes that are not
// valid UTF-8 become U+FFFD; under the library's default handler, one such byte in a name or path
// would throw and lose the whole report.
std::string ReportText(const json& report) { return report.dump(2, ' ', false, json::error_handler_t::replace); }

}  // namespace motion::report
