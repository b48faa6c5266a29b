// Push buttons, with text or (owner-drawn) a picture.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

Button::Button(Form* form, std::wstring name, std::function<void()> onClick)
    : Control(form, std::move(name)), onClick_(std::move(onClick)) {}

Button* Form::AddButton(const std::wstring& name, Control* parent, const std::wstring& text, const Rect& r,
                        std::function<void()> onClick) {
  auto* c = Adopt(std::make_unique<Button>(this, name, std::move(onClick)), parent, r, text);
  return Finish(c, CreateChild(*this, c->id(), L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, text));
}

void Button::Click() {
  if (enabled_ && IsShowing()) RunGuarded(onClick_);
}

void Button::SetShield(bool on) {
  shield_ = on;
  if (!hwnd_) return;
  ::SendMessageW(H(hwnd_), BCM_SETSHIELD, 0, on ? TRUE : FALSE);
  if (on) ::SetPropW(H(hwnd_), kShieldProp, reinterpret_cast<HANDLE>(1));
  else ::RemovePropW(H(hwnd_), kShieldProp);
}

void Button::SetWordWrap(bool on) {
  if (!hwnd_) return;
  LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
  style = on ? (style | BS_MULTILINE) : (style & ~BS_MULTILINE);
  ::SetWindowLongW(H(hwnd_), GWL_STYLE, style);
  Repaint();
}

void Button::SetPicture(const Image& image) {
  picture_ = image;
  if (!hwnd_) return;
  LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
  style = (style & ~0x0F) | BS_OWNERDRAW;
  ::SetWindowLongW(H(hwnd_), GWL_STYLE, style);
  Repaint();
}

bool Button::OnCommand(WindowHandle, int code) {
  if (code != BN_CLICKED) return false;
  Click();
  return true;
}

bool Button::OnEnterKey() {
  Click();
  return true;
}

// Only a button with a picture is owner-drawn.
bool Button::OnDrawItem(void* item) {
  auto* di = static_cast<DRAWITEMSTRUCT*>(item);
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  const Rect px = form_->PixelRect(FormBounds());
  if (flat_) {
    form_->PaintBackground(dc, Rect{px.x, px.y, r.right - r.left, r.bottom - r.top}, -px.x, -px.y);
    if (di->itemState & ODS_SELECTED) ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  } else {
    ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | ((di->itemState & ODS_SELECTED) ? DFCS_PUSHED : 0));
  }
  if (picture_.valid()) {
    // Pictures of buttons are made at the screen's scale already.
    const int w = picture_.width(), h = picture_.height();
    const int x = (r.right - r.left - w) / 2 + ((di->itemState & ODS_SELECTED) ? 1 : 0);
    const int y = (r.bottom - r.top - h) / 2 + ((di->itemState & ODS_SELECTED) ? 1 : 0);
    picture_.Draw(dc, x, y, w, h, false);
  }
  if (di->itemState & ODS_FOCUS) {
    RECT f = r;
    ::InflateRect(&f, -2, -2);
    ::DrawFocusRect(dc, &f);
  }
  return true;
}

void Button::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_PUSHBUTTON;
}

}  // namespace ek::platform
