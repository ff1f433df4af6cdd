// varkinet-bench-gen: writes a large valid motion database for the benchmark.
#include <CLI/CLI.hpp>
#include <exception>
#include <fstream>
#include <iostream>

#include "bench/database_generator.h"

namespace {

int Generate(int argc, char** argv) {
  CLI::App app{"Writes a valid motion database of mixed short and long records, one name per record."};
  app.name("varkinet-bench-gen");

  std::string path;
  bench::GeneratorOptions options;
  app.add_option("OUTPUT", path, "File to write (replaced if it exists)")->required();
  // The transform turns the suffix into a plain number before it is stored: 64K becomes 65536.
  auto* size = app.add_option("--size", options.approximateSize,
                              "Approximate length in bytes; suffixes K, M, G are powers of 1024")
                   ->transform(CLI::AsSizeValue(false));
  auto* records = app.add_option("--records", options.recordCount, "Exact number of records");
  size->excludes(records);
  records->excludes(size);
  app.add_option("--index-entries", options.indexEntries, "Entries in the index table")->capture_default_str();
  app.add_option("--tail", options.tailBytes, "Bytes after the records, trailing size word included")
      ->capture_default_str();
  app.add_option("--seed", options.seed, "Same seed, same file")->capture_default_str();
  std::string namesPath;
  auto* names = app.add_option("--names", namesPath, "UTF-8 text file of the names, one a line; one record per name")
                    ->check(CLI::ExistingFile);
  // With the pair above, any two of the three ways to set the number of records are refused while
  // parsing.
  names->excludes(size)->excludes(records);
  CLI11_PARSE(app, argc, argv);
  // The parser has already refused two of them together, so what this catches is none at all. It
  // tests whether an option was given, not its value.
  if (size->count() + records->count() + names->count() != 1) {
    std::cerr << "varkinet-bench-gen: give --size, --records or --names\n";
    return 2;
  }

  if (names->count()) {
    std::ifstream file(namesPath);
    // Each line becomes one name field, converted to Windows-1252. An empty line counts too and
    // gives a record with an empty name; a name that does not fit a field throws and ends the run.
    for (std::string line; std::getline(file, line);) options.names.push_back(bench::NameFieldBytes(line));
    // getline stops in the same way at the end of the file and on a read error; only bad() tells
    // them apart.
    if (file.bad()) throw std::runtime_error("cannot read " + namesPath);
    options.recordCount = static_cast<uint32_t>(options.names.size());
    // A count of 0 would make GenerateDatabase go by approximateSize instead, which is 0 here.
    if (options.recordCount == 0) throw std::invalid_argument(namesPath + " holds no name");
  }
  bench::GeneratedDatabase made = bench::GenerateDatabase(options, path);
  std::cout << path << ": " << made.length << " bytes, " << made.recordCount << " records (" << made.longRecords
            << " long form)\n";
  return 0;
}

}  // namespace

// Whatever fails, setting up the options included, is said in one line.
int main(int argc, char** argv) {
  try {
    return Generate(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "varkinet-bench-gen: " << e.what() << '\n';
    // Failures while running return 1; a missing choice of size, records or names returns 2.
    return 1;
  }
}
