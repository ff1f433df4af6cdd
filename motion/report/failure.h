// The text of a failure, as every front says it: one function describes
// any error a command raises, and one wrapper turns a raised error into
// that text, so that no front keeps a catch of its own.
#pragma once

#include <exception>
#include <map>
#include <string>

#include "motion/file/file_system.h"

namespace motion::report {

// How a front shows a failure.
struct FailureView {
  enum Form {
    // "FILE: MESSAGE", as the command line prints it after its name and the
    // page shows it; a failure of memory is "Out of memory.".
    kLine,
    // The message alone, as the classic error box showed it; every text
    // with its full stop (motion::WithFullStop).
    kBox,
  };
  Form form = kLine;
  // Asked whether a path refused as "access denied" is a directory, which
  // the message alone does not say; none: not asked.
  FileSystem* system = nullptr;
  // The names the user knows files by, for a front whose own paths differ
  // from them: a path that is a key, or lies under one ("KEY/..."), is
  // shown as the key's name, followed by the rest of the path. None: paths
  // are shown as they are.
  const std::map<std::string, std::string>* names = nullptr;
};

// `path` as the user knows it (see FailureView::names).
std::string ShownPath(const std::string& path, const FailureView& view);

// The text of `error`: a motion::IoError's message from its code, with the
// temporary it left and whether an output stopped short, and in kLine the
// file it is about in front; any other error's own text. UTF-8.
std::string DescribeFailure(const std::exception& error, const FailureView& view);

// Runs `body` and returns what it returns; an error it raises is described
// and handed to `failed`, whose result is returned instead. Only standard
// exceptions are caught: anything else is no failure to describe, and goes
// on up as it is.
template <typename Body, typename Failed>
auto Guard(Body&& body, const FailureView& view, Failed&& failed) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& error) {
    return failed(DescribeFailure(error, view));
  }
}

}  // namespace motion::report
