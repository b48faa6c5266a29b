// Check boxes.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

CheckBox::CheckBox(Form* form, std::wstring name, bool) : Control(form, std::move(name)) {}

CheckBox* Form::AddCheckBox(const std::wstring& name, Control* parent, const std::wstring& text, const Rect& r,
                            bool wordWrap) {
  auto* c = Adopt(std::make_unique<CheckBox>(this, name, wordWrap), parent, r, text);
  // A wrapped box also gets BS_TOP, which the dark painter reads to set the box beside the first
  // text line.
  DWORD style = BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP | (wordWrap ? (BS_MULTILINE | BS_TOP) : 0);
  return Finish(c, CreateChild(*this, c->id(), L"BUTTON", style, 0, text));
}

void CheckBox::SetChecked(bool checked) {
  if (hwnd_) ::SendMessageW(H(hwnd_), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool CheckBox::IsChecked() const {
  // A box with no window reads as unchecked, and so does BST_INDETERMINATE.
  return hwnd_ && ::SendMessageW(H(hwnd_), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool CheckBox::OnCommand(WindowHandle, int code) {
  if (code != BN_CLICKED) return false;
  // BS_AUTOCHECKBOX has already changed the check by the time BN_CLICKED arrives, so onClick_
  // reads the new state through IsChecked.
  RunGuarded(onClick_);
  return true;
}

bool CheckBox::OnMessage(const WindowMessage& m, intptr_t& result) {
  // In a light form this returns false and the system draws the box.
  return dark::AnswerCheckButton(m, *form_, false, result);
}

void CheckBox::ApplyPalette() { Repaint(); }

void CheckBox::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_CHECKBUTTON;
  // This assignment replaces any state that Control::Describe set.
  if (IsChecked()) facts.state = STATE_SYSTEM_CHECKED;
}

}  // namespace ek::platform
