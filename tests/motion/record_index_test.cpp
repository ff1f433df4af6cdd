// The fed scan of the records and the index it keeps, and the walks that
// start from that index: they must find what a walk from the first record
// finds, byte for byte, while reading only near the records they look for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "motion/engine/extract.h"
#include "motion/engine/opening.h"
#include "motion/engine/plan.h"
#include "motion/engine/splice.h"
#include "motion/error.h"
#include "motion/file/file_system_wrapper.h"
#include "motion/format/layout.h"
#include "motion/format/record_scan.h"
#include "motion/mod/apply.h"
#include "motion/mod/database_scan.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "motion/mod/record_hash.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/memory_file_system.h"

namespace {

using motion::RecordCheckpoint;
using motion::RecordIndex;
using motion::RecordScanner;
using testing_support::DatabaseBuilder;
using testing_support::ErrorCodeOf;
using testing_support::MemoryFileSystem;

// A database of `count` records, short and long at random, and where each lies.
struct RandomDatabase {
  std::string bytes;
  std::vector<DatabaseBuilder::Record> records;
  int64_t motionSection = 0;

  // The bytes of record `k`, as a replacement for another.
  std::string Record(int64_t k) const {
    const DatabaseBuilder::Record& r = records[static_cast<size_t>(k)];
    return bytes.substr(static_cast<size_t>(r.offset), static_cast<size_t>(r.length));
  }
};

RandomDatabase MakeDatabase(std::mt19937& random, int count, int longPercent, uint32_t maxPairs) {
  DatabaseBuilder builder;
  builder.IndexEntries(static_cast<uint32_t>(random() % 4));
  for (int i = 0; i < count; ++i) {
    builder.Name("m" + std::to_string(i));
    if (static_cast<int>(random() % 100) < longPercent)
      builder.LongRecord(1 + static_cast<uint32_t>(random() % 8), static_cast<uint32_t>(random() % (maxPairs + 1)));
    else
      builder.ShortRecord(static_cast<int>(random() % 15));
  }
  if (random() % 2) builder.Tail(std::string(random() % 300, 't'));
  return {builder.Build(), builder.Records(), builder.MotionSectionOffset()};
}

// Feeds `bytes` to `feed` in chunks of random sizes, from 1 byte to `largest`,
// now and then going back over bytes fed before.
template <typename Feed>
void FeedInChunks(std::mt19937& random, const std::string& bytes, size_t largest, Feed feed) {
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t back = random() % 4 == 0 ? std::min<size_t>(at, random() % 200) : 0;
    const size_t size = std::min(bytes.size() - (at - back), 1 + random() % largest);
    feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at - back, size, static_cast<int64_t>(at - back));
    at = std::max(at, at - back + size);
  }
}

// The checkpoints the rule asks for, from where the records lie.
std::vector<std::pair<int64_t, int64_t>> ExpectedCheckpoints(const std::vector<DatabaseBuilder::Record>& records) {
  std::vector<std::pair<int64_t, int64_t>> expected;
  for (size_t k = 0; k < records.size(); ++k) {
    const auto number = static_cast<int64_t>(k);
    if (expected.empty() || number - expected.back().first >= 4096 ||
        records[k].offset - expected.back().second >= (int64_t{1} << 20))
      expected.emplace_back(number, records[k].offset);
  }
  return expected;
}

std::vector<std::pair<int64_t, int64_t>> Checkpoints(const RecordIndex& index) {
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const RecordCheckpoint& c : index.checkpoints()) got.emplace_back(c.number, c.offset);
  return got;
}

TEST(RecordScan, FindsEveryCheckpointWhateverTheChunks) {
  std::mt19937 random(35);
  // Many short records (a checkpoint every 4,096), long ones (one every
  // MiB), a mix, and a few records in tiny chunks.
  struct Case {
    int count, longPercent;
    uint32_t maxPairs;
    size_t largestChunk;
  };
  for (const Case& c : {Case{20000, 0, 0, 1 << 16}, Case{3000, 100, 400, 1 << 20}, Case{12000, 30, 200, 5000},
                        Case{40, 50, 3, 7}, Case{0, 0, 0, 64}}) {
    SCOPED_TRACE(c.count);
    const RandomDatabase db = MakeDatabase(random, c.count, c.longPercent, c.maxPairs);
    RecordScanner scanner(motion::FirstRecordOffset(db.motionSection), static_cast<uint32_t>(c.count),
                          static_cast<int64_t>(db.bytes.size()));
    FeedInChunks(random, db.bytes, c.largestChunk,
                 [&](const unsigned char* data, size_t size, int64_t offset) { scanner.Feed(data, size, offset); });
    EXPECT_TRUE(scanner.done());
    EXPECT_FALSE(scanner.broken());
    EXPECT_EQ(scanner.walked(), c.count);
    EXPECT_EQ(scanner.fed(), static_cast<int64_t>(db.bytes.size()));
    EXPECT_EQ(Checkpoints(scanner.index()), ExpectedCheckpoints(db.records));
  }
}

TEST(RecordScan, StopsAtTheRecordThatBreaksTheWalk) {
  // Each breaks at record 2 (of 4): it reaches past the end, its head is
  // cut, or K = 0 gives it a length no file holds.
  const auto fourRecords = [](uint32_t keyCount) {
    return DatabaseBuilder()
        .Name("A")
        .ShortRecord()
        .Name("B")
        .LongRecord(3, 2)
        .Name("C")
        .LongRecord(keyCount, 9)
        .Name("D")
        .ShortRecord();
  };
  const std::string whole = fourRecords(2).Build();
  const auto third = static_cast<size_t>(fourRecords(2).Records()[2].offset);
  const int64_t section = fourRecords(2).MotionSectionOffset();
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"record cut", whole.substr(0, third + 150)},
                        Case{"head cut in its tail words", whole.substr(0, third + 100)},
                        Case{"fixed part cut", whole.substr(0, third + 10)}, Case{"K = 0", fourRecords(0).Build()}}) {
    SCOPED_TRACE(c.what);
    RecordScanner scanner(motion::FirstRecordOffset(section), 4, static_cast<int64_t>(c.bytes.size()));
    std::mt19937 random(3);
    FeedInChunks(random, c.bytes, 64,
                 [&](const unsigned char* data, size_t size, int64_t offset) { scanner.Feed(data, size, offset); });
    EXPECT_TRUE(scanner.broken());
    EXPECT_FALSE(scanner.done());
    EXPECT_EQ(scanner.walked(), 2);

    // A walk to the record, from the index, fails as one from the start does.
    MemoryFileSystem memory;
    memory.WriteFile("db", c.bytes);
    motion::FileSet files(memory);
    motion::OpenDatabase(files, "db", nullptr, motion::OutputMode::kNone);
    ASSERT_EQ(files.front().motionSection, section);
    for (const RecordIndex* index : {static_cast<const RecordIndex*>(nullptr), &scanner.index()})
      EXPECT_EQ(ErrorCodeOf([&] { (void)motion::LocateRecord(files.database(), files.front(), 3, index); }),
                motion::kReadBeyondEnd);
    EXPECT_EQ(motion::LocateRecord(files.database(), files.front(), 1, &scanner.index()).length, 124 + 24 + 16);
  }
}

// Counts the bytes read from files opened for reading; temporaries copy
// without reading, as the page's do.
class CountingFileSystem : public motion::FileSystemWrapper {
 public:
  explicit CountingFileSystem(motion::FileSystem& target) : FileSystemWrapper(target) {}
  int64_t bytesRead = 0;

  std::error_code OpenForReading(const std::string& path, std::unique_ptr<motion::ReadableFile>* file) override {
    std::unique_ptr<motion::ReadableFile> opened;
    if (std::error_code e = FileSystemWrapper::OpenForReading(path, &opened)) return e;
    *file = std::make_unique<Counting>(std::move(opened), bytesRead);
    return {};
  }
  std::error_code CreateTemporaryFor(const std::string& path, uint32_t permissions,
                                     std::unique_ptr<motion::TemporaryFile>* file) override {
    std::unique_ptr<motion::TemporaryFile> created;
    if (std::error_code e = FileSystemWrapper::CreateTemporaryFor(path, permissions, &created)) return e;
    *file = std::make_unique<motion::TemporaryFileWrapper>(std::move(created));
    return {};
  }

 private:
  class Counting : public motion::ReadableFileWrapper {
   public:
    Counting(std::unique_ptr<motion::ReadableFile> target, int64_t& count)
        : ReadableFileWrapper(std::move(target)), count_(count) {}
    std::error_code ReadAt(void* buffer, size_t count, int64_t offset, size_t* done) override {
      const std::error_code e = ReadableFileWrapper::ReadAt(buffer, count, offset, done);
      count_ += static_cast<int64_t>(*done);
      return e;
    }

   private:
    int64_t& count_;
  };
};

struct Scanned {
  motion::FrontPart front;
  std::unique_ptr<motion::mod::DatabaseScan> scan;
};

// The scan a page would make of the database at "db", fed up to `upTo` bytes.
Scanned Scan(MemoryFileSystem& memory, std::mt19937& random, int64_t upTo) {
  motion::FileSet files(memory);
  motion::OpenDatabase(files, "db", nullptr, motion::OutputMode::kNone);
  Scanned scanned{files.front(), nullptr};
  const std::string bytes = memory.ReadFile("db").value();
  scanned.scan = std::make_unique<motion::mod::DatabaseScan>(files.front(), static_cast<int64_t>(bytes.size()));
  const std::string part = bytes.substr(0, static_cast<size_t>(upTo));
  size_t at = 0;
  while (at < part.size()) {
    const size_t size = std::min<size_t>(part.size() - at, 1 + random() % (1 << 18));
    scanned.scan->Feed(reinterpret_cast<const unsigned char*>(part.data()) + at, size, static_cast<int64_t>(at));
    at += size;
  }
  return scanned;
}

// Splices `choices` (position, replacement) into "db" and gives the output.
std::string SpliceOutput(MemoryFileSystem& memory, const std::vector<std::pair<int64_t, std::string>>& choices,
                         const RecordIndex* index) {
  std::vector<motion::MotionReplacement> replacements;
  for (size_t i = 0; i < choices.size(); ++i) {
    const std::string path = "r" + std::to_string(i);
    memory.WriteFile(path, choices[i].second);
    replacements.push_back({choices[i].first, path});
  }
  motion::FileSet files(memory);
  files.UseRecordIndex(index);
  motion::OpenDatabase(files, "db", nullptr);
  motion::Splice(files, replacements);
  const std::string output = memory.ReadFile("db_new").value();
  (void)memory.RemoveFile("db_new");
  return output;
}

TEST(RecordIndex, PlansAndOutputsAreTheSameWithAndWithoutIt) {
  std::mt19937 random(4096);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const int count = 1 + static_cast<int>(random() % 15000);
    const RandomDatabase db = MakeDatabase(random, count, static_cast<int>(random() % 60), 1 + random() % 100);
    MemoryFileSystem memory;
    memory.WriteFile("db", db.bytes);
    // A full scan, or one the page has fed only part of.
    const auto length = static_cast<int64_t>(db.bytes.size());
    const Scanned scanned =
        Scan(memory, random, round % 3 == 0 ? length * static_cast<int64_t>(random() % 100) / 100 : length);

    // Chosen records: a few anywhere, the first and the last often.
    std::set<int64_t> chosen;
    const size_t many = 1 + random() % 6;
    while (chosen.size() < std::min<size_t>(many, static_cast<size_t>(count))) chosen.insert(random() % count);
    if (random() % 2) chosen.insert(count - 1);
    if (random() % 2) chosen.insert(0);
    // Records on either side of a checkpoint, where a jump could overshoot.
    const std::vector<RecordCheckpoint>& checkpoints = scanned.scan->index().checkpoints();
    for (int i = 0; i < 2; ++i) {
      const int64_t at = checkpoints[random() % checkpoints.size()].number;
      chosen.insert(at);
      if (at > 0) chosen.insert(at - 1);
    }
    std::vector<std::pair<int64_t, std::string>> choices;
    std::vector<motion::RecordChoice> plain;
    for (const int64_t k : chosen) {
      choices.emplace_back(k, std::string(random() % 500, static_cast<char>('a' + k % 26)));
      plain.push_back({k, static_cast<int64_t>(choices.back().second.size())});
    }
    std::shuffle(choices.begin(), choices.end(), random);
    std::shuffle(plain.begin(), plain.end(), random);

    motion::FileSet files(memory);
    motion::OpenDatabase(files, "db", nullptr, motion::OutputMode::kNone);
    const motion::SplicePlan without = motion::PlanSplice(files.database(), files.front(), plain);
    const motion::SplicePlan with =
        motion::PlanSplice(files.database(), files.front(), plain, nullptr, &scanned.scan->index());
    EXPECT_EQ(with.map.segments(), without.map.segments());
    EXPECT_EQ(with.newLength, without.newLength);
    for (const int64_t k : chosen) {
      const motion::RecordLayout found =
          motion::LocateRecord(files.database(), files.front(), k, &scanned.scan->index());
      EXPECT_EQ(found.offset, db.records[static_cast<size_t>(k)].offset);
      EXPECT_EQ(found.length, db.records[static_cast<size_t>(k)].length);
    }
    files.Close();

    EXPECT_EQ(SpliceOutput(memory, choices, &scanned.scan->index()), SpliceOutput(memory, choices, nullptr));
  }
}

TEST(RecordIndex, AWalkFromItReadsOnlyNearTheChosenRecords) {
  std::mt19937 random(1);
  const int count = 150000;  // about 17 MiB, nearly all short records
  const RandomDatabase db = MakeDatabase(random, count, 2, 20);
  MemoryFileSystem memory;
  memory.WriteFile("db", db.bytes);
  const Scanned scanned = Scan(memory, random, static_cast<int64_t>(db.bytes.size()));
  ASSERT_TRUE(scanned.scan->records().done());

  const auto bytesRead = [&](const std::vector<int64_t>& positions, const RecordIndex* index) {
    CountingFileSystem counting(memory);
    motion::FileSet files(counting);
    files.UseRecordIndex(index);
    motion::OpenDatabase(files, "db", nullptr, motion::OutputMode::kNone);
    const int64_t opening = counting.bytesRead;
    std::vector<motion::RecordChoice> choices;
    for (const int64_t k : positions) choices.push_back({k, 10});
    (void)motion::PlanSplice(files.database(), files.front(), choices, nullptr, files.recordIndex());
    return counting.bytesRead - opening;
  };
  const int64_t records = static_cast<int64_t>(db.bytes.size()) - db.motionSection;  // the front part is read apart
  const int64_t mib = int64_t{1} << 20;
  // The walk's cursor reads a MiB at a time: a stretch from a checkpoint
  // costs one or two such reads.
  EXPECT_GT(bytesRead({count - 1}, nullptr), records - 2 * mib);
  EXPECT_LE(bytesRead({count - 1}, &scanned.scan->index()), 2 * mib);
  EXPECT_LE(bytesRead({0, count / 2, count - 1}, &scanned.scan->index()), 6 * mib);

  // An index of another file (here, one byte longer) is not used.
  memory.WriteFile("db", db.bytes + "x");
  EXPECT_GT(bytesRead({count - 1}, &scanned.scan->index()), records - 2 * mib);
}

// A mod of three records (first, middle, last), as a modder makes one:
// an edited copy of "db" and a diff. Applied with the scan's index, the
// output is the same, the walk reads little, and a dry run names the
// database from the scan's hash without hashing it again.
TEST(RecordIndex, AnApplyFromItReadsLittleAndGivesTheSameOutput) {
  std::mt19937 random(3);
  const int count = 100000;  // about 11 MiB of records, nearly all short
  const RandomDatabase db = MakeDatabase(random, count, 2, 20);
  MemoryFileSystem memory;
  memory.WriteFile("db", db.bytes);
  const auto record = [&](int64_t k) { return db.Record(k); };
  memory.WriteFile("edited",
                   SpliceOutput(memory, {{1, record(0)}, {count / 2, record(3)}, {count - 1, record(5)}}, nullptr));
  {
    motion::FileSet a(memory), b(memory);
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(a, "db", b, "edited");
    ASSERT_EQ(diff.changed.size(), 3u);
    motion::mod::WriteMod(b, diff, "mod", {});
    b.Close();
  }
  const Scanned scanned = Scan(memory, random, static_cast<int64_t>(db.bytes.size()));
  const int64_t records = static_cast<int64_t>(db.bytes.size()) - db.motionSection;

  const auto apply = [&](const RecordIndex* index, bool dryRun, int64_t* bytesRead) {
    CountingFileSystem counting(memory);
    motion::FileSet files(counting);
    files.UseRecordIndex(index);
    motion::mod::ApplyOptions options;
    options.dryRun = dryRun;
    options.outputPath = "applied";
    if (index != nullptr) options.scannedDatabase = scanned.scan->summary();
    const motion::mod::ApplyReport report = motion::mod::ApplyMods(files, "db", {"mod"}, options);
    EXPECT_EQ(report.outcome, motion::mod::ApplyOutcome::kApplied);
    *bytesRead = counting.bytesRead;
    return report;
  };
  int64_t without = 0, with = 0;
  (void)apply(nullptr, false, &without);
  const std::string plain = memory.ReadFile("applied").value();
  (void)memory.RemoveFile("applied");
  (void)apply(&scanned.scan->index(), false, &with);
  EXPECT_EQ(memory.ReadFile("applied").value(), plain);
  EXPECT_EQ(plain, memory.ReadFile("edited").value());
  // Both read the front part to find the motions by name; only the one
  // without the index walks the records as well.
  EXPECT_GT(without - with, records - 6 * (int64_t{1} << 20));

  int64_t dryWithout = 0, dryWith = 0;
  const motion::mod::ApplyReport hashed = apply(nullptr, true, &dryWithout);
  const motion::mod::ApplyReport scannedReport = apply(&scanned.scan->index(), true, &dryWith);
  ASSERT_TRUE(hashed.database && scannedReport.database);
  EXPECT_EQ(scannedReport.database->hash, hashed.database->hash);
  EXPECT_GT(dryWithout - dryWith, static_cast<int64_t>(db.bytes.size()) - 6 * (int64_t{1} << 20));
}

// An apply made again from its start, as the page makes one after each
// fetch, finds its motions by name once: a later attempt takes the
// positions from the first and reads no name again, and gives the same
// report and output. Another mod, or another database under the same
// path, is searched again and never given the positions found before.
TEST(FoundPositions, AnApplyMadeAgainSearchesTheNamesOnce) {
  std::mt19937 random(12);
  const int count = 20000;
  const RandomDatabase db = MakeDatabase(random, count, 2, 20);
  MemoryFileSystem memory;
  memory.WriteFile("db", db.bytes);
  const auto record = [&](int64_t k) { return db.Record(k); };
  const auto makeMod = [&](const std::string& folder, const std::vector<std::pair<int64_t, std::string>>& choices) {
    memory.WriteFile("edited", SpliceOutput(memory, choices, nullptr));
    motion::FileSet a(memory), b(memory);
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(a, "db", b, "edited");
    ASSERT_EQ(diff.changed.size(), choices.size());
    motion::mod::WriteMod(b, diff, folder, {});
    b.Close();
  };
  makeMod("mod", {{1, record(0)}, {count / 2, record(3)}, {count - 1, record(5)}});
  const std::string edited = memory.ReadFile("edited").value();
  makeMod("other", {{7, record(2)}, {count - 2, record(4)}});

  const auto positions = [](const motion::mod::ApplyReport& report) {
    std::vector<int64_t> found;
    for (const motion::mod::MotionReport& motion : report.motions) found.push_back(motion.position);
    return found;
  };
  const auto apply = [&](const std::string& mod, motion::mod::FoundPositions* found, bool dryRun, int64_t* bytesRead) {
    CountingFileSystem counting(memory);
    motion::FileSet files(counting);
    motion::mod::ApplyOptions options;
    options.dryRun = dryRun;
    options.outputPath = "applied";
    options.foundPositions = found;
    const motion::mod::ApplyReport report = motion::mod::ApplyMods(files, "db", {mod}, options);
    *bytesRead = counting.bytesRead;
    return report;
  };
  const int64_t names = int64_t{count} * motion::kNameFieldSize;

  motion::mod::FoundPositions found;
  int64_t first = 0, again = 0, plain = 0;
  const motion::mod::ApplyReport searched = apply("mod", &found, true, &first);
  EXPECT_FALSE(found.empty());
  const motion::mod::ApplyReport taken = apply("mod", &found, true, &again);
  EXPECT_EQ(positions(taken), positions(searched));
  EXPECT_EQ(positions(searched), (std::vector<int64_t>{1, count / 2, count - 1}));
  EXPECT_EQ(taken.outcome, motion::mod::ApplyOutcome::kApplied);
  EXPECT_GE(first - again, names) << "the attempt made again read the names again";
  (void)apply("mod", &found, false, &again);
  EXPECT_EQ(memory.ReadFile("applied").value(), edited);
  (void)memory.RemoveFile("applied");

  // Another mod: searched again, and found as without any positions kept.
  const motion::mod::ApplyReport other = apply("other", &found, true, &again);
  EXPECT_EQ(positions(other), positions(apply("other", nullptr, true, &plain)));
  EXPECT_EQ(positions(other), (std::vector<int64_t>{7, count - 2}));
  EXPECT_EQ(again, plain);

  // Another database under the same path, each motion one place further
  // on: searched again, its own positions found.
  (void)apply("mod", &found, true, &again);
  DatabaseBuilder shifted;
  shifted.Name("first").ShortRecord();
  for (int i = 0; i < count; ++i) shifted.Name("m" + std::to_string(i)).ShortRecord();
  memory.WriteFile("db", shifted.Build());
  EXPECT_EQ(positions(apply("mod", &found, true, &again)), (std::vector<int64_t>{2, count / 2 + 1, count}));
}

TEST(DatabaseScan, HashesTheWholeFileAndEachChunk) {
  std::mt19937 random(9);
  const RandomDatabase db = MakeDatabase(random, 5000, 20, 50);
  MemoryFileSystem memory;
  memory.WriteFile("db", db.bytes);
  const auto length = static_cast<int64_t>(db.bytes.size());
  const Scanned half = Scan(memory, random, length / 2);
  EXPECT_FALSE(half.scan->summary().has_value());
  const Scanned scanned = Scan(memory, random, length);
  ASSERT_TRUE(scanned.scan->summary().has_value());
  EXPECT_EQ(scanned.scan->summary()->length, length);
  motion::FileSet files(memory);
  motion::OpenDatabase(files, "db", nullptr, motion::OutputMode::kNone);
  EXPECT_EQ(scanned.scan->summary()->hash, motion::mod::HashRange(files.database(), 0, length));

  // Chunks of fixed size, as the page reads them, each checked again.
  motion::mod::DatabaseScan scan(files.front(), length);
  const size_t chunk = 65536;
  const auto* bytes = reinterpret_cast<const unsigned char*>(db.bytes.data());
  for (size_t at = 0; at < db.bytes.size(); at += chunk)
    scan.Feed(bytes + at, std::min(chunk, db.bytes.size() - at), static_cast<int64_t>(at));
  EXPECT_TRUE(scan.SameChunk(bytes + chunk, chunk, chunk));
  std::string changed = db.bytes.substr(chunk, chunk);
  changed[100] ^= 1;
  EXPECT_FALSE(scan.SameChunk(reinterpret_cast<const unsigned char*>(changed.data()), chunk, chunk));
  EXPECT_FALSE(scan.SameChunk(bytes + chunk, chunk - 1, chunk));  // not a chunk fed
  EXPECT_FALSE(scan.SameChunk(bytes + 1, chunk, 1));
  // Out of order or past the end is a fault of the caller.
  EXPECT_THROW(scan.Feed(bytes, 1, 0), std::logic_error);
}

}  // namespace
