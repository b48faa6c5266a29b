// Single-line edit boxes.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/common_controls.h"
#include "platform/controls/toolkit.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

Edit::Edit(Form* form, std::wstring name) : Control(form, std::move(name)) {}

Edit* Form::AddEdit(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<Edit>(this, name), parent, r, L"");
  return Finish(c, CreateChild(*this, c->id(), L"EDIT", ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE, L""));
}

bool Edit::HandleEnter() {
  if (!onEnter_) return false;
  RunGuarded(onEnter_);
  return true;
}

void Edit::SelectAll() {
  if (hwnd_) ::SendMessageW(H(hwnd_), EM_SETSEL, 0, -1);
}

bool Edit::OnCommand(WindowHandle, int code) {
  if (code != EN_CHANGE) return false;
  RunGuarded(onChange_);
  return true;
}

// A read-only or disabled box asks as a static would: in a light form it
// keeps the system's colours all the same.
bool Edit::OnColor(void* dc, intptr_t& brush) {
  if (!form_->IsDark()) return false;
  brush = form_->FieldColors(dc, enabled_);
  return true;
}

bool Edit::OnMessage(const WindowMessage& m, intptr_t& result) { return dark::AnswerFieldFrame(m, *form_, result); }

void Edit::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_TEXT;
}

}  // namespace ek::platform
