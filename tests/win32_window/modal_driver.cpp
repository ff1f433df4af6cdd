/*
 * A 20 ms timer on a hidden window calls Poll, which finds the thread's visible dialog and hands
 * it to the step at the front of the queue. A command that opens a dialog blocks until it closes,
 * so the driver must be made and its steps queued beforehand, on the thread that runs the command.
 * The steps made here post their button presses, so each returns before its dialog starts to
 * close.
 */
#include "tests/win32_window/modal_driver.h"

#include <dlgs.h>

#include "motion/file/win32/text.h"

namespace win32_testing {

namespace {

constexpr UINT kPollMilliseconds = 20;
constexpr int kPollsBeforeUnexpected = 150;  // 3 s with a dialog up and no step for it
constexpr wchar_t kTimerClass[] = L"VarkinetTestModalDriver";
constexpr wchar_t kDialogClass[] = L"#32770";
// The controls of a message box: Windows numbers its text 0xFFFF and its icon
// 0x14, Wine 100 and 1088.
constexpr int kBoxTextIds[] = {0xFFFF, 100};
constexpr int kBoxIconIds[] = {0x14, 1088};

std::wstring TextOf(HWND window) {
  // One extra character leaves room for the terminating null; the resize below then trims the text
  // to the count actually copied.
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The first visible dialog box of this thread.
HWND VisibleDialog() {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM result) -> BOOL {
        wchar_t className[16] = {};
        ::GetClassNameW(window, className, 16);
        // A longer class name is cut to 15 characters and cannot match.
        if (std::wstring(className) != kDialogClass || !::IsWindowVisible(window)) return TRUE;
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Posted rather than sent, so that the dialog acts on it from its own message loop after Poll has
// returned.
void PressButton(HWND dialog, int id) {
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

}  // namespace

ModalDriver::ModalDriver() {
  WNDCLASSW timerClass{};
  timerClass.lpfnWndProc = &ModalDriver::TimerWindowProc;
  timerClass.hInstance = ::GetModuleHandleW(nullptr);
  timerClass.lpszClassName = kTimerClass;
  ::RegisterClassW(&timerClass);  // once per process; later calls fail harmlessly
  timerWindow_ = ::CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ::SetWindowLongPtrW(timerWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetTimer(timerWindow_, 1, kPollMilliseconds, nullptr);
}

ModalDriver::~ModalDriver() {
  ::KillTimer(timerWindow_, 1);
  ::DestroyWindow(timerWindow_);
}

ModalDriver& ModalDriver::Then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

LRESULT CALLBACK ModalDriver::TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) {
    if (auto* driver = reinterpret_cast<ModalDriver*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) driver->Poll();
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void ModalDriver::Poll() {
  HWND dialog = VisibleDialog();
  // A dialog can still be visible at the next poll after its button press was posted; without the
  // handled_ test it would use up the step meant for the next dialog.
  if (!dialog || dialog == handled_) {
    idlePolls_ = 0;
    return;
  }
  if (steps_.empty()) {
    if (++idlePolls_ < kPollsBeforeUnexpected) return;
    unexpected_.push_back(TextOf(dialog));
    handled_ = dialog;
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    return;
  }
  // Both are settled before the step runs: should it pump messages, a nested Poll sees this dialog
  // as handled and the step as taken.
  handled_ = dialog;
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(dialog);
}

ModalDriver::Step ChooseFile(const std::string& path, std::wstring* fieldBefore) {
  // The path is copied because the step runs later; fieldBefore must stay valid until then.
  return [path, fieldBefore](HWND dialog) {
    // The explorer-style dialog's file name box; the old style's edit field.
    HWND field = ::GetDlgItem(dialog, cmb13);
    if (!field) field = ::GetDlgItem(dialog, edt1);
    if (fieldBefore) *fieldBefore = field ? TextOf(field) : L"(no file name field)";
    ::SetWindowTextW(field, motion::Utf8ToWide(path).c_str());
    PressButton(dialog, IDOK);
  };
}

ModalDriver::Step Cancel() {
  return [](HWND dialog) { PressButton(dialog, IDCANCEL); };
}

ModalDriver::Step ReadBoxAndPressOk(BoxSeen& seen) {
  return [&seen](HWND box) {
    seen.title = TextOf(box);
    // Only an id that the box has changes the text, so one loop covers both numberings.
    for (int id : kBoxTextIds) {
      if (HWND text = ::GetDlgItem(box, id)) seen.text = TextOf(text);
    }
    for (int id : kBoxIconIds) {
      HWND icon = ::GetDlgItem(box, id);
      if (icon && ::IsWindowVisible(icon) && ::SendMessageW(icon, STM_GETICON, 0, 0)) seen.icon = true;
    }
    PressButton(box, IDOK);
  };
}

}  // namespace win32_testing
