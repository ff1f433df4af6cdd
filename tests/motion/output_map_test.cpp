// The output map: the plan's one account of where each output byte comes
// from, which the writer and the size words read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "motion/engine/opening.h"
#include "motion/engine/output_map.h"
#include "motion/engine/plan.h"
#include "motion/error.h"
#include "tests/support/database_builder.h"
#include "tests/support/error_code.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::DatabaseBuilder;
using testing_support::ErrorCodeOf;
using testing_support::TempDir;
using testing_support::WriteFile;

// The output as the map builds it from `database` and `replacements`, with
// no size word moved.
std::string Assemble(const motion::OutputMap& map, const std::string& database,
                     const std::vector<std::string>& replacements) {
  std::string out;
  for (const motion::OutputSegment& segment : map.segments()) {
    const std::string& source =
        segment.source == motion::SegmentSource::kDatabase ? database : replacements.at(segment.replacement);
    EXPECT_LE(segment.sourceEnd(), static_cast<int64_t>(source.size()));
    out += source.substr(static_cast<size_t>(segment.sourceOffset), static_cast<size_t>(segment.length));
  }
  return out;
}

TEST(OutputMap, CoversTheOutputOnceInOrderFromTheRightSources) {
  const DatabaseBuilder builder = DatabaseBuilder()
                                      .Name("A")
                                      .ShortRecord()
                                      .Name("B")
                                      .LongRecord(3, 2)
                                      .Name("C")
                                      .ShortRecord(5)
                                      .Name("D")
                                      .LongRecord(1, 0)
                                      .Name("E")
                                      .ShortRecord()
                                      .Tail("tail bytes");
  const std::string database = builder.Build();
  const auto records = builder.Records();
  const int64_t last = static_cast<int64_t>(records.size()) - 1;
  struct Case {
    const char* what;
    std::vector<motion::RecordChoice> choices;  // replacement lengths
  };
  const std::vector<Case> cases = {
      {"the first record, grown", {{0, 300}}},
      {"a middle record, shrunk", {{2, 3}}},
      {"the last record, before the tail", {{last, 112}}},
      {"adjacent records", {{1, 10}, {2, 500}}},
      {"every record, given out of order", {{4, 1}, {0, 0}, {2, 7}, {1, 200}, {3, 124}}},
      {"a record removed", {{3, 0}}},
  };
  TempDir dir;
  WriteFile(dir.File("db"), database);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    motion::FileSet files(motion::SystemFileSystem());
    motion::OpenDatabase(files, dir.File("db"), nullptr, motion::OutputMode::kNone);
    const motion::SplicePlan plan = motion::PlanSplice(files.database(), files.front(), c.choices);
    files.Close();

    std::vector<std::string> replacements;
    std::vector<testing_support::Swap> swaps;
    for (size_t i = 0; i < c.choices.size(); ++i) {
      replacements.emplace_back(static_cast<size_t>(c.choices[i].replacementLength), static_cast<char>('a' + i));
      const auto& record = records[static_cast<size_t>(c.choices[i].position)];
      swaps.push_back({record.offset, record.length, replacements.back()});
    }
    std::sort(swaps.begin(), swaps.end(), [](const auto& a, const auto& b) { return a.recordOffset < b.recordOffset; });

    // Back to back from 0 to the new length, no segment empty.
    int64_t at = 0;
    for (const motion::OutputSegment& segment : plan.map.segments()) {
      EXPECT_EQ(segment.outputOffset, at);
      EXPECT_GT(segment.length, 0);
      at = segment.outputEnd();
    }
    EXPECT_EQ(at, plan.newLength);
    EXPECT_EQ(plan.map.outputEnd(), plan.newLength);
    // The size words are read where the map puts them: the database's front.
    ASSERT_NE(plan.map.SegmentAt(0), nullptr);
    EXPECT_EQ(plan.map.SegmentAt(0)->source, motion::SegmentSource::kDatabase);
    EXPECT_EQ(plan.map.SegmentAt(plan.newLength), nullptr);
    // Byte for byte the splice rule's output, but for the size words, which
    // the rule moves and the map leaves to the writer.
    const std::string expected = testing_support::ExpectedSplices(database, swaps);
    const std::string assembled = Assemble(plan.map, database, replacements);
    ASSERT_EQ(assembled.size(), expected.size());
    EXPECT_EQ(assembled.substr(4, assembled.size() - 8), expected.substr(4, expected.size() - 8));
  }
}

TEST(OutputMap, SegmentAtFindsTheSegmentOfEachByte) {
  motion::OutputMap map;
  map.Add({100, 20, 5, 0});
  map.Close(150);
  // database [0, 100), replacement 0 (5 bytes), database [120, 150)
  ASSERT_EQ(map.segments().size(), 3u);
  EXPECT_EQ(map.SegmentAt(99), &map.segments()[0]);
  EXPECT_EQ(map.SegmentAt(100), &map.segments()[1]);
  EXPECT_EQ(map.SegmentAt(104), &map.segments()[1]);
  EXPECT_EQ(map.SegmentAt(105), &map.segments()[2]);
  EXPECT_EQ(map.segments()[2].sourceOffset, 120);
  EXPECT_EQ(map.SegmentAt(135), nullptr);
  EXPECT_EQ(map.SegmentAt(-1), nullptr);
}

// The walk promises that a chosen record never turns up behind progress it
// has reported: the writer may have copied the database's bytes there.
TEST(OutputMap, AChosenRecordBehindReportedProgressIsAnInternalError) {
  struct Case {
    const char* what;
    int64_t passed;
    std::vector<motion::SplicePiece> pieces;
  };
  const std::vector<Case> cases = {
      {"behind the position passed", 1000, {{500, 10, 1, 0}}},
      {"inside the record before", 0, {{500, 100, 1, 0}, {550, 10, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    motion::OutputMap map;
    map.Pass(c.passed);
    for (size_t i = 0; i + 1 < c.pieces.size(); ++i) map.Add(c.pieces[i]);
    const std::vector<motion::OutputSegment> before = map.segments();
    EXPECT_EQ(ErrorCodeOf([&] { map.Add(c.pieces.back()); }), motion::kInternalError);
    EXPECT_EQ(map.segments(), before);  // nothing added
  }
  // A record exactly at the position passed is the one the walk reads next.
  motion::OutputMap map;
  map.Pass(500);
  map.Add({500, 10, 1, 0});
  EXPECT_EQ(map.segments().size(), 2u);
}

}  // namespace
