// The list of motion names: an editable drop-down combo box whose field
// completes what is typed by the shared rule of motion/report/completion.h.
#pragma once

#include <windows.h>

#include <string>

#include "motion/report/completion.h"

namespace win32 {

class TMotionNameSelector {
 public:
  // Creates the combo box as child `id` of `parent`, in the window's font.
  TMotionNameSelector(HWND parent, int id, HFONT font);
  TMotionNameSelector(const TMotionNameSelector&) = delete;
  TMotionNameSelector& operator=(const TMotionNameSelector&) = delete;
  ~TMotionNameSelector();

  HWND Handle() const { return combo_; }

  // Appends one entry; raises "Unable to insert a line" when the list takes
  // no more. The field and the selection stay as they are.
  void Append(const std::wstring& entry);
  // Empties the list.
  void RemoveEntries();
  // Selects no entry and shows `text` in the field, nothing of it selected.
  void ShowTextWithNoEntry(const std::wstring& text);
  // Gives the field the keyboard with its caret at the end and nothing of it
  // selected (the combo box, given the focus, may select all of it); returns
  // the field.
  HWND TakeKeyboard();
  // The selected entry, -1 unless the field shows exactly its text.
  int SelectedIndex() const;

  // The heights of the field and the entries, which the combo box asks its
  // parent for (WM_MEASUREITEM) while it is being created.
  static void Measure(MEASUREITEMSTRUCT& item);
  // Draws an entry of the drop-down list (WM_DRAWITEM).
  void Draw(const DRAWITEMSTRUCT& item) const;

 private:
  static LRESULT CALLBACK FieldProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);
  void FitHeight();
  // Returns whether the typed character was taken by the completion.
  bool Complete(wchar_t typed);

  HWND combo_;
  HWND field_;                              // the combo box's edit control
  motion::report::CompletionList entries_;  // the same entries as the combo box, for the shared completion
};

}  // namespace win32
