// Whether a text, drawn as a control paints it, leaves the control's box:
// the text is drawn into a bitmap with room on every side, in the control's
// own font and flags, and every pixel of ink is looked at. Measuring is not
// enough: a drawing may put its glyphs a few pixels off its own measure.
#pragma once

#include <windows.h>

#include <string>

#include "platform/text_lines.h"

namespace probe {

// How the control draws its text into `box`.
using TextPainter = void (*)(HDC dc, const std::wstring& text, const RECT& box, unsigned flags);

struct Ink {
  bool any = false;
  RECT extent{};  // relative to the box's top left corner
};

inline Ink InkOf(HFONT font, const std::wstring& text, int width, int height, unsigned flags, TextPainter paint) {
  Ink ink;
  if (width <= 0 || height <= 0 || text.empty()) return ink;
  const int pad = 64;
  const int w = width + 2 * pad, h = height + 2 * pad;
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = ::SelectObject(dc, bmp);
  HGDIOBJ oldFont = ::SelectObject(dc, font);
  RECT all{0, 0, w, h};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(0, 0, 0));
  paint(dc, text, RECT{pad, pad, pad + width, pad + height}, flags);
  ::GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  RECT e{w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[static_cast<size_t>(y) * w + x] & 0xFFFFFFu) != 0xFFFFFFu) {
        e.left = x < e.left ? x : e.left;
        e.top = y < e.top ? y : e.top;
        e.right = x + 1 > e.right ? x + 1 : e.right;
        e.bottom = y + 1 > e.bottom ? y + 1 : e.bottom;
      }
  ::SelectObject(dc, oldFont);
  ::SelectObject(dc, oldBmp);
  ::DeleteObject(bmp);
  ::DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  if (e.right < 0) return ink;
  ink.any = true;
  ink.extent = RECT{e.left - pad, e.top - pad, e.right - pad, e.bottom - pad};
  return ink;
}

// True when some ink falls outside the box of `width` x `height`.
inline bool InkLeavesBox(HFONT font, const std::wstring& text, int width, int height, unsigned flags,
                         TextPainter paint) {
  const Ink ink = InkOf(font, text, width, height, flags, paint);
  return ink.any && (ink.extent.left < 0 || ink.extent.top < 0 || ink.extent.right > width ||
                     ink.extent.bottom > height);
}

// A label's drawing: its lines at their measured advances.
inline void PaintAsLabel(HDC dc, const std::wstring& text, const RECT& box, unsigned flags) {
  ek::platform::DrawTextLines(dc, text, ek::platform::Rect{box.left, box.top, box.right - box.left, box.bottom - box.top},
                              flags);
}

}  // namespace probe
