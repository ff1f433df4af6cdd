#include "bench/database_generator.h"

#include <array>
#include <map>
#include <stdexcept>
#include <vector>

#include "bench/file_writer.h"
#include "bench/record_shapes.h"
#include "motion/file/input_file.h"
#include "motion/format/layout.h"

namespace bench {
namespace {

constexpr uint64_t kContentSeedMix = 0xC0FFEE0DDBA11ull;
// Opaque bytes are slices of one random pool, so filling a gigabyte costs
// little more than the copying.
constexpr size_t kPoolSize = size_t{1} << 17;
constexpr size_t kPoolWindow = size_t{1} << 16;  // slices start in the first half

constexpr std::array<const char*, 10> kNameStems = {"walk",  "run",  "idle", "jump", "attack",
                                                    "guard", "turn", "fall", "Hit",  "Dodge"};

int64_t FrontLength(uint32_t records, uint32_t indexEntries) {
  return motion::FirstRecordOffset(motion::MotionSectionOffset(records, indexEntries));
}

class OpaqueBytes {
 public:
  explicit OpaqueBytes(uint64_t seed) : random_(seed), pool_(kPoolSize) {
    for (auto& byte : pool_) byte = static_cast<unsigned char>(random_.Next());
  }
  void Append(FileWriter& out, int64_t count) {
    while (count > 0) {
      auto step = static_cast<size_t>(std::min<int64_t>(count, kPoolSize - kPoolWindow));
      out.Append(pool_.data() + random_.Below(kPoolWindow), step);
      count -= static_cast<int64_t>(step);
    }
  }
  Random& random() { return random_; }

 private:
  Random random_;
  std::vector<unsigned char> pool_;
};

// A 17-byte field, zero padded: the name given for the record, or a stem and
// the ordinal, now and then with a Windows-1252 letter.
void AppendName(FileWriter& out, const GeneratorOptions& options, uint32_t ordinal) {
  std::string name;
  if (!options.names.empty()) {
    name = options.names[ordinal];
  } else {
    name = kNameStems[ordinal % kNameStems.size()];
    if (ordinal % 97 == 0) name += '\xE9';
    name += '_' + std::to_string(ordinal);
  }
  name.resize(motion::kNameFieldSize, '\0');
  out.Append(name.data(), name.size());
}

void AppendRecord(FileWriter& out, const RecordShape& shape, OpaqueBytes& opaque) {
  opaque.Append(out, motion::kRecordSelectorsOffset);
  for (int i = 0; i < motion::kSelectorCount; ++i) {
    // Any non-zero word makes the record short; use varied float-like values.
    bool set = !shape.longForm && i == shape.selector;
    out.AppendWord(set ? 0x3F800000u | (opaque.random().Below(0x7FFFFF) + 1) : 0u);
  }
  if (!shape.longForm) {
    opaque.Append(out, motion::kShortRecordSize - motion::kRecordFixedPartSize);
    return;
  }
  out.AppendWord(shape.keyCount);
  opaque.Append(out, 4);
  out.AppendWord(shape.pairCount);
  opaque.Append(out, shape.Length() - (motion::kRecordFixedPartSize + 12));
}

}  // namespace

std::string NameFieldBytes(const std::string& utf8) {
  // The inverse of the library's own decoding, so that a name given here is
  // the name `list` prints, whatever that decoding holds.
  static const std::map<std::string, char> byteOf = [] {
    std::map<std::string, char> map;
    for (int b = 1; b < 256; ++b) {
      unsigned char field[motion::kNameFieldSize] = {static_cast<unsigned char>(b)};
      map.emplace(motion::DecodeName(field), static_cast<char>(b));
    }
    return map;
  }();
  std::string bytes;
  for (size_t at = 0; at < utf8.size();) {
    size_t length = 1;  // the characters' UTF-8 lengths by their lead byte
    auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    auto found = byteOf.find(utf8.substr(at, length));
    if (found == byteOf.end())
      throw std::invalid_argument("\"" + utf8 + "\" holds a character Windows-1252 lacks, or a zero byte");
    bytes += found->second;
    at += length;
  }
  if (static_cast<int64_t>(bytes.size()) > motion::kNameFieldSize)
    throw std::invalid_argument("\"" + utf8 + "\" is longer than a name field");
  return bytes;
}

GeneratedDatabase GenerateDatabase(const GeneratorOptions& options, const std::string& path) {
  if (options.tailBytes < motion::kSizeWordSize)
    throw std::invalid_argument("the tail must hold at least the trailing size word");
  if (!options.names.empty() && options.names.size() != options.recordCount)
    throw std::invalid_argument("one name per record");

  // First pass: the shapes alone, to learn N and the length before the
  // header, which holds both, is written.
  GeneratedDatabase result;
  Random shapes(options.seed);
  int64_t recordBytes = 0;
  auto lengthSoFar = [&] {
    return FrontLength(result.recordCount, options.indexEntries) + recordBytes + options.tailBytes;
  };
  while (options.recordCount ? result.recordCount < options.recordCount : lengthSoFar() < options.approximateSize) {
    RecordShape shape = DrawShape(shapes);
    recordBytes += shape.Length();
    result.longRecords += shape.longForm ? 1 : 0;
    ++result.recordCount;
    if (lengthSoFar() > motion::kMaxFileLength) throw std::invalid_argument("the database would reach 2 GiB");
  }
  result.length = lengthSoFar();

  FileWriter out(path);
  OpaqueBytes opaque(options.seed ^ kContentSeedMix);
  out.AppendWord(static_cast<uint32_t>(result.length - motion::kSizeWordSize));
  opaque.Append(out, motion::kHeaderBlockSize + 8);  // the header block and two opaque words
  out.AppendWord(result.recordCount);
  for (uint32_t i = 0; i < result.recordCount; ++i) AppendName(out, options, i);
  out.AppendWord(options.indexEntries);
  opaque.Append(out, motion::kIndexEntrySize * int64_t{options.indexEntries});
  opaque.Append(out, motion::kSizeWordSize);  // the motion section word

  shapes = Random(options.seed);
  for (uint32_t i = 0; i < result.recordCount; ++i) AppendRecord(out, DrawShape(shapes), opaque);

  opaque.Append(out, options.tailBytes - motion::kSizeWordSize);
  out.AppendWord(static_cast<uint32_t>(result.length));
  if (out.written() != result.length) throw std::logic_error("generated length differs from the plan");
  out.Close();
  return result;
}

}  // namespace bench
