#include "tests/support/database_builder.h"

namespace testing_support {

void AppendWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

namespace {
// Recognisable opaque bytes: a pattern that varies with position and record.
std::string Opaque(size_t count, size_t seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7 + 1) & 0xFF);
  return bytes;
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
  names_.push_back(name.substr(0, 17));
  return *this;
}
DatabaseBuilder& DatabaseBuilder::NameCount(uint32_t value) {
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
DatabaseBuilder& DatabaseBuilder::MixedRecords(int count, int longEvery, uint32_t keyCount,
                                              uint32_t pairCount) {
  for (int i = 0; i < count; ++i) {
    Name("m" + std::to_string(i));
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

std::string DatabaseBuilder::RecordBytes(const RecordPlan& plan, size_t ordinal) const {
  std::string bytes = Opaque(36, ordinal);
  for (int i = 0; i < 15; ++i) AppendWord(bytes, !plan.longForm && i == plan.selector ? 0x3F800000u + i : 0u);
  if (!plan.longForm) return bytes + Opaque(16, ordinal + 1);
  AppendWord(bytes, plan.keyCount);
  AppendWord(bytes, 0xA1A2A3A4);
  AppendWord(bytes, plan.pairCount);
  bytes += Opaque(16, ordinal + 2);
  uint32_t keyEntries = plan.keyCount - 1u;  // K = 0 cannot be built; callers cut such files
  if (plan.keyCount != 0) bytes += Opaque(12 * size_t{keyEntries}, ordinal + 3);
  return bytes + Opaque(8 * size_t{plan.pairCount}, ordinal + 4);
}

std::string DatabaseBuilder::Build() const {
  std::string out;
  AppendWord(out, leadingSizeWord_);
  out += Opaque(292, 99);
  AppendWord(out, 0x11111111);
  AppendWord(out, 0x22222222);
  AppendWord(out, hasNameCount_ ? nameCount_ : static_cast<uint32_t>(names_.size()));
  for (const std::string& name : names_) out += name + std::string(17 - name.size(), '\0');
  AppendWord(out, indexCount_);
  for (uint32_t i = 0; i < indexCount_; ++i) out += Opaque(24, 50 + i);
  AppendWord(out, 0x33333333);
  for (size_t i = 0; i < records_.size(); ++i) out += RecordBytes(records_[i], i);
  out += tail_;
  if (hasTrailingSizeWord_ && out.size() >= 4) {
    std::string word;
    AppendWord(word, trailingSizeWord_);
    out.replace(out.size() - 4, 4, word);
  }
  return out;
}

int64_t DatabaseBuilder::MotionSectionOffset() const {
  return 312 + 17 * static_cast<int64_t>(names_.size()) + 24 * static_cast<int64_t>(indexCount_);
}

std::vector<DatabaseBuilder::Record> DatabaseBuilder::Records() const {
  std::vector<Record> result;
  int64_t offset = MotionSectionOffset() + 4;
  for (size_t i = 0; i < records_.size(); ++i) {
    auto length = static_cast<int64_t>(RecordBytes(records_[i], i).size());
    result.push_back({offset, length});
    offset += length;
  }
  return result;
}

}  // namespace testing_support
