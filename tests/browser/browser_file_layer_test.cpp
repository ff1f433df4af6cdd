// The browser's file layer, run natively: its Blobs are strings here. An
// output must read as the same bytes the library writes anywhere else, and
// be made of slices of its sources, not a copy of them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "motion/file/browser/blob_reads.h"
#include "motion/file/browser/browser_file_system.h"
#include "motion/file/browser/composition.h"
#include "motion/file/browser/read_ahead.h"
#include "motion/mod/apply.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "tests/support/database_builder.h"
#include "tests/support/memory_file_system.h"

namespace motion::browser {

// The page's Blobs, as the worker would hold them; a Blob can come up
// shorter than it was when picked, or fail, as a File changed on disk does.
std::vector<std::string> blobs;
int32_t failingBlob = -1;
// Each read the page would make, as (offset, count): each costs a round trip.
std::vector<std::pair<int64_t, size_t>> blobReads;

std::error_code ReadBlob(int32_t blob, void* buffer, size_t count, int64_t offset, size_t* done) {
  if (blob == failingBlob) return std::make_error_code(std::errc::io_error);
  blobReads.emplace_back(offset, count);
  const std::string& bytes = blobs.at(static_cast<size_t>(blob));
  const size_t from = std::min(static_cast<size_t>(offset), bytes.size());
  *done = std::min(count, bytes.size() - from);
  std::copy_n(bytes.data() + from, *done, static_cast<char*>(buffer));
  return {};
}

namespace {

int32_t AddBlob(std::string bytes) {
  blobs.push_back(std::move(bytes));
  return static_cast<int32_t>(blobs.size() - 1);
}

std::string ReadAll(const Composition& composition) {
  std::string bytes(static_cast<size_t>(composition.length()), '\0');
  size_t done = 0;
  EXPECT_FALSE(composition.Read(bytes.data(), bytes.size(), 0, &done));
  EXPECT_EQ(done, bytes.size());
  return bytes;
}

int64_t BytesHeld(const Composition& composition) {
  int64_t held = 0;
  for (const auto& [offset, part] : composition.parts())
    if (part.HoldsBytes()) held += part.length;
  return held;
}

class BrowserFileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    blobs.clear();
    failingBlob = -1;
    blobReads.clear();
  }
};

// Writes, copies (also within the file itself, overlapping), and gaps, in
// random order against a plain string that does the same.
TEST_F(BrowserFileLayer, CompositionReadsAsTheBytesPutInIt) {
  std::mt19937 random(27);
  std::string source(5000, '\0');
  for (char& c : source) c = static_cast<char>(random());
  const Composition blob = Composition::OfBlob(AddBlob(source), static_cast<int64_t>(source.size()));
  Composition composition;
  std::string model;
  auto at = [&](size_t limit) { return static_cast<int64_t>(random() % (limit + 1)); };
  for (int step = 0; step < 400; ++step) {
    const int64_t offset = at(model.size() + 50);
    if (model.size() < static_cast<size_t>(offset)) model.resize(static_cast<size_t>(offset), '\0');
    switch (random() % 3) {
      case 0: {
        std::string bytes(static_cast<size_t>(1 + random() % 40), 'a' + static_cast<char>(step % 26));
        composition.Put(offset, {-1, std::make_shared<std::string>(bytes), 0, static_cast<int64_t>(bytes.size())});
        model.resize(std::max(model.size(), static_cast<size_t>(offset) + bytes.size()));
        model.replace(static_cast<size_t>(offset), bytes.size(), bytes);
        break;
      }
      case 1: {
        const int64_t from = at(source.size());
        const int64_t count = at(300);
        const int64_t put = composition.PutFrom(blob, from, offset, count);
        const std::string bytes = source.substr(static_cast<size_t>(from), static_cast<size_t>(count));
        ASSERT_EQ(put, static_cast<int64_t>(bytes.size()));
        if (bytes.empty()) break;
        model.resize(std::max(model.size(), static_cast<size_t>(offset) + bytes.size()));
        model.replace(static_cast<size_t>(offset), bytes.size(), bytes);
        break;
      }
      default: {
        const int64_t from = at(model.size());
        const int64_t count = at(300);
        const std::string bytes = model.substr(static_cast<size_t>(from), static_cast<size_t>(count));
        composition.PutFrom(composition, from, offset, count);
        if (bytes.empty()) break;
        model.resize(std::max(model.size(), static_cast<size_t>(offset) + bytes.size()));
        model.replace(static_cast<size_t>(offset), bytes.size(), bytes);
      }
    }
    if (model.size() < static_cast<size_t>(composition.length())) model.resize(static_cast<size_t>(composition.length()));
    ASSERT_EQ(ReadAll(composition), model) << "after step " << step;
  }
}

TEST_F(BrowserFileLayer, SlicesOfOneBlobThatFollowOnAreOnePart) {
  const Composition blob = Composition::OfBlob(AddBlob(std::string(3000, 'x')), 3000);
  Composition composition;
  for (int64_t at = 0; at < 3000; at += 1000) composition.PutFrom(blob, at, at, 1000);
  EXPECT_EQ(composition.parts().size(), 1u);
}

TEST_F(BrowserFileLayer, ABlobThatShrankOrFailsReadsShortOrFails) {
  const int32_t id = AddBlob("0123456789");
  const Composition composition = Composition::OfBlob(id, 20);  // as long as it was when picked
  std::string bytes(20, '\0');
  size_t done = 0;
  ASSERT_FALSE(composition.Read(bytes.data(), bytes.size(), 0, &done));
  EXPECT_EQ(done, 10u);
  failingBlob = id;
  EXPECT_EQ(composition.Read(bytes.data(), bytes.size(), 0, &done), std::errc::io_error);
}

// A database of some megabytes, its records spliced, diffed into a mod and
// the mod applied: on the page's files, each output reads as the same bytes
// as on any other file system, and is held as a handful of slices.
// Reads that follow on are served from slices read ahead, so that a walk of
// a large file costs few round trips; a jump reads only what it asks.
TEST_F(BrowserFileLayer, ReadsThatFollowOnAreReadAheadAndJumpsAreNot) {
  constexpr size_t kMiB = size_t{1} << 20;
  std::mt19937 random(5);
  std::string source(40 * kMiB + 123, '\0');
  for (char& c : source) c = static_cast<char>(random());
  const Composition blob = Composition::OfBlob(AddBlob(source), static_cast<int64_t>(source.size()));
  ReadAhead reader(blob);

  std::string read(source.size(), '\0');
  for (size_t at = 0; at < read.size();) {
    size_t done = 0;
    ASSERT_FALSE(reader.Read(read.data() + at, std::min(kMiB, read.size() - at), static_cast<int64_t>(at), &done));
    ASSERT_GT(done, 0u);
    at += done;
  }
  EXPECT_TRUE(read == source) << "the bytes read differ from the file's";
  // 1, 2, 4, 8, 16 and 16 MiB, then what is left: not one per MiB.
  EXPECT_LE(blobReads.size(), 8u);
  size_t done = 0;
  char end[4];
  ASSERT_FALSE(reader.Read(end, sizeof end, 123, &done));
  EXPECT_EQ(std::string(end, done), source.substr(123, 4));
  ASSERT_FALSE(blobReads.empty());
  EXPECT_EQ(blobReads.back(), std::make_pair(int64_t{123}, sizeof end)) << "a jump read more than it asked";
  ASSERT_FALSE(reader.Read(end, sizeof end, static_cast<int64_t>(source.size()) - 4, &done));
  EXPECT_EQ(std::string(end, done), source.substr(source.size() - 4));
  ASSERT_FALSE(reader.Read(end, sizeof end, static_cast<int64_t>(source.size()), &done));
  EXPECT_EQ(done, 0u) << "a read at the end must say so";
}

TEST_F(BrowserFileLayer, SpliceDiffAndApplyGiveTheBytesTheyGiveElsewhere) {
  testing_support::DatabaseBuilder builder;
  builder.MixedRecords(200, 7, 3, 2).Tail(std::string(3 << 20, 't'));
  const std::string database = builder.Build();
  testing_support::DatabaseBuilder holder;
  holder.Name("r").LongRecord(9, 4);
  const testing_support::DatabaseBuilder::Record where = holder.Records()[0];
  const std::string record =
      holder.Build().substr(static_cast<size_t>(where.offset), static_cast<size_t>(where.length));

  BrowserFileSystem page;
  page.AddBlob("db/0/a.dat", AddBlob(database), static_cast<int64_t>(database.size()));
  page.AddBlob("replacements/0/r.bin", AddBlob(record), static_cast<int64_t>(record.size()));
  testing_support::MemoryFileSystem memory;
  memory.WriteFile("a.dat", database);
  memory.WriteFile("r.bin", record);

  const std::vector<int64_t> chosen = {3, 150};
  for (FileSystem* system : {static_cast<FileSystem*>(&page), static_cast<FileSystem*>(&memory)}) {
    FileSet files(*system);
    files.UseHelperThreads(HelperThreads::kNone);
    const std::string prefix = system == &page ? "db/0/" : "";
    OpenDatabase(files, prefix + "a.dat", nullptr, OutputMode::kCreate);
    const std::string replacementPath = system == &page ? "replacements/0/r.bin" : "r.bin";
    Splice(files, {{chosen[0], replacementPath}, {chosen[1], replacementPath}});
  }
  const auto spliced = page.Find("db/0/a.dat_new");
  ASSERT_TRUE(spliced);
  EXPECT_EQ(ReadAll(spliced->composition), *memory.ReadFile("a.dat_new"));
  // Stretches of the database and the replacement, and a few bytes for the
  // size words and the replacements' last words: nothing copied.
  EXPECT_LE(spliced->composition.parts().size(), 12u);
  EXPECT_LE(BytesHeld(spliced->composition), 16);

  // The spliced database as B: a diff writes its mod, which applied to A
  // gives B again.
  page.AddBlob("second/0/b.dat", AddBlob(ReadAll(spliced->composition)), spliced->composition.length());
  memory.WriteFile("b.dat", *memory.ReadFile("a.dat_new"));
  for (FileSystem* system : {static_cast<FileSystem*>(&page), static_cast<FileSystem*>(&memory)}) {
    const bool onPage = system == &page;
    const std::string a = onPage ? "db/0/a.dat" : "a.dat";
    const std::string mod = onPage ? "out/0/mod" : "mod";
    FileSet filesA(*system), filesB(*system);
    filesA.UseHelperThreads(HelperThreads::kNone);
    filesB.UseHelperThreads(HelperThreads::kNone);
    const mod::DatabaseDiff diff = mod::DiffDatabases(filesA, a, filesB, onPage ? "second/0/b.dat" : "b.dat");
    ASSERT_EQ(diff.changed.size(), 2u);
    mod::WriteModOptions options;
    options.baseDatabase = a;
    mod::WriteMod(filesB, diff, mod, options);
    filesB.Close();
    FileSet files(*system);
    files.UseHelperThreads(HelperThreads::kNone);
    mod::ApplyOptions applyOptions;
    applyOptions.outputPath = onPage ? "out/0/applied" : "applied";
    const mod::ApplyReport report = mod::ApplyMods(files, a, {mod}, applyOptions);
    ASSERT_EQ(report.outcome, mod::ApplyOutcome::kApplied);
  }
  std::vector<FolderEntry> entries;
  ASSERT_FALSE(page.ListFolder("out/0/mod", 10, &entries));
  ASSERT_EQ(entries.size(), 3u);  // mod.json and the two records
  for (const FolderEntry& entry : entries)
    EXPECT_EQ(ReadAll(page.Find("out/0/mod/" + entry.name)->composition), *memory.ReadFile("mod/" + entry.name))
        << entry.name;
  EXPECT_EQ(ReadAll(page.Find("out/0/applied")->composition), *memory.ReadFile("b.dat"));
}

}  // namespace
}  // namespace motion::browser
