// Check lists: an owner-drawn list box whose items carry check boxes; the
// list draws and measures its items and ticks them by mouse and Space.
#include <windows.h>
#include <oleacc.h>

#include <algorithm>

#include "platform/accessible.h"
#include "platform/common_controls.h"
#include "platform/controls/toolkit.h"
#include "platform/handles.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

CheckList::CheckList(Form* form, std::wstring name, int itemHeight)
    : Control(form, std::move(name)), itemHeight_(itemHeight) {}

CheckList* Form::AddCheckList(const std::wstring& name, Control* parent, const Rect& r, int itemHeight) {
  auto* c = Adopt(std::make_unique<CheckList>(this, name, itemHeight), parent, r, L"");
  // One measured height serves every item. LBS_HASSTRINGS keeps the texts in the list box, and
  // LBS_NOINTEGRALHEIGHT keeps the given height instead of rounding it to whole items.
  DWORD style = LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
  return Finish(c, CreateChild(*this, c->id(), L"LISTBOX", style, WS_EX_CLIENTEDGE, L""));
}

int CheckList::ItemHeightPixels() const { return form_->Scale(itemHeight_); }

void CheckList::SetItems(const std::vector<Item>& items) {
  // items_ holds each item's check and enabled state; the list box holds only the texts, at the
  // same indexes.
  items_ = items;
  if (!hwnd_) return;
  const int sel = SelectedIndex();
  ::SendMessageW(H(hwnd_), LB_RESETCONTENT, 0, 0);
  for (const auto& i : items) ::SendMessageW(H(hwnd_), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(i.text.c_str()));
  // The old selection comes back only if it is still in range: with selection 4 and a new list of
  // 3 items, nothing is selected.
  if (sel >= 0 && sel < static_cast<int>(items.size())) ::SendMessageW(H(hwnd_), LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
}

void CheckList::SetItemText(size_t i, const std::wstring& text) {
  if (i >= items_.size()) return;
  items_[i].text = text;
  if (!hwnd_) return;
  const int sel = SelectedIndex();
  ::SendMessageW(H(hwnd_), LB_DELETESTRING, i, 0);
  ::SendMessageW(H(hwnd_), LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(text.c_str()));
  if (sel >= 0) ::SendMessageW(H(hwnd_), LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
}

void CheckList::SetChecked(size_t i, bool checked) {
  if (i >= items_.size()) return;
  // Unlike Toggle, this only repaints and calls no onCheck_ handler.
  items_[i].checked = checked;
  Repaint();
}

int CheckList::SelectedIndex() const {
  if (!hwnd_) return -1;
  // LB_ERR (−1) comes back when no item is selected.
  return static_cast<int>(::SendMessageW(H(hwnd_), LB_GETCURSEL, 0, 0));
}

void CheckList::Toggle(int index) {
  // Nothing happens for an out-of-range index (including −1 from SelectedIndex), a disabled item,
  // or a disabled list.
  if (index < 0 || index >= static_cast<int>(items_.size()) || !items_[static_cast<size_t>(index)].enabled || !enabled_)
    return;
  items_[static_cast<size_t>(index)].checked = !items_[static_cast<size_t>(index)].checked;
  Repaint();
  if (onCheck_) {
    // The handler is copied so that it stays alive even if it reassigns onCheck_ while it runs.
    auto f = onCheck_;
    Guard([&] { f(index); });
  }
}

bool CheckList::OnCommand(WindowHandle, int code) {
  if (code != LBN_SELCHANGE) return false;
  if (onSelect_) {
    auto f = onSelect_;
    const int i = SelectedIndex();
    Guard([&] { f(i); });
  }
  return true;
}

void CheckList::ApplyFont() {
  Control::ApplyFont();
  // Items are measured only once, when the list is made, so after a font change the height is set
  // again here.
  if (hwnd_) ::SendMessageW(H(hwnd_), LB_SETITEMHEIGHT, 0, ItemHeightPixels());
}

// Asked once, while the list box is being made: the items are as high as
// the list says, at the form's dpi.
bool CheckList::OnMeasureItem(void* item) {
  static_cast<MEASUREITEMSTRUCT*>(item)->itemHeight = static_cast<UINT>(ItemHeightPixels());
  return true;
}

bool CheckList::OnDrawItem(void* item) {
  auto* di = static_cast<DRAWITEMSTRUCT*>(item);
  // An item id of −1 comes with an empty list, so there is nothing to draw.
  if (di->itemID == static_cast<UINT>(-1)) return true;
  const size_t i = di->itemID;
  if (i >= items_.size()) return true;
  HDC dc = di->hDC;
  RECT r = di->rcItem;
  const bool selected = (di->itemState & ODS_SELECTED) != 0;
  const bool dark = form_->IsDark();
  const Palette& p = form_->palette();
  ::FillRect(dc, &r, dark ? static_cast<HBRUSH>(form_->Brush(p.field)) : ::GetSysColorBrush(COLOR_WINDOW));
  // The box is the row height less 4 units, and at least 8: with Scale(4) of 4, a 20-pixel row
  // gets a 16-pixel box placed 2 pixels down.
  const int box = std::max<int>(8, static_cast<int>(r.bottom - r.top) - form_->Scale(4));
  RECT b{r.left + form_->Scale(2), r.top + ((r.bottom - r.top) - box) / 2, 0, 0};
  b.right = b.left + box;
  b.bottom = b.top + box;
  const bool enabled = items_[i].enabled && enabled_;
  if (dark) {
    dark::DrawMark(dc, b, false, items_[i].checked, enabled, p, form_->Dpi());
  } else {
    UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
    if (items_[i].checked) state |= DFCS_CHECKED;
    if (!enabled) state |= DFCS_INACTIVE;
    ::DrawFrameControl(dc, &b, DFC_BUTTON, state);
  }
  // Only the text area right of the box is highlighted and given the focus rectangle; the box
  // keeps the field's colour.
  RECT t{b.right + form_->Scale(4), r.top, r.right, r.bottom};
  RECT hl = t;
  if (selected)
    ::FillRect(dc, &hl, dark ? static_cast<HBRUSH>(form_->Brush(p.selection)) : ::GetSysColorBrush(COLOR_HIGHLIGHT));
  ::SetBkMode(dc, TRANSPARENT);
  COLORREF c = dark ? Ref(selected ? p.selectionText : p.fieldText)
                    : ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  // A disabled item's colour wins over the selection colour.
  if (!enabled) c = dark ? Ref(p.disabledText) : ::GetSysColor(COLOR_GRAYTEXT);
  ::SetTextColor(dc, c);
  {
    const SelectedObject font(dc, static_cast<HFONT>(fontHandle_));
    // The text starts 2 units inside the highlight.
    t.left += form_->Scale(2);
    ::DrawTextW(dc, items_[i].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (di->itemState & ODS_FOCUS) ::DrawFocusRect(dc, &hl);
  return true;
}

bool CheckList::OnColor(void* dc, intptr_t& brush) {
  if (!form_->IsDark()) return false;
  brush = form_->FieldColors(dc, enabled_);
  return true;
}

bool CheckList::OnMessage(const WindowMessage& m, intptr_t& result) {
  if (dark::AnswerFieldFrame(m, *form_, result)) return true;
  HWND hwnd = H(m.window);
  switch (m.id) {
    case WM_LBUTTONDOWN: {
      // A click on an item's box ticks it; the list selects the item as always.
      const LRESULT hit = ::SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, m.lParam);
      // The default handler runs first, so selection and focus move as usual before any tick.
      result = comctl::DefSubclassProc(hwnd, m.id, m.wParam, m.lParam);
      const int x = static_cast<short>(LOWORD(m.lParam));
      // The tick zone's width is the row height plus the left margin: with 20-pixel rows and
      // Scale(2) of 2, a click below x = 22 ticks the item.
      if (HIWORD(hit) == 0 && x < ItemHeightPixels() + form_->Scale(2)) Toggle(LOWORD(hit));
      return true;
    }
    case WM_LBUTTONDBLCLK: {
      const LRESULT hit = ::SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, m.lParam);
      // A double-click anywhere on an item ticks it, and the default handler never sees it.
      if (HIWORD(hit) == 0) Toggle(LOWORD(hit));
      result = 0;
      return true;
    }
    case WM_KEYDOWN:
      if (m.wParam != VK_SPACE) return false;
      Toggle(SelectedIndex());
      result = 0;
      return true;
    case WM_CHAR:
      // The Space character is swallowed too, so it never reaches the list box's own character
      // handling after WM_KEYDOWN has ticked the item.
      if (m.wParam != L' ') return false;
      result = 0;
      return true;
    default:
      return false;
  }
}

void CheckList::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_LIST;
  facts.itemCount = static_cast<long>(items_.size());
  // Children are numbered from 1: child 1 is items_[0].
  facts.itemName = [this](long child) { return items_[static_cast<size_t>(child - 1)].text; };
  facts.itemState = [this](long child) -> long {
    // Ids outside 1..size report no state.
    if (child < 1 || static_cast<size_t>(child) > items_.size()) return 0;
    const auto& it = items_[static_cast<size_t>(child - 1)];
    return (it.checked ? STATE_SYSTEM_CHECKED : 0) | (it.enabled ? 0 : STATE_SYSTEM_UNAVAILABLE);
  };
}

}  // namespace ek::platform
