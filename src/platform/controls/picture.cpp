// Pictures: drawn into the form's background, so that the controls above
// them show them through their own; their window only takes the mouse.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

Picture::Picture(Form* form, std::wstring name) : Control(form, std::move(name)) {}

Picture* Form::AddPicture(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<Picture>(this, name), parent, r, L"");
  Finish(c, CreateChild(*this, c->id(), LabelClass(), 0, 0, L""));
  // Behind everything: the other controls show it through their background.
  SendToBack(H(c->handle()));
  return c;
}

void Picture::SetImage(Image image) {
  image_ = std::move(image);
  if (form_->handle()) ::InvalidateRect(H(form_->handle()), nullptr, TRUE);
}

void Picture::SetOptions(const PictureOptions& o) {
  options_ = o;
  if (form_->handle()) ::InvalidateRect(H(form_->handle()), nullptr, TRUE);
}

void Picture::DrawInto(void* dc, int originX, int originY) const {
  if (!image_.valid() || !IsShowing()) return;
  const Rect px = form_->PixelRect(FormBounds());
  // The picture's own pixels are device pixels: scaled with the form only when stretched.
  const PictureFit f = FitPicture(image_.width(), image_.height(), px.w, px.h, options_.stretch,
                                  options_.proportional, options_.center);
  HDC h = static_cast<HDC>(dc);
  const int saved = ::SaveDC(h);
  ::IntersectClipRect(h, px.x + originX, px.y + originY, px.x + originX + px.w, px.y + originY + px.h);
  image_.Draw(dc, px.x + originX + f.x, px.y + originY + f.y, f.w, f.h, options_.transparent);
  ::RestoreDC(h, saved);
}

void Picture::MouseDown(bool left) {
  if (onMouseDown_) {
    auto f = onMouseDown_;
    Guard([&] { f(left); });
  }
}

bool Picture::OnMessage(const WindowMessage& m, intptr_t& result) {
  switch (m.id) {
    case WM_PAINT:
      // The form's background with this picture and any below it.
      PaintWindow(H(m.window), [this](HDC dc) {
        const Rect px = form_->PixelRect(FormBounds());
        form_->PaintBackground(dc, Rect{px.x, px.y, px.w, px.h}, -px.x, -px.y);
      });
      result = 0;
      return true;
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      MouseDown(m.id == WM_LBUTTONDOWN);
      result = 0;
      return true;
    default:
      return false;
  }
}

void Picture::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_GRAPHIC;
}

}  // namespace ek::platform
