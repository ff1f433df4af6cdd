// Streams a valid motion database of a chosen size to a file, record by
// record, with memory that does not depend on the size.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct GeneratorOptions {
  int64_t approximateSize = 0;  // used when recordCount is 0
  uint32_t recordCount = 0;     // one name per record
  uint32_t indexEntries = 4096;
  uint32_t tailBytes = 4096;    // after the records, the trailing size word included
  uint64_t seed = 1;
};

struct GeneratedDatabase {
  uint32_t recordCount = 0;
  uint32_t longRecords = 0;
  int64_t length = 0;
};

// Throws std::invalid_argument for options that cannot give a valid file
// under 2 GiB, std::runtime_error when the file cannot be written.
GeneratedDatabase GenerateDatabase(const GeneratorOptions& options, const std::string& path);

}  // namespace bench
