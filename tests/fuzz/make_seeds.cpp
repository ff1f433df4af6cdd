// Writes the seed corpus: small valid databases, each with a selection and a
// replacement, in the fuzz targets' input format. Run as
//   make_seeds FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/database_builder.h"
#include "tests/support/temp_dir.h"

using testing_support::DatabaseBuilder;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER\n");
    return 2;
  }
  struct Seed {
    const char* name;
    DatabaseBuilder database;
    int32_t selected;
    std::string replacement;
  };
  const std::vector<Seed> seeds = {
      {"no-names", DatabaseBuilder().Tail("tail"), 0, "r"},
      {"one-short-record", DatabaseBuilder().Name("Walk").ShortRecord(), 0, std::string(200, 'R')},
      {"short-and-long", DatabaseBuilder().Name("A").ShortRecord(14).Name("B").LongRecord(3, 2).Tail("tail"), 1, "xy"},
      {"k-one-j-zero", DatabaseBuilder().IndexEntries(2).Name("A").LongRecord(1, 0).Name("B").ShortRecord(), 0, ""},
      {"inner-zeros-and-high-bytes",
       DatabaseBuilder().Name(std::string("AB\0C\x80\xE9\\\n", 8)).ShortRecord(3).Name("").LongRecord(2, 1), 1,
       std::string(112, 'E')},
      {"many-records", DatabaseBuilder().IndexEntries(3).MixedRecords(12, 3, 2, 3).Tail("end"), 7, "replacement"},
  };
  for (const Seed& seed : seeds) {
    fuzzing::FuzzInput input{seed.selected, seed.replacement, seed.database.Build()};
    testing_support::WriteFile(std::string(argv[1]) + "/" + seed.name, fuzzing::JoinInput(input));
  }
  return 0;
}
