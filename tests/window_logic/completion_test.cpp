#include <gtest/gtest.h>

#include "motion/report/completion.h"

namespace {

using motion::report::CompleteTyped;
using motion::report::CompletionList;
using motion::report::IndexShowing;
using motion::report::IsCompletingCharacter;

CompletionList FourMotions() {
  CompletionList list;
  list.Append({u"Walk", u"Run", u"running", u"Jump"});
  return list;
}

// A field as both toolkits keep it: text, a selected part, the index. Each
// typed character goes through the completion, or else into the field in
// place of the selected part.
struct Field {
  std::u16string text;
  size_t selectionStart = 0;
  size_t selectionEnd = 0;
  int index = -1;

  void Type(const CompletionList& list, char16_t c) {
    const std::u16string typed(1, c);
    if (auto completed = CompleteTyped(list, text, selectionStart, typed)) {
      index = completed->index;
      text = completed->text;
      selectionStart = completed->selectionStart;
      selectionEnd = text.size();
      return;
    }
    text.replace(selectionStart, selectionEnd - selectionStart, typed);
    selectionEnd = selectionStart += 1;
    index = IndexShowing(list, index, text);
  }
};

TEST(Completion, TypingIntoTheEmptiedField) {
  struct Case {
    const char16_t* keys;
    int index;
    const char16_t* text;
    const char16_t* selected;  // the completed part
  };
  const Case cases[] = {
      {u"w", 0, u"Walk", u"alk"},        // the first entry that begins so
      {u"wA", 0, u"Walk", u"lk"},        // any case
      {u"r", 1, u"Run", u"un"},          // the first of two that begin so
      {u"rUnN", 2, u"running", u"ing"},  // a longer text moves on
      {u"jump", 3, u"Jump", u""},        // the whole entry
      {u"jumps", -1, u"Jumps", u""},     // typed past the entry
      {u"rx", -1, u"Rx", u""},           // then a mismatch
      {u"q", -1, u"q", u""},             // no entry begins so
      {u"walk ", -1, u"Walk ", u""},     // a space is typed like any character
  };
  const CompletionList list = FourMotions();
  for (const Case& c : cases) {
    Field field;
    for (const char16_t* key = c.keys; *key; ++key) field.Type(list, *key);
    const std::u16string keys(c.keys);
    SCOPED_TRACE(std::string(keys.begin(), keys.end()));
    EXPECT_EQ(field.index, c.index);
    EXPECT_EQ(field.text, c.text);
    EXPECT_EQ(field.text.substr(field.selectionStart, field.selectionEnd - field.selectionStart), c.selected);
  }
}

// Only the text before the selected part counts: with the prompt in the
// field and the caret at its end, a letter goes after the prompt.
TEST(Completion, TheTextBeforeTheSelectionCounts) {
  const CompletionList list = FourMotions();
  Field prompt{u"Select Motion To Replace Here", 29, 29};
  prompt.Type(list, u'w');
  EXPECT_EQ(prompt.text, u"Select Motion To Replace Herew");
  EXPECT_EQ(prompt.index, -1);

  // "Walk" with "alk" selected: typing "u" asks for "Wu", which no entry begins with.
  Field walk{u"Walk", 1, 4, 0};
  walk.Type(list, u'u');
  EXPECT_EQ(walk.text, u"Wu");
  EXPECT_EQ(walk.index, -1);

  // The caret in the middle of "Rx": "R" then "u" completes "Run"; what
  // followed the caret is replaced.
  Field middle{u"Rx", 1, 1};
  middle.Type(list, u'u');
  EXPECT_EQ(middle.text, u"Run");
  EXPECT_EQ(middle.index, 1);
}

// Names are Windows-1252 characters: their letters match in either case.
TEST(Completion, IgnoresCaseAcrossWindows1252Letters) {
  CompletionList list;
  list.Append({u"\u00e9lan", u"\u0153uvre", u"\u0161ip", u"\u017eag", u"\u00ffes", u"stra\u00dfe", u"\u00f7x"});
  EXPECT_EQ(list.FindFirstStartingWith(u"\u00c9L"), 0);  // ÉL
  EXPECT_EQ(list.FindFirstStartingWith(u"\u0152"), 1);   // Œ
  EXPECT_EQ(list.FindFirstStartingWith(u"\u0160"), 2);   // Š
  EXPECT_EQ(list.FindFirstStartingWith(u"\u017d"), 3);   // Ž
  EXPECT_EQ(list.FindFirstStartingWith(u"\u0178"), 4);   // Ÿ
  EXPECT_EQ(list.FindFirstStartingWith(u"STRA\u00df"), 5);
  EXPECT_EQ(list.FindFirstStartingWith(u"\u00d7"), -1);  // × is not the capital of ÷
  EXPECT_EQ(list.FindFirstStartingWith(u"E"), -1);       // no accent is dropped
}

TEST(Completion, AnEmptyListCompletesNothing) {
  const CompletionList empty;
  EXPECT_FALSE(CompleteTyped(empty, u"", 0, u"a"));
  EXPECT_EQ(IndexShowing(empty, 0, u""), -1);
}

TEST(Completion, TheIndexNamesWhatTheFieldShows) {
  const CompletionList list = FourMotions();
  EXPECT_EQ(IndexShowing(list, 1, u"Run"), 1);
  EXPECT_EQ(IndexShowing(list, 1, u"run"), -1);  // the field is exactly the entry, or not it
  EXPECT_EQ(IndexShowing(list, 1, u"Ru"), -1);
  EXPECT_EQ(IndexShowing(list, -1, u"Run"), -1);  // a name typed out selects nothing by itself
  EXPECT_EQ(IndexShowing(list, 4, u"Run"), -1);   // beyond the list
}

TEST(Completion, OnlyPrintableCharactersComplete) {
  for (char16_t c : {u' ', u'a', u'~', u'\u00a0', u'\u00e9', u'\u20ac'})
    EXPECT_TRUE(IsCompletingCharacter(c)) << int(c);
  for (char16_t c : {u'\b', u'\t', u'\r', u'\x1b', u'\x01', u'\x7f', u'\x85'})
    EXPECT_FALSE(IsCompletingCharacter(c)) << int(c);
}

TEST(Completion, AppendKeepsTheOrderAdded) {
  CompletionList list;
  list.Append({u"b", u"a"});
  list.Append({u"A"});
  EXPECT_EQ(list.Size(), 3u);
  EXPECT_EQ(list.FindFirstStartingWith(u"a"), 1);
  list.Clear();
  EXPECT_EQ(list.FindFirstStartingWith(u""), -1);
}

}  // namespace
