// Forms, and what every control shares: placement, visibility, fonts and
// the subclass procedure through which each control answers its own
// messages. The controls themselves are in platform/controls/.
#include "platform/window.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "platform/accessible.h"
#include "platform/common_controls.h"
#include "platform/controls/toolkit.h"
#include "platform/handles.h"
#include "platform/text_lines.h"
#include "platform/system.h"
#include "platform/system_library.h"
#include "platform/ui.h"

namespace ek::platform {

using namespace toolkit;

namespace {

// Window class registered by the first successful Form::Create and used by every form.
constexpr wchar_t kFormClass[] = L"EkSetupForm";
// Property names under which Tag stores global atoms; Untag releases them.
constexpr wchar_t kNameProp[] = L"EkName";
constexpr wchar_t kParentProp[] = L"EkParent";
constexpr wchar_t kKindProp[] = L"EkKind";
// Posted by the WM_ACTIVATE handler and turned into a call to Activated once the activation has
// finished.
constexpr UINT kActivatedMessage = WM_APP + 1;

// Every live Form, added by the constructor and removed by the destructor; DispatchWindowMessage
// searches it to route keys.
std::vector<Form*> g_forms;

// Maps any window, whether a form or a child, to the Form whose window is its root ancestor; null
// when no registered form matches.
Form* FormOfWindow(HWND hwnd) {
  if (!hwnd) return nullptr;
  HWND root = ::GetAncestor(hwnd, GA_ROOT);
  for (Form* f : g_forms)
    if (f->handle() == root) return f;
  return nullptr;
}

}  // namespace

// ----- shared by the controls -----

// The control's name (and its group's) as window properties, so that test
// drivers in other processes can find it. Global atoms are shared.
void toolkit::SetAtomProp(HWND hwnd, const wchar_t* prop, const std::wstring& value) {
  // RemovePropW hands back the atom stored before; deleting it drops the reference that
  // GlobalAddAtomW added, so repeated tagging does not leak atoms.
  const auto old = static_cast<ATOM>(reinterpret_cast<uintptr_t>(::RemovePropW(hwnd, prop)));
  if (old) ::GlobalDeleteAtom(old);
  // An empty value only clears the property, which is how Untag removes the three names.
  if (value.empty()) return;
  // Cut to 250 characters to stay within the 255-character limit on atom names.
  if (ATOM a = ::GlobalAddAtomW(value.substr(0, 250).c_str()))
    ::SetPropW(hwnd, prop, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(a)));
}

// An empty parent name, as for top-level controls, stores no property.
void toolkit::Tag(HWND hwnd, const std::wstring& name, const std::wstring& parent, const std::wstring& kind) {
  SetAtomProp(hwnd, kNameProp, name);
  SetAtomProp(hwnd, kParentProp, parent);
  SetAtomProp(hwnd, kKindProp, kind);
}

void toolkit::Untag(HWND hwnd) {
  for (const wchar_t* p : {kNameProp, kParentProp, kKindProp}) SetAtomProp(hwnd, p, L"");
  // The remaining properties are removed without deleting any atom.
  for (const wchar_t* p : {kBottomProp, L"EkContent", L"EkScrollY"}) ::RemovePropW(hwnd, p);
}

HWND toolkit::CreateChild(Form& form, int id, const wchar_t* cls, DWORD style, DWORD exStyle, const std::wstring& text) {
  // The window is made at a placeholder 10x10 at the origin, and Control::Place later sets its
  // real pixel rectangle. The id is passed as the child-window identifier that WM_COMMAND and
  // WM_MEASUREITEM report.
  return ::CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | style, 0, 0, 10, 10, H(form.handle()),
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

// With WS_CLIPSIBLINGS this window stops painting over its siblings once it sits at the bottom of
// the z-order.
void toolkit::SendToBack(HWND h) {
  if (!h) return;
  ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) | WS_CLIPSIBLINGS);
  ::SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

// ref is the Control that AttachWindow installed. A few messages are handled here first, then the
// control's OnMessage may answer, and anything left goes on to the window's original procedure.
LRESULT CALLBACK ControlSubclassImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
  auto* c = reinterpret_cast<Control*>(ref);
  switch (msg) {
    case WM_GETOBJECT: {
      // Only the client object gets the control's accessible facts; a zero answer falls back to
      // the default handling below.
      if (static_cast<LONG>(lp) != OBJID_CLIENT) break;
      AccessibleOverride facts;
      c->Describe(hwnd, facts);
      if (LRESULT r = AnswerGetObject(hwnd, wp, lp, facts)) return r;
      break;
    }
    case WM_SETFOCUS:
      // On a scrolling form this brings a control reached by Tab or a click into view.
      c->form().EnsureVisible(c);
      break;
    case WM_NCDESTROY:
      // This is the window's last message: the atoms are released and the subclass removed, and
      // the control's OnMessage is not called.
      Untag(hwnd);
      comctl::RemoveWindowSubclass(hwnd, ControlSubclass, id);
      return comctl::DefSubclassProc(hwnd, msg, wp, lp);
    default:
      break;
  }
  intptr_t result = 0;
  if (c->OnMessage(WindowMessage{hwnd, msg, static_cast<uintptr_t>(wp), static_cast<intptr_t>(lp)}, result))
    return static_cast<LRESULT>(result);
  return comctl::DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

// Stops any exception thrown by a control at the system's window code; HandleEscapedException ends
// the process.
LRESULT CALLBACK toolkit::ControlSubclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
  try {
    return ControlSubclassImpl(hwnd, msg, wp, lp, id, ref);
  } catch (...) {
    HandleEscapedException();
  }
}

// ----- pure rules -----

int ScaleValue(int logical, int dpi) { return ::MulDiv(logical, dpi, 96); }
// A non-positive dpi returns the pixels unchanged instead of dividing by zero. MulDiv rounds, so
// 150 pixels at 144 dpi gives 100.
int UnscaleValue(int pixels, int dpi) { return dpi > 0 ? ::MulDiv(pixels, 96, dpi) : pixels; }
// Both edges are scaled and the size is taken as their difference, so rectangles that touch still
// touch after rounding. At 120 dpi, x 1 with w 1 gives edges 1.25 and 2.5, which round to 1 and 3,
// so the width becomes 2.
Rect ScaleRect(const Rect& r, int dpi) {
  const int x = ScaleValue(r.x, dpi), y = ScaleValue(r.y, dpi);
  return Rect{x, y, ScaleValue(r.x + r.w, dpi) - x, ScaleValue(r.y + r.h, dpi) - y};
}

// Adjusts a rectangle when its container grows by dw and dh. Anchored on both sides it stretches,
// on the far side only it moves, and on neither side it moves half the growth to stay centred.
// With dw 20, kRight alone moves x from 100 to 120, no horizontal anchor moves it to 110, and
// kLeft alone leaves it at 100.
Rect AnchoredRect(const Rect& r, unsigned a, int dw, int dh) {
  Rect n = r;
  if (a & anchor::kRight) {
    if (a & anchor::kLeft) n.w += dw;
    else n.x += dw;
  } else if (!(a & anchor::kLeft)) {
    n.x += dw / 2;
  }
  if (a & anchor::kBottom) {
    if (a & anchor::kTop) n.h += dh;
    else n.y += dh;
  } else if (!(a & anchor::kTop)) {
    n.y += dh / 2;
  }
  // A shrinking container can push a stretched size below zero, so it is clamped.
  if (n.w < 0) n.w = 0;
  if (n.h < 0) n.h = 0;
  return n;
}

uint32_t SystemColor(int index) { return static_cast<uint32_t>(::GetSysColor(index)); }

namespace {

// Linearises the low byte of v as one sRGB channel.
double Channel(uint32_t v) {
  const double c = static_cast<double>(v & 0xFF) / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Red is in the low byte and blue in the third, as in a COLORREF, so the shifts pick green and
// blue.
double Luminance(uint32_t bgr) {
  return 0.2126 * Channel(bgr) + 0.7152 * Channel(bgr >> 8) + 0.0722 * Channel(bgr >> 16);
}

}  // namespace

// Ranges from 1 for equal luminance to 21 for black against white, whatever the order of the
// arguments.
double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Keeps the system's hot-light colour, with any high byte dropped, when it reaches 4.5:1 against
// the background; otherwise picks a fixed blue based on how light the background is.
uint32_t LinkColorOn(uint32_t background, uint32_t hotLight) {
  if (ContrastRatio(background, hotLight) >= 4.5) return hotLight & 0xFFFFFFu;
  // RGB(0, 102, 204) on light backgrounds, a light blue on dark ones.
  return Luminance(background) > 0.4 ? 0xCC6600u : 0xFFB060u;
}

// Reads the system's colours at the time of the call, so it reflects the current system theme.
Palette LightPalette() {
  Palette p;
  p.window = SystemColor(COLOR_BTNFACE);
  p.text = SystemColor(COLOR_WINDOWTEXT);
  p.field = SystemColor(COLOR_WINDOW);
  p.fieldText = SystemColor(COLOR_WINDOWTEXT);
  p.pressed = SystemColor(COLOR_BTNSHADOW);
  p.frame = SystemColor(COLOR_BTNSHADOW);
  p.disabledText = SystemColor(COLOR_GRAYTEXT);
  p.selection = SystemColor(COLOR_HIGHLIGHT);
  p.selectionText = SystemColor(COLOR_HIGHLIGHTTEXT);
  p.accent = SystemColor(COLOR_HIGHLIGHT);
  p.link = SystemColor(kColorHotLight);
  return p;
}

// The main window's dark colours ($00BBGGRR), and fields a step lighter.
Palette DarkPalette() {
  Palette p;
  // These colours are fixed and ignore the system's; the dark flag is what Create and SetPalette
  // check before asking for a dark title bar.
  p.dark = true;
  p.window = 0x23211C;
  p.text = 0xCDCDCB;
  p.field = 0x35322D;
  p.fieldText = 0xE8E8E6;
  p.pressed = 0x4A4640;
  p.frame = 0x77726B;
  p.disabledText = 0x8C8984;
  p.selection = 0x8A5A2E;
  p.selectionText = 0xFFFFFF;
  p.accent = 0xF0A860;
  p.link = 0xFFB060;  // 7:1 on the window, as a link's colour must stand out
  return p;
}

namespace {

// Looks DwmSetWindowAttribute up once, on first use, and returns E_NOTIMPL when it cannot be
// found, which callers treat as a failure.
long CallDwmSetWindowAttribute(WindowHandle window, unsigned attribute, const void* value, unsigned size) {
  using Fn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  static const auto fn = SystemFunction<Fn>(L"dwmapi.dll", "DwmSetWindowAttribute");
  return fn ? fn(H(window), attribute, value, size) : E_NOTIMPL;
}

// Replaceable through ExchangeWindowAttributeSetter; AskForDarkTitleBar always calls through this
// pointer.
WindowAttributeSetter g_setWindowAttribute = &CallDwmSetWindowAttribute;

// The attribute's number changed with Windows 10 2004; older builds know the earlier one.
void AskForDarkTitleBar(WindowHandle window) {
  const BOOL on = TRUE;
  // A negative HRESULT for the current attribute number leads to a retry with the older number;
  // the result of the retry is ignored.
  if (g_setWindowAttribute(window, kImmersiveDarkModeAttribute, &on, sizeof on) < 0)
    g_setWindowAttribute(window, kImmersiveDarkModeAttributeBefore20H1, &on, sizeof on);
}

}  // namespace

// Returns the previous setter so the caller can restore it; passing null puts the DWM call back.
WindowAttributeSetter ExchangeWindowAttributeSetter(WindowAttributeSetter setter) {
  const WindowAttributeSetter old = g_setWindowAttribute;
  g_setWindowAttribute = setter ? setter : &CallDwmSetWindowAttribute;
  return old;
}

// ----- Control -----

Control::Control(Form* form, std::wstring name) : form_(form), name_(std::move(name)) {
  // A new control starts with the form's font style; no font handle exists until ApplyFont runs.
  font_ = form->Font();
}

Control::~Control() = default;

void Control::AttachWindow(WindowHandle h) {
  hwnd_ = h;
  // Subclass id 1, with this Control as reference data. ControlSubclassImpl reads the pointer back
  // on every message until WM_NCDESTROY, so the Control must stay alive as long as its window
  // does.
  comctl::SetWindowSubclass(H(h), ControlSubclass, 1, reinterpret_cast<DWORD_PTR>(this));
  // parent_ must already be set, or the group name is stored empty.
  Tag(H(h), name_, parent_ ? parent_->name() : std::wstring(), TypeName());
}

void Control::RunGuarded(const std::function<void()>& f) const {
  // An empty std::function is skipped, so callers can pass handlers that were never set.
  if (f) Guard([&] { f(); });
}

void Control::SetText(const std::wstring& text) {
  if (!hwnd_) return;
  ::SetWindowTextW(H(hwnd_), text.c_str());
  FitToText();
}

std::wstring Control::Text() const {
  if (!hwnd_) return {};
  const int n = ::GetWindowTextLengthW(H(hwnd_));
  // One extra slot holds the terminator that GetWindowTextW writes. The string is then cut to the
  // count actually copied, which is 0 on failure.
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  const int got = ::GetWindowTextW(H(hwnd_), s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

// A control shows only if it and every ancestor are marked visible.
bool Control::IsShowing() const { return visible_ && (!parent_ || parent_->IsShowing()); }

void Control::UpdateVisibility() {
  if (hwnd_) {
    // Hiding the focused control moves focus to the next tab stop, or to the form itself when
    // there is none. SW_SHOWNA shows the control without activating it.
    const bool show = IsShowing();
    if (!show && HasFocus()) {
      // Focus must not stay on a window that is gone from the screen.
      HWND next = ::GetNextDlgTabItem(H(form_->handle()), H(hwnd_), FALSE);
      ::SetFocus(next && next != H(hwnd_) ? next : H(form_->handle()));
    }
    ::ShowWindow(H(hwnd_), show ? SW_SHOWNA : SW_HIDE);
  }
  // Children are updated even when this control has no window, because hiding a parent hides them
  // too.
  for (Control* c : children_) c->UpdateVisibility();
  AfterPlacement();
}

void Control::Show(bool visible) {
  // Repeated calls with the same value neither recurse nor move focus.
  if (visible_ == visible) return;
  visible_ = visible;
  UpdateVisibility();
}

void Control::Enable(bool enabled) {
  enabled_ = enabled;
  if (hwnd_) ::EnableWindow(H(hwnd_), enabled ? TRUE : FALSE);
  // The flag is stored even without a window, so Focus and OnColor see it.
  Repaint();
}

// bounds_ is relative to the parent, so adding every ancestor's offset gives form coordinates. For
// example, x 10 inside a parent at x 20, which sits inside one at x 5, gives 35.
Rect Control::FormBounds() const {
  Rect r = bounds_;
  for (Control* p = parent_; p; p = p->parent_) {
    r.x += p->bounds_.x;
    r.y += p->bounds_.y;
  }
  return r;
}

void Control::Place() {
  if (!hwnd_) return;
  // PixelRect subtracts the form's scroll offset and scales to the form's dpi; the window is then
  // made ExtraWindowHeight pixels taller than the logical bounds.
  const Rect px = form_->PixelRect(FormBounds());
  ::SetWindowPos(H(hwnd_), nullptr, px.x, px.y, px.w, px.h + ExtraWindowHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
  AfterPlacement();
  // Children are also placed by their own form coordinates, so each one is moved after its parent.
  for (Control* c : children_) c->Place();
}

// Every setter below goes through here, so each change moves the window at once.
void Control::SetBounds(const Rect& r) {
  bounds_ = r;
  Place();
}
void Control::SetLeft(int x) { SetBounds({x, bounds_.y, bounds_.w, bounds_.h}); }
void Control::SetTop(int y) { SetBounds({bounds_.x, y, bounds_.w, bounds_.h}); }
void Control::SetWidth(int w) { SetBounds({bounds_.x, bounds_.y, w, bounds_.h}); }
void Control::SetHeight(int h) { SetBounds({bounds_.x, bounds_.y, bounds_.w, h}); }

void Control::SetFont(const FontStyle& font) {
  font_ = font;
  ApplyFont();
}

void Control::ApplyFont() {
  // The form caches one font for each style and dpi and keeps ownership of the handle, so this is
  // cheap after the first call.
  fontHandle_ = form_->FontHandle(font_);
  // TRUE asks the control to redraw with the new font.
  if (hwnd_) ::SendMessageW(H(hwnd_), WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), TRUE);
  FitToText();
}

void Control::SetColor(uint32_t color) {
  color_ = color;
  Repaint();
}

void Control::Focus() {
  // Ignored for controls that are windowless, hidden or disabled.
  if (hwnd_ && IsShowing() && enabled_) ::SetFocus(H(hwnd_));
}

bool Control::HasFocus() const { return hwnd_ && ::GetFocus() == H(hwnd_); }

void Control::SetAccessibleName(const std::wstring& name) { accessibleName_ = name; }

// Without an explicit name, the window text is used with every ampersand removed, so "&Next" reads
// "Next".
std::wstring Control::AccessibleName() const {
  if (!accessibleName_.empty()) return accessibleName_;
  return ReplaceAll(Text(), L"&", L"");
}

void Control::Repaint() {
  if (hwnd_) ::InvalidateRect(H(hwnd_), nullptr, TRUE);
}

// What a control answers when it has nothing of its own to say.
bool Control::OnCommand(WindowHandle, int) { return false; }
// Each of these defaults means "not handled", so the message goes on to default processing.
bool Control::OnNotify(void*, intptr_t*) { return false; }
bool Control::OnDrawItem(void*) { return false; }
bool Control::OnMeasureItem(void*) { return false; }
bool Control::OnSetCursor() { return false; }
bool Control::OnEnterKey() { return false; }
bool Control::KeepsDialogKeys() const { return false; }
bool Control::OnMessage(const WindowMessage&, intptr_t&) { return false; }
// By default nothing is drawn on the form's background.
void Control::PaintBackdrop(void*, int, int) const {}
int Control::ExtraWindowHeight() const { return 0; }

// Texts on the form's background: the form's colours, or the control's own
// text colour.
bool Control::OnColor(void* dc, intptr_t& brush) {
  // In a light form kNoColor leaves the text colour untouched. In a dark one it becomes the
  // palette's text colour, or its disabled text colour when the control is off. In both cases the
  // brush is the form's background.
  uint32_t text = color_;
  if (text == kNoColor && form_->IsDark()) text = enabled_ ? form_->palette().text : form_->palette().disabledText;
  brush = form_->BackgroundColors(dc, text);
  return true;
}

void Control::Describe(WindowHandle, AccessibleOverride& facts) const { facts.name = AccessibleName(); }

// ----- Form -----

struct Form::Impl {
  // Window procedure for the form class; like ControlSubclass, it stops any exception at the
  // system boundary.
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
      return Handle(hwnd, msg, wp, lp);
    } catch (...) {
      HandleEscapedException();
    }
  }

  static LRESULT Handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // The Form pointer lives in GWLP_USERDATA and is stored on WM_NCCREATE from CreateWindowExW's
    // last argument. Messages that arrive before it, such as WM_GETMINMAXINFO, find no form and
    // get default handling.
    auto* self = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      self = static_cast<Form*>(cs->lpCreateParams);
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      // Set here, before CreateWindowExW returns, so handlers reached during creation already see
      // the window.
      self->hwnd_ = hwnd;
    }
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_CLOSE:
        // Returning 0 keeps DefWindowProc from destroying the window; ClosedByUser decides what
        // closing means.
        self->ClosedByUser();
        return 0;
      case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
          HWND f = ::GetFocus();
          // Focus is remembered only when it lies inside this form, so reactivation can put it
          // back.
          if (f && ::IsChild(hwnd, f)) self->lastFocus_ = f;
        } else {
          self->RestoreFocus();
          // Runs after the activation has finished, as a form's OnActivate does.
          ::PostMessageW(hwnd, kActivatedMessage, 0, 0);
          // Skipping DefWindowProc keeps the system from setting focus itself after RestoreFocus
          // has done so.
          return 0;
        }
        break;
      case WM_SETFOCUS:
        self->RestoreFocus();
        return 0;
      case kActivatedMessage:
        self->Activated();
        return 0;
      case WM_COMMAND: {
        HWND child = reinterpret_cast<HWND>(lp);
        const int code = HIWORD(wp);
        // Commands from windows that no control owns are dropped, and that includes menu and
        // accelerator commands, whose lp is null.
        if (Control* c = self->FindByHandle(child)) c->OnCommand(child, code);
        return 0;
      }
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        intptr_t result = 0;
        if (Control* c = self->FindByHandle(hdr->hwndFrom))
          if (c->OnNotify(hdr, &result)) return result;
        break;
      }
      case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (Control* c = self->FindByHandle(di->hwndItem))
          if (c->OnDrawItem(di)) return TRUE;
        break;
      }
      case WM_MEASUREITEM: {
        // Sent while the control's window is being made: the id names it.
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // Menu items belong to no control, and their id would be a menu id.
        if (mi->CtlType == ODT_MENU) break;
        if (Control* c = self->FindById(static_cast<int>(mi->CtlID)))
          if (c->OnMeasureItem(mi)) return TRUE;
        break;
      }
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN: {
        // A window that no control owns still gets the form's background brush and a transparent
        // text background.
        Control* c = self->FindByHandle(reinterpret_cast<HWND>(lp));
        if (!c) return static_cast<LRESULT>(self->BackgroundColors(reinterpret_cast<HDC>(wp), kNoColor));
        intptr_t brush = 0;
        if (c->OnColor(reinterpret_cast<HDC>(wp), brush)) return static_cast<LRESULT>(brush);
        break;
      }
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX: {
        // Fields keep the system's colours in a light form.
        if (!self->IsDark()) break;
        intptr_t brush = 0;
        Control* c = self->FindByHandle(reinterpret_cast<HWND>(lp));
        if (c && c->OnColor(reinterpret_cast<HDC>(wp), brush)) return static_cast<LRESULT>(brush);
        // A drop-down's list is a window of the system's own.
        return static_cast<LRESULT>(self->FieldColors(reinterpret_cast<HDC>(wp), true));
      }
      case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(hwnd, &r);
        // Fills the whole client area, then lets each control draw its backdrop on top; returning
        // 1 tells the system the background is done.
        self->PaintBackground(reinterpret_cast<HDC>(wp), Rect{0, 0, r.right, r.bottom}, 0, 0);
        return 1;
      }
      case WM_SETCURSOR:
        // While the wait cursor is on, it takes precedence over every control's cursor.
        if (self->waitCursor_) {
          ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
          return TRUE;
        }
        if (Control* c = self->FindByHandle(reinterpret_cast<HWND>(wp)))
          if (c->OnSetCursor()) return TRUE;
        break;
      case WM_SIZE:
        // A minimised size is not a client size, and sizes caused by ResizeWindowForClient itself
        // are already accounted for.
        if (wp != SIZE_MINIMIZED && !self->inSizeChange_) self->ClientResized(LOWORD(lp), HIWORD(lp));
        break;
      case WM_VSCROLL: {
        // In logical units, a line is 16 and a page is the view less one line, but never less than
        // a line. A view of 400 pages by 384.
        const int line = 16, page = std::max(line, self->viewH_ - line);
        int y = self->scrollY_;
        switch (LOWORD(wp)) {
          case SB_LINEUP: y -= line; break;
          case SB_LINEDOWN: y += line; break;
          case SB_PAGEUP: y -= page; break;
          case SB_PAGEDOWN: y += page; break;
          case SB_TOP: y = 0; break;
          // ScrollTo clamps this to the last valid position.
          case SB_BOTTOM: y = self->clientH_; break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: {
            SCROLLINFO si{sizeof si};
            si.fMask = SIF_TRACKPOS;
            ::GetScrollInfo(hwnd, SB_VERT, &si);
            // The track position is in pixels, while the form scrolls in logical units.
            y = self->Unscale(si.nTrackPos);
            break;
          }
          default: break;
        }
        self->ScrollTo(y);
        return 0;
      }
      case WM_MOUSEWHEEL:
        if (self->scrolling_) {
          // One notch of 120 scrolls 48 logical units. Rolling forward gives a positive delta and
          // scrolls up.
          self->ScrollTo(self->scrollY_ - GET_WHEEL_DELTA_WPARAM(wp) * 48 / WHEEL_DELTA);
          return 0;
        }
        break;
      case WM_GETMINMAXINFO: {
        // With no minimum set, the system's own limit stands.
        if (!self->hwnd_ || (self->minW_ == 0 && self->minH_ == 0)) break;
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        // The minimum is a client size, so it is scaled and grown by the frame for this dpi to
        // give the window's minimum track size.
        RECT r{0, 0, self->Scale(self->minW_), self->Scale(self->minH_)};
        ::AdjustWindowRectExForDpi(&r, static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                                   static_cast<DWORD>(::GetWindowLongW(hwnd, GWL_EXSTYLE)), static_cast<UINT>(self->dpi_));
        mmi->ptMinTrackSize.x = r.right - r.left;
        mmi->ptMinTrackSize.y = r.bottom - r.top;
        return 0;
      }
      case WM_DPICHANGED: {
        auto* suggested = reinterpret_cast<RECT*>(lp);
        Rect s{suggested->left, suggested->top, suggested->right - suggested->left, suggested->bottom - suggested->top};
        // The new dpi is in the high word, and the system's suggested rectangle becomes the
        // window's new position and size.
        self->RelayoutForDpi(HIWORD(wp), &s);
        return 0;
      }
      case WM_DESTROY:
        // Cleared so that every hwnd_ check sees the window is gone; the Form object itself lives
        // on.
        self->hwnd_ = nullptr;
        break;
      default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
};

// What the form draws with, its own to delete.
struct Form::Gdi {
  // Fills the form's background; SetBackground replaces it.
  UniqueBrush background;
  struct CachedBrush {
    uint32_t color;
    UniqueBrush brush;
  };
  // Made on demand by Brush, one for each colour, and kept until the form is destroyed.
  std::vector<CachedBrush> brushes;  // the palette's
  struct CachedFont {
    FontStyle style;
    // Fonts are cached per dpi as well, so a dpi change creates new ones while the old ones stay
    // until the form goes.
    int dpi;
    UniqueFont owned;     // empty where the system's font stands in
    // The handle to use: the owned font, or the stock GUI font when creation failed.
    HFONT font;
  };
  std::vector<CachedFont> fonts;
};

// Registered at once, so FormOfWindow can route messages as soon as the form has a window.
Form::Form() : gdi_(std::make_unique<Gdi>()) { g_forms.push_back(this); }

// The windows go first, the fonts and the brush they use after them.
Form::~Form() {
  // Removed before Destroy, so messages sent during destruction no longer find this form through
  // FormOfWindow.
  g_forms.erase(std::remove(g_forms.begin(), g_forms.end(), this), g_forms.end());
  Destroy();
  // Each control window's subclass holds a pointer to its Control until WM_NCDESTROY, so the
  // Controls are freed only after the windows are gone.
  controls_.clear();
}

bool Form::Create(const std::wstring& name, const std::wstring& caption, int clientWidth, int clientHeight,
                  uint32_t color, const FormStyle& style) {
  // Shared by the whole process: the class is registered once, and a failed registration is tried
  // again on the next Create.
  static bool registered = false;
  HINSTANCE inst = ::GetModuleHandleW(nullptr);
  if (!registered) {
    // The first window: from now on the run has a display.
    InitCommonControls();
    UseComForWindows();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Impl::Proc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Icon resource 1 of the program's own module.
    wc.hIcon = ::LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kFormClass;
    if (!::RegisterClassExW(&wc)) return false;
    registered = true;
  }
  name_ = name;
  resizable_ = style.resizable;
  owner_ = style.owner;
  clientW_ = clientWidth;
  clientH_ = clientHeight;
  // The system dpi is used first; after creation the window's own dpi replaces it if the two
  // differ.
  dpi_ = static_cast<int>(::GetDpiForSystem());
  if (dpi_ <= 0) dpi_ = 96;
  SetBackground(color);
  DWORD ws = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (style.minimizeBox) ws |= WS_MINIMIZEBOX;
  if (style.resizable) ws |= WS_THICKFRAME;
  // WS_EX_CONTROLPARENT lets dialog navigation reach the controls nested inside the form.
  DWORD ex = WS_EX_CONTROLPARENT | (style.appWindow ? WS_EX_APPWINDOW : 0);
  RECT r{0, 0, Scale(clientWidth), Scale(clientHeight)};
  ::AdjustWindowRectExForDpi(&r, ws, FALSE, ex, static_cast<UINT>(dpi_));
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centred on the primary screen.
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  HWND owner = style.owner ? H(style.owner->handle()) : nullptr;
  // this becomes lpCreateParams, which WM_NCCREATE reads back.
  HWND hwnd = ::CreateWindowExW(ex, kFormClass, caption.c_str(), ws, x, y, w, h, owner, nullptr, inst, this);
  if (!hwnd) return false;
  Tag(hwnd, name, L"", L"Form");
  // Called again now that the window exists, so the form is invalidated with the new brush.
  SetBackground(color);
  if (palette_.dark) AskForDarkTitleBar(hwnd);
  const int real = static_cast<int>(::GetDpiForWindow(hwnd));
  // On a monitor with a different dpi, fonts, window and controls are all relaid for it; otherwise
  // the window is only sized to fit the client area.
  if (real > 0 && real != dpi_) RelayoutForDpi(real, nullptr);
  else ResizeWindowForClient(nullptr);
  return true;
}

bool Form::Exists() const { return hwnd_ != nullptr; }
WindowHandle Form::handle() const { return hwnd_; }
void Form::SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

void Form::SetCaption(const std::wstring& text) {
  if (hwnd_) ::SetWindowTextW(H(hwnd_), text.c_str());
}

std::wstring Form::Caption() const {
  if (!hwnd_) return {};
  wchar_t buf[1024];
  const int n = ::GetWindowTextW(H(hwnd_), buf, 1024);
  return std::wstring(buf, static_cast<size_t>(std::max(n, 0)));
}

void Form::Show(bool visible) {
  if (hwnd_) ::ShowWindow(H(hwnd_), visible ? SW_SHOW : SW_HIDE);
}

bool Form::IsVisible() const { return hwnd_ && ::IsWindowVisible(H(hwnd_)); }

void Form::Close() {
  if (hwnd_) ::SendMessageW(H(hwnd_), WM_CLOSE, 0, 0);
}

void Form::Destroy() {
  if (hwnd_) {
    Untag(H(hwnd_));
    ::DestroyWindow(H(hwnd_));
  }
  hwnd_ = nullptr;
}

void Form::ClosedByUser() {
  // Without a closeQuery handler closing is allowed, and a false answer cancels it.
  const bool allowed = !handlers_.closeQuery || Guard([&] { return handlers_.closeQuery(); });
  if (!allowed) return;
  // With a closed handler, the handler decides what happens. Otherwise a modal form ends with
  // result 0, and a modeless form without handlers stays open.
  if (handlers_.closed) Guard([&] { handlers_.closed(); });
  else if (modal_) EndModal(0);
}

void Form::Activated() {
  if (handlers_.activated) Guard([&] { handlers_.activated(); });
}

void Form::RestoreFocus() {
  if (!hwnd_) return;
  HWND f = H(lastFocus_);
  // The remembered window is used only if it still exists and is visible, enabled and inside this
  // form; otherwise focus goes to the first tab stop.
  if (!f || !::IsWindow(f) || !::IsWindowVisible(f) || !::IsWindowEnabled(f) || !::IsChild(H(hwnd_), f))
    f = ::GetNextDlgTabItem(H(hwnd_), nullptr, FALSE);
  if (f) ::SetFocus(f);
}

// Recurses with the control's own change in size rather than the form's, since children are
// anchored to their parent. A panel anchored only on the left keeps its width, so its children do
// not move.
void Form::ApplyAnchors(Control* c, int dw, int dh) {
  const Rect before = c->bounds_;
  c->bounds_ = AnchoredRect(before, c->anchors_, dw, dh);
  const int cdw = c->bounds_.w - before.w, cdh = c->bounds_.h - before.h;
  if (cdw != 0 || cdh != 0)
    for (Control* child : c->children_) ApplyAnchors(child, cdw, cdh);
}

// Only top-level controls are placed here; Place moves their children.
void Form::PlaceAll() {
  for (auto& c : controls_)
    if (!c->parent_) c->Place();
}

void Form::ResizeWindowForClient(const Rect* position) {
  if (!hwnd_) return;
  HWND h = H(hwnd_);
  const int wantW = Scale(clientW_);
  int wantH = Scale(clientH_);
  // Measured without the scroll bar style, so the computed frame does not include the bar.
  LONG style = ::GetWindowLongW(h, GWL_STYLE) & ~WS_VSCROLL;
  const DWORD ex = static_cast<DWORD>(::GetWindowLongW(h, GWL_EXSTYLE));
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(style), FALSE, ex, static_cast<UINT>(dpi_));
  // Taller than the monitor's work area: the form shows what fits and
  // scrolls the rest.
  int workH = 0;
  MONITORINFO mi{sizeof mi};
  if (::GetMonitorInfoW(::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi)) workH = mi.rcWork.bottom - mi.rcWork.top;
  const int frameH = frame.bottom - frame.top;
  // Scrolls only when the client height plus the frame would not fit the work area; the view is
  // then cut to fit. A work area of 1000 with a frame of 40 gives a view of 960 pixels.
  scrolling_ = workH > 0 && wantH + frameH > workH;
  int scrollBar = 0;
  if (scrolling_) {
    wantH = workH - frameH;
    viewH_ = Unscale(wantH);
    style |= WS_VSCROLL;
    // The bar's width is added to the window so the client width stays as wanted.
    scrollBar = static_cast<int>(::GetSystemMetricsForDpi(SM_CXVSCROLL, static_cast<UINT>(dpi_)));
  } else {
    viewH_ = clientH_;
    scrollY_ = 0;
  }
  ::SetWindowLongW(h, GWL_STYLE, style);
  int w = wantW + scrollBar + (frame.right - frame.left), ht = wantH + frameH;
  // Keeps WM_SIZE from treating these moves as a resize by the user.
  inSizeChange_ = true;
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | (position ? 0 : SWP_NOMOVE);
  ::SetWindowPos(h, nullptr, position ? position->x : 0, position ? position->y : 0, w, ht, flags);
  // The frame the system really draws may differ from what it computes for
  // the dpi: the client area decides.
  RECT c;
  ::GetClientRect(h, &c);
  // A client area 2 pixels short, for example, grows the window by 2.
  if (c.right != wantW || c.bottom != wantH) {
    w += wantW - c.right;
    ht += wantH - c.bottom;
    ::SetWindowPos(h, nullptr, 0, 0, w, ht, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  inSizeChange_ = false;
  // A smaller content or a larger view can leave the offset past the last position, so it is
  // pulled back.
  if (scrollY_ > std::max(0, clientH_ - viewH_)) scrollY_ = std::max(0, clientH_ - viewH_);
  UpdateScrollBar();
}

// Converts form-logical coordinates to client pixels by taking off the scroll offset before
// scaling.
Rect Form::PixelRect(const Rect& logical) const {
  Rect r = logical;
  r.y -= scrollY_;
  return ScaleRect(r, dpi_);
}

void Form::UpdateScrollBar() {
  if (!hwnd_) return;
  HWND h = H(hwnd_);
  SCROLLINFO si{sizeof si};
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // nMax is the last pixel, hence the minus 1, and nPage is the visible part, so the thumb spans
  // view over content.
  si.nMax = scrolling_ ? Scale(clientH_) - 1 : 0;
  si.nPage = scrolling_ ? static_cast<UINT>(Scale(viewH_)) : 0;
  si.nPos = scrolling_ ? Scale(scrollY_) : 0;
  ::SetScrollInfo(h, SB_VERT, &si, TRUE);
  // For test drivers in other processes: the content and where the view is.
  ::SetPropW(h, L"EkContent", reinterpret_cast<HANDLE>(static_cast<intptr_t>(Scale(clientH_))));
  ::SetPropW(h, L"EkScrollY", reinterpret_cast<HANDLE>(static_cast<intptr_t>(Scale(scrollY_))));
}

void Form::ScrollTo(int logicalY) {
  // Positions run from 0 to the content less the view; a form that does not scroll always sits at
  // 0.
  const int maxY = scrolling_ ? std::max(0, clientH_ - viewH_) : 0;
  const int y = std::clamp(logicalY, 0, maxY);
  // An unchanged position causes no relayout or redraw.
  if (y == scrollY_) return;
  scrollY_ = y;
  UpdateScrollBar();
  // Every control window moves, because each is placed at its logical position less the offset.
  PlaceAll();
  if (hwnd_) ::RedrawWindow(H(hwnd_), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::EnsureVisible(const Control* c) {
  if (!scrolling_ || !c) return;
  const Rect r = c->FormBounds();
  // Leaves an 8-unit margin above or below the control; ScrollTo clamps the result.
  if (r.y < scrollY_) ScrollTo(r.y - 8);
  else if (r.bottom() > scrollY_ + viewH_) ScrollTo(r.bottom() - viewH_ + 8);
}

void Form::SetClientSize(int width, int height) {
  // The anchors see the change in size first; then the window is resized and every control is
  // placed.
  const int dw = width - clientW_, dh = height - clientH_;
  clientW_ = width;
  clientH_ = height;
  if (dw != 0 || dh != 0)
    for (auto& c : controls_)
      if (!c->parent_) ApplyAnchors(c.get(), dw, dh);
  ResizeWindowForClient(nullptr);
  PlaceAll();
}

void Form::SetMinClientSize(int width, int height) {
  minW_ = width;
  minH_ = height;
}

// Called from WM_SIZE with sizes in pixels.
void Form::ClientResized(int pixelW, int pixelH) {
  const int w = Unscale(pixelW), h = Unscale(pixelH);
  if (scrolling_) {
    // The user resized a scrolled form: the width follows as always, the
    // height only changes how much of the content is seen.
    const int dw = w - clientW_;
    clientW_ = w;
    viewH_ = std::min(h, clientH_);
    if (dw != 0)
      for (auto& c : controls_)
        if (!c->parent_) ApplyAnchors(c.get(), dw, 0);
    // Growing the view can leave the offset beyond the new last position.
    if (scrollY_ > clientH_ - viewH_) scrollY_ = clientH_ - viewH_;
    UpdateScrollBar();
    PlaceAll();
    if (handlers_.resized) Guard([&] { handlers_.resized(); });
    if (hwnd_) ::InvalidateRect(H(hwnd_), nullptr, TRUE);
    return;
  }
  // A size that rounds back to the current logical size changes nothing.
  if (w == clientW_ && h == clientH_) return;
  const int dw = w - clientW_, dh = h - clientH_;
  clientW_ = w;
  clientH_ = h;
  for (auto& c : controls_)
    if (!c->parent_) ApplyAnchors(c.get(), dw, dh);
  PlaceAll();
  if (handlers_.resized) Guard([&] { handlers_.resized(); });
  if (hwnd_) ::InvalidateRect(H(hwnd_), nullptr, TRUE);
}

void Form::GetPosition(int& left, int& top) const {
  RECT r{};
  if (hwnd_) ::GetWindowRect(H(hwnd_), &r);
  left = r.left;
  top = r.top;
}

void Form::SetPosition(int left, int top) {
  if (hwnd_) ::SetWindowPos(H(hwnd_), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Rect Form::WindowRect() const {
  RECT r{};
  if (hwnd_) ::GetWindowRect(H(hwnd_), &r);
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Form::CenterOnMonitor() {
  if (!hwnd_) return;
  const Rect w = WindowRect();
  // Centred on the primary screen, as Create does.
  SetPosition((::GetSystemMetrics(SM_CXSCREEN) - w.w) / 2, (::GetSystemMetrics(SM_CYSCREEN) - w.h) / 2);
}

void Form::SetBorderless(bool borderless) {
  borderless_ = borderless;
  if (!hwnd_) return;
  LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
  // Going borderless swaps the caption and sizing frame for the popup style; going back restores
  // the caption, plus the sizing frame for a resizable form.
  if (borderless) style = (style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP;
  else style = (style & ~WS_POPUP) | WS_CAPTION | (resizable_ ? WS_THICKFRAME : 0);
  ::SetWindowLongW(H(hwnd_), GWL_STYLE, style);
  ::SetWindowPos(H(hwnd_), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The frame has changed, so the window is resized to keep the same client area.
  ResizeWindowForClient(nullptr);
}

void Form::StartDrag() {
  if (!hwnd_) return;
  ::ReleaseCapture();
  ::SendMessageW(H(hwnd_), WM_SYSCOMMAND, 0xF012, 0);
}

void Form::SetWaitCursor(bool wait, bool screen) {
  // Stored for WM_SETCURSOR; with screen set, the cursor also changes now instead of at the next
  // mouse move.
  waitCursor_ = wait;
  if (screen) ::SetCursor(::LoadCursorW(nullptr, wait ? IDC_WAIT : IDC_ARROW));
}

void Form::Flash() {
  if (hwnd_) ::FlashWindow(H(hwnd_), TRUE);
}

bool Form::IsForeground() const { return hwnd_ && ::GetForegroundWindow() == H(hwnd_); }

void Form::BringToFront() {
  if (hwnd_) ::SetForegroundWindow(H(hwnd_));
}

void Form::SetBackground(uint32_t color) {
  color_ = color;
  // The old brush is freed as the new one takes its place.
  gdi_->background.reset(::CreateSolidBrush(Ref(color)));
  if (hwnd_) ::InvalidateRect(H(hwnd_), nullptr, TRUE);
}

void Form::ClientToScreenPixels(int x, int y, int& sx, int& sy) const {
  POINT p{Scale(x), Scale(y)};
  if (hwnd_) ::ClientToScreen(H(hwnd_), &p);
  sx = p.x;
  sy = p.y;
}

void Form::PaintBackground(void* dcHandle, const Rect& px, int originX, int originY) {
  if (!dcHandle) return;
  HDC dc = static_cast<HDC>(dcHandle);
  // The origin is added to every edge and passed on to each control's backdrop.
  RECT r{px.x + originX, px.y + originY, px.x + originX + px.w, px.y + originY + px.h};
  ::FillRect(dc, &r, gdi_->background.get());
  // Controls draw clipped to this rectangle, and restoring the saved state removes the clip
  // afterwards.
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  for (auto& c : controls_) c->PaintBackdrop(dc, originX, originY);
  ::RestoreDC(dc, saved);
}

void* Form::Brush(uint32_t color) const {
  // The high byte is dropped, so colours that differ only there share one brush.
  color &= 0xFFFFFFu;
  for (auto& b : gdi_->brushes)
    if (b.color == color) return b.brush.get();
  // The vector owns the brush, and its handle stays valid until the form is destroyed.
  gdi_->brushes.push_back({color, UniqueBrush(::CreateSolidBrush(Ref(color)))});
  return gdi_->brushes.back().brush.get();
}

// Fields are drawn opaque in the palette's field colour, and disabled fields use the disabled text
// colour.
intptr_t Form::FieldColors(void* dcHandle, bool enabled) const {
  HDC dc = static_cast<HDC>(dcHandle);
  ::SetBkMode(dc, OPAQUE);
  ::SetBkColor(dc, Ref(palette_.field));
  ::SetTextColor(dc, Ref(enabled ? palette_.fieldText : palette_.disabledText));
  return reinterpret_cast<intptr_t>(Brush(palette_.field));
}

void Form::SetPalette(const Palette& palette) {
  palette_ = palette;
  // Without a window the palette is only stored; Create applies the dark title bar later.
  if (!hwnd_) return;
  if (palette_.dark) AskForDarkTitleBar(hwnd_);
  for (auto& c : controls_) c->ApplyPalette();
  ::RedrawWindow(H(hwnd_), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

// Text is drawn transparent over the form's background brush, and kNoColor leaves the text colour
// alone.
intptr_t Form::BackgroundColors(void* dcHandle, uint32_t color) const {
  HDC dc = static_cast<HDC>(dcHandle);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetBkColor(dc, Ref(color_));
  if (color != kNoColor) ::SetTextColor(dc, Ref(color));
  return reinterpret_cast<intptr_t>(gdi_->background.get());
}

// Looks for a cached font with this style at the current dpi before creating one.
void* Form::FontHandle(const FontStyle& style) {
  for (auto& f : gdi_->fonts)
    if (f.dpi == dpi_ && f.style == style) return f.font;
  // A negative height asks for the character height of points times dpi over 72; 9 points at 96
  // dpi gives -12.
  UniqueFont owned(::CreateFontW(-::MulDiv(style.points, dpi_, 72), 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL,
                                 style.italic, style.underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, style.face.c_str()));
  // If creation fails, the stock GUI font is cached in its place, so creation is not retried for
  // this style and dpi.
  HFONT font = owned ? owned.get() : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  gdi_->fonts.push_back({style, dpi_, std::move(owned), font});
  return font;
}

Rect Form::MeasureText(const FontStyle& font, const std::wstring& text, int wrapWidth) {
  const WindowDc dc;
  const SelectedObject selected(dc.get(), static_cast<HFONT>(FontHandle(font)));
  // An empty text is measured as one space so it still gets a line's height, but its width is
  // reported as 0. A wrap width of 0 or less turns word breaking off.
  const Rect r = MeasureTextLines(dc.get(), text.empty() ? L" " : text, Scale(wrapWidth),
                                  DT_NOPREFIX | DT_EXPANDTABS | (wrapWidth > 0 ? DT_WORDBREAK : 0));
  return Rect{0, 0, text.empty() ? 0 : ToLogicalCeil(r.w, dpi_), ToLogicalCeil(r.h, dpi_)};
}

void Form::RelayoutForDpi(int dpi, const Rect* suggested) {
  if (dpi <= 0) return;
  dpi_ = dpi;
  // Fonts are applied first, so the window and controls are then sized and placed for the new dpi.
  for (auto& c : controls_) c->ApplyFont();
  ResizeWindowForClient(suggested);
  PlaceAll();
  if (handlers_.dpiChanged) Guard([&] { handlers_.dpiChanged(); });
  if (hwnd_) ::RedrawWindow(H(hwnd_), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form::SetDpiForTesting(int dpi) { RelayoutForDpi(dpi, nullptr); }

// Each control is asked whether it owns the window, so a control is found by any window it claims.
Control* Form::FindByHandle(WindowHandle h) const {
  if (!h) return nullptr;
  for (auto& c : controls_)
    if (c->OwnsWindow(h)) return c.get();
  return nullptr;
}

// Id 0 never matches.
Control* Form::FindById(int id) const {
  for (auto& c : controls_)
    if (id != 0 && c->id() == id) return c.get();
  return nullptr;
}

// Returns the first control with that name, or null.
Control* Form::Find(const std::wstring& name) const {
  for (auto& c : controls_)
    if (c->name() == name) return c.get();
  return nullptr;
}

// The keyDown handler comes first, then a focused control that keeps dialog keys, then Esc and
// Enter. true means the key is consumed and is not dispatched.
bool Form::PreviewKey(int key, bool alt, bool ctrl, bool shift) {
  if (handlers_.keyDown && Guard([&] { return handlers_.keyDown(key, alt, ctrl, shift); })) return true;
  HWND focus = ::GetFocus();
  Control* c = FindByHandle(focus);
  // Such a control gets every key itself, Esc and Enter included.
  if (c && c->KeepsDialogKeys()) return false;
  // Esc runs the cancel handler or, failing that, ends a modal loop with 0; a modeless form
  // without a handler lets the key through.
  if (key == VK_ESCAPE && !alt && !ctrl) {
    if (handlers_.cancel) {
      Guard([&] { handlers_.cancel(); });
      return true;
    }
    if (modal_) {
      EndModal(0);
      return true;
    }
    return false;
  }
  if (key == VK_RETURN && !alt && !ctrl) {
    // The focused control first (links and buttons click, an edit box may take it).
    if (c && c->OnEnterKey()) return true;
    // The default button is clicked only while it is showing and enabled.
    if (defaultButton_ && defaultButton_->IsShowing() && defaultButton_->IsEnabled()) {
      defaultButton_->Click();
      return true;
    }
  }
  return false;
}

// Runs its own message loop until EndModal is called, the window is destroyed or the program
// quits, with the owner disabled in the meantime.
int Form::ShowModal() {
  if (!hwnd_) return 0;
  HWND owner = owner_ ? H(owner_->handle()) : nullptr;
  // The owner is re-enabled afterwards only if it was enabled before, so an owner disabled by an
  // outer modal form stays disabled.
  const bool ownerWasEnabled = owner && ::IsWindowEnabled(owner);
  if (owner) ::EnableWindow(owner, FALSE);
  modal_ = true;
  modalDone_ = false;
  modalResult_ = 0;
  Show(true);
  ::SetForegroundWindow(H(hwnd_));
  // The loop also stops when the form's window is destroyed.
  while (!modalDone_ && hwnd_) {
    MSG msg;
    const BOOL r = ::GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0 || r == -1) {
      // The program is ending: the loop above must see it too.
      ::PostQuitMessage(r == 0 ? static_cast<int>(msg.wParam) : 0);
      modalResult_ = 0;
      break;
    }
    DispatchWindowMessage(&msg);
  }
  modal_ = false;
  if (owner && ownerWasEnabled) ::EnableWindow(owner, TRUE);
  Show(false);
  if (owner) ::SetActiveWindow(owner);
  return modalResult_;
}

void Form::EndModal(int result) {
  modalResult_ = result;
  modalDone_ = true;
  // A null message wakes GetMessageW, so the loop sees modalDone_ at once.
  if (hwnd_) ::PostMessageW(H(hwnd_), WM_NULL, 0, 0);
}

// ----- message dispatch -----

namespace {

// An Alt shortcut the program handled: the release of Alt that follows must
// not open the window's system menu (the system takes a lone Alt for that).
bool g_altShortcutTaken = false;

}  // namespace

// Each message from the program's loops comes through here. The steps are: Alt-release swallowing,
// then form keys through PreviewKey, then dialog navigation, then normal dispatch.
void DispatchWindowMessage(void* m) {
  MSG& msg = *static_cast<MSG*>(m);
  // Only the first Alt release after a handled shortcut is swallowed.
  if (g_altShortcutTaken && (msg.message == WM_SYSKEYUP || msg.message == WM_KEYUP) &&
      (msg.wParam == VK_MENU || msg.wParam == VK_LMENU || msg.wParam == VK_RMENU)) {
    g_altShortcutTaken = false;
    return;
  }
  // The form is found through the root window of the message's target.
  Form* form = FormOfWindow(msg.hwnd);
  // A form under a modal dialog takes no keys.
  if (form && form->handle() && !::IsWindowEnabled(H(form->handle()))) form = nullptr;
  if (form && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
    // For WM_SYSKEYDOWN, bit 29 of lParam is the context code, which is set while Alt is held;
    // other key-down messages read the key state instead.
    const bool alt = msg.message == WM_SYSKEYDOWN ? (msg.lParam & (1 << 29)) != 0 : ::GetKeyState(VK_MENU) < 0;
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool shift = ::GetKeyState(VK_SHIFT) < 0;
    // Set before the handler runs: it may open a dialog whose loop sees the release.
    const bool before = g_altShortcutTaken;
    if (alt) g_altShortcutTaken = true;
    bool handled = false;
    try {
      handled = form->PreviewKey(static_cast<int>(msg.wParam), alt, ctrl, shift);
    } catch (...) {
      HandleEscapedException();
    }
    if (handled) return;
    // Restored when the key was not handled, so a lone Alt still opens the system menu.
    if (alt) g_altShortcutTaken = before;
  }
  // IsDialogMessageW provides Tab, arrow-key and mnemonic navigation, and messages it takes are
  // not dispatched again.
  if (form && form->handle() && ::IsDialogMessageW(H(form->handle()), &msg)) return;
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
}

}  // namespace ek::platform

namespace ek::platform {

int MonitorCount() { return ::GetSystemMetrics(SM_CMONITORS); }
int ScreenHeight() { return ::GetSystemMetrics(SM_CYSCREEN); }

// Gives the monitor nearest the cursor, as its whole area in screen pixels rather than its work
// area.
bool MonitorUnderMouse(Rect& m) {
  POINT p;
  if (!::GetCursorPos(&p)) return false;
  HMONITOR mon = ::MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST);
  MONITORINFO mi{sizeof mi};
  if (!mon || !::GetMonitorInfoW(mon, &mi)) return false;
  m = Rect{mi.rcMonitor.left, mi.rcMonitor.top, mi.rcMonitor.right - mi.rcMonitor.left,
           mi.rcMonitor.bottom - mi.rcMonitor.top};
  return true;
}

}  // namespace ek::platform

