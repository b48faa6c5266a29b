// The drawing that the system's controls do not offer in dark colours:
// check marks, check boxes and radio buttons, and the frames of fields.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/common_controls.h"
#include "platform/controls/toolkit.h"
#include "platform/handles.h"
#include "platform/text_lines.h"
#include "platform/window.h"

namespace ek::platform::toolkit::dark {

namespace {

HBRUSH BrushOf(const Form& form, uint32_t color) { return static_cast<HBRUSH>(form.Brush(color)); }

std::wstring WindowText(HWND hwnd) {
  const int n = ::GetWindowTextLengthW(hwnd);
  // The buffer is one longer than the reported length so there is room for the terminator; a
  // negative length counts as zero.
  std::wstring t(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
  // The string is cut to the count actually copied, which can be less than the length reported.
  t.resize(static_cast<size_t>(std::max(::GetWindowTextW(hwnd, t.data(), n + 1), 0)));
  return t;
}

}  // namespace

void DrawMark(HDC dc, const RECT& box, bool radio, bool checked, bool enabled, const Palette& p, int dpi) {
  // A disabled mark is filled with the window colour, and its edge is the accent colour only when
  // checked and enabled.
  const UniqueBrush fill(::CreateSolidBrush(Ref(enabled ? p.field : p.window)));
  const UniquePen edge(::CreatePen(PS_SOLID, 1, Ref(checked && enabled ? p.accent : p.frame)));
  const SelectedObject brush(dc, fill.get());
  const SelectedObject pen(dc, edge.get());
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (radio) {
    ::Ellipse(dc, box.left, box.top, box.right, box.bottom);
    if (!checked) return;
    const UniqueBrush dot(::CreateSolidBrush(Ref(enabled ? p.accent : p.disabledText)));
    const UniquePen none(::CreatePen(PS_NULL, 0, 0));
    const SelectedObject dotBrush(dc, dot.get());
    const SelectedObject nonePen(dc, none.get());
    // The dot is inset 30% of the width, and at least 3. In a 13-pixel circle it spans 3 to 11,
    // because Ellipse leaves out its right and bottom edges.
    const int inset = std::max(3, w * 3 / 10);
    ::Ellipse(dc, box.left + inset, box.top + inset, box.right - inset + 1, box.bottom - inset + 1);
    return;
  }
  ::Rectangle(dc, box.left, box.top, box.right, box.bottom);
  if (!checked) return;
  // The tick's width follows the dpi and never drops below 2: it is 2 at 96 dpi, 3 at 144 and 4 at
  // 192.
  const int thick = std::max(2, ::MulDiv(2, dpi, 96));
  const UniquePen tick(::CreatePen(PS_SOLID, thick, Ref(enabled ? p.fieldText : p.disabledText)));
  const SelectedObject tickPen(dc, tick.get());
  // The tick's points are fractions of the box: in a 13-pixel box at the origin they are (2,6),
  // (5,9) and (10,3).
  const POINT pts[3] = {{box.left + w * 22 / 100, box.top + h * 52 / 100},
                        {box.left + w * 42 / 100, box.top + h * 72 / 100},
                        {box.left + w * 78 / 100, box.top + h * 28 / 100}};
  ::Polyline(dc, pts, 3);
}

namespace {

void PaintCheckButton(HWND hwnd, Form& form, bool radio) {
  PaintWindow(hwnd, [&](HDC dc) {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    const int w = rc.right, h = rc.bottom;
    if (w <= 0 || h <= 0) return;
    const Palette& p = form.palette();
    const int dpi = form.Dpi();
    // Everything is drawn into a memory bitmap and copied once with BitBlt, so the screen shows
    // only the finished picture.
    const UniqueMemoryDc mem(::CreateCompatibleDC(dc));
    const UniqueBitmap bmp(::CreateCompatibleBitmap(dc, w, h));
    const SelectedObject bitmap(mem.get(), bmp.get());
    POINT at{0, 0};
    ::MapWindowPoints(hwnd, H(form.handle()), &at, 1);
    form.PaintBackground(mem.get(), Rect{at.x, at.y, w, h}, -at.x, -at.y);
    const SelectedObject font(mem.get(), reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(mem.get(), &tm);
    const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
    // BS_VCENTER covers both BS_TOP and BS_BOTTOM, so only exactly BS_TOP counts as top-aligned
    // (AddCheckBox sets it for wrapped boxes).
    const bool top = (style & BS_VCENTER) == BS_TOP;
    const bool enabled = ::IsWindowEnabled(hwnd) != FALSE;
    const LRESULT state = ::SendMessageW(hwnd, BM_GETSTATE, 0, 0);
    // The box is 13 units: 13 pixels at 96 dpi, 20 at 144 (MulDiv rounds 19.5 up), 26 at 192.
    const int box = ::MulDiv(13, dpi, 96);
    // A top-aligned box is centred on the first text line, any other on the whole height, and it
    // is never placed above 0.
    const int boxTop = std::max(0, top ? (static_cast<int>(tm.tmHeight) - box) / 2 : (h - box) / 2);
    Palette mark = p;
    // A pressed button fills its mark with the pressed colour, through a copied palette.
    if (state & BST_PUSHED) mark.field = p.pressed;
    DrawMark(mem.get(), RECT{0, boxTop, box, boxTop + box}, radio, (state & BST_CHECKED) != 0, enabled, mark, dpi);

    const std::wstring text = WindowText(hwnd);
    const int textX = box + ::MulDiv(4, dpi, 96);
    const int textW = std::max(0, w - textX);
    const unsigned flags = (style & BS_MULTILINE) ? DT_WORDBREAK : 0;
    const Rect need = MeasureTextLines(mem.get(), text, textW, flags);
    const int textY = top ? 0 : (h - need.h) / 2;
    ::SetBkMode(mem.get(), TRANSPARENT);
    ::SetTextColor(mem.get(), Ref(enabled ? p.text : p.disabledText));
    DrawTextLines(mem.get(), text, Rect{textX, textY, textW, need.h}, flags);
    if (::GetFocus() == hwnd && !text.empty()) {
      // The focus rectangle surrounds only the text, one pixel wider on each side, and is clipped
      // to the client area.
      RECT f{textX - 1, textY, std::min(w, textX + need.w + 1), std::min(h, textY + need.h)};
      ::DrawFocusRect(mem.get(), &f);
    }
    ::BitBlt(dc, 0, 0, w, h, mem.get(), 0, 0, SRCCOPY);
  });
}

// The system's button paints itself outside WM_PAINT when its state
// changes: after such a message the window is painted again by its control.
bool RepaintAfterStateChange(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, intptr_t& result) {
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_UPDATEUISTATE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CAPTURECHANGED:
    case BM_SETSTATE:
    case BM_SETCHECK:
    case BM_CLICK:
      // The window can be gone after the default handling, for instance when a click handler
      // closes it, so it is checked before the immediate repaint.
      result = comctl::DefSubclassProc(hwnd, msg, wp, lp);
      if (::IsWindow(hwnd)) {
        ::InvalidateRect(hwnd, nullptr, FALSE);
        ::UpdateWindow(hwnd);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

bool AnswerCheckButton(const WindowMessage& m, Form& form, bool radio, intptr_t& result) {
  // A light form handles nothing here, and the system draws.
  if (!form.IsDark()) return false;
  HWND hwnd = H(m.window);
  switch (m.id) {
    case WM_PAINT:
      PaintCheckButton(hwnd, form, radio);
      result = 0;
      return true;
    case WM_ERASEBKGND:
      // Erasing reports done because WM_PAINT covers every pixel from the memory bitmap.
      result = 1;
      return true;
    default:
      return RepaintAfterStateChange(hwnd, m.id, m.wParam, m.lParam, result);
  }
}

namespace {

void PaintFieldEdge(HWND hwnd, const Form& form) {
  const WindowDc dc(hwnd, true);
  if (!dc.get()) return;
  // The window's whole rectangle, moved to start at 0,0, so the two frames cover the window's
  // outer two pixels.
  RECT r;
  ::GetWindowRect(hwnd, &r);
  ::OffsetRect(&r, -r.left, -r.top);
  const Palette& p = form.palette();
  ::FrameRect(dc.get(), &r, BrushOf(form, p.frame));
  ::InflateRect(&r, -1, -1);
  ::FrameRect(dc.get(), &r, BrushOf(form, p.field));
}

}  // namespace

bool AnswerFieldFrame(const WindowMessage& m, const Form& form, intptr_t& result) {
  if (m.id != WM_NCPAINT || !form.IsDark()) return false;
  // The system's non-client painting runs first, and then the two-pixel frame is drawn over its
  // edge.
  result = comctl::DefSubclassProc(H(m.window), m.id, m.wParam, m.lParam);
  PaintFieldEdge(H(m.window), form);
  return true;
}

}  // namespace ek::platform::toolkit::dark
