// What the page's worker calls: each function takes its request as plain
// values or JSON text and returns its reply as JSON text, which stays valid
// until the next call. A failure is {"error": TEXT}, TEXT being what
// varkinet-cli prints after its name, with each file named as the user
// knows it. The worker hands in the page's Files
// first (vk_add_blob) and turns each output into a Blob (vk_parts).
//
// A call reads only the byte ranges the worker gave it (vk_give). One that
// reads outside them stops and replies {"need": {"blob", "offset",
// "length"}}: the worker fetches that range, gives it, and makes the same
// call again, until the call replies anything else. Calls change nothing a
// later attempt depends on before they return, so each attempt reads the
// same bytes and the last one's reply is the call's.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "motion/engine/extract.h"
#include "motion/engine/failure.h"
#include "motion/engine/opening.h"
#include "motion/engine/replacement_layout.h"
#include "motion/engine/splice.h"
#include "motion/file/browser/blob_reads.h"
#include "motion/file/browser/browser_file_system.h"
#include "motion/file/need_bytes.h"
#include "motion/format/layout.h"
#include "motion/mod/apply.h"
#include "motion/mod/database_scan.h"
#include "motion/mod/diff.h"
#include "motion/mod/mod_folder.h"
#include "motion/report/apply_json.h"
#include "motion/report/diff_json.h"
#include "motion/report/failure.h"
#include "web/composition_json.h"
#include "web/motion_list.h"
#include "web/page_paths.h"

namespace {

using nlohmann::json;

motion::browser::BrowserFileSystem files;
web::MotionList motions;
web::PageNames names;  // the numbered folders in use (see page_paths.h)
std::string database;  // the open database's path
std::string reply;
// The background scan of the open database, as far as the worker has fed
// it, and the buffer it hands the next chunk in. Both go with the database.
std::unique_ptr<motion::mod::DatabaseScan> scan;
std::vector<unsigned char> scanChunk;
constexpr double kMaxScanChunk = 16 << 20;
// What an apply found by name at an earlier attempt of the call under way,
// so that each attempt does not search every name again.
motion::mod::FoundPositions foundPositions;

// The index of the open database's records, for the file sets that open it.
const motion::RecordIndex* DatabaseIndex() { return scan ? &scan->index() : nullptr; }

// A path is the system's bytes, not always UTF-8: a stray byte is shown
// as U+FFFD rather than failing the reply.
const char* Reply(const json& value) {
  reply = value.dump(-1, ' ', false, json::error_handler_t::replace);
  return reply.c_str();
}

// A FileSet for one request: the page has no helper threads to give.
struct PageFileSet : motion::FileSet {
  PageFileSet() : motion::FileSet(files) { UseHelperThreads(motion::HelperThreads::kNone); }
};

const motion::report::FailureView view{.form = motion::report::FailureView::kLine,
                                       .system = &files,
                                       .names = &names.names()};

// Runs `body`, turning the library's failures into the command line's text.
template <typename Body>
const char* Answer(Body body) {
  return Reply(motion::report::Guard([&]() -> json { return body(); }, view,
                                     [](const std::string& text) {
                                       return json{{"error", text}};
                                     }));
}

// Answer for a call that reads the page's files: a read outside the ranges
// given becomes a request for the range. What the call was given, and what
// it found, is kept for its next attempt, and released once it returns.
// Only these calls release: the list's and the scan's calls run between
// the attempts of one of them and must not take its ranges away.
template <typename Body>
const char* AnswerReading(Body body) {
  struct ReleaseUnlessStopped {
    bool stopped = false;
    ~ReleaseUnlessStopped() {
      if (stopped) return;
      motion::browser::Given().Release();
      foundPositions.Clear();
    }
  } release;
  try {
    return Answer(body);
  } catch (const motion::NeedBytes& need) {
    release.stopped = true;
    return Reply(json{{"need", {{"blob", need.file}, {"offset", need.offset}, {"length", need.length}}}});
  }
}

// The open database's output, and the name the user saves it under.
json OutputOfDatabase() {
  const std::string output = motion::DefaultOutputPath(database);
  return json{{"output", output}, {"name", motion::report::ShownPath(output, view)}};
}

// Copies the bytes the worker fetched into `into`, as many as it holds.
// clang-format off
EM_JS(void, TakeFetched, (void* into), {
  HEAPU8.set(varkinetFetched, into);
  varkinetFetched = null;
});
// clang-format on

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void vk_add_blob(const char* path, int blob, double length) {
  files.AddBlob(path, blob, static_cast<int64_t>(length));
  names.Add(path);
}

EMSCRIPTEN_KEEPALIVE void vk_forget(const char* prefix) {
  files.Forget(prefix);
  names.Forget(prefix);
}

// Gives the next call the `length` bytes of Blob `blob` from `offset` that
// the worker fetched for a request of `asked` bytes, and holds in
// `varkinetFetched` (worker.js); fewer than asked means the Blob ends there.
EMSCRIPTEN_KEEPALIVE void vk_give(int blob, double offset, double length, double asked) {
  motion::browser::Given().GiveInPlace(blob, static_cast<int64_t>(offset), static_cast<int64_t>(length),
                                       static_cast<int64_t>(asked), [](unsigned char* into) { TakeFetched(into); });
}

EMSCRIPTEN_KEEPALIVE const char* vk_open(const char* path) {
  return AnswerReading([&] {
    motions.Clear();
    database.clear();
    scan.reset();
    scanChunk = {};
    const auto node = files.Find(path);
    const int32_t blob = node && !node->composition.parts().empty() ? node->composition.parts().begin()->second.blob
                                                                    : -1;
    // Another database's front part goes before this one's is fetched,
    // leaving its room to this one's; this one's, being kept, stays
    // through the attempts of the open.
    if (motion::browser::Given().keptBlob() != blob) motion::browser::Given().ForgetKept();
    PageFileSet set;
    motion::OpenDatabase(set, path, nullptr, motion::OutputMode::kNone);
    const motion::FrontPart front = set.front();
    auto opened = std::make_unique<motion::mod::DatabaseScan>(front, set.database().length());
    set.Close();
    // The front part stays, once, for the list and for every later call.
    if (blob >= 0) {
      motion::browser::Given().Keep(blob, 0, front.motionSection);
      motions.Show(motion::browser::Given().kept().substr(static_cast<size_t>(motion::kNamesOffset)), front.nameCount);
    }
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
      const uint32_t position = motions.ViewAt(static_cast<uint32_t>(at));
      rows.push_back(json::array({position, std::string(motions.Name(position))}));
    }
    return json{{"rows", std::move(rows)}};
  });
}

// {"index", "output"}: the record's bytes, as `extract` writes them.
EMSCRIPTEN_KEEPALIVE const char* vk_extract(const char* request) {
  return AnswerReading([&] {
    const json asked = json::parse(request);
    PageFileSet set;
    set.UseRecordIndex(DatabaseIndex());
    motion::OpenDatabase(set, database, nullptr, motion::OutputMode::kNone);
    const int64_t position = asked.at("index").get<int64_t>();
    const std::string output = asked.at("output").get<std::string>();
    names.Add(output);
    motion::ExtractMotion(set, position, output);
    return json{{"output", asked.at("output")}, {"name", std::string(motions.Name(static_cast<uint32_t>(position)))}};
  });
}

// {"choices": [{"index", "path", "name"}], "force"}: DATABASE_new with each
// chosen record replaced by its file, refused where a file is not one whole
// record unless forced: {"output", "name"}, the name being the one the user
// saves it under.
EMSCRIPTEN_KEEPALIVE const char* vk_replace(const char* request) {
  return AnswerReading([&]() -> json {
    const json asked = json::parse(request);
    std::vector<motion::MotionReplacement> chosen;
    std::vector<int64_t> positions;
    std::vector<std::string> names;
    for (const json& choice : asked.at("choices")) {
      chosen.push_back({choice.at("index").get<int64_t>(), choice.at("path").get<std::string>()});
      positions.push_back(chosen.back().position);
      names.push_back(choice.at("name").get<std::string>());
    }
    PageFileSet set;
    set.UseRecordIndex(DatabaseIndex());
    motion::OpenDatabase(set, database, nullptr, motion::OutputMode::kCreate);
    motion::PlanCheck check;
    if (!asked.value("force", false))
      check = [&](const motion::SplicePlan& plan) { return motion::RequireWholeRecords(set, positions, names, plan); };
    if (const std::optional<motion::Refusal> refusal = motion::Splice(set, chosen, check)) {
      set.Close();
      return json{{"refused", refusal->text}};
    }
    return OutputOfDatabase();
  });
}

// {"mods": [{"folder", "name"}], "laterWins", "dryRun"}: apply's report as
// `apply --json` prints it, and the output and its name when one is written.
EMSCRIPTEN_KEEPALIVE const char* vk_apply(const char* request) {
  return AnswerReading([&] {
    const json asked = json::parse(request);
    std::vector<std::string> folders;
    for (const json& mod : asked.at("mods")) folders.push_back(mod.at("folder").get<std::string>());
    motion::mod::ApplyOptions options;
    options.laterWins = asked.value("laterWins", false);
    options.dryRun = asked.value("dryRun", false);
    if (scan) options.scannedDatabase = scan->summary();
    options.foundPositions = &foundPositions;
    PageFileSet set;
    set.UseRecordIndex(DatabaseIndex());
    motion::mod::ApplyReport report = motion::mod::ApplyMods(set, database, folders, options);
    for (size_t i = 0; i < report.mods.size() && i < asked.at("mods").size(); ++i)
      report.mods[i].folder = asked.at("mods")[i].at("name").get<std::string>();
    const json output = OutputOfDatabase();
    std::optional<std::string> shown;
    if (report.outcome == motion::mod::ApplyOutcome::kApplied) shown = output.at("name").get<std::string>();
    json answer{{"report",
                 motion::report::ApplyJson(report, motion::report::ShownPath(database, view), shown, options.dryRun)}};
    if (report.outputWritten) answer.update(output);
    return answer;
  });
}

// {"second", "folder"}: the open database against `second` as `diff
// --json` reports it, with how a sentence names each part beside the
// records ({"header_differs": "the header", ...}), and the mod `diff
// --write-mod` would write in `folder`, file by file, when any record
// changed.
EMSCRIPTEN_KEEPALIVE const char* vk_diff(const char* request) {
  return AnswerReading([&] {
    const json asked = json::parse(request);
    const std::string second = asked.at("second").get<std::string>();
    const std::string folder = asked.at("folder").get<std::string>();
    names.Add(folder);
    PageFileSet setA, setB;
    const motion::mod::DatabaseDiff diff = motion::mod::DiffDatabases(setA, database, setB, second);
    json written = json::array();
    if (!diff.changed.empty()) {
      files.Forget(folder);
      motion::mod::WriteModOptions options;
      options.baseDatabase = database;
      if (const std::optional<motion::Failure> failure =
              motion::Attempt([&] { motion::mod::WriteMod(setB, diff, folder, options); })) {
        (void)setB.Discard();  // closing after a failure: the failure is what to report
        failure->Raise("");
      }
      std::vector<motion::FolderEntry> entries;
      // A new record per motion changed, and its base with withBase: never more.
      if (const std::error_code e = files.ListFolder(folder, 2 * diff.changed.size() + 1, &entries))
        throw motion::SystemError(e).NamingFile(folder);
      for (const motion::FolderEntry& entry : entries) written.push_back(entry.name);
    }
    setB.Close();
    json parts = json::object();
    for (const auto& side : {std::span<const motion::report::Part>(motion::report::kFrontParts),
                             std::span<const motion::report::Part>(motion::report::kBackParts)})
      for (const motion::report::Part& part : side) parts[part.key] = part.said;
    return json{{"report", motion::report::DiffJson(diff)}, {"parts", std::move(parts)}, {"files", std::move(written)}};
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
    json state{{"fed", scan->fed()},         {"length", scan->fileLength()},
               {"walked", records.walked()}, {"count", records.recordCount()},
               {"done", records.done()},     {"broken", records.broken()}};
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
