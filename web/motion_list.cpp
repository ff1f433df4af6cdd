#include "web/motion_list.h"

#include "motion/format/layout.h"
#include "motion/format/name_escape.h"
#include "motion/report/completion.h"

namespace web {
namespace {

// How many bytes the UTF-8 sequence `lead` starts has.
size_t SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// The character of the whole `length`-byte UTF-8 sequence at `bytes`.
char32_t DecodedCharacter(const char* bytes, size_t length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
  return c;
}

// The first `count` UTF-16 units of `text`, valid UTF-8 as escaped names
// are: no more is decoded than the prefix compared needs.
std::u16string Utf16Prefix(std::string_view text, size_t count) {
  std::u16string units;
  for (size_t i = 0; i < text.size() && units.size() < count;) {
    const size_t length = SequenceLength(static_cast<unsigned char>(text[i]));
    if (i + length > text.size()) break;
    const char32_t c = DecodedCharacter(text.data() + i, length);
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return units;
}

}  // namespace

void MotionList::Clear() {
  fields_ = {};
  count_ = 0;
  filtered_ = false;
  filter_.clear();
  view_.clear();
  view_.shrink_to_fit();
}

void MotionList::Show(std::string_view fields, uint32_t count) {
  Clear();
  fields_ = fields;
  count_ = count;
}

std::string MotionList::Name(uint32_t position) const {
  unsigned char field[motion::kNameFieldSize] = {};
  fields_.copy(reinterpret_cast<char*>(field), sizeof field, size_t{position} * motion::kNameFieldSize);
  return motion::EscapeName(motion::DecodeName(field));
}

uint32_t MotionList::Filter(const std::string& text) {
  if (text.empty()) {
    filtered_ = false;
    filter_.clear();
    view_.clear();
    view_.shrink_to_fit();
    return size();
  }
  const std::u16string prefix = Utf16Prefix(text, std::u16string::npos);
  // Typing on narrows the view it had: only those can still match.
  const bool narrowing = filtered_ && text.starts_with(filter_);
  std::vector<uint32_t> view;
  auto consider = [&](uint32_t index) {
    if (motion::report::StartsWithIgnoringCase(Utf16Prefix(Name(index), prefix.size()), prefix)) view.push_back(index);
  };
  if (narrowing) {
    for (const uint32_t index : view_) consider(index);
  } else {
    for (uint32_t index = 0; index < size(); ++index) consider(index);
  }
  view_ = std::move(view);
  filtered_ = true;
  filter_ = text;
  return viewSize();
}

}  // namespace web
