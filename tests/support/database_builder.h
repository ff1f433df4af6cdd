// Builds motion databases for tests and benchmarks from a short description:
//   DatabaseBuilder().Name("Walk").ShortRecord().Name("Run").LongRecord(3, 2).Build()
// Each Name is paired with the record added after it, in order. The builder
// remembers where every record lands so that tests can state expectations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class DatabaseBuilder {
 public:
  DatabaseBuilder& LeadingSizeWord(uint32_t value);
  DatabaseBuilder& TrailingSizeWord(uint32_t value);  // last four bytes of the file
  // A name field: the bytes of `name`, padded with zeros to 17 bytes.
  DatabaseBuilder& Name(const std::string& name);
  DatabaseBuilder& IndexEntries(uint32_t count);
  // A short-form record whose only non-zero selector is `selector` (0..14).
  DatabaseBuilder& ShortRecord(int selector = 0);
  // A long-form record with key count K and pair count J.
  DatabaseBuilder& LongRecord(uint32_t keyCount, uint32_t pairCount);
  // `count` motions named "m0", "m1", ...: every `longEvery`-th, from the
  // first, a long-form record with K and J as given, the others short ones
  // with varied selectors.
  DatabaseBuilder& MixedRecords(int count, int longEvery, uint32_t keyCount, uint32_t pairCount);
  // Opaque bytes after the last record.
  DatabaseBuilder& Tail(const std::string& bytes);
  // Overrides the name count N written in the file (default: names added).
  DatabaseBuilder& NameCount(uint32_t value);

  std::string Build() const;

  struct Record {
    int64_t offset;
    int64_t length;
  };
  // Where each record lies in the built file.
  std::vector<Record> Records() const;
  int64_t MotionSectionOffset() const;

 private:
  struct RecordPlan {
    bool longForm;
    int selector;
    uint32_t keyCount;
    uint32_t pairCount;
  };
  static int64_t RecordLength(const RecordPlan& plan);
  void AppendRecord(std::string& out, const RecordPlan& plan, size_t ordinal) const;

  uint32_t leadingSizeWord_ = 0x1000;
  bool hasTrailingSizeWord_ = false;
  uint32_t trailingSizeWord_ = 0;
  std::vector<std::string> names_;
  bool hasNameCount_ = false;
  uint32_t nameCount_ = 0;
  uint32_t indexCount_ = 0;
  std::vector<RecordPlan> records_;
  std::string tail_;
};

void AppendWord(std::string& out, uint32_t value);

}  // namespace testing_support
