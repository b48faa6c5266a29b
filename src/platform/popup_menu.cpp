// Pop-up menus whose items may carry a picture.
#include <windows.h>

#include "platform/controls/toolkit.h"
#include "platform/handles.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

// Command ids are positions in `handlers` plus one. `bitmaps` keeps every picture alive for as
// long as the menu can draw it.
struct PopupMenu::Impl {
  UniqueMenu menu;
  std::vector<std::function<void()>> handlers;
  std::vector<UniqueBitmap> bitmaps;  // the items' pictures, for as long as the menu shows them
};

PopupMenu::PopupMenu() : impl_(std::make_unique<Impl>()) {}

PopupMenu::~PopupMenu() { Clear(); }

void PopupMenu::Clear() {
  // The menu is destroyed before the bitmaps it shows are deleted, so it never refers to a freed
  // picture.
  impl_->menu.reset();
  impl_->bitmaps.clear();
  impl_->handlers.clear();
}

bool PopupMenu::AddItem(const std::wstring& caption, const Image& picture, std::function<void()> onClick) {
  if (!impl_->menu) impl_->menu.reset(::CreatePopupMenu());
  if (!impl_->menu) return false;
  // Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is chosen. For
  // example, the third item added gets id 3, and its handler sits at index 2. If appending fails,
  // no handler is pushed, so the next item reuses that id.
  const UINT id = static_cast<UINT>(impl_->handlers.size() + 1);
  if (!::AppendMenuW(impl_->menu.get(), MF_STRING, id, caption.c_str())) return false;
  impl_->handlers.push_back(std::move(onClick));
  // A picture that cannot be made leaves the item in place without one, and the call still returns
  // true. The result of SetMenuItemInfoW is ignored.
  if (picture.valid()) {
    if (UniqueBitmap bmp(static_cast<HBITMAP>(picture.CreatePremultipliedBitmap())); bmp) {
      MENUITEMINFOW mii{sizeof mii};
      mii.fMask = MIIM_BITMAP;
      mii.hbmpItem = bmp.get();
      ::SetMenuItemInfoW(impl_->menu.get(), id, FALSE, &mii);
      impl_->bitmaps.push_back(std::move(bmp));
    }
  }
  return true;
}

size_t PopupMenu::Count() const { return impl_->handlers.size(); }

void PopupMenu::Popup(const Form& owner, int x, int y) {
  if (!impl_->menu || !owner.handle()) return;
  HWND h = H(owner.handle());
  ::SetForegroundWindow(h);
  // The owner is made foreground before tracking, and WM_NULL is posted after it. This is the
  // usual pairing that makes the menu close when the user clicks elsewhere.
  const UINT cmd = static_cast<UINT>(::TrackPopupMenu(
      impl_->menu.get(), TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, x, y, 0, h, nullptr));
  ::PostMessageW(h, WM_NULL, 0, 0);
  if (cmd >= 1 && cmd <= impl_->handlers.size() && impl_->handlers[cmd - 1]) {
    // The handler is copied before it runs, so it may clear or refill this menu without
    // invalidating the call in progress.
    auto f = impl_->handlers[cmd - 1];
    Guard([&] { f(); });
  }
}

}  // namespace ek::platform
