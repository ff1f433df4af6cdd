// What the page's worker calls: each function takes its request as plain
// values or JSON text and returns its reply as JSON text, which stays valid
// until the next call. A failure is {"error": TEXT}, TEXT being what
// varkinet-cli prints after its name. The worker hands in the page's Files
// first (vk_add_blob) and turns each output into a Blob (vk_parts).
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/apply_json.h"
#include "cli/diff_json.h"
#include "cli/guarded.h"
#include "motion/engine/extract.h"
#include "motion/engine/opening.h"
#include "motion/engine/replacement_layout.h"
#include "motion/engine/splice.h"
#include "motion/file/browser/browser_file_system.h"
#include "motion/mod/apply.h"
#include "motion/mod/database_scan.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "web/composition_json.h"
#include "web/motion_list.h"
#include "web/page_paths.h"

namespace {

using nlohmann::json;

motion::browser::BrowserFileSystem files;
web::MotionList motions;
std::string database;  // the open database's path (see page_paths.h)
std::string reply;
// The background scan of the open database, as far as the worker has fed
// it, and the buffer it hands the next chunk in. Both go with the database.
std::unique_ptr<motion::mod::DatabaseScan> scan;
std::vector<unsigned char> scanChunk;
constexpr double kMaxScanChunk = 16 << 20;

// The index of the open database's records, for the file sets that open it.
const motion::RecordIndex* DatabaseIndex() { return scan ? &scan->index() : nullptr; }

const char* Reply(const json& value) {
  reply = value.dump();
  return reply.c_str();
}

// A FileSet for one request: the page has no helper threads to give.
struct PageFileSet : motion::FileSet {
  PageFileSet() : motion::FileSet(files) { UseHelperThreads(motion::HelperThreads::kNone); }
};

// Runs `body`, turning the library's failures into the command line's text.
template <typename Body>
const char* Answer(Body body) {
  std::string text;
  try {
    return Reply(body());
  } catch (const motion::IoError& e) {
    text = cli::FailureText(e, files);
  } catch (const std::bad_alloc&) {
    text = "Out of memory.";
  } catch (const std::exception& e) {
    text = e.what();
  }
  return Reply(json{{"error", web::AsUserKnowsIt(text)}});
}

std::string OutputOf(const std::string& path) { return path + "_new"; }

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void vk_add_blob(const char* path, int blob, double length) {
  files.AddBlob(path, blob, static_cast<int64_t>(length));
}

EMSCRIPTEN_KEEPALIVE void vk_forget(const char* prefix) { files.Forget(prefix); }

EMSCRIPTEN_KEEPALIVE const char* vk_open(const char* path) {
  return Answer([&] {
    motions.Clear();
    database.clear();
    scan.reset();
    scanChunk = {};
    PageFileSet set;
    motion::OpenDatabase(set, path, [](const std::string& name) { motions.Add(name); },
                         motion::OutputMode::kNone);
    auto opened = std::make_unique<motion::mod::DatabaseScan>(set.front(), set.database().length());
    set.Close();
    scan = std::move(opened);
    database = path;
    return json{{"count", motions.size()}};
  });
}

EMSCRIPTEN_KEEPALIVE const char* vk_filter(const char* text) {
  return Answer([&] { return json{{"count", motions.Filter(text)}}; });
}

// Rows of the view from `first`: no more than a screen's worth is ever
// asked for, and no more than kMaxRows is given.
EMSCRIPTEN_KEEPALIVE const char* vk_rows(double first, double count) {
  constexpr double kMaxRows = 10000;
  return Answer([&] {
    json rows = json::array();
    const uint32_t size = motions.viewSize();
    const double from = std::max(0.0, first);
    for (double at = from; at < from + std::min(count, kMaxRows) && at < size; ++at) {
      const uint32_t index = motions.ViewAt(static_cast<uint32_t>(at));
      rows.push_back(json::array({index, std::string(motions.Name(index))}));
    }
    return json{{"rows", std::move(rows)}};
  });
}

// {"index", "output"}: the record's bytes, as `extract` writes them.
EMSCRIPTEN_KEEPALIVE const char* vk_extract(const char* request) {
  return Answer([&] {
    const json asked = json::parse(request);
    PageFileSet set;
    set.UseRecordIndex(DatabaseIndex());
    motion::OpenDatabase(set, database, nullptr, motion::OutputMode::kNone);
    const int64_t index = asked.at("index").get<int64_t>();
    motion::ExtractMotion(set, index, asked.at("output").get<std::string>());
    return json{{"output", asked.at("output")}, {"name", std::string(motions.Name(static_cast<uint32_t>(index)))}};
  });
}

// {"choices": [{"index", "path", "name"}], "force"}: DATABASE_new with each
// chosen record replaced by its file, refused where a file is not one whole
// record unless forced.
EMSCRIPTEN_KEEPALIVE const char* vk_replace(const char* request) {
  return Answer([&]() -> json {
    const json asked = json::parse(request);
    std::vector<motion::MotionReplacement> chosen;
    std::vector<int64_t> selected;
    std::vector<std::string> names;
    for (const json& choice : asked.at("choices")) {
      chosen.push_back({choice.at("index").get<int64_t>(), choice.at("path").get<std::string>()});
      selected.push_back(chosen.back().selected);
      names.push_back(choice.at("name").get<std::string>());
    }
    PageFileSet set;
    set.UseRecordIndex(DatabaseIndex());
    motion::OpenDatabase(set, database, nullptr, motion::OutputMode::kCreate);
    motion::PlanCheck check;
    if (!asked.value("force", false))
      check = [&](const motion::SplicePlan& plan) { return motion::RequireWholeRecords(set, selected, names, plan); };
    if (const std::optional<motion::Refusal> refusal = motion::Splice(set, chosen, check)) {
      set.Close();
      return json{{"refused", refusal->text}};
    }
    return json{{"output", OutputOf(database)}};
  });
}

// {"mods": [{"folder", "name"}], "laterWins", "dryRun"}: apply's report as
// `apply --json` prints it, and the output when one is written.
EMSCRIPTEN_KEEPALIVE const char* vk_apply(const char* request) {
  return Answer([&] {
    const json asked = json::parse(request);
    std::vector<std::string> folders;
    for (const json& mod : asked.at("mods")) folders.push_back(mod.at("folder").get<std::string>());
    motion::mod::ApplyOptions options;
    options.laterWins = asked.value("laterWins", false);
    options.dryRun = asked.value("dryRun", false);
    if (scan) options.scannedDatabase = scan->summary();
    PageFileSet set;
    set.UseRecordIndex(DatabaseIndex());
    motion::mod::ApplyReport report = motion::mod::ApplyMods(set, database, folders, options);
    for (size_t i = 0; i < report.mods.size() && i < asked.at("mods").size(); ++i)
      report.mods[i].folder = asked.at("mods")[i].at("name").get<std::string>();
    std::optional<std::string> output;
    if (report.outcome == motion::mod::ApplyOutcome::kApplied) output = OutputOf(database);
    std::ostringstream text;
    cli::PrintApplyJson(report, web::AsUserKnowsIt(database), output ? web::AsUserKnowsIt(*output) : output,
                        options.dryRun, text);
    json answer{{"report", json::parse(text.str())}};
    if (report.outputWritten) answer["output"] = OutputOf(database);
    return answer;
  });
}

// {"second", "folder"}: the open database against `second` as `diff
// --json` reports it, and the mod `diff --write-mod` would write in
// `folder`, file by file, when any record changed.
EMSCRIPTEN_KEEPALIVE const char* vk_diff(const char* request) {
  return Answer([&] {
    const json asked = json::parse(request);
    const std::string second = asked.at("second").get<std::string>();
    const std::string folder = asked.at("folder").get<std::string>();
    PageFileSet setA, setB;
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(setA, database, setB, second);
    json written = json::array();
    if (!diff.changed.empty()) {
      files.Forget(folder);
      motion::mod::WriteModOptions options;
      options.baseDatabase = database;
      try {
        motion::mod::WriteMod(setB, diff, folder, options);
      } catch (...) {
        (void)setB.Discard();  // closing after a failure: the failure is what to report
        throw;
      }
      std::vector<motion::FolderEntry> entries;
      // A new record per motion changed, and its base with withBase: never more.
      if (const std::error_code e = files.ListFolder(folder, 2 * diff.changed.size() + 1, &entries))
        throw motion::SystemError(e).NamingFile(folder);
      for (const motion::FolderEntry& entry : entries) written.push_back(entry.name);
    }
    setB.Close();
    return json{{"report", cli::DiffJson(diff)}, {"files", std::move(written)}};
  });
}

// The buffer for the next `size` bytes of the database the worker reads
// for the scan, at most 16 MiB: it writes them there and calls vk_scan or
// vk_scan_check; a size of 0 gives its memory back. Null when no database
// is open or the size is out of bounds.
EMSCRIPTEN_KEEPALIVE unsigned char* vk_scan_buffer(double size) {
  if (!scan || !(size >= 0 && size <= kMaxScanChunk)) return nullptr;
  try {
    scanChunk.resize(static_cast<size_t>(size));
    if (size == 0) scanChunk.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return scanChunk.data();
}

// Feeds the buffer, the database's bytes at `offset` (the scan's next), to
// the scan: {"fed", "length", "walked", "count", "done", "broken"} and,
// once every byte is fed, the whole database's "hash" as a mod records it.
EMSCRIPTEN_KEEPALIVE const char* vk_scan(double offset) {
  return Answer([&] {
    if (!scan) throw motion::IoError(motion::kFileNotOpen);
    scan->Feed(scanChunk.data(), scanChunk.size(), static_cast<int64_t>(offset));
    const motion::RecordScanner& records = scan->records();
    json state{{"fed", scan->fed()},         {"length", scan->fileLength()}, {"walked", records.walked()},
               {"count", records.recordCount()}, {"done", records.done()}, {"broken", records.broken()}};
    if (const std::optional<motion::mod::DatabaseSummary> summary = scan->summary())
      state["hash"] = motion::mod::HashToHex(summary->hash);
    return state;
  });
}

// Whether the buffer, read again from the database at `offset`, holds the
// very bytes of the chunk the scan was fed there: {"same"}.
EMSCRIPTEN_KEEPALIVE const char* vk_scan_check(double offset) {
  return Answer([&] {
    if (!scan) throw motion::IoError(motion::kFileNotOpen);
    return json{{"same", scan->SameChunk(scanChunk.data(), scanChunk.size(), static_cast<int64_t>(offset))}};
  });
}

// The parts of the file at `path` (see composition_json.h).
EMSCRIPTEN_KEEPALIVE const char* vk_parts(const char* path) {
  return Answer([&] {
    const auto node = files.Find(path);
    if (!node) throw motion::IoError(motion::kFileNotFound).NamingFile(path);
    return web::PartsJson(node->composition);
  });
}

}  // extern "C"
