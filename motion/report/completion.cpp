#include "motion/report/completion.h"

#include <algorithm>
#include <iterator>

namespace motion::report {

namespace {

// Case folding for the characters the names can hold: each name byte is one
// Windows-1252 character, so ASCII, Latin-1 and the few Windows-1252 letters
// beyond it. A typed character outside these matches only itself, which is
// all it can match in a name.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + (u'a' - u'A'));
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  switch (c) {
    case 0x0152:  // Œ
    case 0x0160:  // Š
    case 0x017D:  // Ž
      return static_cast<char16_t>(c + 1);
    case 0x0178:  // Ÿ
      return 0x00FF;
    default:
      return c;
  }
}

}  // namespace

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (prefix.size() > text.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char16_t a, char16_t b) { return a == b || Fold(a) == Fold(b); });
}

void CompletionList::Append(std::vector<std::u16string> entries) {
  if (entries_.empty()) {
    entries_ = std::move(entries);
    return;
  }
  entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

int CompletionList::FindFirstStartingWith(std::u16string_view prefix) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (StartsWithIgnoringCase(entries_[i], prefix)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<Completed> CompleteTyped(const CompletionList& list, std::u16string_view fieldText, size_t selectionStart,
                                       std::u16string_view typed) {
  std::u16string prefix(fieldText.substr(0, std::min(selectionStart, fieldText.size())));
  prefix += typed;
  const int found = list.FindFirstStartingWith(prefix);
  if (found < 0) return std::nullopt;
  return Completed{found, list.Entry(static_cast<size_t>(found)), prefix.size()};
}

int IndexShowing(const CompletionList& list, int selected, std::u16string_view fieldText) {
  if (selected < 0 || static_cast<size_t>(selected) >= list.Size()) return -1;
  return list.Entry(static_cast<size_t>(selected)) == fieldText ? selected : -1;
}

bool IsCompletingCharacter(char16_t typed) {
  return typed >= 0x20 && typed != 0x7F && !(typed >= 0x80 && typed < 0xA0);
}

}  // namespace motion::report
