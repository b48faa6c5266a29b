// Progress bars, in percent.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

ProgressBar::ProgressBar(Form* form, std::wstring name) : Control(form, std::move(name)) {}

ProgressBar* Form::AddProgressBar(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<ProgressBar>(this, name), parent, r, L"");
  Finish(c, CreateChild(*this, c->id(), PROGRESS_CLASSW, 0, 0, L""));
  if (c->handle()) ::SendMessageW(H(c->handle()), PBM_SETRANGE32, 0, 100);
  return c;
}

void ProgressBar::SetPosition(int percent) {
  if (percent == position_) return;
  position_ = percent;
  if (hwnd_) ::SendMessageW(H(hwnd_), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void ProgressBar::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_PROGRESSBAR;
}

}  // namespace ek::platform
