// How a fuzzer's bytes become a case: a database described by its parts
// (names, counts, record forms with K and J, a tail, a cut), and the motions
// to replace with their replacements. Decoding by structure means almost
// every input builds a database the opening accepts, so the fuzzer spends
// its time in the walk and the splice rather than on rejected headers.
//
// Every field is read with Take, which gives 0 once the bytes run out, so
// any byte string decodes, and Encode(Decode(bytes)) keeps what mattered.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/database_builder.h"

namespace fuzzing {

struct RecordForm {
  uint8_t form = 0;       // below 15: short, with this selector; otherwise long
  uint8_t keyCount = 1;   // K; 0 is the form whose length wraps around
  uint8_t pairCount = 0;  // J
};

struct Choice {
  uint8_t position = 0;  // at or past N on purpose, at times
  std::string replacement;
};

struct FuzzCase {
  std::vector<std::string> names;  // each at most 17 bytes
  int8_t nameCountShift = 0;       // N as written = names + shift, modulo 2^32
  uint8_t indexCount = 0;
  std::vector<RecordForm> records;
  std::string tail;
  uint32_t leadingSizeWord = 0x1000;
  uint16_t cut = 0;  // 0: the whole file; otherwise the file cut to cut - 1 bytes
  std::vector<Choice> choices;
  // Which of its checks a target that has several runs: kAllChecks, as the
  // seeds have it, for every one of them.
  uint8_t check = kAllChecks;
  static constexpr uint8_t kAllChecks = 255;

  std::string Database() const {
    testing_support::DatabaseBuilder builder;
    builder.LeadingSizeWord(leadingSizeWord);
    for (const std::string& name : names) builder.Name(name);
    builder.NameCount(static_cast<uint32_t>(names.size() + static_cast<uint32_t>(int32_t{nameCountShift})));
    builder.IndexEntries(indexCount);
    for (const RecordForm& record : records) {
      if (record.form < 15)
        builder.ShortRecord(record.form);
      else
        builder.LongRecord(record.keyCount, record.pairCount);
    }
    builder.Tail(tail);
    std::string bytes = builder.Build();
    if (cut != 0 && size_t{cut} - 1 < bytes.size()) bytes.resize(size_t{cut} - 1);
    return bytes;
  }
};

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Take() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Take16() { return static_cast<uint16_t>(Take() | Take() << 8); }
  uint32_t Take32() { return Take16() | uint32_t{Take16()} << 16; }
  // `count` bytes, padded with zeros past the end.
  std::string TakeBytes(size_t count) {
    std::string bytes(count, '\0');
    size_t available = std::min(count, size_ - at_);
    std::memcpy(bytes.data(), data_ + at_, available);
    at_ += available;
    return bytes;
  }
  // Every byte not yet taken.
  std::string Rest() {
    std::string bytes(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

inline constexpr size_t kMaxNames = 12;
inline constexpr size_t kMaxRecords = 14;
inline constexpr size_t kMaxChoices = 3;
inline constexpr size_t kMaxReplacement = 300;

inline FuzzCase Decode(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  FuzzCase c;
  c.names.resize(in.Take() % (kMaxNames + 1));
  for (std::string& name : c.names) name = in.TakeBytes(in.Take() % 18);
  c.nameCountShift = static_cast<int8_t>(in.Take());
  c.indexCount = in.Take() % 8;
  c.records.resize(in.Take() % (kMaxRecords + 1));
  for (RecordForm& record : c.records) {
    record.form = in.Take() % 16;
    if (record.form == 15) {
      record.keyCount = in.Take();
      record.pairCount = in.Take();
    }
  }
  c.tail = in.TakeBytes(in.Take() % 16);
  c.leadingSizeWord = in.Take32();
  c.cut = in.Take16();
  c.choices.resize(in.Take() % (kMaxChoices + 1));
  for (Choice& choice : c.choices) {
    choice.position = in.Take();
    choice.replacement = in.TakeBytes(in.Take16() % (kMaxReplacement + 1));
  }
  c.check = in.Take();
  return c;
}

inline std::string Encode(const FuzzCase& c) {
  std::string out;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  };
  put(static_cast<uint32_t>(c.names.size()), 1);
  for (const std::string& name : c.names) {
    put(static_cast<uint32_t>(name.size()), 1);
    out += name;
  }
  put(static_cast<uint8_t>(c.nameCountShift), 1);
  put(c.indexCount, 1);
  put(static_cast<uint32_t>(c.records.size()), 1);
  for (const RecordForm& record : c.records) {
    put(record.form, 1);
    if (record.form == 15) {
      put(record.keyCount, 1);
      put(record.pairCount, 1);
    }
  }
  put(static_cast<uint32_t>(c.tail.size()), 1);
  out += c.tail;
  put(c.leadingSizeWord, 4);
  put(c.cut, 2);
  put(static_cast<uint32_t>(c.choices.size()), 1);
  for (const Choice& choice : c.choices) {
    put(choice.position, 1);
    put(static_cast<uint32_t>(choice.replacement.size()), 2);
    out += choice.replacement;
  }
  put(c.check, 1);
  return out;
}

}  // namespace fuzzing
