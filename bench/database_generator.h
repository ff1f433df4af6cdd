// Streams a valid motion database of a chosen size to a file, record by
// record, with memory that does not depend on the size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct GeneratorOptions {
  int64_t approximateSize = 0;  // used when recordCount is 0
  uint32_t recordCount = 0;     // one name per record
  uint32_t indexEntries = 4096;
  uint32_t tailBytes = 4096;  // after the records, the trailing size word included
  uint64_t seed = 1;
  // Name fields as their bytes, one per record, in place of the made-up
  // names; when given, recordCount must be their number.
  std::vector<std::string> names;
};

struct GeneratedDatabase {
  uint32_t recordCount = 0;
  uint32_t longRecords = 0;
  int64_t length = 0;
};

// The Windows-1252 bytes of a UTF-8 name, for a name field. Throws
// std::invalid_argument for a character Windows-1252 lacks, a zero byte, or
// a name longer than a field.
std::string NameFieldBytes(const std::string& utf8);

// Throws std::invalid_argument for options that cannot give a valid file
// under 2 GiB, std::runtime_error when the file cannot be written.
GeneratedDatabase GenerateDatabase(const GeneratorOptions& options, const std::string& path);

}  // namespace bench
