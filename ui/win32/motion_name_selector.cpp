#include "ui/win32/motion_name_selector.h"

#include <commctrl.h>

#include "ui/common/error_text.h"
#include "ui/common/texts.h"
#include "ui/win32/dpi.h"
#include "ui/win32/wide_text.h"

namespace win32 {

namespace {

constexpr int kVisibleEntries = 8;  // in the drop-down list
// The box's height, and the field's own height inside the box's 3-pixel
// edges; FitHeight corrects the field's where the edges differ.
int BoxHeight() { return Scaled(ui::kMotionNameSelectorRect.height); }
int FieldHeight() { return BoxHeight() - 6; }
int EntryHeight() { return Scaled(ui::kEntryHeight); }

}  // namespace

TMotionNameSelector::TMotionNameSelector(HWND parent, int id, HFONT font) {
  const ui::Rect& rect = ui::kMotionNameSelectorRect;
  // A drop-down combo box is created as high as its field and its list
  // together. Its entries are drawn here: only then do the heights asked for
  // in Measure hold on every system, whatever the font.
  combo_ = ::CreateWindowExW(0, WC_COMBOBOXW, L"",
                             WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL |
                                 CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             Scaled(rect.left), Scaled(rect.top), Scaled(rect.width),
                             BoxHeight() + kVisibleEntries * EntryHeight() + 2, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  ::SendMessageW(combo_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  FitHeight();
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ::GetComboBoxInfo(combo_, &info);
  field_ = info.hwndItem;
  // Typed characters reach the field, not the combo box: the completion sits there.
  ::SetWindowSubclass(field_, &TMotionNameSelector::FieldProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

TMotionNameSelector::~TMotionNameSelector() {
  if (::IsWindow(field_)) ::RemoveWindowSubclass(field_, &TMotionNameSelector::FieldProc, 0);
}

void TMotionNameSelector::FitHeight() {
  // The edges around the field differ between systems: the field's height
  // is set to what makes the whole box as high as designed. (Asking for the
  // field's height back is no help: Wine answers with its edges added.)
  int field = FieldHeight();
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT box{};
    ::GetWindowRect(combo_, &box);
    const int missing = BoxHeight() - static_cast<int>(box.bottom - box.top);
    if (missing == 0) return;
    field += missing;
    ::SendMessageW(combo_, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

void TMotionNameSelector::Append(const std::wstring& entry) {
  const LRESULT added = ::SendMessageW(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  if (added == CB_ERR || added == CB_ERRSPACE) throw ui::UnableToInsertLine();
  entries_.Add(Utf16(entry));
}

void TMotionNameSelector::RemoveEntries() {
  ::SendMessageW(combo_, CB_RESETCONTENT, 0, 0);
  entries_.Clear();
}

void TMotionNameSelector::ShowTextWithNoEntry(const std::wstring& text) {
  ::SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  ::SetWindowTextW(field_, text.c_str());
  const auto end = static_cast<WPARAM>(text.size());
  ::SendMessageW(field_, EM_SETSEL, end, static_cast<LPARAM>(end));
}

HWND TMotionNameSelector::TakeKeyboard() {
  ::SetFocus(field_);
  const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(field_));
  ::SendMessageW(field_, EM_SETSEL, end, static_cast<LPARAM>(end));
  return field_;
}

int TMotionNameSelector::SelectedIndex() const {
  // The combo box may keep an entry selected that the field no longer shows
  // (while the list is dropped down, it selects the first that begins with
  // what is typed); the shared rule decides.
  const auto selected = static_cast<int>(::SendMessageW(combo_, CB_GETCURSEL, 0, 0));
  return motion::report::IndexShowing(entries_, selected, Utf16(WindowText(field_)));
}

bool TMotionNameSelector::Complete(wchar_t typed) {
  DWORD selectionStart = 0;
  ::SendMessageW(field_, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart), 0);
  const auto completed =
      motion::report::CompleteTyped(entries_, Utf16(WindowText(field_)), selectionStart, std::u16string(1, typed));
  if (!completed) return false;  // the character goes into the field as usual
  // Selecting the entry puts its text in the field, also when it was selected already.
  ::SendMessageW(combo_, CB_SETCURSEL, static_cast<WPARAM>(completed->index), 0);
  ::SendMessageW(field_, EM_SETSEL, completed->selectionStart, -1);
  return true;
}

void TMotionNameSelector::Measure(MEASUREITEMSTRUCT& item) {
  item.itemHeight = item.itemID == static_cast<UINT>(-1) ? FieldHeight() : EntryHeight();
}

void TMotionNameSelector::Draw(const DRAWITEMSTRUCT& item) const {
  if (item.itemID >= entries_.Size()) return;  // the field is an edit control, which draws itself
  const bool selected = item.itemState & ODS_SELECTED;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const std::wstring text = Wide(entries_.Entry(item.itemID));
  RECT textRect = item.rcItem;
  textRect.left += 2;
  ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (item.itemState & ODS_FOCUS) ::DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT CALLBACK TMotionNameSelector::FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR self) {
  if (message == WM_CHAR) {
    const auto typed = static_cast<wchar_t>(wParam);
    if (motion::report::IsCompletingCharacter(typed) && reinterpret_cast<TMotionNameSelector*>(self)->Complete(typed))
      return 0;
  }
  return ::DefSubclassProc(field, message, wParam, lParam);
}

}  // namespace win32
