/*
 * Chained calls only gather a plan of names, records, counts and tail; Build then writes the bytes
 * from it in file order, and Records works out offsets from the same plan without building. Both
 * take lengths from RecordLength and MotionSectionOffset, so these two must change together with
 * AppendRecord and Build. Nothing random goes in, so the same plan gives the same bytes each time.
 */
#include "tests/support/database_builder.h"

namespace testing_support {

// Low byte first, whatever the host's byte order: 0x11223344 is appended as 44 33 22 11.
void AppendWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

namespace {
// Recognisable opaque bytes: a pattern that varies with position and record.
void AppendOpaque(std::string& out, size_t count, size_t seed) {
  const size_t start = out.size();
  out.resize(start + count);
  for (size_t i = 0; i < count; ++i) out[start + i] = static_cast<char>((i * 31 + seed * 7 + 1) & 0xFF);
}
}  // namespace

DatabaseBuilder& DatabaseBuilder::LeadingSizeWord(uint32_t value) {
  leadingSizeWord_ = value;
  return *this;
}
DatabaseBuilder& DatabaseBuilder::TrailingSizeWord(uint32_t value) {
  hasTrailingSizeWord_ = true;
  trailingSizeWord_ = value;
  return *this;
}
DatabaseBuilder& DatabaseBuilder::Name(const std::string& name) {
  // The cut to 17 also keeps the padding length in Build, 17 minus the size, from wrapping below
  // zero. A name of 17 bytes or more gets no zero after it.
  names_.push_back(name.substr(0, 17));
  return *this;
}
DatabaseBuilder& DatabaseBuilder::NameCount(uint32_t value) {
  // Changes only the number written: the fields present, and so the offsets, still follow the
  // names added.
  hasNameCount_ = true;
  nameCount_ = value;
  return *this;
}
DatabaseBuilder& DatabaseBuilder::IndexEntries(uint32_t count) {
  indexCount_ = count;
  return *this;
}
DatabaseBuilder& DatabaseBuilder::ShortRecord(int selector) {
  records_.push_back({false, selector, 0, 0});
  return *this;
}
DatabaseBuilder& DatabaseBuilder::LongRecord(uint32_t keyCount, uint32_t pairCount) {
  records_.push_back({true, 0, keyCount, pairCount});
  return *this;
}
DatabaseBuilder& DatabaseBuilder::MixedRecords(int count, int longEvery, uint32_t keyCount, uint32_t pairCount) {
  for (int i = 0; i < count; ++i) {
    Name("m" + std::to_string(i));
    // `longEvery` must not be 0. With 5, motions 0, 5, 10 and so on are long; motion 16 is short
    // with selector 16 % 15 = 1.
    if (i % longEvery == 0)
      LongRecord(keyCount, pairCount);
    else
      ShortRecord(i % 15);
  }
  return *this;
}
DatabaseBuilder& DatabaseBuilder::Tail(const std::string& bytes) {
  tail_ = bytes;
  return *this;
}

int64_t DatabaseBuilder::RecordLength(const RecordPlan& plan) {
  if (!plan.longForm) return 112;
  // K = 0 cannot be built; callers cut such files.
  return 124 + (plan.keyCount != 0 ? 12 * int64_t{plan.keyCount - 1u} : 0) + 8 * int64_t{plan.pairCount};
}

void DatabaseBuilder::AppendRecord(std::string& out, const RecordPlan& plan, size_t ordinal) const {
  AppendOpaque(out, 36, ordinal);
  // Adding `i` makes the non-zero word differ by selector. Long records have all 15 words zero.
  for (int i = 0; i < 15; ++i) AppendWord(out, !plan.longForm && i == plan.selector ? 0x3F800000u + i : 0u);
  if (!plan.longForm) return AppendOpaque(out, 16, ordinal + 1);
  AppendWord(out, plan.keyCount);
  AppendWord(out, 0xA1A2A3A4);
  AppendWord(out, plan.pairCount);
  AppendOpaque(out, 16, ordinal + 2);
  if (plan.keyCount != 0) AppendOpaque(out, 12 * size_t{plan.keyCount - 1u}, ordinal + 3);
  AppendOpaque(out, 8 * size_t{plan.pairCount}, ordinal + 4);
}

std::string DatabaseBuilder::Build() const {
  std::string out;
  int64_t size = MotionSectionOffset() + 4 + static_cast<int64_t>(tail_.size());
  for (const RecordPlan& record : records_) size += RecordLength(record);
  out.reserve(static_cast<size_t>(size));
  AppendWord(out, leadingSizeWord_);
  AppendOpaque(out, 292, 99);
  AppendWord(out, 0x11111111);
  AppendWord(out, 0x22222222);
  AppendWord(out, hasNameCount_ ? nameCount_ : static_cast<uint32_t>(names_.size()));
  for (const std::string& name : names_) out += name + std::string(17 - name.size(), '\0');
  AppendWord(out, indexCount_);
  for (uint32_t i = 0; i < indexCount_; ++i) AppendOpaque(out, 24, 50 + i);
  AppendWord(out, 0x33333333);
  for (size_t i = 0; i < records_.size(); ++i) AppendRecord(out, records_[i], i);
  out += tail_;
  // Overwrites rather than appends, so lengths and offsets hold. The tail "tail" is replaced
  // whole; a shorter one lets the word reach into the bytes before it.
  if (hasTrailingSizeWord_ && out.size() >= 4) {
    std::string word;
    AppendWord(word, trailingSizeWord_);
    out.replace(out.size() - 4, 4, word);
  }
  return out;
}

int64_t DatabaseBuilder::MotionSectionOffset() const {
  // The 312 is six words and the 292 opaque bytes. Two names and no index entries give 346, and
  // the first record starts after one more word, at 350.
  return 312 + 17 * static_cast<int64_t>(names_.size()) + 24 * static_cast<int64_t>(indexCount_);
}

std::vector<DatabaseBuilder::Record> DatabaseBuilder::Records() const {
  std::vector<Record> result;
  int64_t offset = MotionSectionOffset() + 4;
  for (size_t i = 0; i < records_.size(); ++i) {
    int64_t length = RecordLength(records_[i]);
    result.push_back({offset, length});
    offset += length;
  }
  return result;
}

}  // namespace testing_support
