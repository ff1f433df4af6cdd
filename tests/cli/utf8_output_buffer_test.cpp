#include "cli/utf8_output_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "motion/file/utf8_sequence.h"

namespace {

// Where a reader decoding `text` from its start sees one sequence end.
std::vector<size_t> SequenceEnds(const std::string& text) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < text.size();) ends.push_back(i += motion::Utf8SequenceAt(text, i));
  return ends;
}

struct Written {
  std::vector<std::string> writes;
  std::string all() const {
    std::string joined;
    for (const std::string& w : writes) joined += w;
    return joined;
  }
};

Written WriteThrough(size_t capacity, const std::string& text) {
  Written written;
  cli::Utf8OutputBuffer buffer(
      [&](const char* data, size_t size) {
        written.writes.emplace_back(data, size);
        return true;
      },
      capacity);
  std::ostream out(&buffer);
  // Byte by byte and in pieces: the stream takes both paths into the buffer.
  out << text.substr(0, text.size() / 2);
  for (char c : text.substr(text.size() / 2)) out.put(c);
  EXPECT_TRUE(out.flush());
  return written;
}

// Every byte arrives, in order, and no write but the last ends inside a
// well-formed sequence, wherever the buffer happens to fill.
TEST(Utf8OutputBuffer, EveryWriteEndsOnAWholeCharacter) {
  const std::string euro = "\xE2\x82\xAC", grin = "\xF0\x9F\x98\x80";
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ASCII", "0\tWalk\n1\tRun\n2\tJump\n"},
      {"two-byte", "0\tcaf\xC3\xA9\n1\t\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n"},
      {"three-byte", "0\t" + euro + euro + euro + "\n1\ta" + euro + euro + euro + euro + "\n"},
      {"four-byte", "0\t" + grin + grin + "\n1\tab" + grin + grin + grin + "\n"},
      // A lead byte that nothing continues, and continuations that nothing leads.
      {"malformed",
       "0\t\xE2\x82"
       "a\xF0\x9F\x98"
       "b\x80\x80\x80\x80\xC3\n"},
  };
  for (const Case& c : cases) {
    for (size_t capacity : {4, 5, 6, 7, 8, 13}) {
      SCOPED_TRACE(std::string(c.what) + ", capacity " + std::to_string(capacity));
      const Written written = WriteThrough(capacity, c.text);
      EXPECT_EQ(written.all(), c.text);
      const std::vector<size_t> ends = SequenceEnds(c.text);
      size_t at = 0;
      for (const std::string& w : written.writes) {
        EXPECT_FALSE(w.empty());
        EXPECT_LE(w.size(), capacity);
        at += w.size();
        EXPECT_TRUE(std::find(ends.begin(), ends.end(), at) != ends.end()) << "a write ends at byte " << at;
      }
    }
  }
}

// Thousands of lines are a handful of writes, not one per line: each write
// but the last carries all but at most three bytes of the buffer.
TEST(Utf8OutputBuffer, LinesAreGatheredIntoFullWrites) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += std::to_string(i) + "\tname_\xC3\xA9_" + std::to_string(i) + "\n";
  const Written written = WriteThrough(size_t{1} << 16, text);
  EXPECT_EQ(written.all(), text);
  EXPECT_LE(written.writes.size(), text.size() / (65536 - 3) + 1) << text.size();
}

TEST(Utf8OutputBuffer, AFailedWriteFailsTheStream) {
  int calls = 0;
  cli::Utf8OutputBuffer buffer(
      [&](const char*, size_t) {
        ++calls;
        return false;
      },
      8);
  std::ostream out(&buffer);
  out << "0123456789abcdef";
  EXPECT_TRUE(out.bad());
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(calls, 1);  // nothing more is tried once the output is known lost
}

}  // namespace
