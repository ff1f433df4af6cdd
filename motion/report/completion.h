// The list's classic auto-completion, in UTF-16 as both toolkits' fields
// hold their text, so that positions in the field carry over unchanged.
//
// On each typed character, the first entry that begins with the field's text
// before its selected part, followed by the character, is selected, ignoring
// case; the field then shows that entry with the completed part selected.
// The list's index always names what the field shows: it is -1 whenever the
// field's text is not the selected entry's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace motion::report {

// Whether `text` begins with `prefix`, ignoring case as the list does.
bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix);

// The entries of the list, in the order they were added.
class CompletionList {
 public:
  void Append(std::vector<std::u16string> entries);
  void Add(std::u16string entry) { entries_.push_back(std::move(entry)); }
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }
  const std::u16string& Entry(size_t index) const { return entries_[index]; }

  // The first entry that begins with `prefix`, ignoring case; -1 if none.
  int FindFirstStartingWith(std::u16string_view prefix) const;

 private:
  std::vector<std::u16string> entries_;
};

// What the field shows after a completion: the entry's text, with the part
// from `selectionStart` to its end selected.
struct Completed {
  int index;
  std::u16string text;
  size_t selectionStart;
};

// The completion of `typed` into a field showing `fieldText` whose selected
// part starts at `selectionStart` (the caret, when nothing is selected).
// Nothing when no entry begins so: the character then goes into the field
// as typed.
std::optional<Completed> CompleteTyped(const CompletionList& list, std::u16string_view fieldText, size_t selectionStart,
                                       std::u16string_view typed);

// The index the list has while its field shows `fieldText` and the toolkit
// reports `selected` as selected: `selected` if that entry's text is the
// field's, else -1.
int IndexShowing(const CompletionList& list, int selected, std::u16string_view fieldText);

// Whether a typed character is one that completes: printable, so not a
// control character such as Backspace, Tab or Ctrl+A.
bool IsCompletingCharacter(char16_t typed);

}  // namespace motion::report
