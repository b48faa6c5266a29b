// What the form and the controls of the window toolkit share: the handle
// casts, the names test drivers read from window properties, the making of
// child windows and the subclass procedure every control window runs
// through. For platform/window.cpp and platform/controls/ only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "platform/ui.h"
#include "platform/window.h"

namespace ek::platform::toolkit {

inline HWND H(WindowHandle h) { return static_cast<HWND>(h); }
inline COLORREF Ref(uint32_t c) { return static_cast<COLORREF>(c & 0x00FFFFFFu); }

// Window properties for test drivers in other processes.
inline constexpr wchar_t kBottomProp[] = L"EkBottom";  // the label's text sits at its bottom
void SetAtomProp(HWND hwnd, const wchar_t* prop, const std::wstring& value);
// The window's name, its group's and its kind.
void Tag(HWND hwnd, const std::wstring& name, const std::wstring& parent, const std::wstring& kind);
void Untag(HWND hwnd);

// A child window of the form; `id` names it in WM_MEASUREITEM and WM_COMMAND.
HWND CreateChild(Form& form, int id, const wchar_t* cls, DWORD style, DWORD exStyle, const std::wstring& text);

// The window class of labels and pictures: they paint themselves (the
// system's static control would paint over them whenever its text or state
// changes). Like the static control it keeps the font WM_SETFONT gives it.
const wchar_t* LabelClass();

// Frames and pictures lie behind the controls they hold and paint only where
// no control is.
void SendToBack(HWND h);

// Every control window runs through it: the control answers what it answers
// for itself (Control::OnMessage, Control::Describe).
LRESULT CALLBACK ControlSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref);

// The drawing of a dark form's controls (controls/dark.cpp).
namespace dark {
// A check box's or a radio button's mark in `box`.
void DrawMark(HDC dc, const RECT& box, bool radio, bool checked, bool enabled, const Palette& p, int dpi);
// A dark form's check box or radio button, painted by the toolkit (the mark,
// its text and the focus, over the form's background) while the system's
// button keeps its state, its keys and what a screen reader hears. Answers
// the messages of its window; true: answered with `result` (a light form's
// are never answered).
bool AnswerCheckButton(const WindowMessage& m, Form& form, bool radio, intptr_t& result);
// WM_NCPAINT of a sunken field in a dark form: the system's frame, then the
// frame in the palette's colours. False (unanswered) for anything else.
bool AnswerFieldFrame(const WindowMessage& m, const Form& form, intptr_t& result);
}  // namespace dark

// Runs an event handler; an exception that escapes it ends the program
// through the fatal handler.
template <typename F>
auto Guard(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    HandleEscapedException();
  }
}

// Answers WM_PAINT: `draw` paints into the window's update area.
template <typename F>
void PaintWindow(HWND hwnd, F&& draw) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd, &ps);
  draw(dc);
  ::EndPaint(hwnd, &ps);
}

inline int ToLogicalCeil(int pixels, int dpi) { return (pixels * 96 + dpi - 1) / dpi; }

// Gives the new window to its control: names it, gives it its font and place.
template <typename T>
T* Finish(T* c, HWND hwnd) {
  if (!hwnd) return c;
  c->AttachWindow(hwnd);
  c->ApplyFont();
  c->ApplyPalette();
  c->Place();
  c->UpdateVisibility();
  return c;
}

}  // namespace ek::platform::toolkit

namespace ek::platform {

// The form takes the control into its list before the window is made: the
// window's first messages (WM_MEASUREITEM) find the control by its id.
template <typename T>
T* Form::Adopt(std::unique_ptr<T> c, Control* parent, const Rect& r, const std::wstring&) {
  T* raw = c.get();
  raw->parent_ = parent;
  if (parent) parent->AddChild(raw);
  raw->bounds_ = r;
  raw->id_ = nextId_++;
  controls_.push_back(std::move(c));
  return raw;
}

}  // namespace ek::platform
