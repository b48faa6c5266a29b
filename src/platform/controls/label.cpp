// Labels: texts the toolkit paints itself, over the form's background, in
// the font their window was given.
#include <windows.h>
#include <oleacc.h>

#include <algorithm>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/handles.h"
#include "platform/text_lines.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

namespace {

constexpr wchar_t kLabelClass[] = L"EkSetupLabel";
constexpr int kFontSlot = 0;  // the window's extra bytes: the font it paints with

// The class's own procedure answers the font messages as the system's static
// control does; painting is the control's (Label::OnMessage).
LRESULT CALLBACK LabelWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SETFONT:
      ::SetWindowLongPtrW(hwnd, kFontSlot, static_cast<LONG_PTR>(wp));
      if (LOWORD(lp)) ::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return static_cast<LRESULT>(::GetWindowLongPtrW(hwnd, kFontSlot));
    default:
      // Anything the subclass did not answer ends here.
      return ::DefWindowProcW(hwnd, msg, wp, lp);
  }
}

// Measuring (TextExtent) and painting (Paint) both take their flags from here, so the measured
// size matches what is drawn. Tabs always expand; left alignment is the default with no flag, and
// Center and Right exclude each other.
UINT DrawFlags(const LabelOptions& o) {
  UINT f = DT_EXPANDTABS;
  // Without showAccelChar an ampersand is drawn as itself instead of underlining the next letter.
  if (!o.showAccelChar) f |= DT_NOPREFIX;
  if (o.wordWrap) f |= DT_WORDBREAK;
  if (o.align == TextAlign::Center) f |= DT_CENTER;
  if (o.align == TextAlign::Right) f |= DT_RIGHT;
  return f;
}

}  // namespace

const wchar_t* toolkit::LabelClass() {
  // Registered once, on the first call; if registration fails every call returns the system's
  // static class instead.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Redrawn whole on every resize, so centred, right-aligned and wrapped text is laid out again.
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &LabelWindowProc;
    wc.cbWndExtra = sizeof(HFONT);
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kLabelClass;
    return ::RegisterClassExW(&wc) != 0;
  }();
  return registered ? kLabelClass : L"STATIC";
}

Label::Label(Form* form, std::wstring name, LabelOptions options) : Control(form, std::move(name)), options_(options) {}

Label* Form::AddLabel(const std::wstring& name, Control* parent, const std::wstring& text, const Rect& r,
                      const LabelOptions& options) {
  auto* c = Adopt(std::make_unique<Label>(this, name, options), parent, r, text);
  // The styles say how the text is laid out, for whoever reads the window.
  DWORD style = options.align == TextAlign::Center ? SS_CENTER
                : options.align == TextAlign::Right ? SS_RIGHT
                : options.wordWrap                  ? SS_LEFT
                                                    : SS_LEFTNOWORDWRAP;
  // No prefix in the style either, matching DT_NOPREFIX in the drawing flags.
  if (!options.showAccelChar) style |= SS_NOPREFIX;
  HWND h = CreateChild(*this, c->id(), LabelClass(), style, 0, text);
  // Set only when the window exists; the value is just a marker that test drivers read.
  if (h && options.alignBottom) ::SetPropW(h, kBottomProp, reinterpret_cast<HANDLE>(1));
  // With a null handle Finish returns the control without attaching anything.
  return Finish(c, h);
}

void Label::SetText(const std::wstring& text) {
  if (!hwnd_) return;
  ::SetWindowTextW(H(hwnd_), text.c_str());
  // Resized before the repaint, so the new text is painted at its new size.
  FitToText();
  Repaint();
}

void Label::SetShowAccelChar(bool on) {
  options_.showAccelChar = on;
  // The option is kept even without a window, so later measuring and painting use it; Link
  // overrides ApplyPrefixStyle to do nothing.
  if (hwnd_) ApplyPrefixStyle(on);
  FitToText();
  Repaint();
}

void Label::ApplyPrefixStyle(bool shown) {
  LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
  style = shown ? (style & ~SS_NOPREFIX) : (style | SS_NOPREFIX);
  ::SetWindowLongW(H(hwnd_), GWL_STYLE, style);
}

void* Label::PaintFont() const {
  // Prefers the font the window was sent, which LabelWindowProc answers from its extra bytes; with
  // no window or no font yet, the form's font for font_.
  if (hwnd_)
    if (auto font = reinterpret_cast<HFONT>(::SendMessageW(H(hwnd_), WM_GETFONT, 0, 0))) return font;
  return form_->FontHandle(font_);
}

Rect Label::TextExtent() const {
  const std::wstring t = Text();
  const WindowDc dc;
  const SelectedObject font(dc.get(), static_cast<HFONT>(PaintFont()));
  const int dpi = form_->Dpi();
  // Measured in pixels at the label's scaled width, with the same flags Paint uses; an empty text
  // is measured as one space so it still gets one line's height.
  const Rect r = MeasureTextLines(dc.get(), t.empty() ? L" " : t, form_->Scale(bounds_.w), DrawFlags(options_));
  // Back to logical units, rounded up: 121 pixels at 144 dpi gives (11616 + 143) / 144 = 81. An
  // empty text is 0 wide.
  return Rect{0, 0, t.empty() ? 0 : ToLogicalCeil(r.w, dpi), ToLogicalCeil(r.h, dpi)};
}

// Measured again in the new font, then painted in it.
void Label::ApplyFont() {
  Control::ApplyFont();
  Repaint();
}

void Label::FitToText() {
  // Only auto-sized labels with a window resize; x and y stay, and Place moves the window to the
  // new size.
  if (!options_.autoSize || !hwnd_) return;
  const Rect e = TextExtent();
  bounds_.w = e.w;
  bounds_.h = e.h;
  Place();
}

uint32_t Label::DefaultTextColor() const {
  // Dark forms take the palette's text colour, light ones the system's window text colour.
  return form_->IsDark() ? form_->palette().text : SystemColor(kColorWindowText);
}

void Label::Paint(void* dcHandle) {
  HDC dc = static_cast<HDC>(dcHandle);
  RECT rc;
  ::GetClientRect(H(hwnd_), &rc);
  const int w = rc.right, h = rc.bottom;
  // A window with no area has nothing to draw.
  if (w <= 0 || h <= 0) return;
  // Drawn off screen first: the background and the text reach the window at once.
  const UniqueMemoryDc mem(::CreateCompatibleDC(dc));
  const UniqueBitmap bmp(::CreateCompatibleBitmap(dc, w, h));
  const SelectedObject bitmap(mem.get(), bmp.get());
  const Rect px = form_->PixelRect(FormBounds());
  // The form's background at the label's own place, offset so it lines up with what the form
  // paints around the label.
  form_->PaintBackground(mem.get(), Rect{px.x, px.y, w, h}, -px.x, -px.y);
  const SelectedObject font(mem.get(), static_cast<HFONT>(PaintFont()));
  ::SetBkMode(mem.get(), TRANSPARENT);
  uint32_t c = color_ == kNoColor ? DefaultTextColor() : color_;
  // Disabled wins over any colour set on the control.
  if (!enabled_) c = form_->IsDark() ? form_->palette().disabledText : SystemColor(COLOR_GRAYTEXT);
  ::SetTextColor(mem.get(), Ref(c));
  const std::wstring t = Text();
  const UINT flags = DrawFlags(options_);
  Rect box{0, 0, w, h};
  // Bottom alignment moves the text down by the space it leaves: 40 pixels high with 16 of text
  // starts at y = 24. A taller text is clamped to start at the top.
  if (options_.alignBottom) box.y = std::max(0, h - MeasureTextLines(mem.get(), t, w, flags).h);
  DrawTextLines(mem.get(), t, box, flags);
  // The focus rectangle covers the whole client area.
  if (ShowsFocus()) {
    RECT fr{0, 0, w, h};
    ::DrawFocusRect(mem.get(), &fr);
  }
  ::BitBlt(dc, 0, 0, w, h, mem.get(), 0, 0, SRCCOPY);
}

bool Label::OnMessage(const WindowMessage& m, intptr_t& result) {
  switch (m.id) {
    case WM_PAINT:
      PaintWindow(H(m.window), [this](HDC dc) { Paint(dc); });
      result = 0;
      return true;
    case WM_PRINTCLIENT:  // as the static control answers it: the text into the given DC
      Paint(reinterpret_cast<HDC>(m.wParam));
      result = 0;
      return true;
    case WM_NCHITTEST:
      // A text lets the mouse through to what lies below (the logo drags).
      result = HTTRANSPARENT;
      return true;
    // Paint fills every pixel itself, so erasing is skipped and reported done.
    case WM_ERASEBKGND:
      result = 1;
      return true;
    default:
      return false;
  }
}

void Label::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  // The base facts first, then the role is replaced with static text.
  facts.role = ROLE_SYSTEM_STATICTEXT;
}

}  // namespace ek::platform
