#include "motion/mod/diff.h"

#include <algorithm>
#include <unordered_map>

#include "motion/database_cursor.h"
#include "motion/error.h"
#include "motion/format.h"
#include "motion/opening.h"
#include "motion/plan.h"

namespace motion::mod {

DatabaseSummary SummarizeDatabase(FileSet& files, const std::string& path) {
  DatabaseSummary summary;
  OpenDatabase(
      files, path, [&](const std::string& name) { summary.names.push_back(name); }, OutputMode::kNone);
  const FrontPart& front = *files.front;
  summary.records.reserve(front.nameCount);
  // One cursor for the walk and the bytes: the records are read once, in
  // file order, through its block buffer.
  DatabaseCursor cursor(files.database, front.motionSection);
  cursor.Skip(kSizeWordSize);  // the motion section word
  constexpr int64_t kBlock = int64_t{1} << 16;
  std::vector<unsigned char> block(kBlock);
  for (uint32_t k = 0; k < front.nameCount; ++k) {
    const RecordLayout layout = WalkRecord(cursor);
    cursor.MoveTo(layout.offset);
    Hasher hasher;
    for (int64_t left = layout.length; left > 0;) {
      const size_t step = static_cast<size_t>(std::min(left, kBlock));
      cursor.Read(block.data(), step);
      hasher.Update(block.data(), step);
      left -= static_cast<int64_t>(step);
    }
    summary.records.push_back({layout.offset, layout.length, hasher.Digest()});
  }
  return summary;
}

DatabaseDiff CompareDatabases(const DatabaseSummary& a, const DatabaseSummary& b) {
  // Each name of B and the positions of its motions, in file order.
  std::unordered_map<std::string, std::vector<int64_t>> inB;
  for (size_t i = 0; i < b.names.size(); ++i) inB[b.names[i]].push_back(static_cast<int64_t>(i));
  std::unordered_map<std::string, size_t> seenInA;  // how many of each name A has had so far
  DatabaseDiff diff;
  for (size_t i = 0; i < a.names.size(); ++i) {
    const std::string& name = a.names[i];
    const size_t occurrence = seenInA[name]++;
    const auto found = inB.find(name);
    if (found == inB.end() || occurrence >= found->second.size()) {
      diff.onlyInA.push_back({name, static_cast<int64_t>(i)});
      continue;
    }
    const int64_t j = found->second[occurrence];
    const RecordSummary& ra = a.records[i];
    const RecordSummary& rb = b.records[static_cast<size_t>(j)];
    if (ra.length != rb.length || ra.hash != rb.hash)
      diff.changed.push_back({name, static_cast<int64_t>(occurrence), static_cast<int64_t>(i), j, ra, rb});
  }
  for (const auto& [name, positions] : inB) {
    const auto had = seenInA.find(name);
    const size_t matched = had == seenInA.end() ? 0 : had->second;
    for (size_t k = matched; k < positions.size(); ++k) diff.onlyInB.push_back({name, positions[k]});
  }
  std::sort(diff.onlyInB.begin(), diff.onlyInB.end(),
            [](const LoneMotion& x, const LoneMotion& y) { return x.index < y.index; });
  return diff;
}

}  // namespace motion::mod
