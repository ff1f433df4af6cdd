// A composed file as the worker makes a Blob of it: its parts in order,
// each a slice of one of the page's Blobs or a few bytes, in base64.
#pragma once

#include <nlohmann/json.hpp>

#include "motion/file/browser/composition.h"

namespace web {

// {"length": N, "parts": [{"blob", "offset", "length"} or {"bytes"}]}
nlohmann::json PartsJson(const motion::browser::Composition& composition);

}  // namespace web
