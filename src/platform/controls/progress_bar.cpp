// Progress bars, in percent.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

ProgressBar::ProgressBar(Form* form, std::wstring name) : Control(form, std::move(name)) {}

ProgressBar* Form::AddProgressBar(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<ProgressBar>(this, name), parent, r, L"");
  Finish(c, CreateChild(*this, c->id(), PROGRESS_CLASSW, 0, 0, L""));
  // A 0 to 100 range makes the position a percent; set only when the window was made.
  if (c->handle()) ::SendMessageW(H(c->handle()), PBM_SETRANGE32, 0, 100);
  return c;
}

void ProgressBar::SetPosition(int percent) {
  // An unchanged value sends nothing. position_ is kept even without a window, and the dark
  // painting draws from it.
  if (percent == position_) return;
  position_ = percent;
  if (hwnd_) ::SendMessageW(H(hwnd_), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

// A palette switch must repaint, since only dark forms are painted by the toolkit.
void ProgressBar::ApplyPalette() { Repaint(); }

// In a dark form the toolkit draws the bar: a themed bar keeps the theme's
// colours whatever it is told. The palette's accent on a framed field.
bool ProgressBar::OnMessage(const WindowMessage& m, intptr_t& result) {
  // In a light form every message goes to the system's themed bar.
  if (!form_->IsDark()) return false;
  if (m.id == WM_ERASEBKGND) {
    // The painting below fills the whole client area, so erasing is skipped.
    result = 1;
    return true;
  }
  if (m.id != WM_PAINT) return false;
  PaintWindow(H(m.window), [this](HDC dc) {
    RECT r;
    ::GetClientRect(H(hwnd_), &r);
    const Palette& p = form_->palette();
    ::FillRect(dc, &r, static_cast<HBRUSH>(form_->Brush(p.field)));
    RECT bar = r;
    ::InflateRect(&bar, -1, -1);
    // Inside a one-pixel border, the bar's width is the inner width times the clamped percent: 198
    // pixels at 37% gives 198 * 37 / 100 = 73. Values below 0 or above 100 are clamped.
    bar.right = bar.left + static_cast<LONG>((bar.right - bar.left) * std::clamp(position_, 0, 100) / 100);
    // At 0% the bar is empty and no accent is drawn.
    if (bar.right > bar.left) ::FillRect(dc, &bar, static_cast<HBRUSH>(form_->Brush(p.accent)));
    ::FrameRect(dc, &r, static_cast<HBRUSH>(form_->Brush(p.frame)));
  });
  result = 0;
  return true;
}

void ProgressBar::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_PROGRESSBAR;
}

}  // namespace ek::platform
