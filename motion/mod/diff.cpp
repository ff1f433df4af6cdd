#include "motion/mod/diff.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "motion/engine/opening.h"
#include "motion/error.h"
#include "motion/engine/plan.h"
#include "motion/engine/side_work.h"
#include "motion/format/layout.h"
#include "motion/mod/database_parts.h"
#include "motion/mod/diff_files.h"
#include "motion/mod/name_fields.h"
#include "motion/mod/name_match.h"

namespace motion::mod {
namespace {

constexpr int64_t kBlock = int64_t{1} << 16;
constexpr int64_t kCompareBlock = int64_t{1} << 20;

// Where the records end in each database: the tail begins there.
struct RecordsEnd {
  int64_t a = 0;
  int64_t b = 0;
};

// Where the first record starts, past the motion section word.
int64_t RecordsStart(FileSet& files) { return FirstRecordOffset(files.front().motionSection); }

// Whether A and B hold the same name fields in the same order, compared as
// bytes, without decoding any: a field whose zeros merely stand elsewhere
// decodes to the same name but is told apart here, and sends the diff the
// slower way, by name, which still matches it.
[[nodiscard]] bool SameNameFields(DiffFiles& files) {
  if (files.a().front().nameCount != files.b().front().nameCount) return false;
  const int64_t end = NameFieldOffset(files.a().front().nameCount);
  // No larger than the names: a small database should not pay for clearing a large block.
  const auto blockSize = static_cast<size_t>(std::clamp<int64_t>(end - kNamesOffset, 1, kCompareBlock));
  std::vector<unsigned char> blockA(blockSize), blockB(blockSize);
  for (int64_t at = kNamesOffset; at < end; at += kCompareBlock) {
    const auto step = static_cast<size_t>(std::min(kCompareBlock, end - at));
    files.ReadA(blockA.data(), step, at);
    files.ReadB(blockB.data(), step, at);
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
RecordsEnd DiffSideBySide(DiffFiles& files, DatabaseDiff& diff) {
  FileSet& a = files.a();
  FileSet& b = files.b();
  DatabaseCursor cursorA(a.database(), RecordsStart(a));
  DatabaseCursor cursorB(b.database(), 0);
  int64_t shift = b.front().motionSection - a.front().motionSection;  // B's offset less A's, record for record
  int64_t agreedUntil = cursorA.position();                           // A's bytes before here agree with B's, shifted
  const auto blockSize = static_cast<size_t>(std::clamp<int64_t>(a.database().length(), 1, kCompareBlock));
  std::vector<unsigned char> blockA(blockSize), blockB(blockSize);
  for (uint32_t i = 0; i < a.front().nameCount; ++i) {
    const RecordLayout la = files.OnA([&] { return WalkRecord(cursorA); });
    const int64_t end = la.offset + la.length;
    while (agreedUntil < end) {
      // The walk found the record inside A, so A has these bytes; B may not.
      const auto want = std::min(blockSize, static_cast<size_t>(a.database().length() - agreedUntil));
      files.ReadA(blockA.data(), want, agreedUntil);
      const int64_t atB = agreedUntil + shift;
      const size_t got = files.ReadSomeB(blockB.data(), want, atB);
      // B may end first; but a read that stops short of the length B was
      // opened with is a failure, never a difference.
      if (got < want && atB + static_cast<int64_t>(got) < b.database().length())
        files.OnB([&] { throw IoError(kReadBeyondEnd).NamingFile(b.database().path()); });
      size_t agreeing = got;
      if (std::memcmp(blockA.data(), blockB.data(), got) != 0)
        agreeing = static_cast<size_t>(
            std::mismatch(blockA.begin(), blockA.begin() + static_cast<ptrdiff_t>(got), blockB.begin()).first -
            blockA.begin());
      agreedUntil += static_cast<int64_t>(agreeing);
      if (agreeing < want) break;
    }
    if (agreedUntil >= end) continue;
    cursorB.MoveTo(la.offset + shift);
    const RecordLayout lb = files.OnB([&] { return WalkRecord(cursorB); });
    const Hash128 hashA = files.OnA([&] { return HashRange(a.database(), la.offset, la.length); });
    const Hash128 hashB = files.OnB([&] { return HashRange(b.database(), lb.offset, lb.length); });
    diff.changed.push_back(
        {"", 0, int64_t{i}, int64_t{i}, {la.offset, la.length, hashA}, {lb.offset, lb.length, hashB}});
    shift += lb.length - la.length;
    agreedUntil = end;
  }
  const RecordsEnd ends{cursorA.position(), cursorA.position() + shift};
  if (diff.changed.empty()) return ends;
  // Each changed name from its own field; its occurrence by comparing every
  // field's bytes with the changed ones' (see name_fields.h).
  std::unordered_map<std::string, int64_t> seen;  // the changed names' bytes, and how many of each so far
  files.OnA([&] {
    for (ChangedMotion& change : diff.changed) {
      unsigned char field[kNameFieldSize];
      a.database().ReadExactAt(field, sizeof field, NameFieldOffset(change.positionA));
      change.name = DecodeName(field);
      char kept[kNameFieldSize];
      seen.emplace(NameFieldBytes(field, kept), 0);
    }
  });
  files.OnA([&] {
    size_t next = 0;
    std::string key;
    ForEachNameField(a.database(), a.front().nameCount, [&](uint32_t i, std::string_view bytes) {
      key.assign(bytes);
      const auto found = seen.find(key);
      if (found == seen.end()) return;
      if (next < diff.changed.size() && diff.changed[next].positionA == int64_t{i})
        diff.changed[next++].occurrence = found->second;
      ++found->second;
    });
  });
  return ends;
}

// The `count` name fields of a database, read in large blocks by
// `read(data, size, offset)`.
template <typename Read>
NameTable ReadNames(uint32_t count, Read read) {
  constexpr uint32_t kFieldsPerBlock = 1u << 14;
  NameTable names(count);
  std::vector<unsigned char> block(size_t{std::min(count, kFieldsPerBlock)} * kNameFieldSize);
  for (uint32_t first = 0; first < count; first += kFieldsPerBlock) {
    const uint32_t fields = std::min(count - first, kFieldsPerBlock);
    read(block.data(), size_t{fields} * kNameFieldSize, NameFieldOffset(first));
    for (uint32_t k = 0; k < fields; ++k) names.Put(first + k, block.data() + size_t{k} * kNameFieldSize);
  }
  return names;
}

// Both databases' names, B's read on a helper thread where allowed while
// A's are read here, through the reads that feed the whole hash of A.
std::pair<NameTable, NameTable> ReadBothNames(DiffFiles& files) {
  std::optional<NameTable> namesB;
  std::exception_ptr failureB;
  std::optional<NameTable> namesA;
  std::exception_ptr failureA;
  RunBeside(
      files.a().helperThreads(),
      [&] {
        try {
          InputFile& database = files.b().database();
          namesB.emplace(ReadNames(files.b().front().nameCount, [&](void* data, size_t size, int64_t offset) {
            database.ReadExactAt(data, size, offset);
          }));
        } catch (...) {
          failureB = std::current_exception();
        }
      },
      [&] {
        try {
          namesA.emplace(ReadNames(files.a().front().nameCount, [&](void* data, size_t size, int64_t offset) {
            files.a().database().ReadExactAt(data, size, offset);
            files.wholeA().Take(data, size, offset);
          }));
        } catch (...) {
          failureA = std::current_exception();
        }
      });
  // Only now, with B's reader done, may a failure close the files.
  if (failureA) files.OnA([&] { std::rethrow_exception(failureA); });
  if (failureB) files.OnB([&] { std::rethrow_exception(failureB); });
  return {std::move(*namesA), std::move(*namesB)};
}

// A record of B as the matching keeps it, a third smaller than a
// RecordSummary: a database's offsets and lengths fit in 32 bits.
struct KeptRecord {
  uint32_t offset;
  uint32_t length;
  Hash128 hash;
};

// How far the walk of B has got, for the walk of A to wait on.
class WalkProgress {
 public:
  // The walk has kept every record before `walked`; `finished`, it goes no further.
  void Publish(uint32_t walked, bool finished) {
    {
      std::lock_guard lock(mutex_);
      walked_.store(walked, std::memory_order_release);
      finished_ = finished;
    }
    changed_.notify_all();
  }
  // Waits until record `j` is kept; false when the walk finished short of it.
  [[nodiscard]] bool WaitFor(uint32_t j) {
    if (walked_.load(std::memory_order_acquire) > j) return true;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return walked_.load(std::memory_order_relaxed) > j || finished_; });
    return walked_.load(std::memory_order_acquire) > j;
  }

 private:
  std::atomic<uint32_t> walked_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

// B's records, walked into `kept` in order, `*walked` of them so far, and
// published for the walk of A every so often; `end` is where the last one
// walked ends. Stops early once `stop` is set.
void KeepRecordsOfB(FileSet& b, std::vector<KeptRecord>& kept, WalkProgress& progress, const std::atomic<bool>& stop,
                    uint32_t* walked, int64_t& end) {
  RecordHashWalk walk(b.database(), b.front());
  constexpr uint32_t kPublishEvery = 1024;
  uint32_t& j = *walked;  // counted where the caller sees it, however the walk ends
  for (; j < b.front().nameCount && !stop.load(std::memory_order_relaxed); ++j) {
    const RecordSummary record = walk.Next();
    if (j >= kept.size()) throw IoError(kReadBeyondEnd);  // cannot be: the walk fails first
    kept[j] = {static_cast<uint32_t>(record.offset), static_cast<uint32_t>(record.length), record.hash};
    end = record.offset + record.length;
    if ((j + 1) % kPublishEvery == 0) progress.Publish(j + 1, false);
  }
}

// A's records, walked in order, each met with its partner in B as soon as
// the walk of B has kept it; a pair that differs goes into `diff.changed`.
// `end` is where the last one walked ends. Stops where B's walk failed.
void CompareRecordsOfA(DiffFiles& files, const NameTable& namesA, const NameMatch& match,
                       const std::vector<KeptRecord>& recordsB, WalkProgress& progress, DatabaseDiff& diff,
                       int64_t& end) {
  FileSet& a = files.a();
  RecordHashWalk walk(a.database(), a.front(), &files.wholeA());
  for (uint32_t i = 0; i < a.front().nameCount; ++i) {
    const RecordSummary ra = walk.Next();
    end = ra.offset + ra.length;
    const Partner partner = match.partnerOfA[i];
    if (partner.positionB == kNoPartner) continue;
    if (!progress.WaitFor(partner.positionB)) return;  // B failed: its failure is raised by the caller
    const KeptRecord& kept = recordsB[partner.positionB];
    if (ra.length == int64_t{kept.length} && ra.hash == kept.hash) continue;
    diff.changed.push_back({namesA.Name(i),
                            int64_t{partner.occurrence},
                            int64_t{i},
                            int64_t{partner.positionB},
                            ra,
                            {int64_t{kept.offset}, int64_t{kept.length}, kept.hash}});
  }
}

// Names differ: each file's records are walked once, B's on a helper thread
// where allowed, kept, while A's are walked and each met with its partner's as soon as
// the walk of B has passed it. Changes come out in A's order.
RecordsEnd DiffByName(DiffFiles& files, const NameTable& namesA, const NameMatch& match, DatabaseDiff& diff) {
  FileSet& a = files.a();
  FileSet& b = files.b();
  RecordsEnd ends{RecordsStart(a), RecordsStart(b)};
  // Every record takes at least kShortRecordSize bytes: no more than the file
  // has room for, however large N; the walk fails before it needs more.
  const int64_t room = std::max<int64_t>(0, b.database().length() - RecordsStart(b)) / kShortRecordSize;
  std::vector<KeptRecord> recordsB(static_cast<size_t>(std::min<int64_t>(b.front().nameCount, room)));
  WalkProgress progress;
  std::atomic<bool> stop{false};
  std::exception_ptr failureA, failureB;
  RunBeside(
      b.helperThreads(),
      [&] {
        uint32_t walked = 0;
        try {
          KeepRecordsOfB(b, recordsB, progress, stop, &walked, ends.b);
        } catch (...) {
          failureB = std::current_exception();
        }
        progress.Publish(walked, true);
      },
      [&] {
        try {
          CompareRecordsOfA(files, namesA, match, recordsB, progress, diff, ends.a);
        } catch (...) {
          failureA = std::current_exception();
          stop = true;  // B's walk is of no use now
        }
      });
  // Only now, with B's walk over, may a failure close the files.
  if (failureA) files.OnA([&] { std::rethrow_exception(failureA); });
  if (failureB) files.OnB([&] { std::rethrow_exception(failureB); });
  return ends;
}

}  // namespace

RecordHashWalk::RecordHashWalk(InputFile& database, const FrontPart& front, WholeFileHash* whole)
    : cursor_(CursorAtFirstRecord(database, front.motionSection)), whole_(whole), block_(kBlock) {}

RecordSummary RecordHashWalk::Next() {
  const RecordLayout layout = WalkRecord(cursor_);
  // Back to its start: the walk skipped what it did not need, and the
  // bytes are in the cursor's buffer or the next block of the file.
  cursor_.MoveTo(layout.offset);
  if (layout.length <= kBlock) {
    const unsigned char* bytes = cursor_.View(static_cast<size_t>(layout.length));
    if (whole_) whole_->Take(bytes, static_cast<size_t>(layout.length), layout.offset);
    return {layout.offset, layout.length, HashBytes(bytes, static_cast<size_t>(layout.length))};
  }
  hasher_.Reset();
  for (int64_t done = 0; done < layout.length;) {
    const size_t step = static_cast<size_t>(std::min(layout.length - done, kBlock));
    cursor_.Read(block_.data(), step);
    if (whole_) whole_->Take(block_.data(), step, layout.offset + done);
    hasher_.Update(block_.data(), step);
    done += static_cast<int64_t>(step);
  }
  return {layout.offset, layout.length, hasher_.Digest()};
}

DatabaseDiff DiffDatabases(FileSet& a, const std::string& pathA, FileSet& b, const std::string& pathB) {
  DiffFiles files(a, pathA, b, pathB);
  files.OnA([&] { OpenDatabase(a, pathA, nullptr, OutputMode::kNone); });
  files.OnB([&] { OpenDatabase(b, pathB, nullptr, OutputMode::kNone); });
  // The parts in file order, so that the whole hash of A takes each read as
  // it comes and seldom reads a byte itself.
  DatabaseDiff diff;
  diff.headerDiffers = !SameHeader(files);
  RecordsEnd ends;
  if (SameNameFields(files)) {
    diff.indexTableDiffers = !SameIndexTable(files);
    diff.sectionWordDiffers = !SameSectionWord(files);
    ends = DiffSideBySide(files, diff);
  } else {
    auto [namesA, namesB] = ReadBothNames(files);
    NameMatch match = MatchByName(namesA, namesB, a.helperThreads());
    namesB = NameTable(0);  // its memory back before B's records are kept
    diff.onlyInA = std::move(match.onlyInA);
    diff.onlyInB = std::move(match.onlyInB);
    diff.orderDiffers = match.orderDiffers;
    diff.indexTableDiffers = !SameIndexTable(files);
    diff.sectionWordDiffers = !SameSectionWord(files);
    ends = DiffByName(files, namesA, match, diff);
  }
  diff.tailDiffers = !SameTail(files, ends.a, ends.b);
  diff.wholeA = files.OnA([&] { return files.wholeA().Finish(); });
  files.OnA([&] { a.Close(); });
  return diff;
}

}  // namespace motion::mod
