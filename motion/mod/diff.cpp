#include "motion/mod/diff.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "motion/error.h"
#include "motion/format/layout.h"
#include "motion/engine/opening.h"
#include "motion/engine/plan.h"
#include "motion/mod/name_fields.h"

namespace motion::mod {
namespace {

constexpr int64_t kBlock = int64_t{1} << 16;

bool Differ(const RecordSummary& x, const RecordSummary& y) { return x.length != y.length || x.hash != y.hash; }

// Runs `step` on one database, turning a failure into one naming it.
template <typename Step>
auto OnDatabase(const std::string& path, FileSet& a, FileSet& b, Step step) {
  try {
    return step();
  } catch (const IoError& e) {
    a.Discard();
    b.Discard();
    throw std::runtime_error(path + ": " + ErrorMessage(e));
  } catch (...) {
    a.Discard();
    b.Discard();
    throw;
  }
}

// Whether A and B hold the same name fields in the same order, compared as
// bytes, without decoding any: a field whose zeros merely stand elsewhere
// decodes to the same name but is told apart here, and sends the diff the
// slower way, by name, which still matches it.
bool SameNameFields(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB) {
  if (a.front().nameCount != b.front().nameCount) return false;
  constexpr int64_t kCompareBlock = int64_t{1} << 20;
  std::vector<unsigned char> blockA(kCompareBlock), blockB(kCompareBlock);
  const int64_t end = NameFieldOffset(a.front().nameCount);
  for (int64_t at = kNamesOffset; at < end; at += kCompareBlock) {
    const auto step = static_cast<size_t>(std::min(kCompareBlock, end - at));
    OnDatabase(pathA, a, b, [&] { a.database().ReadExactAt(blockA.data(), step, at); });
    OnDatabase(pathB, a, b, [&] { b.database().ReadExactAt(blockB.data(), step, at); });
    if (std::memcmp(blockA.data(), blockB.data(), step) != 0) return false;
  }
  return true;
}

// Same names in the same order: record i goes with record i, and nothing is
// kept but the changes. Only A is walked. Its bytes are compared with B's,
// shifted by how much the changes so far moved B, in large blocks: a record
// whose bytes all agree has the same layout in B, so it is the same record.
// Only at a difference is B walked, and only the changed records hashed.
// Their names and occurrences are read back after.
DatabaseDiff DiffSideBySide(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB) {
  constexpr int64_t kCompareBlock = int64_t{1} << 20;
  DatabaseDiff diff;
  DatabaseCursor cursorA(a.database(), a.front().motionSection + kSizeWordSize);  // past the motion section word
  DatabaseCursor cursorB(b.database(), 0);
  int64_t shift = b.front().motionSection - a.front().motionSection;  // B's offset less A's, record for record
  int64_t agreedUntil = cursorA.position();  // A's bytes before here agree with B's, shifted
  std::vector<unsigned char> blockA(kCompareBlock), blockB(kCompareBlock);
  for (uint32_t i = 0; i < a.front().nameCount; ++i) {
    const RecordLayout la = OnDatabase(pathA, a, b, [&] { return WalkRecord(cursorA); });
    const int64_t end = la.offset + la.length;
    while (agreedUntil < end) {
      // The walk found the record inside A, so A has these bytes; B may not.
      const auto want = static_cast<size_t>(std::min(kCompareBlock, a.database().length() - agreedUntil));
      OnDatabase(pathA, a, b, [&] { a.database().ReadExactAt(blockA.data(), want, agreedUntil); });
      const size_t got =
          OnDatabase(pathB, a, b, [&] { return b.database().ReadSomeAt(blockB.data(), want, agreedUntil + shift); });
      size_t agreeing = got;
      if (std::memcmp(blockA.data(), blockB.data(), got) != 0)
        agreeing = static_cast<size_t>(std::mismatch(blockA.begin(), blockA.begin() + static_cast<ptrdiff_t>(got),
                                                     blockB.begin())
                                           .first -
                                       blockA.begin());
      agreedUntil += static_cast<int64_t>(agreeing);
      if (agreeing < want) break;
    }
    if (agreedUntil >= end) continue;
    cursorB.MoveTo(la.offset + shift);
    const RecordLayout lb = OnDatabase(pathB, a, b, [&] { return WalkRecord(cursorB); });
    const Hash128 hashA = OnDatabase(pathA, a, b, [&] { return HashRange(a.database(), la.offset, la.length); });
    const Hash128 hashB = OnDatabase(pathB, a, b, [&] { return HashRange(b.database(), lb.offset, lb.length); });
    diff.changed.push_back(
        {"", 0, int64_t{i}, int64_t{i}, {la.offset, la.length, hashA}, {lb.offset, lb.length, hashB}});
    shift += lb.length - la.length;
    agreedUntil = end;
  }
  if (diff.changed.empty()) return diff;
  // Each changed name from its own field; its occurrence by comparing every
  // field's bytes with the changed ones' (see name_fields.h).
  std::unordered_map<std::string, int64_t> seen;  // the changed names' bytes, and how many of each so far
  std::vector<std::string> changedBytes;
  OnDatabase(pathA, a, b, [&] {
    for (ChangedMotion& change : diff.changed) {
      unsigned char field[kNameFieldSize];
      a.database().ReadExactAt(field, sizeof field, NameFieldOffset(change.indexA));
      change.name = DecodeName(field);
      std::string& bytes = changedBytes.emplace_back();
      for (unsigned char c : field)
        if (c != 0) bytes += static_cast<char>(c);
      seen.emplace(bytes, 0);
    }
  });
  OnDatabase(pathA, a, b, [&] {
    size_t next = 0;
    std::string key;
    ForEachNameField(a.database(), a.front().nameCount, [&](uint32_t i, std::string_view bytes) {
      key.assign(bytes);
      const auto found = seen.find(key);
      if (found == seen.end()) return;
      if (next < diff.changed.size() && diff.changed[next].indexA == int64_t{i})
        diff.changed[next++].occurrence = found->second;
      ++found->second;
    });
  });
  return diff;
}

std::vector<RecordSummary> WalkAll(FileSet& files, size_t count) {
  std::vector<RecordSummary> records;
  records.reserve(count);
  RecordHashWalk walk(files.database(), files.front());
  for (size_t i = 0; i < count; ++i) records.push_back(walk.Next());
  return records;
}

DatabaseDiff DiffByName(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB,
                        const NameList& namesA, const NameList& namesB) {
  const std::vector<RecordSummary> recordsA = OnDatabase(pathA, a, b, [&] { return WalkAll(a, namesA.size()); });
  const std::vector<RecordSummary> recordsB = OnDatabase(pathB, a, b, [&] { return WalkAll(b, namesB.size()); });
  // Each name of B and the positions of its motions, in file order.
  std::unordered_map<std::string_view, std::vector<int64_t>> inB;
  for (size_t i = 0; i < namesB.size(); ++i) inB[namesB[i]].push_back(static_cast<int64_t>(i));
  std::unordered_map<std::string_view, size_t> seenInA;  // how many of each name A has had so far
  DatabaseDiff diff;
  for (size_t i = 0; i < namesA.size(); ++i) {
    const std::string_view name = namesA[i];
    const size_t occurrence = seenInA[name]++;
    const auto found = inB.find(name);
    if (found == inB.end() || occurrence >= found->second.size()) {
      diff.onlyInA.push_back({std::string(name), static_cast<int64_t>(occurrence), static_cast<int64_t>(i)});
      continue;
    }
    const int64_t j = found->second[occurrence];
    const RecordSummary& ra = recordsA[i];
    const RecordSummary& rb = recordsB[static_cast<size_t>(j)];
    if (Differ(ra, rb))
      diff.changed.push_back({std::string(name), static_cast<int64_t>(occurrence), static_cast<int64_t>(i), j, ra, rb});
  }
  for (const auto& [name, positions] : inB) {
    const auto had = seenInA.find(name);
    const size_t matched = had == seenInA.end() ? 0 : had->second;
    for (size_t k = matched; k < positions.size(); ++k)
      diff.onlyInB.push_back({std::string(name), static_cast<int64_t>(k), positions[k]});
  }
  std::sort(diff.onlyInB.begin(), diff.onlyInB.end(),
            [](const LoneMotion& x, const LoneMotion& y) { return x.index < y.index; });
  return diff;
}

}  // namespace

void NameList::Add(const std::string& name) {
  bytes_ += name;
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

std::string_view NameList::operator[](size_t i) const {
  const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(begin, ends_[i] - begin);
}

RecordHashWalk::RecordHashWalk(InputFile& database, const FrontPart& front)
    : cursor_(database, front.motionSection), block_(kBlock) {
  cursor_.Skip(kSizeWordSize);  // the motion section word
}

RecordSummary RecordHashWalk::Next() {
  const RecordLayout layout = WalkRecord(cursor_);
  // Back to its start: the walk skipped what it did not need, and the
  // bytes are in the cursor's buffer or the next block of the file.
  cursor_.MoveTo(layout.offset);
  if (layout.length <= kBlock) {
    cursor_.Read(block_.data(), static_cast<size_t>(layout.length));
    return {layout.offset, layout.length, HashBytes(block_.data(), static_cast<size_t>(layout.length))};
  }
  hasher_.Reset();
  for (int64_t left = layout.length; left > 0;) {
    const size_t step = static_cast<size_t>(std::min(left, kBlock));
    cursor_.Read(block_.data(), step);
    hasher_.Update(block_.data(), step);
    left -= static_cast<int64_t>(step);
  }
  return {layout.offset, layout.length, hasher_.Digest()};
}

DatabaseDiff DiffDatabases(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB) {
  OnDatabase(pathA, a, b, [&] { OpenDatabase(a, pathA, nullptr, OutputMode::kNone); });
  OnDatabase(pathB, a, b, [&] { OpenDatabase(b, pathB, nullptr, OutputMode::kNone); });
  DatabaseDiff diff;
  if (SameNameFields(a, pathA, b, pathB)) {
    diff = DiffSideBySide(a, pathA, b, pathB);
  } else {
    // The names are needed now: both are opened again to keep them.
    NameList namesA, namesB;
    OnDatabase(pathA, a, b, [&] {
      OpenDatabase(a, pathA, [&](const std::string& name) { namesA.Add(name); }, OutputMode::kNone);
    });
    OnDatabase(pathB, a, b, [&] {
      OpenDatabase(b, pathB, [&](const std::string& name) { namesB.Add(name); }, OutputMode::kNone);
    });
    diff = DiffByName(a, pathA, b, pathB, namesA, namesB);
  }
  OnDatabase(pathA, a, b, [&] { a.Close(); });
  return diff;
}

}  // namespace motion::mod
