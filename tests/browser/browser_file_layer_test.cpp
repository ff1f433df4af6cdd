// The browser's file layer, run natively: its Blobs are strings here, and
// a driver answers each NeedBytes as the worker does, from them, before it
// makes the same call again. An output must read as the same bytes the
// library writes anywhere else, and be made of slices of its sources, not
// a copy of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "motion/engine/opening.h"
#include "motion/engine/replacement_layout.h"
#include "motion/engine/splice.h"
#include "motion/file/browser/blob_reads.h"
#include "motion/file/browser/browser_file_system.h"
#include "motion/file/browser/composition.h"
#include "motion/file/need_bytes.h"
#include "motion/mod/apply.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "tests/support/database_builder.h"
#include "tests/support/memory_file_system.h"

namespace motion::browser {

namespace {

// The page's Blobs, as the worker would hold them.
std::vector<std::string> blobs;
// Each request the worker was asked to fetch: each costs a round trip.
std::vector<NeedBytes> requests;

int32_t AddBlob(std::string bytes) {
  blobs.push_back(std::move(bytes));
  return static_cast<int32_t>(blobs.size() - 1);
}

// Gives the range asked for from `blobs`, cut at `cutAt` as a Blob that
// shrank since it was picked, in slices of at most kMaxRequest, as the
// worker fetches it: each copied once into where the library puts it.
void Answer(const NeedBytes& need, int64_t cutAt = INT64_MAX) {
  requests.push_back(need);
  ASSERT_GT(need.length, 0);
  ASSERT_LE(need.length, GivenBytes::kMaxAsk);
  const std::string& bytes = blobs.at(static_cast<size_t>(need.file));
  const int64_t before = Given().bytesHeld() + Given().bytesKept();
  for (int64_t at = need.offset; at < need.offset + need.length; at += GivenBytes::kMaxRequest) {
    const int64_t asked = std::min(GivenBytes::kMaxRequest, need.offset + need.length - at);
    const int64_t end = std::max(at, std::min({cutAt, static_cast<int64_t>(bytes.size()), at + asked}));
    Given().GiveInPlace(need.file, at, end - at, asked,
                        [&](unsigned char* into) { std::copy(bytes.begin() + at, bytes.begin() + end, into); });
    if (end < at + asked) break;
  }
  // A request for what is held already would never end.
  ASSERT_TRUE(Given().bytesHeld() + Given().bytesKept() > before ||
              std::min(cutAt, static_cast<int64_t>(bytes.size())) <= need.offset)
      << "asked again for bytes it was given";
}

// Makes `call` as the worker does: until it returns, each NeedBytes it
// stops with is answered and the call made again from its start. What it
// was given is released once it returns, or once it fails.
template <typename Call>
auto Fed(Call call, int64_t cutAt = INT64_MAX) {
  struct Release {
    ~Release() { Given().Release(); }
  } release;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 100000) throw std::runtime_error("the call never ended");
    try {
      return call();
    } catch (const NeedBytes& need) {
      Answer(need, cutAt);
    }
  }
}

std::string ReadAll(const Composition& composition) {
  return Fed([&] {
    std::string bytes(static_cast<size_t>(composition.length()), '\0');
    size_t done = 0;
    EXPECT_FALSE(composition.Read(bytes.data(), bytes.size(), 0, &done));
    EXPECT_EQ(done, bytes.size());
    return bytes;
  });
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
    requests.clear();
    Given().Release();
    Given().DropKept();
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
    if (model.size() < static_cast<size_t>(composition.length()))
      model.resize(static_cast<size_t>(composition.length()));
    ASSERT_EQ(ReadAll(composition), model) << "after step " << step;
  }
}

TEST_F(BrowserFileLayer, SlicesOfOneBlobThatFollowOnAreOnePart) {
  const Composition blob = Composition::OfBlob(AddBlob(std::string(3000, 'x')), 3000);
  Composition composition;
  for (int64_t at = 0; at < 3000; at += 1000) composition.PutFrom(blob, at, at, 1000);
  EXPECT_EQ(composition.parts().size(), 1u);
}

TEST_F(BrowserFileLayer, ABlobThatShrankReadsShort) {
  const int32_t id = AddBlob("0123456789");
  const Composition composition = Composition::OfBlob(id, 20);  // as long as it was when picked
  const size_t done = Fed([&] {
    std::string bytes(20, '\0');
    size_t got = 0;
    EXPECT_FALSE(composition.Read(bytes.data(), bytes.size(), 0, &got));
    return got;
  });
  EXPECT_EQ(done, 10u);
  // Cut again at 4 by the time it is fetched: what the fetch gave is what is read.
  const size_t cut = Fed(
      [&] {
        char bytes[8];
        size_t got = 0;
        EXPECT_FALSE(composition.Read(bytes, sizeof bytes, 2, &got));
        return got;
      },
      4);
  EXPECT_EQ(cut, 2u);
}

// Reads that go on from the last request ask for twice as much each time,
// so that a walk of a large file costs few round trips, and calls made
// again; a jump asks only for what it needs, rounded up to a window.
TEST_F(BrowserFileLayer, RequestsGrowWhileReadsGoOnAndJumpsAskLittle) {
  constexpr size_t kMiB = size_t{1} << 20;
  std::mt19937 random(5);
  std::string source(40 * kMiB + 123, '\0');
  for (char& c : source) c = static_cast<char>(random());
  const Composition blob = Composition::OfBlob(AddBlob(source), static_cast<int64_t>(source.size()));

  const std::string read = Fed([&] {
    std::string bytes(source.size(), '\0');
    for (size_t at = 0; at < bytes.size();) {
      size_t done = 0;
      EXPECT_FALSE(blob.Read(bytes.data() + at, std::min(kMiB, bytes.size() - at), static_cast<int64_t>(at), &done));
      if (done == 0) break;
      at += done;
    }
    // A jump back into what was given asks for nothing.
    char again[4];
    size_t done = 0;
    EXPECT_FALSE(blob.Read(again, sizeof again, 123, &done));
    EXPECT_EQ(std::string(again, done), source.substr(123, 4));
    return bytes;
  });
  EXPECT_TRUE(read == source) << "the bytes read differ from the file's";
  // 1, 2, 4, 8, 16 and 32 MiB: not one per MiB.
  EXPECT_LE(requests.size(), 6u);
  EXPECT_EQ(Given().bytesHeld(), 0) << "a call that returned left its ranges held";

  // A record head's worth near the end, then past the end.
  requests.clear();
  const std::string end = Fed([&] {
    char bytes[124];
    size_t done = 0;
    EXPECT_FALSE(blob.Read(bytes, sizeof bytes, static_cast<int64_t>(source.size()) - 100, &done));
    EXPECT_FALSE(blob.Read(bytes + done, sizeof bytes - done, static_cast<int64_t>(source.size()), &done));
    EXPECT_EQ(done, 0u) << "a read at the end must say so";
    return std::string(bytes, 100);
  });
  EXPECT_EQ(end, source.substr(source.size() - 100));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].offset, static_cast<int64_t>(source.size()) - 100);
  EXPECT_EQ(requests[0].length, GivenBytes::kWindow) << "a jump asked for more than a window";
}

// The front part is kept across calls: a later call reads it without a
// request, and asks only for what lies beyond it.
TEST_F(BrowserFileLayer, AKeptStretchOutlivesTheCallAndIsNotAskedForAgain) {
  std::string source(300000, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7);
  const int32_t id = AddBlob(source);
  const Composition blob = Composition::OfBlob(id, static_cast<int64_t>(source.size()));
  Fed([&] {
    Given().Keep(id, 100, 200000);
    return 0;
  });
  EXPECT_EQ(Given().kept(), std::string_view(source).substr(100, 199900));
  requests.clear();
  const std::string read = Fed([&] {
    std::string bytes(250000, '\0');
    size_t done = 0;
    EXPECT_FALSE(blob.Read(bytes.data(), bytes.size(), 50, &done));
    EXPECT_EQ(done, bytes.size());
    return bytes;
  });
  EXPECT_TRUE(read == source.substr(50, 250000)) << "the bytes read differ from the file's";
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].offset, 50);
  EXPECT_EQ(requests[0].length, 50) << "asked for what is kept";
  EXPECT_EQ(requests[1].offset, 200000);
  EXPECT_EQ(Given().bytesHeld(), 0);
}

// The room of a stretch to keep is taken first and what is fetched for it
// goes straight there: while it is fetched, no copy of it is held as a
// range given, and bytes given so far, or given across its edge, land
// where they belong. A keeping left unfinished goes with the call.
TEST_F(BrowserFileLayer, AStretchKeptIsFetchedIntoItsRoomAndHeldOnce) {
  std::mt19937 random(8);
  std::string source(3 << 20, '\0');
  for (char& c : source) c = static_cast<char>(random());
  const int32_t id = AddBlob(source);
  const Composition blob = Composition::OfBlob(id, static_cast<int64_t>(source.size()));
  const int64_t to = int64_t{5} << 19;  // 2.5 MiB
  int64_t mostHeld = 0;
  Fed([&] {
    char header[200];
    size_t done = 0;
    EXPECT_FALSE(blob.Read(header, sizeof header, 0, &done));
    mostHeld = std::max(mostHeld, Given().bytesHeld());
    Given().Keep(id, 0, to);
    return 0;
  });
  EXPECT_TRUE(Given().kept() == std::string_view(source).substr(0, static_cast<size_t>(to)))
      << "the bytes kept differ from the file's";
  EXPECT_LE(mostHeld, GivenBytes::kWindow) << "the stretch was held as ranges as well";
  EXPECT_LE(requests.size(), 2u);

  // Given in part before, and across its end: the part past it is a range.
  Given().DropKept();
  Given().Give(id, 1000, source.substr(1000, 3000), 3000);
  EXPECT_THROW(Given().Keep(id, 2000, to), NeedBytes);
  EXPECT_EQ(Given().bytesKept(), 2000);
  Given().Give(id, to - 100, source.substr(static_cast<size_t>(to) - 100, 500), 500);
  EXPECT_EQ(Given().bytesKept(), 2100);
  EXPECT_EQ(Given().bytesHeld(), 3000 + 400);
  EXPECT_TRUE(Given().kept().empty()) << "a stretch not all given yet reads as kept";
  Fed([&] {
    Given().Keep(id, 2000, to);
    char after[400];
    size_t done = 0;
    EXPECT_FALSE(blob.Read(after, sizeof after, to - 50, &done));
    EXPECT_EQ(std::string(after, done), source.substr(static_cast<size_t>(to) - 50, 400));
    return 0;
  });
  EXPECT_TRUE(Given().kept() == std::string_view(source).substr(2000, static_cast<size_t>(to) - 2000));

  // A Blob that ends inside the stretch: kept up to its end.
  const int32_t shorter = AddBlob(source.substr(0, 600));
  Fed([&] {
    Given().Keep(shorter, 100, 1000);
    return 0;
  });
  EXPECT_EQ(Given().kept(), std::string_view(source).substr(100, 500));

  // Kept after another was forgotten: in the room that one left, so that
  // the ranges given between the two do not take it.
  Fed([&] {
    Given().Keep(id, 0, to);
    return 0;
  });
  const char* room = Given().kept().data();
  Given().ForgetKept();
  EXPECT_TRUE(Given().kept().empty());
  const int32_t next = AddBlob(source.substr(1000));
  Fed([&] {
    char header[200];
    size_t done = 0;
    EXPECT_FALSE(Composition::OfBlob(next, 1000).Read(header, sizeof header, 0, &done));
    Given().Keep(next, 0, to - 1000);
    return 0;
  });
  EXPECT_EQ(Given().kept().data(), room);
  EXPECT_TRUE(Given().kept() == std::string_view(source).substr(1000, static_cast<size_t>(to) - 1000));

  // Unfinished when the call returns: released with what it was given.
  EXPECT_THROW(Given().Keep(id, 0, to), NeedBytes);
  Given().Release();
  EXPECT_EQ(Given().keptBlob(), -1);
  EXPECT_EQ(Given().bytesKept(), 0);
}

// Random databases of up to some megabytes, some of their records spliced,
// the result diffed into a mod and the mod applied: on the page's files,
// every call fed as the worker feeds it, each output reads as the same
// bytes as on any other file system, and is held as a handful of slices.
TEST_F(BrowserFileLayer, SpliceDiffAndApplyFedGiveTheBytesTheyGiveElsewhere) {
  std::mt19937 random(41);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    blobs.clear();
    const int count = 5 + static_cast<int>(random() % 300);
    testing_support::DatabaseBuilder builder;
    builder.MixedRecords(count, 1 + static_cast<int>(random() % 9), 1 + random() % 6, random() % 4)
        .Tail(std::string(random() % 2 ? (random() % (3 << 20)) : random() % 64, 't'));
    const std::string database = builder.Build();
    testing_support::DatabaseBuilder holder;
    holder.Name("r").LongRecord(1 + random() % 12, random() % 5);
    const testing_support::DatabaseBuilder::Record where = holder.Records()[0];
    std::string record = holder.Build().substr(static_cast<size_t>(where.offset), static_cast<size_t>(where.length));
    // Now and then a replacement that is no whole record: refused unless forced.
    const bool partial = random() % 4 == 0;
    if (partial) record.resize(record.size() / 2);
    std::vector<int64_t> chosen;
    for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
      const int64_t index = static_cast<int64_t>(random() % static_cast<unsigned>(count));
      if (std::find(chosen.begin(), chosen.end(), index) == chosen.end()) chosen.push_back(index);
    }
    std::sort(chosen.begin(), chosen.end());

    BrowserFileSystem page;
    page.AddBlob("db/0/a.dat", AddBlob(database), static_cast<int64_t>(database.size()));
    page.AddBlob("replacements/0/r.bin", AddBlob(record), static_cast<int64_t>(record.size()));
    testing_support::MemoryFileSystem memory;
    memory.WriteFile("a.dat", database);
    memory.WriteFile("r.bin", record);

    std::vector<std::string> refusals;
    for (FileSystem* system : {static_cast<FileSystem*>(&page), static_cast<FileSystem*>(&memory)}) {
      const bool onPage = system == &page;
      auto splice = [&] {
        FileSet files(*system);
        files.UseHelperThreads(HelperThreads::kNone);
        OpenDatabase(files, onPage ? "db/0/a.dat" : "a.dat", nullptr, OutputMode::kCreate);
        std::vector<MotionReplacement> replacements;
        for (const int64_t index : chosen) replacements.push_back({index, onPage ? "replacements/0/r.bin" : "r.bin"});
        const std::vector<std::string> names(chosen.size(), "r.bin");
        const std::optional<Refusal> refusal = Splice(files, replacements, [&](const SplicePlan& plan) {
          return RequireWholeRecords(files, chosen, names, plan);
        });
        if (refusal) files.Close();
        return refusal ? refusal->text : std::string();
      };
      refusals.push_back(onPage ? Fed(splice) : splice());
    }
    EXPECT_EQ(refusals[0], refusals[1]);
    EXPECT_EQ(!refusals[0].empty(), partial) << refusals[0];
    if (partial) continue;
    const auto spliced = page.Find("db/0/a.dat_new");
    ASSERT_TRUE(spliced);
    const std::string b = ReadAll(spliced->composition);
    ASSERT_TRUE(b == *memory.ReadFile("a.dat_new")) << "the spliced database differs";
    // Stretches of the database and the replacement, and a few bytes for
    // the size words and the replacements' last words: nothing copied.
    EXPECT_LE(spliced->composition.parts().size(), 6 * chosen.size() + 2);
    EXPECT_LE(BytesHeld(spliced->composition), static_cast<int64_t>(8 * chosen.size() + 8));

    // The spliced database as B: a diff writes its mod, which applied to A
    // gives B again.
    page.AddBlob("second/0/b.dat", AddBlob(b), static_cast<int64_t>(b.size()));
    memory.WriteFile("b.dat", b);
    const bool withBase = random() % 2 == 0;
    std::vector<size_t> diffs;
    for (FileSystem* system : {static_cast<FileSystem*>(&page), static_cast<FileSystem*>(&memory)}) {
      const bool onPage = system == &page;
      const std::string a = onPage ? "db/0/a.dat" : "a.dat";
      const std::string mod = onPage ? "out/0/mod" : "mod";
      auto diffAndWrite = [&] {
        if (onPage) page.Forget(mod);  // as the page does before each attempt
        FileSet filesA(*system), filesB(*system);
        filesA.UseHelperThreads(HelperThreads::kNone);
        filesB.UseHelperThreads(HelperThreads::kNone);
        const mod::DatabaseDiff diff = mod::DiffDatabases(filesA, a, filesB, onPage ? "second/0/b.dat" : "b.dat");
        mod::WriteModOptions options;
        options.baseDatabase = a;
        options.withBase = withBase;
        mod::WriteMod(filesB, diff, mod, options);
        filesB.Close();
        return diff.changed.size();
      };
      diffs.push_back(onPage ? Fed(diffAndWrite) : diffAndWrite());
      auto apply = [&] {
        FileSet files(*system);
        files.UseHelperThreads(HelperThreads::kNone);
        mod::ApplyOptions applyOptions;
        applyOptions.outputPath = onPage ? "out/0/applied" : "applied";
        return mod::ApplyMods(files, a, {mod}, applyOptions).outcome;
      };
      ASSERT_EQ(onPage ? Fed(apply) : apply(), mod::ApplyOutcome::kApplied);
    }
    ASSERT_EQ(diffs[0], diffs[1]);
    std::vector<FolderEntry> entries;
    ASSERT_FALSE(page.ListFolder("out/0/mod", 100, &entries));
    EXPECT_EQ(entries.size(), 1 + diffs[0] * (withBase ? 2 : 1));  // mod.json and the records
    for (const FolderEntry& entry : entries)
      EXPECT_TRUE(ReadAll(page.Find("out/0/mod/" + entry.name)->composition) == *memory.ReadFile("mod/" + entry.name))
          << entry.name << " differs";
    EXPECT_TRUE(ReadAll(page.Find("out/0/applied")->composition) == *memory.ReadFile("applied"))
        << "the applied database differs";
    EXPECT_EQ(Given().bytesHeld(), 0);
  }
}

}  // namespace
}  // namespace motion::browser
