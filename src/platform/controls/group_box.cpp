// Group boxes: a frame with a caption behind the controls it holds.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

GroupBox::GroupBox(Form* form, std::wstring name) : Control(form, std::move(name)) {}

GroupBox* Form::AddGroupBox(const std::wstring& name, Control* parent, const std::wstring& caption, const Rect& r) {
  auto* c = Adopt(std::make_unique<GroupBox>(this, name), parent, r, caption);
  Finish(c, CreateChild(*this, c->id(), L"BUTTON", BS_GROUPBOX, 0, caption));
  SendToBack(H(c->handle()));
  return c;
}

bool GroupBox::OnMessage(const WindowMessage& m, intptr_t& result) {
  // The frame's inside is the form's background (and what shows through it).
  if (m.id != WM_ERASEBKGND || m.window != hwnd_) return false;
  RECT rc;
  ::GetClientRect(H(m.window), &rc);
  const Rect px = form_->PixelRect(FormBounds());
  form_->PaintBackground(reinterpret_cast<HDC>(m.wParam), Rect{px.x, px.y, rc.right, rc.bottom}, -px.x, -px.y);
  result = 1;
  return true;
}

void GroupBox::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_GROUPING;
}

}  // namespace ek::platform
