// The words and the layout that both windows show, in UTF-8. Positions and
// sizes are in pixels inside the window's client area.
#pragma once

#include <string_view>

namespace ui {

inline constexpr std::string_view kCaption = "Varkinet v1.0";
inline constexpr std::string_view kPrompt = "Select Motion To Replace Here";
inline constexpr std::string_view kReplaceCaption = "Replace!";
inline constexpr std::string_view kSelectMotionFirst = "Select a motion first!";
inline constexpr std::string_view kFileMenu = "File";
inline constexpr std::string_view kOpenMotionDatabaseItem = "Open Motion Database";
inline constexpr std::string_view kExitItem = "Exit";

struct Rect {
  int left, top, width, height;
};
struct Point {
  int left, top;
};

inline constexpr int kClientWidth = 222;
inline constexpr int kClientHeight = 154;
inline constexpr Point kWindowPosition{192, 107};  // on the screen, as designed
inline constexpr Rect kMotionNameSelectorRect{10, 16, 210, 21};
inline constexpr int kEntryHeight = 13;
inline constexpr Rect kButton1Rect{79, 48, 65, 41};
inline constexpr int kFontPointSize = 8;  // "MS Sans Serif": height -11 pixels at 96 dpi
inline constexpr int kFontPixelHeight = -11;

// A label's text and its left and top edge; it is sized to its text.
struct LabelText {
  std::string_view text;
  Point topLeft;
};
inline constexpr LabelText kLabel1{"Varkinet v1.0", {71, 96}};
inline constexpr LabelText kLabel2{"Sunday 11th January, 2004", {50, 112}};
inline constexpr LabelText kLabel3{"Motion splicing for modders", {28, 128}};

}  // namespace ui
