// varkinet-bench-mod: writes a mod of many motions of a database straight
// into a folder, for the benchmark of applying large mods. `diff
// --write-mod` of an edited copy makes the same kind of mod; this skips the
// edited copy and the comparison, so that a mod of 400,000 motions takes
// seconds to make.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "motion/engine/file_set.h"
#include "motion/engine/inspect.h"
#include "motion/file/file_system.h"
#include "motion/mod/mod_folder.h"
#include "motion/mod/record_hash.h"

namespace {

// Where one motion's record lies in the database file. The bytes stay there until ReadAt fetches
// them, so memory grows with the number of motions and not with their data.
struct Entry {
  std::string name;
  int64_t offset = 0;
  int64_t length = 0;
};

// Keeps the motions in the order they are visited; an index into this vector is what the rest of
// the program uses as a motion's position.
class Collector : public motion::LayoutVisitor {
 public:
  std::vector<Entry> motions;
  void Front(const motion::FrontPart&) override {}
  void Motion(uint32_t, const std::string& name, const motion::RecordLayout& record) override {
    motions.push_back({name, record.offset, record.length});
  }
  void End(int64_t, int64_t, uint32_t, uint32_t) override {}
};

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Holds the six characters of an escape and the terminating zero.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + '"';
}

std::string ReadAt(std::ifstream& file, int64_t offset, int64_t length) {
  std::string bytes(static_cast<size_t>(length), '\0');
  file.seekg(offset);
  file.read(bytes.data(), length);
  // A read that meets the end of the file early fails the stream too, so a short record is never
  // returned.
  if (!file) throw std::runtime_error("cannot read the database at byte " + std::to_string(offset));
  return bytes;
}

}  // namespace

// The try covers the whole body, so errors from setting up the options also end in the one-line
// message below.
int main(int argc, char** argv) try {
  CLI::App app{"Writes a mod that replaces N motions of DATABASE, spread evenly, each by the record before it."};
  app.name("varkinet-bench-mod");
  std::string database;
  std::string folder;
  uint32_t count = 0;
  app.add_option("DATABASE", database, "Motion database the mod is made for")->required();
  app.add_option("MOD_DIR", folder, "Folder to write (must not exist)")->required();
  app.add_option("--motions", count, "Motions the mod replaces")->required()->check(CLI::PositiveNumber);
  uint32_t sources = 0;
  app.add_option("--files", sources,
                 "Record files the motions share, each the record of one of the first FILES motions "
                 "(0: one file per motion, the record before it)")
      ->capture_default_str();
  // With 10 motions and --motions 4 the positions are 0, 2, 5 and 7; a shift of 1 makes them 1, 3,
  // 6 and 8, so the two mods share no motion.
  uint32_t shift = 0;
  app.add_option("--shift", shift, "Moves every chosen position this far on: mods of other motions")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  Collector collector;
  motion::FileSet files(motion::SystemFileSystem());
  motion::InspectDatabase(files, database, collector);
  const std::vector<Entry>& motions = collector.motions;
  // A motion needs another one to take a record from, hence at least two. A count within the
  // number of motions keeps the spread positions distinct. A single source is refused because
  // position 0 could then only be given its own record.
  if (motions.size() < 2 || count > motions.size() || sources == 1 || sources > motions.size())
    throw std::invalid_argument("the database has " + std::to_string(motions.size()) + " motions");
  if (!std::filesystem::create_directory(folder)) throw std::runtime_error(folder + " exists already");

  std::ifstream in(database, std::ios::binary);
  std::unordered_map<std::string, int> seen;
  std::vector<int> occurrence(motions.size());
  // Numbers motions of the same name from 0 in database order: walk, run, walk gives 0, 0, 1. It
  // runs over all motions, not just the chosen ones, so that an occurrence counts those the mod
  // leaves alone.
  for (size_t i = 0; i < motions.size(); ++i) occurrence[i] = seen[motions[i].name]++;

  std::string json = "{\"version\":1,\"hash\":\"xxh3-128\",\"motions\":[";
  // Marks the positions whose record file exists already, so that a file shared by many motions is
  // written once.
  std::vector<bool> written(motions.size());
  for (uint32_t k = 0; k < count; ++k) {
    // Positions spread evenly. Each takes another motion's record, so that
    // lengths change where the two differ: the one before it, or with
    // --files one of the first FILES in turn (never itself).
    const size_t position = static_cast<size_t>(uint64_t{k} * motions.size() / count) + shift;
    // Positions do not wrap round: in the example of 10 motions, a shift of 3 would take 7 to 10,
    // one past the last.
    if (position >= motions.size()) throw std::invalid_argument("--shift moves a motion past the last");
    // With 3 sources the choice runs 1, 2, 0, 1 and so on. Without sources, position 0 has no
    // record before it and takes that of position 1.
    size_t from = sources ? (k + 1) % sources : position == 0 ? 1 : position - 1;
    // Can only be true with sources set, so the remainder never divides by zero; with at least two
    // of them the next one is a different motion.
    if (from == position) from = (from + 1) % sources;
    const Entry& motion = motions[position];
    const Entry& source = motions[from];
    const std::string base = ReadAt(in, motion.offset, motion.length);
    const std::string record = ReadAt(in, source.offset, source.length);
    // A shared file is named after the motion its record comes from, so that all its users arrive
    // at the same name. Otherwise it is named after the motion replaced, which gives each its own.
    const size_t named = sources ? from : position;
    const std::string file = motion::mod::ModRecordFileName(motions[named].name, static_cast<int64_t>(named));
    if (!written[named]) {
      written[named] = true;
      std::ofstream(std::filesystem::path(folder) / file, std::ios::binary)
          .write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    if (k) json += ',';
    json += "{\"name\":" + JsonText(motion.name) + ",\"occurrence\":" + std::to_string(occurrence[position]) +
            ",\"index\":" + std::to_string(position) + ",\"base\":{\"length\":" + std::to_string(base.size()) +
            ",\"hash\":\"" + motion::mod::HashToHex(motion::mod::HashBytes(base.data(), base.size())) +
            "\"},\"file\":" + JsonText(file) + ",\"length\":" + std::to_string(record.size()) + ",\"hash\":\"" +
            motion::mod::HashToHex(motion::mod::HashBytes(record.data(), record.size())) + "\"}";
  }
  json += "]}\n";
  std::ofstream out(folder + "/mod.json", std::ios::binary);
  out << json;
  // Closing before the test brings out errors that appear only when the buffered text is written.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + folder + "/mod.json");
  std::cout << folder << ": " << count << " motions, mod.json " << json.size() << " bytes\n";
  return 0;
} catch (const std::exception& e) {
  std::cerr << "varkinet-bench-mod: " << e.what() << '\n';
  return 1;
}
