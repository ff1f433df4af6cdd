/*
 * Flattens a finished database diff into one JSON object: a list for each kind of record
 * difference, then a boolean for each part named in the header's two tables.
 */
#include "motion/report/diff_json.h"

#include <span>

namespace motion::report {

nlohmann::json DiffJson(const motion::mod::DatabaseDiff& diff) {
  using nlohmann::json;
  // Started as arrays because a default json value is null: a diff with no changes must still give
  // [].
  json changed = json::array(), onlyInA = json::array(), onlyInB = json::array();
  for (const auto& change : diff.changed)
    changed.push_back({{"name", change.name},
                       {"occurrence", change.occurrence},
                       {"index_a", change.positionA},
                       {"index_b", change.positionB},
                       {"length_a", change.a.length},
                       {"length_b", change.b.length}});
  auto loneJson = [](const motion::mod::LoneMotion& lone) {
    return json{{"name", lone.name}, {"occurrence", lone.occurrence}, {"index", lone.position}};
  };
  for (const auto& lone : diff.onlyInA) onlyInA.push_back(loneJson(lone));
  for (const auto& lone : diff.onlyInB) onlyInB.push_back(loneJson(lone));
  json report{{"changed", changed}, {"only_in_a", onlyInA}, {"only_in_b", onlyInB}};
  // The two tables differ in length, so spans give them one type to loop over. Each row's member
  // pointer picks its flag out of `diff`, so a row added to either table is reported without a
  // change here.
  for (const auto& parts : {std::span<const Part>(kFrontParts), std::span<const Part>(kBackParts)})
    for (const Part& part : parts) report[part.key] = diff.*part.differs;
  return report;
}

}  // namespace motion::report
