/*
 * Turns the report of an apply into text: tab-separated lines about mods and motions, and
 * paragraphs for people about what went wrong. PrintTrouble has TroubleOf sort the motions into
 * missing ones, conflicts with the database and conflicts between mods, then passes each group
 * that is not empty to its own printer, along with the wording they share. The groups point into
 * the report, which must outlive them. Stream errors are not checked here; the caller does that
 * when it flushes.
 */
#include "cli/apply_text.h"

#include <map>
#include <vector>

#include "cli/guarded.h"
#include "motion/format/name_escape.h"
#include "motion/mod/mod_json.h"
#include "motion/report/apply_json.h"

namespace cli {
namespace {

using motion::mod::ApplyReport;
using motion::mod::MotionOutcome;
using motion::mod::MotionReport;
using motion::report::OutcomeWord;

// A record as its length and hash, the two figures by which the messages let a reader compare
// records: "1 byte, " or "20 bytes, " and then the hash in hex.
std::string Figures(int64_t length, const motion::mod::Hash128& hash) {
  return std::to_string(length) + (length == 1 ? " byte, " : " bytes, ") + motion::mod::HashToHex(hash);
}

// How a trouble line names a motion of a mod: the mod's name is cut short
// as well as escaped, as no database has bounded it.
std::string Named(const ApplyReport& report, const MotionReport& motion) {
  std::string text =
      "\"" + motion::mod::ShownText(motion.motion.name) + "\" occurrence " + std::to_string(motion.motion.occurrence);
  // With a single mod the folder would be the same on each line, so it is named only when there
  // are several.
  if (report.mods.size() > 1) text += " of " + motion::mod::ShownText(report.mods[motion.mod].folder);
  return text;
}

std::string Motions(size_t count) { return std::to_string(count) + (count == 1 ? " motion" : " motions"); }

// For a motion in conflict with the database: where its base is, as for a
// missing motion, since a game that renamed it and put another motion under
// its name leaves it elsewhere, and --force would write over the wrong one.
std::string HeldElsewhere(const MotionReport& motion) {
  // Empty when no motion holds the base, so that the caller can append the result without a test;
  // otherwise the text starts with "; " to carry on the caller's line.
  if (motion.baseHolders.empty()) return "";
  std::string text = "; ";
  // Two holders read: "walk" (at 3), "run" (at 9) hold the record.
  for (size_t i = 0; i < motion.baseHolders.size(); ++i)
    text += (i == 0 ? "\"" : ", \"") + motion::mod::ShownText(motion.baseHolders[i].name) + "\" (at " +
            std::to_string(motion.baseHolders[i].position) + ')';
  return text + (motion.baseHolders.size() == 1 ? " holds" : " hold") + " the record this mod was made from";
}

// The motions each paragraph of trouble is about.
struct Trouble {
  std::vector<const MotionReport*> missing, againstDatabase;
  // Keyed by position, so the paragraph lists its motions in database order whatever order the
  // mods came in.
  std::map<int64_t, std::vector<const MotionReport*>> betweenMods;  // every motion at a position in conflict
};

// Takes two passes, because a motion can share a position in conflict without being marked as a
// conflict itself. If mods A and B both touch position 12 and only B's motion is marked, the first
// pass notes 12 and the second collects both.
Trouble TroubleOf(const ApplyReport& report) {
  Trouble trouble;
  for (const MotionReport& motion : report.motions) {
    if (motion.outcome == MotionOutcome::kMissing) trouble.missing.push_back(&motion);
    // A conflict that names no other motion is one with the database itself.
    if (motion.outcome == MotionOutcome::kConflict && !motion.conflictsWith) trouble.againstDatabase.push_back(&motion);
    // The bare subscript is there for its effect: it creates an empty list for the position, which
    // the loop below fills.
    if (motion.outcome == MotionOutcome::kConflict && motion.conflictsWith) trouble.betweenMods[motion.position];
  }
  // Asks with contains, since a subscript would add each position of the report to the map. The
  // motion that created a key is itself found again here, so no list stays empty.
  for (const MotionReport& motion : report.motions)
    if (trouble.betweenMods.contains(motion.position)) trouble.betweenMods[motion.position].push_back(&motion);
  return trouble;
}

// What every paragraph of trouble says alike.
struct TroubleWords {
  const char* nothing;        // what a refused apply writes
  std::string shownDatabase;  // escaped
};

void PrintMissing(const ApplyReport& report, const std::vector<const MotionReport*>& missing, const TroubleWords& words,
                  std::ostream& err) {
  const char* const ofTheMods = report.mods.size() == 1 ? " of the mod" : " of the mods";
  // A refused apply is told that nothing is written. When the apply was not refused, the motions
  // were left out under --skip-missing, and the line says so instead.
  err << kPrefix << words.shownDatabase << ": " << Motions(missing.size()) << ofTheMods
      << (missing.size() == 1 ? " is" : " are") << " not in the database; "
      << (report.outcome == motion::mod::ApplyOutcome::kRefused ? words.nothing
          : missing.size() == 1                                 ? "--skip-missing leaves it out"
                                                                : "--skip-missing leaves them out")
      << ":\n";
  for (const MotionReport* motion : missing) {
    err << "  " << Named(report, *motion);
    // Lists where the mod's base record now lies under another name or place. The words "is
    // missing" come with the first holder only; a motion without holders is just named, as the
    // heading has already said what is wrong.
    for (size_t i = 0; i < motion->baseHolders.size(); ++i) {
      const motion::mod::BaseHolder& holder = motion->baseHolders[i];
      err << (i == 0 ? " is missing; " : ", ") << '"' << motion::mod::ShownText(holder.name) << "\" (at "
          << holder.position << ')';
    }
    if (!motion->baseHolders.empty())
      err << (motion->baseHolders.size() == 1 ? " holds" : " hold") << " the record this mod was made from";
    err << '\n';
  }
}

void PrintConflictsWithDatabase(const ApplyReport& report, const std::vector<const MotionReport*>& againstDatabase,
                                const TroubleWords& words, std::ostream& err) {
  // These motions match neither record the mod knows, so they are neither ready to be replaced nor
  // replaced already.
  err << kPrefix << words.shownDatabase << ": " << Motions(againstDatabase.size())
      << (againstDatabase.size() == 1 ? " is" : " are") << " neither the mod's base nor its new record; "
      << words.nothing
      << (againstDatabase.size() == 1 ? " (--force replaces it anyway):\n" : " (--force replaces them anyway):\n");
  // Each line shows all three records, the one found, the base and the new one, so that a reader
  // can tell which differ.
  for (const MotionReport* motion : againstDatabase)
    err << "  " << Named(report, *motion) << " at " << motion->position << ": the database holds "
        << Figures(motion->found.length, motion->found.hash) << "; the mod's base is "
        << Figures(motion->motion.baseLength, motion->motion.baseHash) << ", its new record "
        << Figures(motion->motion.length, motion->motion.hash) << HeldElsewhere(*motion) << '\n';
}

void PrintConflictsBetweenMods(const ApplyReport& report,
                               const std::map<int64_t, std::vector<const MotionReport*>>& betweenMods,
                               const ApplySettings& settings, const TroubleWords& words, std::ostream& err) {
  // Counts positions, not entries of mods: two mods that clash over one motion give "1 motion is".
  err << kPrefix << words.shownDatabase << ": " << Motions(betweenMods.size())
      << (betweenMods.size() == 1 ? " is" : " are")
      << " changed by more than one mod, a later one not made on top of an earlier; "
      << words.nothing
      // An undo has no mod to let win: the mods are out of the order they
      // were applied in, or were never applied together.
      << (settings.reverse ? " (--reverse takes the mods in the order they were applied, and undoes the last "
                             "first):\n"
                           : " (--later-wins lets the later mod's record stand):\n");
  for (const auto& [position, touching] : betweenMods) {
    // Safe to take, as TroubleOf leaves no list empty. The name and the record found are printed
    // once from this entry, then one line for each mod's own base and new record.
    const MotionReport& first = *touching.front();
    err << "  \"" << motion::mod::ShownText(first.motion.name) << "\" occurrence " << first.motion.occurrence << " at "
        << position << ": the database holds " << Figures(first.found.length, first.found.hash) << '\n';
    for (const MotionReport* motion : touching)
      err << "    " << motion::mod::ShownText(report.mods[motion->mod].folder) << ": base "
          << Figures(motion->motion.baseLength, motion->motion.baseHash) << "; new record "
          << Figures(motion->motion.length, motion->motion.hash) << '\n';
  }
}

}  // namespace

// Prints one key and its value a line, a tab between them, starting a new group at each "mod"
// line. Details a mod does not give are left out rather than printed empty.
void PrintModSummaries(const ApplyReport& report, std::ostream& out) {
  for (const motion::mod::AppliedMod& mod : report.mods) {
    out << "mod\t" << motion::EscapeName(mod.folder) << '\n';
    // Points at the texts inside the report instead of copying them; the array sets the order of
    // the lines.
    const std::pair<const char*, const std::string*> fields[] = {{"title", &mod.info.title},
                                                                 {"author", &mod.info.author},
                                                                 {"mod-version", &mod.info.modVersion},
                                                                 {"description", &mod.info.description}};
    for (const auto& [key, value] : fields)
      if (!value->empty()) out << key << '\t' << motion::mod::ShownText(*value) << '\n';
    if (mod.info.gameDatabase)
      out << "made-from\t" << mod.info.gameDatabase->length << '\t'
          << motion::mod::HashToHex(mod.info.gameDatabase->hash) << '\n';
  }
  // Printed once, after all the mods, with length and hash in the same form as "made-from", so
  // that the two can be compared by eye or by a script.
  if (report.database)
    out << "database\t" << report.database->length << '\t' << motion::mod::HashToHex(report.database->hash) << '\n';
}

// Columns are outcome, position, name, then the mod's folder when there are several mods, and last
// "by" with the overriding mod's folder if there is one. A script must therefore expect three to
// five columns.
void PrintMotionLines(const ApplyReport& report, std::ostream& out) {
  for (const MotionReport& motion : report.motions) {
    out << OutcomeWord(motion.outcome) << '\t';
    // A negative position means the motion has no place in the database; the dash keeps the column
    // filled, so the name stays third.
    if (motion.position >= 0)
      out << motion.position;
    else
      out << '-';
    out << '\t' << motion::EscapeName(motion.motion.name);
    if (report.mods.size() > 1) out << '\t' << motion::EscapeName(report.mods[motion.mod].folder);
    if (motion.overriddenBy) out << "\tby " << motion::EscapeName(report.mods[*motion.overriddenBy].folder);
    out << '\n';
  }
}

// Prints up to three paragraphs and nothing at all when no motion is in trouble, so it can be
// called whatever the outcome.
void PrintTrouble(const ApplyReport& report, const std::string& database, const ApplySettings& settings,
                  std::ostream& err) {
  const Trouble trouble = TroubleOf(report);
  // Worded once for all paragraphs: a dry run says what would happen, a real one what did.
  const TroubleWords words{settings.dryRun ? "the apply would write nothing" : "nothing is written",
                           motion::EscapeName(database)};
  if (!trouble.missing.empty()) PrintMissing(report, trouble.missing, words, err);
  if (!trouble.againstDatabase.empty()) PrintConflictsWithDatabase(report, trouble.againstDatabase, words, err);
  if (!trouble.betweenMods.empty()) PrintConflictsBetweenMods(report, trouble.betweenMods, settings, words, err);
}

}  // namespace cli
