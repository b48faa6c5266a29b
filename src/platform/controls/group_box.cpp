// Group boxes: a frame with a caption behind the controls it holds.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/handles.h"
#include "platform/text_lines.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

GroupBox::GroupBox(Form* form, std::wstring name) : Control(form, std::move(name)) {}

// Adopts the control first, then makes a system BUTTON of group-box style for it, so the caption
// is the window's text.
GroupBox* Form::AddGroupBox(const std::wstring& name, Control* parent, const std::wstring& caption, const Rect& r) {
  auto* c = Adopt(std::make_unique<GroupBox>(this, name), parent, r, caption);
  Finish(c, CreateChild(*this, c->id(), L"BUTTON", BS_GROUPBOX, 0, caption));
  // Sent to the bottom of the z-order so the controls placed over the frame paint on top of it.
  SendToBack(H(c->handle()));
  return c;
}

bool GroupBox::OnMessage(const WindowMessage& m, intptr_t& result) {
  // Only a dark form gets the toolkit's own frame; in a light form WM_PAINT goes on to the
  // system's group box.
  if (m.id == WM_PAINT && m.window == hwnd_ && form_->IsDark()) {
    PaintWindow(H(hwnd_), [this](HDC dc) { PaintDarkFrame(dc); });
    result = 0;
    return true;
  }
  // The frame's inside is the form's background (and what shows through it).
  if (m.id != WM_ERASEBKGND || m.window != hwnd_) return false;
  RECT rc;
  ::GetClientRect(H(m.window), &rc);
  // The form's pixel rectangle at the box's position, with an offset of minus that position, lands
  // form point (px.x, px.y) on the client's (0, 0). A box at pixel (40, 30) thus shows exactly the
  // background the form has under it.
  const Rect px = form_->PixelRect(FormBounds());
  form_->PaintBackground(reinterpret_cast<HDC>(m.wParam), Rect{px.x, px.y, rc.right, rc.bottom}, -px.x, -px.y);
  // Non-zero tells the system the background is erased.
  result = 1;
  return true;
}

// A line in the palette's frame colour, open where the caption sits.
void GroupBox::PaintDarkFrame(void* dcHandle) const {
  HDC dc = static_cast<HDC>(dcHandle);
  RECT rc;
  ::GetClientRect(H(hwnd_), &rc);
  const Palette& p = form_->palette();
  const SelectedObject font(dc, static_cast<HFONT>(fontHandle_));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  const std::wstring caption = Text();
  const Rect need = caption.empty() ? Rect{} : MeasureTextLines(dc, caption, 0, 0);
  // The top line runs through the middle of the caption's first line: a font 16 pixels high puts
  // it at y = 8.
  const int top = tm.tmHeight / 2, captionX = form_->Scale(8);
  const HBRUSH line = static_cast<HBRUSH>(form_->Brush(p.frame));
  // Skips empty or inverted rectangles, so a gap reaching past the right edge draws nothing there.
  auto fill = [&](int l, int t, int r, int b) {
    RECT x{l, t, r, b};
    if (r > l && b > t) ::FillRect(dc, &x, line);
  };
  // With a caption the top line stops 2 pixels before it and resumes 2 past its end: caption at
  // 12, width 50, gives a gap from 10 to 64. Without one both ends are rc.right, so the first fill
  // covers the whole top and the second is empty.
  const int gapL = need.w ? captionX - 2 : rc.right, gapR = need.w ? captionX + need.w + 2 : rc.right;
  fill(0, top, gapL, top + 1);
  fill(gapR, top, rc.right, top + 1);
  // Left side, right side and bottom, each one pixel wide, starting at the top line.
  fill(0, top, 1, rc.bottom);
  fill(rc.right - 1, top, rc.right, rc.bottom);
  fill(0, rc.bottom - 1, rc.right, rc.bottom);
  if (caption.empty()) return;
  ::SetBkMode(dc, TRANSPARENT);
  // Disabled wins over any colour set on the control; otherwise the set colour, else the palette's
  // text colour.
  const uint32_t c = !enabled_ ? p.disabledText : color_ != kNoColor ? color_ : p.text;
  ::SetTextColor(dc, Ref(c));
  DrawTextLines(dc, caption, Rect{captionX, 0, need.w, need.h}, 0);
}

void GroupBox::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_GROUPING;
}

}  // namespace ek::platform
