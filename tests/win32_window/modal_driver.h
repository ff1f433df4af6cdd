// Drives the modal dialogs that a command of the Win32 window opens, from a
// timer that the dialogs' own message loops run: each step acts on the next
// dialog box that comes up. A dialog that no step expects is closed and
// remembered, so that a test fails instead of hanging.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace win32_testing {

class ModalDriver {
 public:
  using Step = std::function<void(HWND dialog)>;

  ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;
  ~ModalDriver();

  ModalDriver& Then(Step step);
  bool Finished() const { return steps_.empty(); }
  // Titles of the dialogs that no step expected.
  const std::vector<std::wstring>& Unexpected() const { return unexpected_; }

 private:
  static LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Poll();

  HWND timerWindow_ = nullptr;
  std::deque<Step> steps_;
  HWND handled_ = nullptr;  // the dialog acted on last, while it stays up
  int idlePolls_ = 0;
  std::vector<std::wstring> unexpected_;
};

// Steps.
// Puts `path` into a file dialog's file name field and presses Open;
// `fieldBefore`, if given, receives what the field held when it opened.
ModalDriver::Step ChooseFile(const std::string& path, std::wstring* fieldBefore = nullptr);
// Presses Cancel.
ModalDriver::Step Cancel();

// What a message box showed.
struct BoxSeen {
  std::wstring title;
  std::wstring text;
  bool icon = false;
};
// Records the message box into `seen`, then presses OK.
ModalDriver::Step ReadBoxAndPressOk(BoxSeen& seen);

}  // namespace win32_testing
