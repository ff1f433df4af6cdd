// diff: each kind of difference it reports, on databases built here, and the
// matching by name and occurrence against a model of it written apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "motion/error.h"
#include "motion/format/database_cursor.h"
#include "motion/format/layout.h"
#include "motion/mod/diff.h"
#include "motion/mod/name_match.h"
#include "motion/mod/record_hash.h"
#include "motion/mod/whole_file_hash.h"
#include "tests/support/database_by_parts.h"
#include "tests/support/memory_file_system.h"

namespace {

using motion::mod::DatabaseDiff;

using testing_support::Database;
using testing_support::FiveMotions;
using testing_support::Long;
using testing_support::Motion;
using testing_support::Short;

DatabaseDiff Diff(const std::string& a, const std::string& b) {
  testing_support::MemoryFileSystem files;
  files.WriteFile("a", a);
  files.WriteFile("b", b);
  motion::FileSet setA(files), setB(files);
  DatabaseDiff diff = motion::mod::DiffDatabases(setA, "a", setB, "b");
  EXPECT_FALSE(setA.IsDatabaseOpen());
  setB.Close();
  return diff;
}

// The same names with a zero before each: each field's bytes differ, each
// name does not, which sends the diff the way of names that differ.
Database ZerosMoved(Database d) {
  for (Motion& m : d.motions) m.field = std::string(1, '\0') + m.field;
  return d;
}

TEST(DiffKinds, EachPartIsReportedOnItsOwn) {
  struct Case {
    const char* what;
    std::function<void(Database&)> change;
    bool header = false, indexTable = false, sectionWord = false, tail = false, order = false;
    size_t changed = 0;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Database&) {}},
      {"the size words alone", [](Database& d) { d.sizeWordsOff = 7; }},
      {"a header byte", [](Database& d) { d.header[10] = 'x'; }, true},
      {"an opaque word before the name count", [](Database& d) { d.header[299] = 'x'; }, true},
      {"an index entry", [](Database& d) { d.indexFill = 'j'; }, false, true},
      {"one index entry more", [](Database& d) { d.indexCount = 2; }, false, true},
      {"the section word", [](Database& d) { d.sectionWord = 0x33333334; }, false, false, true},
      {"a tail byte", [](Database& d) { d.tail = "tall"; }, false, false, false, true},
      {"a longer tail", [](Database& d) { d.tail = "tail!"; }, false, false, false, true},
      {"no tail", [](Database& d) { d.tail = ""; }, false, false, false, true},
      {"two motions swapped", [](Database& d) { std::swap(d.motions[0], d.motions[2]); }, false, false, false, false,
       true},
      {"a record", [](Database& d) { d.motions[3].record = Short('S'); }, false, false, false, false, false, 1},
      {"a record made longer, the tail after it", [](Database& d) { d.motions[4].record = Long(3, 0, 'J'); }, false,
       false, false, false, false, 1},
  };
  const std::string a = FiveMotions().Build();
  for (const Case& c : cases) {
    for (const bool sameFields : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (sameFields ? "" : ", names matched one by one"));
      Database b = sameFields ? FiveMotions() : ZerosMoved(FiveMotions());
      c.change(b);
      const DatabaseDiff diff = Diff(a, b.Build());
      EXPECT_EQ(diff.headerDiffers, c.header);
      EXPECT_EQ(diff.indexTableDiffers, c.indexTable);
      EXPECT_EQ(diff.sectionWordDiffers, c.sectionWord);
      EXPECT_EQ(diff.tailDiffers, c.tail);
      EXPECT_EQ(diff.orderDiffers, c.order);
      EXPECT_EQ(diff.changed.size(), c.changed);
      EXPECT_TRUE(diff.onlyInA.empty());
      EXPECT_TRUE(diff.onlyInB.empty());
      EXPECT_EQ(diff.Same(), !c.header && !c.indexTable && !c.sectionWord && !c.tail && !c.order && c.changed == 0);
      if (c.changed == 1) {
        EXPECT_EQ(diff.changed[0].name,
                  b.motions[static_cast<size_t>(diff.changed[0].positionB)].field.substr(sameFields ? 0 : 1));
      }
      // A is hashed whole, whichever way the diff went.
      EXPECT_EQ(diff.wholeA.length, static_cast<int64_t>(a.size()));
      EXPECT_EQ(diff.wholeA.hash, motion::mod::HashBytes(a.data(), a.size()));
    }
  }
}

// A database cut short fails the diff, named, whichever way it goes and
// whichever walk finds it, and leaves nothing open.
TEST(DiffKinds, ADatabaseCutShortIsNamed) {
  const std::string whole = FiveMotions().Build();
  const std::string cut = whole.substr(0, whole.size() - 60);  // the last record runs past the end
  const std::string renamed = ZerosMoved(FiveMotions()).Build();
  const std::string renamedCut = renamed.substr(0, renamed.size() - 60);
  struct Case {
    const char* what;
    std::string a, b;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"B, same names", whole, cut, "b: Read beyond end of file"},
      {"A, same names", cut, whole, "a: Read beyond end of file"},
      {"B, names differ", whole, renamedCut, "b: Read beyond end of file"},
      {"A, names differ", cut, renamed, "a: Read beyond end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::MemoryFileSystem files;
    files.WriteFile("a", c.a);
    files.WriteFile("b", c.b);
    motion::FileSet setA(files), setB(files);
    try {
      motion::mod::DiffDatabases(setA, "a", setB, "b");
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.named, 0), 0u) << e.what();
      // Named for the database, the failure keeps its code.
      const auto* error = dynamic_cast<const motion::Error*>(&e);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->code(), motion::kReadBeyondEnd);
    }
    EXPECT_FALSE(setA.IsDatabaseOpen());
    EXPECT_FALSE(setB.IsDatabaseOpen());
  }
}

// Reads that overlap, skip ahead or go back: each byte is hashed once, in
// order, and the gaps are read from the file.
TEST(WholeFileHash, TakesBytesInAnyMostlyForwardOrder) {
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 / 7);
  testing_support::MemoryFileSystem files;
  files.WriteFile("f", bytes);
  const std::vector<std::vector<std::pair<int64_t, int64_t>>> orders = {
      {},                                                           // nothing taken: all read at the end
      {{0, 10}, {5, 20}, {20, 1}, {100, 50}, {40, 200}},            // overlapping, a gap, back over hashed bytes
      {{2 << 20, 100}, {0, 10}, {(2 << 20) + 50, (1 << 20) - 50}},  // far ahead first, then behind it
  };
  for (size_t k = 0; k < orders.size(); ++k) {
    SCOPED_TRACE(k);
    motion::InputFile file;
    file.Open(files, "f");
    motion::mod::WholeFileHash whole(file);
    for (const auto& [offset, length] : orders[k])
      whole.Take(bytes.data() + offset, static_cast<size_t>(length), offset);
    const motion::mod::DatabaseSummary summary = whole.Finish();
    EXPECT_EQ(summary.length, static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(summary.hash, motion::mod::HashBytes(bytes.data(), bytes.size()));
  }
}

// The walk hashes each record where the cursor's buffer holds it: a view
// that crosses the end of the buffer is read afresh, whole.
TEST(DatabaseCursorView, CrossesTheBufferEndAndStopsAtTheFileEnd) {
  std::string bytes((1 << 20) * 2 + 100, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  testing_support::MemoryFileSystem files;
  files.WriteFile("f", bytes);
  motion::InputFile file;
  file.Open(files, "f");
  motion::DatabaseCursor cursor(file, 0);
  int64_t at = 0;
  for (const size_t count : {size_t{10}, size_t{(1 << 20) - 20}, size_t{30}, size_t{1 << 20}, size_t{60}}) {
    const unsigned char* view = cursor.View(count);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(view), count), bytes.substr(static_cast<size_t>(at), count));
    at += static_cast<int64_t>(count);
    EXPECT_EQ(cursor.position(), at);
  }
  EXPECT_THROW(cursor.View(41), motion::IoError);
}

// ---- The model: matching by name and occurrence, written plainly. ----

std::string NameOf(const std::string& field) {
  std::string name;
  for (char c : field)
    if (c != 0) name += c;
  return name;
}

using Lone = std::tuple<std::string, int64_t, int64_t>;              // name, occurrence, index
using Changed = std::tuple<std::string, int64_t, int64_t, int64_t>;  // name, occurrence, index in A, in B

struct Expected {
  std::vector<std::pair<int64_t, int64_t>> partnerOfA;  // index in B (-1: none), occurrence
  std::vector<Lone> onlyInA, onlyInB;
  std::vector<Changed> changed;
  bool orderDiffers = false;
};

Expected Model(const std::vector<Motion>& a, const std::vector<Motion>& b) {
  Expected e;
  std::map<std::string, std::vector<int64_t>> inB;
  for (size_t j = 0; j < b.size(); ++j) inB[NameOf(b[j].field)].push_back(static_cast<int64_t>(j));
  std::map<std::string, int64_t> seen;
  int64_t lastB = -1;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string name = NameOf(a[i].field);
    const int64_t occurrence = seen[name]++;
    const std::vector<int64_t>& positions = inB[name];
    if (occurrence >= static_cast<int64_t>(positions.size())) {
      e.partnerOfA.push_back({-1, 0});
      e.onlyInA.emplace_back(name, occurrence, static_cast<int64_t>(i));
      continue;
    }
    const int64_t j = positions[static_cast<size_t>(occurrence)];
    e.partnerOfA.push_back({j, occurrence});
    if (a[i].record != b[static_cast<size_t>(j)].record)
      e.changed.emplace_back(name, occurrence, static_cast<int64_t>(i), j);
    if (j < lastB) e.orderDiffers = true;
    lastB = std::max(lastB, j);
  }
  for (const auto& [name, positions] : inB)
    for (size_t k = static_cast<size_t>(seen[name]); k < positions.size(); ++k)
      e.onlyInB.emplace_back(name, static_cast<int64_t>(k), positions[k]);
  std::sort(e.onlyInB.begin(), e.onlyInB.end(),
            [](const Lone& x, const Lone& y) { return std::get<2>(x) < std::get<2>(y); });
  return e;
}

std::vector<Lone> LonesOf(const std::vector<motion::mod::LoneMotion>& lones) {
  std::vector<Lone> out;
  for (const auto& l : lones) out.emplace_back(l.name, l.occurrence, l.position);
  return out;
}

// Random databases that share most of their names, many of them repeated,
// each field with zeros where it likes; and B made from A by renaming,
// inserting, removing, moving and changing motions.
class Edits {
 public:
  explicit Edits(uint32_t seed) : random_(seed) {}

  Motion RandomMotion() {
    static const std::vector<std::string> kNames = {"Run", "Walk", "Idle", "a", "b", "Jump_high_17bytes"};
    std::string name = Pick(3) == 0 ? "n" + std::to_string(Pick(1000)) : kNames[Pick(kNames.size())];
    return {WithZeros(name), Pick(3) == 0 ? Long(1 + static_cast<uint32_t>(Pick(3)), static_cast<uint32_t>(Pick(3)),
                                                 static_cast<char>('a' + Pick(3)))
                                          : Short(static_cast<char>('A' + Pick(3)))};
  }
  std::string WithZeros(std::string name) {
    while (name.size() < 17 && Pick(4) == 0) name.insert(Pick(name.size() + 1), 1, '\0');
    return name;
  }
  std::vector<Motion> Database(size_t count) {
    std::vector<Motion> motions;
    for (size_t i = 0; i < count; ++i) motions.push_back(RandomMotion());
    return motions;
  }
  std::vector<Motion> Edited(std::vector<Motion> m, size_t edits) {
    for (size_t k = 0; k < edits; ++k) {
      const size_t at = Pick(m.size() + 1);
      switch (Pick(6)) {
        case 0:  // rename, or the same name with its zeros elsewhere
          if (at < m.size()) m[at].field = Pick(2) ? RandomMotion().field : WithZeros(NameOf(m[at].field));
          break;
        case 1:
          m.insert(m.begin() + static_cast<ptrdiff_t>(at), RandomMotion());
          break;
        case 2:
          if (at < m.size()) m.erase(m.begin() + static_cast<ptrdiff_t>(at));
          break;
        case 3:
          if (at < m.size()) m[at].record = RandomMotion().record;
          break;
        case 4:  // moved elsewhere
          if (at < m.size()) {
            const Motion moved = m[at];
            m.erase(m.begin() + static_cast<ptrdiff_t>(at));
            m.insert(m.begin() + static_cast<ptrdiff_t>(Pick(m.size() + 1)), moved);
          }
          break;
        default:
          break;  // left alone: some pairs end up with no edit at all
      }
    }
    return m;
  }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

// Through the whole diff: whichever way it goes, it agrees with the model.
TEST(DiffByName, AgreesWithTheModelOverManyEdits) {
  Edits edits(20261216);
  for (int round = 0; round < 300; ++round) {
    const size_t count = round < 250 ? edits.Pick(40) : 2000 + edits.Pick(1000);
    Database a, b;
    a.motions = edits.Database(count);
    b.motions = edits.Edited(a.motions, round % 10 == 0 ? 0 : 1 + edits.Pick(count / 4 + 2));
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(count) + " motions");
    const Expected expected = Model(a.motions, b.motions);
    const DatabaseDiff diff = Diff(a.Build(), b.Build());
    std::vector<Changed> changed;
    for (const auto& c : diff.changed) {
      changed.emplace_back(c.name, c.occurrence, c.positionA, c.positionB);
      ASSERT_EQ(c.a.length, static_cast<int64_t>(a.motions[static_cast<size_t>(c.positionA)].record.size()));
      ASSERT_EQ(c.b.length, static_cast<int64_t>(b.motions[static_cast<size_t>(c.positionB)].record.size()));
    }
    ASSERT_EQ(changed, expected.changed);
    ASSERT_EQ(LonesOf(diff.onlyInA), expected.onlyInA);
    ASSERT_EQ(LonesOf(diff.onlyInB), expected.onlyInB);
    ASSERT_EQ(diff.orderDiffers, expected.orderDiffers);
    ASSERT_FALSE(diff.headerDiffers || diff.indexTableDiffers || diff.sectionWordDiffers || diff.tailDiffers);
  }
}

motion::mod::NameTable TableOf(const std::vector<Motion>& motions) {
  motion::mod::NameTable table(static_cast<uint32_t>(motions.size()));
  for (size_t i = 0; i < motions.size(); ++i) {
    unsigned char field[motion::kNameFieldSize] = {};
    std::copy(motions[i].field.begin(), motions[i].field.end(), field);
    table.Put(static_cast<uint32_t>(i), field);
  }
  return table;
}

// Hashes that collide on purpose: the matching must still tell the names
// apart by their bytes, and come out as the model has it.
TEST(DiffByName, HashCollisionsDoNotPairOtherNames) {
  const std::vector<std::pair<const char*, motion::mod::NameFieldHash>> hashes = {
      {"XXH3-64", motion::mod::HashNameField},
      {"one bit of the first byte", [](const unsigned char* field) -> uint64_t { return field[0] & 1; }},
      {"one hash for all", [](const unsigned char*) -> uint64_t { return 42; }},
  };
  Edits edits(7);
  for (int round = 0; round < 100; ++round) {
    const std::vector<Motion> a = edits.Database(edits.Pick(60));
    const std::vector<Motion> b = edits.Edited(a, 1 + edits.Pick(20));
    const Expected expected = Model(a, b);
    for (const auto& [what, hash] : hashes) {
      SCOPED_TRACE(std::string(what) + ", round " + std::to_string(round));
      const motion::mod::NameMatch match =
          motion::mod::MatchByName(TableOf(a), TableOf(b), motion::HelperThreads::kAllowed, hash);
      std::vector<std::pair<int64_t, int64_t>> partners;
      for (const auto& p : match.partnerOfA)
        partners.emplace_back(p.positionB == motion::mod::kNoPartner ? -1 : int64_t{p.positionB},
                              p.positionB == motion::mod::kNoPartner ? 0 : int64_t{p.occurrence});
      ASSERT_EQ(partners, expected.partnerOfA);
      ASSERT_EQ(LonesOf(match.onlyInA), expected.onlyInA);
      ASSERT_EQ(LonesOf(match.onlyInB), expected.onlyInB);
      ASSERT_EQ(match.orderDiffers, expected.orderDiffers);
    }
  }
}

}  // namespace
