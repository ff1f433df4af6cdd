/*
 * Drives a real main window by sending its controls the messages that a user's input would cause.
 * Sends are synchronous, so a command's effects are in place when a helper returns, and tests can
 * check the window straight away.
 */
#include "tests/win32_window/form_under_test.h"

#include <gtest/gtest.h>

#include "motion/file/win32/text.h"

namespace win32_testing {

FormUnderTest::FormUnderTest() : form(std::make_unique<TForm1>(files, ::GetModuleHandleW(nullptr), SW_SHOWNORMAL)) {}

FormUnderTest::~FormUnderTest() {
  // The form was built on `files`, so it goes before they are discarded, and before the queue is
  // drained, so that a quit posted during its destruction is removed too.
  form.reset();
  // A window that ended the program asked the message loop to end; the next
  // test's dialogs must not see that.
  MSG quit;
  while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  (void)files.Discard();
}

HWND FormUnderTest::Field() const {
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ::GetComboBoxInfo(List(), &info);
  return info.hwndItem;
}

std::wstring FormUnderTest::FieldText() const {
  // The length leaves out the terminator, which the copy needs room for: "Walk" takes 5
  // characters, and the resize cuts back to the 4 copied.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(Field())) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(Field(), text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string FormUnderTest::WriteFile(const std::string& name, const std::string& bytes) const {
  testing_support::WriteFile(dir.File(name), bytes);
  return dir.File(name);
}

void FormUnderTest::ChooseMenuItem(int position) {
  const UINT id = ::GetMenuItemID(form->File1, position);
  ASSERT_NE(id, static_cast<UINT>(-1));
  ::SendMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

void FormUnderTest::OpenDatabase(const std::string& path, ModalDriver::Step then) {
  ModalDriver driver;
  // Steps are queued first because ChooseMenuItem returns only once the command's modal dialogs
  // have closed.
  driver.Then(ChooseFile(path));
  if (then) driver.Then(then);
  ChooseMenuItem(0);
  EXPECT_TRUE(driver.Finished());
  EXPECT_TRUE(driver.Unexpected().empty());
}

void FormUnderTest::TypeInList(const std::wstring& keys) {
  ::SetFocus(Field());
  ::SendMessageW(Field(), EM_SETSEL, 0, -1);
  for (wchar_t key : keys) ::SendMessageW(Field(), WM_CHAR, key, 0);
}

void FormUnderTest::ClickReplace() { ::SendMessageW(form->Button1, BM_CLICK, 0, 0); }

void FormUnderTest::PressKey(UINT virtualKey) {
  MSG key{};
  key.hwnd = ::GetFocus();
  key.message = WM_KEYDOWN;
  key.wParam = virtualKey;
  if (!::IsDialogMessageW(form->Handle(), &key)) ::DispatchMessageW(&key);
}

}  // namespace win32_testing
