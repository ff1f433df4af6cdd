#include "ui/win32/main_window.h"

#include "motion/engine/opening.h"
#include "motion/engine/splice.h"
#include "ui/common/error_text.h"
#include "ui/common/texts.h"
#include "ui/win32/dpi.h"
#include "ui/win32/wide_text.h"

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// Fixed single border with the system menu, minimise and maximise buttons.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
// Tab and Enter are handled by IsDialogMessage over the window's controls.
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

// Control and menu identifiers; none is IDOK or IDCANCEL, which
// IsDialogMessage sends for Enter and Esc.
enum : int {
  kMotionNameSelectorId = 100,
  kButton1Id,
  kLabelId,
  kOpenMotionDatabase1Id = 200,
  kExit1Id,
};

HMENU MenuId(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

void RegisterFormClass(HINSTANCE instance, WNDPROC windowProc) {
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof(formClass);
  formClass.lpfnWndProc = windowProc;
  formClass.hInstance = instance;
  // The program's own icon, resource 1; a program without one (a test) gets
  // the system's.
  formClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!formClass.hIcon) formClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  formClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  formClass.lpszClassName = kClassName;
  ::RegisterClassExW(&formClass);  // fails harmlessly when registered already
}

// The window's size for a client area of the design size.
SIZE FrameSize() {
  RECT rect{0, 0, win32::Scaled(ui::kClientWidth), win32::Scaled(ui::kClientHeight)};
  ::AdjustWindowRectEx(&rect, kStyle, TRUE, kExStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Keeps a control from drawing itself while it changes much, however the
// change ends.
class RedrawPause {
 public:
  explicit RedrawPause(HWND control) : control_(control) { ::SendMessageW(control_, WM_SETREDRAW, FALSE, 0); }
  RedrawPause(const RedrawPause&) = delete;
  RedrawPause& operator=(const RedrawPause&) = delete;
  ~RedrawPause() {
    ::SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(control_, nullptr, TRUE);
  }

 private:
  HWND control_;
};

}  // namespace

TForm1::TForm1(motion::FileSet& files, HINSTANCE instance, int show) : files_(files) {
  RegisterFormClass(instance, &TForm1::WindowProc);
  font_ = ::CreateFontW(win32::FontHeight(ui::kFontPointSize), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        L"MS Sans Serif");
  const SIZE frame = FrameSize();
  const std::wstring caption = win32::Wide(ui::kCaption);
  form_ = ::CreateWindowExW(kExStyle, kClassName, caption.c_str(), kStyle, win32::Scaled(ui::kWindowPosition.left),
                            win32::Scaled(ui::kWindowPosition.top), frame.cx, frame.cy, nullptr, nullptr, instance,
                            this);
  CreateControls();
  FitClientArea();
  FormCreate();
  ::ShowWindow(form_, show);
  ::UpdateWindow(form_);
}

TForm1::~TForm1() {
  if (::IsWindow(form_)) ::DestroyWindow(form_);
  MotionNameSelector.reset();
  if (font_) ::DeleteObject(font_);
}

void TForm1::CreateControls() {
  MainMenu1 = ::CreateMenu();
  File1 = ::CreatePopupMenu();
  ::AppendMenuW(File1, MF_STRING, kOpenMotionDatabase1Id, win32::Wide(ui::kOpenMotionDatabaseItem).c_str());
  ::AppendMenuW(File1, MF_STRING, kExit1Id, win32::Wide(ui::kExitItem).c_str());
  ::AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(File1), win32::Wide(ui::kFileMenu).c_str());
  ::SetMenu(form_, MainMenu1);

  // Created in tab order: the list, then the button.
  MotionNameSelector = std::make_unique<win32::TMotionNameSelector>(form_, kMotionNameSelectorId, font_);
  const ui::Rect& button = ui::kButton1Rect;
  Button1 = ::CreateWindowExW(0, L"BUTTON", win32::Wide(ui::kReplaceCaption).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, win32::Scaled(button.left),
                              win32::Scaled(button.top), win32::Scaled(button.width), win32::Scaled(button.height),
                              form_, MenuId(kButton1Id), nullptr, nullptr);
  ::SendMessageW(Button1, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  Label1 = CreateLabel(ui::kLabel1);
  Label2 = CreateLabel(ui::kLabel2);
  Label3 = CreateLabel(ui::kLabel3);
}

HWND TForm1::CreateLabel(const ui::LabelText& text) {
  const std::wstring wide = win32::Wide(text.text);
  // Sized to its text in the window's font, its left edge kept.
  SIZE size{};
  HDC dc = ::GetDC(form_);
  HGDIOBJ previous = ::SelectObject(dc, font_);
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, previous);
  ::ReleaseDC(form_, dc);
  HWND label = ::CreateWindowExW(0, L"STATIC", wide.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX,
                                 win32::Scaled(text.topLeft.left), win32::Scaled(text.topLeft.top), size.cx, size.cy,
                                 form_, MenuId(kLabelId), nullptr, nullptr);
  ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return label;
}

void TForm1::FitClientArea() {
  RECT client{};
  ::GetClientRect(form_, &client);
  RECT window{};
  ::GetWindowRect(form_, &window);
  frameSize_.x = window.right - window.left + win32::Scaled(ui::kClientWidth) - client.right;
  frameSize_.y = window.bottom - window.top + win32::Scaled(ui::kClientHeight) - client.bottom;
  ::SetWindowPos(form_, nullptr, 0, 0, frameSize_.x, frameSize_.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->form_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return form ? form->HandleMessage(message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm1::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kOpenMotionDatabase1Id:
          Run(&TForm1::OpenMotionDatabase1Click);
          return 0;
        case kExit1Id:
          Run(&TForm1::Exit1Click);
          return 0;
        case kButton1Id:
          if (HIWORD(wParam) == BN_CLICKED) Run(&TForm1::Button1Click);
          return 0;
        case IDOK:
          // Enter: IsDialogMessage sends IDOK for a focused button that is not
          // the default one; Enter on "Replace!" presses it.
          if (::GetFocus() == Button1) Run(&TForm1::Button1Click);
          return 0;
        default:
          return 0;
      }
    case WM_MEASUREITEM:
      if (wParam != kMotionNameSelectorId) break;
      win32::TMotionNameSelector::Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_DRAWITEM:
      if (wParam != kMotionNameSelectorId || !MotionNameSelector) break;
      MotionNameSelector->Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The labels, and the disabled list's field, on the button face.
      ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    case WM_GETMINMAXINFO: {
      // Maximised, the window keeps its size and its place: only the title
      // bar's button changes. Its edges cannot be dragged either.
      if (frameSize_.x == 0) break;  // still being made
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      RECT window{};
      ::GetWindowRect(form_, &window);
      limits->ptMaxSize = frameSize_;
      limits->ptMaxPosition = {window.left, window.top};
      limits->ptMinTrackSize = frameSize_;
      limits->ptMaxTrackSize = frameSize_;
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        focus_ = ::GetFocus();
      } else if (focus_ && ::IsChild(form_, focus_) && ::IsWindowEnabled(focus_)) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_CLOSE:
      // No one is left to be told of an unfinished output that cannot be removed.
      (void)files_.Discard();
      EndProgram(0);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(exitStatus_);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(form_, message, wParam, lParam);
}

void TForm1::Run(void (TForm1::*handler)()) {
  ui::RunReportingErrors([this, handler] { (this->*handler)(); },
                         [this](const std::string& text) { win32::ShowErrorBox(form_, text); });
  if (::IsWindow(form_)) ShowState(ui::StateOf(files_.IsDatabaseOpen()));  // unless the program is ending
}

void TForm1::FormCreate() {
  // The file set starts with no database; only the controls need setting.
  ShowState(ui::WindowState::kNoDatabase);
}

void TForm1::OpenMotionDatabase1Click() {
  const auto path = OpenMDBDialog.Execute(form_);
  if (!path) return;
  // Position k in the list must name record k of the database open now.
  ShowState(ui::WindowState::kNoDatabase);
  {
    const RedrawPause pause(MotionNameSelector->Handle());
    motion::OpenDatabase(files_, *path,
                         [this](const std::string& name) { MotionNameSelector->Append(win32::Wide(name)); });
  }
  // Showing No database took the keyboard from a focused list or button, and
  // enabling them again gives it back to neither: the list takes it, as a
  // keyboard-only user expects, also when the window is activated again.
  ShowState(ui::WindowState::kDatabaseOpen);
  focus_ = MotionNameSelector->TakeKeyboard();
}

void TForm1::Button1Click() {
  const int position = MotionNameSelector->SelectedIndex();
  if (position < 0) {
    win32::ShowMessage(form_, std::string(ui::kSelectMotionFirst));
    return;
  }
  const auto path = OpenMIDialog.Execute(form_);
  if (!path) return;
  motion::Splice(files_, position, *path);
  EndProgram(1);
}

void TForm1::Exit1Click() {
  // The program ends here; a failure to remove the unfinished output has no
  // one left to be told to.
  (void)files_.Discard();
  EndProgram(1);
}

void TForm1::ShowState(ui::WindowState state) {
  const ui::ControlsShown shown = ui::ControlsFor(state);
  if (shown.emptyListWithPrompt) {
    MotionNameSelector->RemoveEntries();
    MotionNameSelector->ShowTextWithNoEntry(win32::Wide(ui::kPrompt));
  }
  ::EnableWindow(MotionNameSelector->Handle(), shown.enabled);
  ::EnableWindow(Button1, shown.enabled);
}

void TForm1::EndProgram(int status) {
  exitStatus_ = status;
  ::DestroyWindow(form_);
}
