// The list's completion over fuzzed lists and keystrokes, judged against the
// rule as stated: on a typed character, the first entry that begins with the
// field's text before its selection, then the character, ignoring case, is
// chosen and shown with the completed part selected; with none, the field
// takes the character and the index is -1 unless the field is its entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "motion/report/completion.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Letters in both cases, as names hold them, with their neighbours that
// have no case (× ÷) and a few others, so that near-matches are common.
constexpr char16_t kAlphabet[] =
    u"aAbBzZ\u00E9\u00C9\u00FE\u00DE\u00D7\u00F7\u0161\u0160\u0153\u0152\u017E\u017D"
    u"\u00FF\u0178\u00DF 0_";
constexpr size_t kLetters = sizeof kAlphabet / sizeof kAlphabet[0] - 1;

// The lower-case partner of each letter of kAlphabet that has one.
char16_t Lower(char16_t c) {
  static const std::u16string upper = u"ABZ\u00C9\u00DE\u0160\u0152\u017D\u0178";
  static const std::u16string lower = u"abz\u00E9\u00FE\u0161\u0153\u017E\u00FF";
  size_t at = upper.find(c);
  return at == std::u16string::npos ? c : lower[at];
}

bool BeginsWith(const std::u16string& entry, const std::u16string& prefix) {
  if (prefix.size() > entry.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(entry[i]) != Lower(prefix[i])) return false;
  return true;
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ == size_; }
  uint8_t Take() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  motion::report::CompletionList list;
  const size_t entries = in.Take() % 9;
  for (size_t i = 0; i < entries; ++i) {
    std::u16string entry;
    for (size_t length = in.Take() % 6; length > 0; --length) entry += kAlphabet[in.Take() % kLetters];
    list.Add(entry);
  }

  // The field as the user leaves it: its text, where its selection starts
  // (it runs to the end), and the index the list reports.
  std::u16string field;
  size_t selectionStart = 0;
  int index = -1;
  // Nothing is selected before the first keystroke, even with an empty entry.
  Require(motion::report::IndexShowing(list, index, field) == -1);
  while (!in.Empty()) {
    const uint8_t action = in.Take();
    if (action >= 0xF0) {  // the caret moves, or a part is selected
      selectionStart = in.Take() % (field.size() + 1);
      continue;
    }
    const char16_t typed = kAlphabet[action % kLetters];
    const std::u16string prefix = field.substr(0, selectionStart) + typed;
    int expected = -1;
    for (size_t i = 0; i < list.Size() && expected < 0; ++i)
      if (BeginsWith(list.Entry(i), prefix)) expected = static_cast<int>(i);

    const auto completed = motion::report::CompleteTyped(list, field, selectionStart, std::u16string(1, typed));
    Require(completed.has_value() == (expected >= 0));
    if (completed) {
      Require(completed->index == expected && completed->text == list.Entry(static_cast<size_t>(expected)));
      Require(completed->selectionStart == prefix.size());
      field = completed->text;
      selectionStart = completed->selectionStart;
      index = completed->index;
    } else {
      field = prefix;
      selectionStart = field.size();
    }
    // The index names the entry the field shows, and nothing else.
    index = motion::report::IndexShowing(list, index, field);
    Require(index == -1 || list.Entry(static_cast<size_t>(index)) == field);
    if (completed) Require(index == expected);
  }
  return 0;
}
