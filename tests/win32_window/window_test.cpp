// The Win32 window as it is made: its frame, controls, font and first state,
// maximising, and the list's completion.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/database_builder.h"
#include "tests/win32_window/form_under_test.h"

#include <commctrl.h>  // after windows.h

using testing_support::DatabaseBuilder;
using win32_testing::FormUnderTest;

namespace {

// A child's rectangle in its parent's client area.
RECT ChildRect(HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void ExpectRect(HWND child, int left, int top, int width, int height, const char* name) {
  const RECT rect = ChildRect(child);
  EXPECT_EQ(rect.left, left) << name;
  EXPECT_EQ(rect.top, top) << name;
  EXPECT_EQ(rect.right - rect.left, width) << name;
  EXPECT_EQ(rect.bottom - rect.top, height) << name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  ::GetWindowTextW(window, text, 256);
  return text;
}

SIZE ClientSize(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  return {client.right, client.bottom};
}

// The tests run with the programs' manifest, so that the window's controls
// are those of the common controls 6 (a button that tells its ideal size is
// one), at the DPI where the design holds pixel for pixel.
TEST(Win32Window, RunsAsTheProgramDoes) {
  FormUnderTest window;
  SIZE ideal{};
  EXPECT_TRUE(::SendMessageW(window.form->Button1, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
  EXPECT_EQ(::GetDpiForSystem(), 96u);
}

TEST(Win32Window, FirstState) {
  FormUnderTest window;
  TForm1& form = *window.form;
  HWND frame = form.Handle();
  EXPECT_EQ(TextOf(frame), L"Varkinet v1.0");
  RECT placed{};
  ::GetWindowRect(frame, &placed);
  EXPECT_EQ(placed.left, 192);
  EXPECT_EQ(placed.top, 107);
  EXPECT_EQ(ClientSize(frame).cx, 222);
  EXPECT_EQ(ClientSize(frame).cy, 154);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(frame, GWL_STYLE));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);  // the edges cannot be dragged
  EXPECT_EQ(::GetClassLongPtrW(frame, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));

  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(form.Button1, WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");
  EXPECT_EQ(font.lfHeight, -11);

  ExpectRect(window.List(), 10, 16, 210, 21, "MotionNameSelector");
  EXPECT_EQ(::GetWindowLongPtrW(window.List(), GWL_STYLE) & 3, CBS_DROPDOWN);
  EXPECT_EQ(::SendMessageW(window.List(), CB_GETITEMHEIGHT, 0, 0), 13);
  EXPECT_FALSE(::IsWindowEnabled(window.List()));
  EXPECT_EQ(::SendMessageW(window.List(), CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(::SendMessageW(window.List(), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(window.FieldText(), L"Select Motion To Replace Here");

  ExpectRect(form.Button1, 79, 48, 65, 41, "Button1");
  EXPECT_EQ(TextOf(form.Button1), L"Replace!");
  EXPECT_FALSE(::IsWindowEnabled(form.Button1));
  // The list, then the button; the labels take no focus.
  ::EnableWindow(window.List(), TRUE);
  ::EnableWindow(form.Button1, TRUE);
  EXPECT_EQ(::GetNextDlgTabItem(frame, window.List(), FALSE), form.Button1);
  EXPECT_EQ(::GetNextDlgTabItem(frame, form.Button1, FALSE), window.List());

  const struct {
    HWND label;
    const wchar_t* text;
    int left, top;
  } labels[] = {{form.Label1, L"Varkinet v1.0", 71, 96},
                {form.Label2, L"Sunday 11th January, 2004", 50, 112},
                {form.Label3, nullptr, 28, 128}};
  HDC dc = ::GetDC(frame);
  ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(form.Button1, WM_GETFONT, 0, 0)));
  for (const auto& expected : labels) {
    const std::wstring text = TextOf(expected.label);
    if (expected.text) {
      EXPECT_EQ(text, expected.text);
    }
    EXPECT_FALSE(text.empty());
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ExpectRect(expected.label, expected.left, expected.top, size.cx, size.cy, "label");
    EXPECT_EQ(::GetWindowLongPtrW(expected.label, GWL_STYLE) & SS_TYPEMASK, SS_CENTER);
    EXPECT_LE(ChildRect(expected.label).right, 222);
  }
  ::ReleaseDC(frame, dc);

  wchar_t item[64] = {};
  ::GetMenuStringW(form.MainMenu1, 0, item, 64, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(item), L"File");
  EXPECT_EQ(::GetSubMenu(form.MainMenu1, 0), form.File1);
  ASSERT_EQ(::GetMenuItemCount(form.File1), 2);
  ::GetMenuStringW(form.File1, 0, item, 64, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(item), L"Open Motion Database");
  ::GetMenuStringW(form.File1, 1, item, 64, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(item), L"Exit");
}

// On a denser screen the design is scaled to the system's DPI, rounding to
// the nearest pixel, rather than stretched by Windows as a bitmap. This runs
// in a Wine prefix set to 144 DPI (150%), which sets VARKINET_TEST_DPI;
// elsewhere it is skipped.
TEST(Win32WindowAt144Dpi, ScalesTheDesign) {
  if (!std::getenv("VARKINET_TEST_DPI")) GTEST_SKIP() << "not in a prefix set to 144 DPI";
  ASSERT_EQ(::GetDpiForSystem(), 144u);
  FormUnderTest window;
  TForm1& form = *window.form;
  RECT placed{};
  ::GetWindowRect(form.Handle(), &placed);
  EXPECT_EQ(placed.left, 288);
  EXPECT_EQ(placed.top, 161);
  EXPECT_EQ(ClientSize(form.Handle()).cx, 333);
  EXPECT_EQ(ClientSize(form.Handle()).cy, 231);
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(form.Button1, WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_EQ(font.lfHeight, -16);  // still 8 points
  ExpectRect(window.List(), 15, 24, 315, 32, "MotionNameSelector");
  EXPECT_EQ(::SendMessageW(window.List(), CB_GETITEMHEIGHT, 0, 0), 20);
  ExpectRect(form.Button1, 119, 72, 98, 62, "Button1");
  EXPECT_EQ(ChildRect(form.Label1).left, 107);
  EXPECT_EQ(ChildRect(form.Label1).top, 144);
}

// Maximised, the window keeps its size and its place.
TEST(Win32Window, MaximisingKeepsTheSize) {
  FormUnderTest window;
  HWND frame = window.form->Handle();
  RECT before{};
  ::GetWindowRect(frame, &before);
  ::ShowWindow(frame, SW_MAXIMIZE);
  EXPECT_TRUE(::IsZoomed(frame));
  RECT after{};
  ::GetWindowRect(frame, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(ClientSize(frame).cx, 222);
  EXPECT_EQ(ClientSize(frame).cy, 154);
}

// The list maps the shared completion (tested in full in tests/window_logic)
// onto the combo box: the completed part is selected, the index follows.
TEST(Win32Window, Completion) {
  FormUnderTest window;
  window.OpenDatabase(window.WriteFile("motions.db", DatabaseBuilder()
                                                         .Name("Walk")
                                                         .ShortRecord()
                                                         .Name("Run")
                                                         .ShortRecord()
                                                         .Name("running")
                                                         .ShortRecord()
                                                         .Name("\xE9lan")  // one Windows-1252 byte: é
                                                         .ShortRecord()
                                                         .Build()));
  ASSERT_EQ(::SendMessageW(window.List(), CB_GETCOUNT, 0, 0), 4);
  EXPECT_TRUE(::IsWindowEnabled(window.List()));
  struct Case {
    const wchar_t* keys;
    int index;
    const wchar_t* text;
    DWORD selectionStart;
  };
  const Case cases[] = {
      {L"wA", 0, L"Walk", 2},          {L"rUnN", 2, L"running", 4},
      {L"\u00c9", 3, L"\u00e9lan", 1},  // É: the name decoded from Windows-1252, matched in any case
      {L"runs", -1, L"Runs", 4},       {L"q", -1, L"q", 1},
  };
  for (const Case& c : cases) {
    window.TypeInList(c.keys);
    EXPECT_EQ(window.form->MotionNameSelector->SelectedIndex(), c.index) << c.keys;
    EXPECT_EQ(window.FieldText(), c.text) << c.keys;
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(window.Field(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, c.selectionStart) << c.keys;
    EXPECT_EQ(end, window.FieldText().size()) << c.keys;
  }
  // Backspace over the completed part leaves the field short of the entry.
  window.TypeInList(L"wa");
  ::SendMessageW(window.Field(), WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(window.FieldText(), L"Wa");
  EXPECT_EQ(window.form->MotionNameSelector->SelectedIndex(), -1);
}

}  // namespace
