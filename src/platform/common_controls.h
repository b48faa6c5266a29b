// The functions of the common controls that the window toolkit uses, looked
// up when the first window needs them. Imported, the library would be loaded
// with every run, and its loading brings in the theme and the display
// driver: several megabytes that a run without windows never needs.
// The program's manifest still selects version 6 for the lookup.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "platform/system_library.h"

namespace ek::platform::comctl {

inline void InitCommonControlsEx(const INITCOMMONCONTROLSEX* classes) {
  static const auto fn = SystemFunction<decltype(&::InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
  if (fn) fn(classes);
}

inline BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
  static const auto fn = SystemFunction<decltype(&::SetWindowSubclass)>(L"comctl32.dll", "SetWindowSubclass");
  return fn ? fn(hwnd, proc, id, data) : FALSE;
}

inline BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  static const auto fn = SystemFunction<decltype(&::RemoveWindowSubclass)>(L"comctl32.dll", "RemoveWindowSubclass");
  return fn ? fn(hwnd, proc, id) : FALSE;
}

// Only ever called from a subclass procedure, so the library is there.
inline LRESULT DefSubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  static const auto fn = SystemFunction<decltype(&::DefSubclassProc)>(L"comctl32.dll", "DefSubclassProc");
  return fn ? fn(hwnd, msg, wp, lp) : ::DefWindowProcW(hwnd, msg, wp, lp);
}

inline HRESULT TaskDialogIndirect(const TASKDIALOGCONFIG* config, int* button, int* radio, BOOL* verified) {
  static const auto fn = SystemFunction<decltype(&::TaskDialogIndirect)>(L"comctl32.dll", "TaskDialogIndirect");
  return fn ? fn(config, button, radio, verified) : E_NOTIMPL;
}

}  // namespace ek::platform::comctl
