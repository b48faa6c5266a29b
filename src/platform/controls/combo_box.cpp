// Drop-down lists without free text.
#include <windows.h>
#include <oleacc.h>

#include "platform/accessible.h"
#include "platform/common_controls.h"
#include "platform/handles.h"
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
  // A dark form draws the items itself; the list keeps their texts.
  const DWORD drawn = IsDark() ? (CBS_OWNERDRAWFIXED | CBS_HASSTRINGS) : 0;
  return Finish(c, CreateChild(*this, c->id(), L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP | drawn,
                               0, L""));
}

void ComboBox::SetItems(const std::vector<std::wstring>& items) {
  items_ = items;
  if (!hwnd_) return;
  // The selection is reapplied through SetItemIndex, which clears it if it no longer fits.
  const int keep = ItemIndex();
  ::SendMessageW(H(hwnd_), CB_RESETCONTENT, 0, 0);
  for (const auto& i : items) ::SendMessageW(H(hwnd_), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i.c_str()));
  SetItemIndex(keep);
}

void ComboBox::SetItemIndex(int index) {
  if (!hwnd_) return;
  // Any index out of range becomes −1, and CB_SETCURSEL with −1 clears the selection.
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
  // wParam −1 addresses the selection field, whose height sets the height of the closed box.
  const int edge = static_cast<int>(::SendMessageW(H(hwnd_), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  RECT wr;
  ::GetWindowRect(H(hwnd_), &wr);
  // The field changes by the gap between the wanted and the actual height: a 17-pixel field in a
  // 23-pixel window, wanted at 30, becomes 24.
  const int delta = px - (wr.bottom - wr.top);
  // A field height of 4 or less is never set, so the box cannot be squeezed below that.
  if (delta != 0 && edge + delta > 4)
    ::SendMessageW(H(hwnd_), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), edge + delta);
}

bool ComboBox::OnColor(void* dc, intptr_t& brush) {
  if (!form_->IsDark()) return Control::OnColor(dc, brush);
  brush = form_->FieldColors(dc, enabled_);
  return true;
}

// Asked while the window is made (the closed box and the list's items).
bool ComboBox::OnMeasureItem(void* item) {
  const WindowDc dc;
  const SelectedObject font(dc.get(), static_cast<HFONT>(form_->FontHandle(font_)));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc.get(), &tm);
  // The closed field and every list item get the font's height plus 2 units.
  static_cast<MEASUREITEMSTRUCT*>(item)->itemHeight = static_cast<UINT>(tm.tmHeight + form_->Scale(2));
  return true;
}

bool ComboBox::OnDrawItem(void* item) {
  auto* di = static_cast<DRAWITEMSTRUCT*>(item);
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  const Palette& p = form_->palette();
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  ::FillRect(dc, &r, static_cast<HBRUSH>(form_->Brush(selected ? p.selection : p.field)));
  // An empty box passes −1, which as UINT is beyond items_, so only the background and focus are
  // drawn.
  if (di->itemID < items_.size()) {
    const SelectedObject font(dc, static_cast<HFONT>(fontHandle_));
    ::SetBkMode(dc, TRANSPARENT);
    const bool enabled = enabled_ && !(di->itemState & ODS_DISABLED);
    ::SetTextColor(dc, Ref(!enabled ? p.disabledText : selected ? p.selectionText : p.fieldText));
    RECT t = r;
    t.left += form_->Scale(3);
    ::DrawTextW(dc, items_[di->itemID].c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  // ODS_NOFOCUSRECT is set while keyboard cues are hidden.
  if ((di->itemState & ODS_FOCUS) && !(di->itemState & ODS_NOFOCUSRECT)) ::DrawFocusRect(dc, &r);
  return true;
}

// The closed box's own frame, in the palette's colours.
bool ComboBox::OnMessage(const WindowMessage& m, intptr_t& result) {
  if (m.id != WM_PAINT || m.window != hwnd_ || !form_->IsDark()) return false;
  // The system paints first, and the palette's frame is then drawn over its edge.
  result = comctl::DefSubclassProc(H(m.window), m.id, m.wParam, m.lParam);
  const WindowDc dc(H(m.window));
  RECT r;
  ::GetClientRect(H(m.window), &r);
  // Over the system's sunken edge, two pixels wide.
  ::FrameRect(dc.get(), &r, static_cast<HBRUSH>(form_->Brush(form_->palette().frame)));
  ::InflateRect(&r, -1, -1);
  ::FrameRect(dc.get(), &r, static_cast<HBRUSH>(form_->Brush(form_->palette().field)));
  return true;
}

// An open list takes Enter and Escape itself: they close it.
bool ComboBox::KeepsDialogKeys() const {
  // CB_GETDROPPEDSTATE is nonzero while the list is open.
  return hwnd_ && ::SendMessageW(H(hwnd_), CB_GETDROPPEDSTATE, 0, 0);
}

// 200 units of room below the closed box for the open list, at the form's scale.
int ComboBox::ExtraWindowHeight() const { return form_->Scale(kDropHeight); }

void ComboBox::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_COMBOBOX;
}

}  // namespace ek::platform
