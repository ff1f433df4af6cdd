// Writes the files of the end-to-end test into a folder: a small motion
// database, a replacement for its motion "Run", and the output expected.
#include <cstdio>
#include <string>

#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const auto builder = testing_support::DatabaseBuilder()
                           .Name("Walk")
                           .ShortRecord()
                           .Name("Run")
                           .LongRecord(2, 3)
                           .Name("Jump")
                           .ShortRecord(7)
                           .Tail("after the records");
  const std::string database = builder.Build();
  const std::string replacement = "the new run, of another length";
  const auto run = builder.Records()[1];
  testing_support::WriteFile(folder + "/motions.db", database);
  testing_support::WriteFile(folder + "/run.bin", replacement);
  testing_support::WriteFile(folder + "/expected.db",
                             testing_support::ExpectedSplice(database, run.offset, run.length, replacement));
  return 0;
}
