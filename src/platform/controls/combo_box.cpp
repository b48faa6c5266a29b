// Drop-down lists without free text.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

namespace {

constexpr int kDropHeight = 200;  // the list below a drop-down, 96-dpi units

}  // namespace

ComboBox::ComboBox(Form* form, std::wstring name) : Control(form, std::move(name)) {}

ComboBox* Form::AddComboBox(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<ComboBox>(this, name), parent, r, L"");
  return Finish(c, CreateChild(*this, c->id(), L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0,
                               L""));
}

void ComboBox::SetItems(const std::vector<std::wstring>& items) {
  items_ = items;
  if (!hwnd_) return;
  const int keep = ItemIndex();
  ::SendMessageW(H(hwnd_), CB_RESETCONTENT, 0, 0);
  for (const auto& i : items) ::SendMessageW(H(hwnd_), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i.c_str()));
  SetItemIndex(keep);
}

void ComboBox::SetItemIndex(int index) {
  if (!hwnd_) return;
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  ::SendMessageW(H(hwnd_), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int ComboBox::ItemIndex() const {
  if (!hwnd_) return -1;
  return static_cast<int>(::SendMessageW(H(hwnd_), CB_GETCURSEL, 0, 0));
}

bool ComboBox::OnCommand(WindowHandle, int code) {
  if (code != CBN_SELCHANGE) return false;
  RunGuarded(onChange_);
  return true;
}

void ComboBox::AfterPlacement() {
  if (!hwnd_) return;
  // The closed box takes the height it was given.
  const int px = form_->Scale(bounds_.h);
  const int edge = static_cast<int>(::SendMessageW(H(hwnd_), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  RECT wr;
  ::GetWindowRect(H(hwnd_), &wr);
  const int delta = px - (wr.bottom - wr.top);
  if (delta != 0 && edge + delta > 4)
    ::SendMessageW(H(hwnd_), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), edge + delta);
}

// An open list takes Enter and Escape itself: they close it.
bool ComboBox::KeepsDialogKeys() const {
  return hwnd_ && ::SendMessageW(H(hwnd_), CB_GETDROPPEDSTATE, 0, 0);
}

int ComboBox::ExtraWindowHeight() const { return form_->Scale(kDropHeight); }

void ComboBox::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_COMBOBOX;
}

}  // namespace ek::platform
