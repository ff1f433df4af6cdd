#include "motion/report/failure.h"

#include <new>

#include "motion/error.h"

namespace motion::report {
namespace {

bool IsPathCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '/';
}

// `text` with each whole path under a key of `names` as the user knows it.
// The mod layer writes its folder into the text of its errors: the path
// is there, not beside the text.
std::string WithShownPaths(std::string text, const std::map<std::string, std::string>& names) {
  // Longest first: "mods/1" must not take the place of "mods/12".
  for (auto key = names.rbegin(); key != names.rend(); ++key) {
    const auto& [path, shown] = *key;
    if (path.empty()) continue;
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at)) {
      const size_t end = at + path.size();
      const bool starts = at == 0 || !IsPathCharacter(text[at - 1]);
      const bool ends = end == text.size() || text[end] == '/' || !IsPathCharacter(text[end]);
      if (!starts || !ends) {
        at = end;
        continue;
      }
      // A key named "" is a folder the user never saw: its slash goes too.
      const size_t cut = shown.empty() && end < text.size() && text[end] == '/' ? end + 1 : end;
      text.replace(at, cut - at, shown);
      at += shown.size();
    }
  }
  return text;
}

}  // namespace

std::string ShownPath(const std::string& path, const FailureView& view) {
  if (!view.names) return path;
  // The longest key that is the path or a folder holding it.
  for (auto key = view.names->rbegin(); key != view.names->rend(); ++key) {
    const auto& [inner, shown] = *key;
    if (path == inner) return shown;
    if (path.size() > inner.size() && path.compare(0, inner.size(), inner) == 0 && path[inner.size()] == '/') {
      const std::string rest = path.substr(inner.size() + 1);
      return shown.empty() ? rest : std::string(shown).append("/").append(rest);
    }
  }
  return path;
}

std::string DescribeFailure(const std::exception& error, const FailureView& view) {
  if (const auto* io = dynamic_cast<const IoError*>(&error)) {
    std::string text = ErrorMessage(io->code());
    if (!io->leftover().empty()) text += LeftoverSentence(ShownPath(io->leftover(), view));
    if (io->outputIncomplete()) text += kIncompleteOutputSentence;
    if (view.form == FailureView::kBox || io->path().empty()) return text;
    if (view.system && (io->code() == kFileAccessDenied || io->code() == kNotRegularFile)) {
      FileInfo info;
      if (!view.system->Identify(io->path(), &info) && info.isDirectory) text += " It is a directory, not a file.";
    }
    return ShownPath(io->path(), view) + ": " + text;
  }
  if (view.form == FailureView::kBox) return WithFullStop(error.what());
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Out of memory.";
  return view.names ? WithShownPaths(error.what(), *view.names) : std::string(error.what());
}

}  // namespace motion::report
