// The Win32 window's commands, with their dialogs answered: the message, the
// error box, a further opening, the keyboard after an opening, Enter on
// "Replace!", and the ends of the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/database_builder.h"
#include "tests/support/splice_rule.h"
#include "tests/win32_window/form_under_test.h"

using testing_support::DatabaseBuilder;
using namespace win32_testing;

namespace {

const std::wstring kPrompt = L"Select Motion To Replace Here";
// The application title of this test program, by the rule for program names.
const std::wstring kTitle = L"win32_window_tests";

DatabaseBuilder ThreeMotions() {
  return DatabaseBuilder().Name("Walk").ShortRecord().Name("Run").LongRecord(3, 2).Name("Jump").ShortRecord(14);
}

TEST(Win32Commands, SelectAMotionFirst) {
  FormUnderTest window;
  window.OpenDatabase(window.WriteFile("motions.db", ThreeMotions().Build()));
  window.TypeInList(L"nothing by this name");
  BoxSeen box;
  ModalDriver driver;
  driver.Then(ReadBoxAndPressOk(box));
  window.ClickReplace();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(box.text, L"Select a motion first!");
  EXPECT_FALSE(box.icon);
  EXPECT_FALSE(window.Ended());
  EXPECT_FALSE(testing_support::FileExists(window.dir.File("motions.db_new")));
}

TEST(Win32Commands, ErrorBoxOfAFailedOpening) {
  FormUnderTest window;
  BoxSeen box;
  window.OpenDatabase(window.WriteFile("short.db", DatabaseBuilder().Name("A").NameCount(5).Build()),
                      ReadBoxAndPressOk(box));
  EXPECT_EQ(box.title, kTitle);
  EXPECT_EQ(box.text, L"Read beyond end of file.");
  EXPECT_TRUE(box.icon);
  EXPECT_FALSE(::IsWindowEnabled(window.List()));
  EXPECT_FALSE(::IsWindowEnabled(window.form->Button1));
  EXPECT_EQ(window.FieldText(), kPrompt);
  EXPECT_FALSE(window.files.IsDatabaseOpen());
}

// A replacement that cannot be opened: its error box says so in a sentence,
// with the full stop every error text gets. Wine cannot make a socket, so
// the test's runner makes one on the host (VARKINET_TEST_SOCKET, a Unix path).
TEST(Win32Commands, ErrorBoxOfASocketAsTheReplacement) {
  const char* socketPath = std::getenv("VARKINET_TEST_SOCKET");
  if (!socketPath) GTEST_SKIP() << "VARKINET_TEST_SOCKET names no socket made on the host (ctest sets it)";
  // Wine shows the host's root as drive Z:.
  std::string path = std::string("Z:") + socketPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  FormUnderTest window;
  window.OpenDatabase(window.WriteFile("motions.db", ThreeMotions().Build()));
  window.TypeInList(L"r");
  BoxSeen box;
  ModalDriver driver;
  driver.Then(ChooseFile(path)).Then(ReadBoxAndPressOk(box));
  window.ClickReplace();
  EXPECT_TRUE(driver.Finished());
  EXPECT_EQ(box.text, L"Windows error 433.");
  EXPECT_TRUE(box.icon);
  EXPECT_FALSE(window.Ended());
  EXPECT_FALSE(testing_support::FileExists(window.dir.File("motions.db_new")));
}

// A further opening shows the prompt with no entry, and its dialog opens
// with an empty file name field, so that the name typed is the whole name.
TEST(Win32Commands, OpeningAgain) {
  FormUnderTest window;
  const std::string first = window.WriteFile("first.db", ThreeMotions().Build());
  const std::string second = window.WriteFile("second.db", DatabaseBuilder().Name("Swim").ShortRecord().Build());
  window.OpenDatabase(first);
  window.TypeInList(L"ru");
  ASSERT_EQ(window.form->MotionNameSelector->SelectedIndex(), 1);

  std::wstring fieldBefore = L"unread";
  {
    ModalDriver driver;
    driver.Then(ChooseFile(second, &fieldBefore));
    window.ChooseMenuItem(0);
    EXPECT_TRUE(driver.Finished());
  }
  EXPECT_EQ(fieldBefore, L"");
  EXPECT_EQ(window.FieldText(), kPrompt);
  EXPECT_EQ(window.form->MotionNameSelector->SelectedIndex(), -1);
  EXPECT_EQ(::SendMessageW(window.List(), CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(::SendMessageW(window.List(), CB_GETCOUNT, 0, 0), 1);

  BoxSeen box;
  ModalDriver driver;
  driver.Then(ReadBoxAndPressOk(box));
  window.ClickReplace();
  EXPECT_EQ(box.text, L"Select a motion first!");
}

// An opening leaves the keyboard in the list, wherever the focus was before
// (nowhere before the first one; the list or "Replace!" before a further
// one): the field with the prompt, its caret at the end and nothing
// selected, as in the Qt window. Tab and Enter then go on from there.
TEST(Win32Commands, OpeningGivesTheListTheKeyboard) {
  enum class Before { kFirstOpening, kList, kReplace };
  for (Before before : {Before::kFirstOpening, Before::kList, Before::kReplace}) {
    SCOPED_TRACE(static_cast<int>(before));
    FormUnderTest window;
    const std::string path = window.WriteFile("motions.db", ThreeMotions().Build());
    window.OpenDatabase(path);
    if (before != Before::kFirstOpening) {
      window.TypeInList(L"j");
      if (before == Before::kReplace) window.PressKey(VK_TAB);
      window.OpenDatabase(path);
    }
    ASSERT_EQ(::GetFocus(), window.Field());
    EXPECT_EQ(window.FieldText(), kPrompt);
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(window.Field(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, kPrompt.size());
    EXPECT_EQ(end, kPrompt.size());

    window.PressKey(VK_TAB);
    ASSERT_EQ(::GetFocus(), window.form->Button1);
    BoxSeen box;
    ModalDriver driver;
    driver.Then(ReadBoxAndPressOk(box));
    window.PressKey(VK_RETURN);
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(box.text, L"Select a motion first!");
  }
}

// Cancelling either dialog changes nothing; a replacement then completes.
TEST(Win32Commands, CancellingEachDialog) {
  FormUnderTest window;
  {
    ModalDriver driver;
    driver.Then(Cancel());
    window.ChooseMenuItem(0);
    EXPECT_TRUE(driver.Finished());
  }
  EXPECT_FALSE(::IsWindowEnabled(window.List()));
  EXPECT_EQ(window.dir.Entries(), std::vector<std::string>{});

  const DatabaseBuilder builder = ThreeMotions();
  window.OpenDatabase(window.WriteFile("motions.db", builder.Build()));
  window.TypeInList(L"j");
  {
    ModalDriver driver;
    driver.Then(Cancel());
    window.ClickReplace();
    EXPECT_TRUE(driver.Finished());
  }
  EXPECT_FALSE(window.Ended());
  EXPECT_EQ(window.form->MotionNameSelector->SelectedIndex(), 2);
  EXPECT_TRUE(::IsWindowEnabled(window.form->Button1));
}

// Enter presses a focused "Replace!", whether Tab took the focus there (the
// dialog navigation then makes it the default button) or the focus came
// back to it otherwise, as after a box. The replacement ends the program
// with 1 and writes the splice.
TEST(Win32Commands, EnterOnReplaceReplaces) {
  for (bool byTab : {true, false}) {
    SCOPED_TRACE(byTab ? "focused by Tab" : "focus given back");
    FormUnderTest window;
    const DatabaseBuilder builder = ThreeMotions();
    window.OpenDatabase(window.WriteFile("motions.db", builder.Build()));
    window.TypeInList(L"r");
    if (byTab) {
      window.PressKey(VK_TAB);
    } else {
      ::SetFocus(window.form->Button1);
    }
    ASSERT_EQ(::GetFocus(), window.form->Button1);
    ModalDriver driver;
    driver.Then(ChooseFile(window.WriteFile("run.bin", "a new run")));
    window.PressKey(VK_RETURN);
    EXPECT_TRUE(driver.Finished());
    EXPECT_TRUE(window.Ended());
    EXPECT_EQ(window.form->ExitStatus(), 1);
    const auto run = builder.Records()[1];
    EXPECT_EQ(testing_support::ReadFile(window.dir.File("motions.db_new")),
              testing_support::ExpectedSplice(builder.Build(), run.offset, run.length, "a new run"));
  }
}

// "Exit" ends with 1 and closing the window with 0; neither leaves an output.
TEST(Win32Commands, ExitAndClose) {
  for (bool exit : {true, false}) {
    FormUnderTest window;
    window.OpenDatabase(window.WriteFile("motions.db", ThreeMotions().Build()));
    ASSERT_TRUE(window.files.output().IsOpen());
    if (exit) {
      window.ChooseMenuItem(1);
    } else {
      ::SendMessageW(window.form->Handle(), WM_CLOSE, 0, 0);
    }
    EXPECT_TRUE(window.Ended());
    EXPECT_EQ(window.form->ExitStatus(), exit ? 1 : 0);
    EXPECT_FALSE(window.files.output().IsOpen());
    EXPECT_FALSE(window.files.database().IsOpen());
    EXPECT_EQ(window.dir.Entries(), std::vector<std::string>{"motions.db"});
  }
}

}  // namespace
