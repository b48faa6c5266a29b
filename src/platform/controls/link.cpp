// Links: labels in an owner-drawn button, so that Tab reaches them and Enter
// and Space click them.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

Link::Link(Form* form, std::wstring name, std::function<void()> onClick)
    : Label(form, std::move(name), LabelOptions{}), onClick_(std::move(onClick)) {}

Link* Form::AddLink(const std::wstring& name, Control* parent, const std::wstring& text, int x, int y,
                    std::function<void()> onClick) {
  auto* c = Adopt(std::make_unique<Link>(this, name, std::move(onClick)), parent, Rect{x, y, 0, 0}, text);
  return Finish(c, CreateChild(*this, c->id(), L"BUTTON", BS_OWNERDRAW | WS_TABSTOP | WS_GROUP, 0, text));
}

void Link::Click() {
  if (enabled_ && IsShowing()) RunGuarded(onClick_);
}

void Link::SetActive(bool active) {
  active_ = active;
  if (hwnd_) {
    LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
    style = active ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    ::SetWindowLongW(H(hwnd_), GWL_STYLE, style);
  }
  Repaint();
}

// The window is a button: the static styles of a label mean other things there.
void Link::ApplyPrefixStyle(bool) {}

uint32_t Link::DefaultTextColor() const {
  if (!active_) return Label::DefaultTextColor();
  return LinkColorOn(form_->Background(), form_->IsDark() ? form_->palette().link : SystemColor(kColorHotLight));
}

bool Link::OnCommand(WindowHandle, int code) {
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

bool Link::OnDrawItem(void* drawItem) {
  // Owner-drawn: the label's own painting into the item's DC.
  Paint(static_cast<DRAWITEMSTRUCT*>(drawItem)->hDC);
  return true;
}

bool Link::OnSetCursor() {
  if (!active_) return false;
  ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
  return true;
}

bool Link::OnEnterKey() {
  Click();
  return true;
}

bool Link::OnMessage(const WindowMessage& m, intptr_t&) {
  // The focus rectangle comes and goes with the focus.
  if (m.id == WM_SETFOCUS || m.id == WM_KILLFOCUS) ::InvalidateRect(H(m.window), nullptr, FALSE);
  return false;
}

void Link::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = active_ ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_STATICTEXT;
}

}  // namespace ek::platform
