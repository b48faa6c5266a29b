/*
 * Lays text out in lines as DrawText does, then measures or draws those lines from one set of
 * advances. Split cuts the text at line ends and resolves tabs and the accelerator prefix.
 * BreakLines gets each character's cumulative extent in the DC's font and chooses the break
 * points, and Layout runs both over every paragraph. MeasureTextLines takes the widest line, and
 * the line count times the font height. DrawTextLines places each character at an advance taken
 * from the same extents, so a box sized by the one fits what the other draws.
 */
#include "platform/text_lines.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/handles.h"

namespace ek::platform {

namespace {

struct Line {
  size_t begin = 0, end = 0;  // in the paragraph's text
  int width = 0;
};

struct Paragraph {
  std::wstring text;
  std::vector<int> extents;  // the width of text[0..i] for each i
  std::vector<Line> lines;
  size_t underline = std::wstring::npos;  // the accelerator's letter
  // Width of text[a..b) as a difference of cumulative extents; with extents {7,14,20}, Width(1,3)
  // = 20 - 7 = 13.
  [[nodiscard]] int Width(size_t a, size_t b) const {
    if (b <= a) return 0;
    return extents[b - 1] - (a ? extents[a - 1] : 0);
  }
};

// The paragraphs between line ends, with the prefix and tabs resolved.
std::vector<Paragraph> Split(const std::wstring& text, unsigned flags) {
  // Starts with one paragraph, so an empty text still gives one empty line, and a trailing line
  // end gives a final empty paragraph.
  std::vector<Paragraph> out(1);
  const bool prefix = !(flags & DT_NOPREFIX);
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    Paragraph& p = out.back();
    if (c == L'\r' || c == L'\n') {
      if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out.emplace_back();
    } else if (c == L'\t' && (flags & DT_EXPANDTABS)) {
      // Pads to the next multiple of 8 characters of this paragraph: with 3 characters before the
      // tab, 5 spaces are added.
      p.text.append(8 - p.text.size() % 8, L' ');
    } else if (c == L'&' && prefix) {
      if (i + 1 >= text.size()) break;  // a lone prefix at the end shows nothing
      // Only the first single-prefixed letter is marked; "&&" keeps one "&" and marks nothing.
      if (text[i + 1] != L'&' && p.underline == std::wstring::npos) p.underline = p.text.size();
      p.text.push_back(text[++i]);
    } else {
      p.text.push_back(c);
    }
  }
  return out;
}

// Line by line as DrawText breaks them: at the last space that lets the line
// fit (the spaces at a break belong to no line); a word wider than the line
// stays whole on its own line.
void BreakLines(HDC dc, Paragraph& p, int wrapWidth, bool wrap) {
  const size_t n = p.text.size();
  p.extents.assign(n, 0);
  if (n) {
    SIZE size{};
    ::GetTextExtentExPointW(dc, p.text.c_str(), static_cast<int>(n), 0, nullptr, p.extents.data(), &size);
  }
  if (!wrap || n == 0) {
    p.lines.push_back({0, n, p.Width(0, n)});
    return;
  }
  size_t start = 0;
  while (true) {
    size_t end = std::wstring::npos;
    for (size_t k = start + 1; k <= n; ++k) {
      // A candidate break sits at the text's end or at the first space after a word, so the
      // measured width leaves out the spaces at the break.
      const bool wordEnd = k == n || (p.text[k] == L' ' && p.text[k - 1] != L' ');
      if (!wordEnd) continue;
      // Once a break exists, the first word that overflows ends the line at the earlier break.
      if (end != std::wstring::npos && p.Width(start, k) > wrapWidth) break;
      end = k;
      if (p.Width(start, k) > wrapWidth) break;  // the first word alone
    }
    if (end == std::wstring::npos) end = n;
    p.lines.push_back({start, end, p.Width(start, end)});
    size_t next = end;
    while (next < n && p.text[next] == L' ') ++next;
    if (next >= n) break;
    start = next;
  }
}

std::vector<Paragraph> Layout(HDC dc, const std::wstring& text, int wrapWidth, unsigned flags) {
  auto paragraphs = Split(text, flags);
  for (auto& p : paragraphs) BreakLines(dc, p, wrapWidth, (flags & DT_WORDBREAK) != 0);
  return paragraphs;
}

int LineHeight(HDC dc) {
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  return tm.tmHeight;
}

}  // namespace

Rect MeasureTextLines(void* dcHandle, const std::wstring& text, int wrapWidth, unsigned flags) {
  HDC dc = static_cast<HDC>(dcHandle);
  int width = 0, lines = 0;
  for (const auto& p : Layout(dc, text, wrapWidth, flags))
    for (const auto& l : p.lines) {
      width = std::max(width, l.width);
      ++lines;
    }
  return Rect{0, 0, width, lines * LineHeight(dc)};
}

void DrawTextLines(void* dcHandle, const std::wstring& text, const Rect& box, unsigned flags) {
  HDC dc = static_cast<HDC>(dcHandle);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  const UINT oldAlign = ::SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  int y = box.y;
  std::vector<int> dx;
  for (const auto& p : Layout(dc, text, box.w, flags)) {
    for (const auto& l : p.lines) {
      int x = box.x;
      if (flags & DT_CENTER) x += (box.w - l.width) / 2;
      else if (flags & DT_RIGHT) x += box.w - l.width;
      const size_t len = l.end - l.begin;
      dx.resize(len);
      // Each glyph's advance comes from the extents, so the drawn line is exactly as wide as the
      // one measured.
      for (size_t i = 0; i < len; ++i) dx[i] = p.Width(l.begin + i, l.begin + i + 1);
      if (len) ::ExtTextOutW(dc, x, y, 0, nullptr, p.text.c_str() + l.begin, static_cast<UINT>(len), dx.data());
      if (p.underline >= l.begin && p.underline < l.end) {
        const int ux = x + p.Width(l.begin, p.underline);
        const int thickness = std::max(1, static_cast<int>(tm.tmHeight) / 16);
        RECT u{ux, y + tm.tmAscent + 1, ux + p.Width(p.underline, p.underline + 1), y + tm.tmAscent + 1 + thickness};
        const UniqueBrush pen(::CreateSolidBrush(::GetTextColor(dc)));
        ::FillRect(dc, &u, pen.get());
      }
      y += tm.tmHeight;
    }
  }
  ::SetTextAlign(dc, oldAlign);
}

}  // namespace ek::platform
