// Radio groups: a group box whose items are radio buttons of their own, its
// parts.
#include <windows.h>
#include <oleacc.h>

#include <algorithm>

#include "base/text.h"
#include "platform/accessible.h"
#include "platform/common_controls.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

namespace {

constexpr UINT_PTR kItemSubclass = 2;  // the group's own window runs through subclass 1

// Its test-driver properties are removed before the window is destroyed.
void DestroyItem(WindowHandle b) {
  Untag(H(b));
  ::DestroyWindow(H(b));
}

}  // namespace

RadioGroup::RadioGroup(Form* form, std::wstring name) : GroupBox(form, std::move(name)) {}

RadioGroup* Form::AddRadioGroup(const std::wstring& name, Control* parent, const std::wstring& caption, const Rect& r,
                                const std::vector<std::wstring>& items) {
  auto* c = Adopt(std::make_unique<RadioGroup>(this, name), parent, r, caption);
  Finish(c, CreateChild(*this, c->id(), L"BUTTON", BS_GROUPBOX, 0, caption));
  // The same frame as a group box; the items are made only after the frame's window exists.
  SendToBack(H(c->handle()));
  c->SetItems(items);
  return c;
}

RadioGroup::~RadioGroup() {
  // Only item windows that still exist are untagged and destroyed.
  for (WindowHandle b : buttons_)
    if (::IsWindow(H(b))) DestroyItem(b);
}

void RadioGroup::SetItems(const std::vector<std::wstring>& items) {
  items_ = items;
  // Surplus items are destroyed from the end; the rest are reused. Going from 4 items to 2 keeps
  // the first two windows, and only their text changes.
  while (buttons_.size() > items.size()) {
    DestroyItem(buttons_.back());
    buttons_.pop_back();
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i >= buttons_.size()) {
      // Only the first item starts a group and takes Tab; the dialog's arrow keys move among the
      // rest.
      DWORD style = BS_AUTORADIOBUTTON | (i == 0 ? (WS_GROUP | WS_TABSTOP) : 0);
      HWND b = CreateChild(*form_, 0, L"BUTTON", style, 0, items[i]);
      if (!b) continue;
      // In the order of Tab where the group was made: new windows come last,
      // so the items only need to keep their own order.
      if (!buttons_.empty())
        ::SetWindowPos(b, H(buttons_.back()), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      // Items run through the same subclass as every control, with this group as its reference, so
      // their messages reach OnMessage and OnCommand.
      comctl::SetWindowSubclass(b, ControlSubclass, kItemSubclass, reinterpret_cast<DWORD_PTR>(this));
      // Test drivers see each item as the group's name with its index, e.g. "name.0", with the
      // group as its parent.
      Tag(b, name_ + L"." + ToText(static_cast<int64_t>(i)), name_, L"Radio");
      buttons_.push_back(b);
    } else {
      ::SetWindowTextW(H(buttons_[i]), items[i].c_str());
    }
    ::SendMessageW(H(buttons_[i]), WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), TRUE);
  }
  // The kept index is checked again on the new set of buttons; an index past the end checks none.
  SetItemIndex(index_);
  // New items get their place and visibility right away.
  AfterPlacement();
}

std::vector<std::wstring> RadioGroup::Items() const { return items_; }

void RadioGroup::SetItemIndex(int index) {
  // An index matching no button, such as -1, leaves every item unchecked.
  index_ = index;
  for (size_t i = 0; i < buttons_.size(); ++i)
    ::SendMessageW(H(buttons_[i]), BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

void RadioGroup::Enable(bool enabled) {
  // The items are windows of their own, so they are enabled one by one.
  Control::Enable(enabled);
  for (WindowHandle b : buttons_) ::EnableWindow(H(b), enabled ? TRUE : FALSE);
}

void RadioGroup::ApplyFont() {
  Control::ApplyFont();
  for (WindowHandle b : buttons_) ::SendMessageW(H(b), WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle_), TRUE);
}

void RadioGroup::AfterPlacement() {
  if (!hwnd_) return;
  const Rect g = FormBounds();
  const int n = static_cast<int>(buttons_.size());
  if (n == 0) return;
  // Evenly spaced below the caption, as a radio group lays out its items.
  const int top = 16, bottom = 4;
  // The height left below the caption is shared among the items, at least 1 each: 100 high with 4
  // items gives (100 - 16 - 4) / 4 = 20.
  const int step = std::max(1, (g.h - top - bottom) / n);
  for (int i = 0; i < n; ++i) {
    // Each 17-high item is centred in its share: with a step of 20 it sits 1 lower, so tops fall
    // at 17, 37, 57 and 77 below the group's top, inset 8 on each side. The rectangle is logical
    // and PixelRect turns it into pixels.
    const Rect item{g.x + 8, g.y + top + i * step + (step - 17) / 2, g.w - 16, 17};
    const Rect px = form_->PixelRect(item);
    ::SetWindowPos(H(buttons_[static_cast<size_t>(i)]), nullptr, px.x, px.y, px.w, px.h, SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(H(buttons_[static_cast<size_t>(i)]), IsShowing() ? SW_SHOWNA : SW_HIDE);
  }
}

void RadioGroup::ItemClicked(int index) {
  // An auto radio button has already moved the check itself, so only the index is recorded before
  // the handler runs.
  index_ = index;
  RunGuarded(onClick_);
}

// Null for an index past the end.
WindowHandle RadioGroup::ItemHandle(size_t i) const { return i < buttons_.size() ? buttons_[i] : nullptr; }

bool RadioGroup::OwnsWindow(WindowHandle h) const {
  return GroupBox::OwnsWindow(h) || (h && std::find(buttons_.begin(), buttons_.end(), h) != buttons_.end());
}

bool RadioGroup::OnCommand(WindowHandle from, int code) {
  const auto item = std::find(buttons_.begin(), buttons_.end(), from);
  // Only clicks from the items are answered; anything from the group's own window is left alone.
  if (item == buttons_.end() || code != BN_CLICKED) return false;
  ItemClicked(static_cast<int>(item - buttons_.begin()));
  return true;
}

bool RadioGroup::OnMessage(const WindowMessage& m, intptr_t& result) {
  // The group's own window paints as a group box; every other window here is an item.
  if (m.window == hwnd_) return GroupBox::OnMessage(m, result);
  // An item of a dark form, painted as a dark check box is.
  return dark::AnswerCheckButton(m, *form_, true, result);
}

void RadioGroup::ApplyPalette() {
  Repaint();
  // Each item repaints with erasing, in the new palette's colours.
  for (WindowHandle b : buttons_) ::InvalidateRect(H(b), nullptr, TRUE);
}

void RadioGroup::Describe(WindowHandle part, AccessibleOverride& facts) const {
  // The group's window is described as a group box; an item skips the base description.
  if (part == hwnd_) {
    GroupBox::Describe(part, facts);
    return;
  }
  // An item: the system's name, our role and its check.
  facts.role = ROLE_SYSTEM_RADIOBUTTON;
  // The state is set only for the checked item.
  if (::SendMessageW(H(part), BM_GETCHECK, 0, 0) == BST_CHECKED) facts.state = STATE_SYSTEM_CHECKED;
}

}  // namespace ek::platform
