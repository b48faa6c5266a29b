// Push buttons, with text or (owner-drawn) a picture.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>

#include "platform/accessible.h"
#include "platform/handles.h"
#include "platform/text_lines.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

namespace {

constexpr WORD kShieldIcon = 32518;  // IDI_SHIELD

// The system's shield at a size (shared: never destroyed).
HICON ShieldIcon(int size) {
  // With no module, the resource number names a system icon. LR_SHARED hands out the system's
  // copy, so a caller must not destroy it.
  return static_cast<HICON>(::LoadImageW(nullptr, MAKEINTRESOURCEW(kShieldIcon), IMAGE_ICON, size, size, LR_SHARED));
}

}  // namespace

Button::Button(Form* form, std::wstring name, std::function<void()> onClick)
    : Control(form, std::move(name)), onClick_(std::move(onClick)) {}

Button* Form::AddButton(const std::wstring& name, Control* parent, const std::wstring& text, const Rect& r,
                        std::function<void()> onClick) {
  auto* c = Adopt(std::make_unique<Button>(this, name, std::move(onClick)), parent, r, text);
  // Each button starts as a plain push button; ApplyPalette can switch it to owner-draw. WS_GROUP
  // gives each button its own group for the arrow keys.
  return Finish(c, CreateChild(*this, c->id(), L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, text));
}

void Button::Click() {
  // A click on a disabled or hidden button does nothing, whether it comes from BN_CLICKED or from
  // Enter through OnEnterKey.
  if (enabled_ && IsShowing()) RunGuarded(onClick_);
}

void Button::SetShield(bool on) {
  // The flag is stored even without a window, so OnDrawItem and ShowShieldImage still see it.
  shield_ = on;
  if (!hwnd_) return;
  ::SendMessageW(H(hwnd_), BCM_SETSHIELD, 0, on ? TRUE : FALSE);
  ShowShieldImage();
}

// Not every system draws the shield it was told of (Wine does not): the
// shield is the button's image too, at the form's dpi.
void Button::ShowShieldImage() {
  // A picture takes the button's image slot, so the shield image is set only on text buttons.
  if (!hwnd_ || picture_.valid()) return;
  // Turning the shield off sends a null icon, which clears the image.
  const HICON icon = shield_ ? ShieldIcon(form_->Scale(16)) : nullptr;
  ::SendMessageW(H(hwnd_), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void Button::ApplyFont() {
  Control::ApplyFont();
  ShowShieldImage();
}

void Button::SetWordWrap(bool on) {
  if (!hwnd_) return;
  LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
  // OnDrawItem reads BS_MULTILINE too, and chooses DT_WORDBREAK from it when the button is
  // owner-drawn.
  style = on ? (style | BS_MULTILINE) : (style & ~BS_MULTILINE);
  ::SetWindowLongW(H(hwnd_), GWL_STYLE, style);
  Repaint();
}

void Button::SetPicture(const Image& image) {
  picture_ = image;
  // The new picture can change the button's type, so ApplyPalette runs at once.
  ApplyPalette();
}

bool Button::OwnerDrawn() const { return picture_.valid() || form_->IsDark(); }

// The system draws a light form's text buttons; the toolkit draws the rest.
void Button::ApplyPalette() {
  if (!hwnd_) return;
  const LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
  const LONG kind = OwnerDrawn() ? BS_OWNERDRAW : BS_PUSHBUTTON;
  // The low four bits hold the button's type, and only that field is replaced: BS_PUSHBUTTON (0)
  // becomes BS_OWNERDRAW (0xB) or back. The style is written only when the type differs.
  if ((style & 0x0F) != kind) ::SetWindowLongW(H(hwnd_), GWL_STYLE, (style & ~0x0F) | kind);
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

void Button::DrawFace(void* dcHandle, const Rect& r, unsigned state) const {
  HDC dc = static_cast<HDC>(dcHandle);
  const Palette& p = form_->palette();
  RECT box{r.x, r.y, r.right(), r.bottom()};
  ::FillRect(dc, &box, static_cast<HBRUSH>(form_->Brush((state & ODS_SELECTED) ? p.pressed : p.field)));
  // The accent frame marks the focused or default button, but never a disabled one.
  const bool emphasis = enabled_ && ((state & ODS_FOCUS) || form_->DefaultButton() == this);
  ::FrameRect(dc, &box, static_cast<HBRUSH>(form_->Brush(emphasis ? p.accent : p.frame)));
}

// Owner-drawn: a picture, or in a dark form any button, its text and its shield.
bool Button::OnDrawItem(void* item) {
  auto* di = static_cast<DRAWITEMSTRUCT*>(item);
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  const Rect box{r.left, r.top, r.right - r.left, r.bottom - r.top};
  const bool pushed = (di->itemState & ODS_SELECTED) != 0;
  const Rect px = form_->PixelRect(FormBounds());
  // A flat picture button shows the form's background behind it, shifted by the button's pixel
  // position so the two line up. Only the pressed state adds a sunken edge.
  if (picture_.valid() && flat_) {
    form_->PaintBackground(dc, Rect{px.x, px.y, box.w, box.h}, -px.x, -px.y);
    if (pushed) ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
  } else if (form_->IsDark()) {
    DrawFace(dc, box, di->itemState);
  } else {
    ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  }
  // A pressed button moves its content one pixel right and down.
  const int shift = pushed ? 1 : 0;
  if (picture_.valid()) {
    // Pictures of buttons are made at the screen's scale already.
    const int w = picture_.width(), h = picture_.height();
    // The picture is centred: a 24×24 picture in a 100×30 button starts at (38,3), or at (39,4)
    // when pressed.
    picture_.Draw(dc, (box.w - w) / 2 + shift, (box.h - h) / 2 + shift, w, h, false);
  } else {
    const Palette& p = form_->palette();
    const SelectedObject font(dc, static_cast<HFONT>(fontHandle_));
    const std::wstring text = Text();
    const LONG style = ::GetWindowLongW(H(hwnd_), GWL_STYLE);
    const unsigned flags = DT_CENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : 0);
    const int margin = form_->Scale(6);
    // The shield and its gap count in the width measured, so text and shield are centred as one
    // block.
    const int icon = shield_ ? form_->Scale(16) : 0, gap = shield_ ? form_->Scale(4) : 0;
    // The width left for text is the box less both margins and the shield, and never below zero.
    const Rect need = MeasureTextLines(dc, text, std::max(0, box.w - 2 * margin - icon - gap), flags);
    // For box.w 120, need.w 60, icon 16 and gap 4, left is (120−60−16−4)/2 = 20: the shield is
    // drawn at 20 and the text at 40.
    const int left = (box.w - need.w - icon - gap) / 2 + shift;
    const int top = (box.h - need.h) / 2 + shift;
    if (shield_) {
      // The system's shield, as the system's own button shows it.
      if (const HICON shield = ShieldIcon(icon))
        ::DrawIconEx(dc, left, (box.h - icon) / 2 + shift, shield, icon, icon, 0, nullptr, DI_NORMAL);
    }
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, Ref(enabled_ ? p.fieldText : p.disabledText));
    DrawTextLines(dc, text, Rect{left + icon + gap, top, need.w, need.h}, flags);
  }
  // The focus rectangle sits 3 scaled units inside the face.
  if (di->itemState & ODS_FOCUS) {
    RECT f = r;
    ::InflateRect(&f, -form_->Scale(3), -form_->Scale(3));
    ::DrawFocusRect(dc, &f);
  }
  return true;
}

void Button::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_PUSHBUTTON;
}

}  // namespace ek::platform
