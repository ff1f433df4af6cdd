// diff's report as JSON, and the names of the parts beside the records:
// one set of names for every front that shows a diff.
#pragma once

#include <nlohmann/json.hpp>

#include "motion/mod/diff.h"

namespace motion::report {

// The parts beside the records in file order, as the text report, the
// refusal of an empty mod and the page name them.
struct Part {
  bool motion::mod::DatabaseDiff::*differs;
  const char* line;  // the text report's word
  const char* key;   // the JSON field
  const char* said;  // in a sentence
};
inline constexpr Part kFrontParts[] = {
    {&motion::mod::DatabaseDiff::headerDiffers, "header", "header_differs", "the header"},
    {&motion::mod::DatabaseDiff::indexTableDiffers, "index-table", "index_table_differs", "the index table"},
    {&motion::mod::DatabaseDiff::sectionWordDiffers, "section-word", "section_word_differs", "the section word"},
};
inline constexpr Part kBackParts[] = {
    {&motion::mod::DatabaseDiff::orderDiffers, "order", "order_differs", "the order of the motions"},
    {&motion::mod::DatabaseDiff::tailDiffers, "tail", "tail_differs", "the bytes after the records"},
};

// {"changed", "only_in_a", "only_in_b"} and whether each other part differs.
nlohmann::json DiffJson(const motion::mod::DatabaseDiff& diff);

}  // namespace motion::report
