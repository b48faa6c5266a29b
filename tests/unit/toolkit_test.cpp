// The window toolkit on real windows: scaling when the window reaches a
// monitor with another DPI (Wine shows one monitor only, so the message the
// system sends then is sent here by hand), anchors, keyboard access, the
// names a screen reader hears, the font a label keeps, the items a check
// list measures, pictures, rich text, and the end of the
// program when an event handler throws.
#include <windows.h>
#include <oleacc.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/handles.h"
#include "platform/text_lines.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "setup_fixture.h"
#include "../probe/text_ink.h"

using namespace ek;
using namespace ek::platform;

namespace {

// Control exposes its window only as an opaque handle. This casts it for Win32 calls.
HWND Hwnd(const Control* c) { return static_cast<HWND>(c->handle()); }

// The control's window in the form's client area, in pixels.
Rect PixelRect(const Form& f, const Control* c) {
  // Screen coordinates from GetWindowRect are mapped into the form's client area. Passing two
  // points converts both corners of the RECT.
  RECT r;
  ::GetWindowRect(Hwnd(c), &r);
  ::MapWindowPoints(nullptr, static_cast<HWND>(f.handle()), reinterpret_cast<POINT*>(&r), 2);
  // Rect holds origin and size, so the right and bottom corners become width and height.
  return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// lfHeight is negative for a character height in pixels. If the control has no font, GetObjectW
// fills nothing and the zero-initialised 0 is returned.
int FontHeight(const Control* c) {
  HFONT f = reinterpret_cast<HFONT>(::SendMessageW(Hwnd(c), WM_GETFONT, 0, 0));
  LOGFONTW lf{};
  ::GetObjectW(f, sizeof lf, &lf);
  return lf.lfHeight;
}

// The repeat count is 1. The key-up lParam also sets the previous-state and transition bits that a
// real release carries. Pumping afterwards dispatches both posted messages before the caller
// checks their effects.
void PostKey(HWND to, WPARAM key) {
  ::PostMessageW(to, WM_KEYDOWN, key, 1);
  ::PostMessageW(to, WM_KEYUP, key, 0xC0000001);
  PumpMessages();
}

// com is declared before form, so COM is set up before the form is built and released only after
// the form is destroyed.
class Toolkit : public ::testing::Test {
 protected:
  ComScope com;  // screen readers reach the controls through COM
  void SetUp() override {
    InitCommonControls();
    // The form is 300 by 200 logical units on a white background. InkHeight treats white as empty.
    ASSERT_TRUE(form.Create(L"TestForm", L"Toolkit", 300, 200, 0xFFFFFF));
  }
  Form form;
};

}  // namespace

// At 144 dpi everything grows by 1.5: 10 becomes 15, 100 becomes 150, and 25 becomes 37.5, which
// rounds to 38. At 96 dpi the rectangle is unchanged.
TEST(ToolkitRules, ScalingAndAnchors) {
  EXPECT_EQ(ScaleRect(Rect{10, 10, 100, 25}, 144), (Rect{15, 15, 150, 38}));
  EXPECT_EQ(ScaleRect(Rect{25, 130, 445, 120}, 96), (Rect{25, 130, 445, 120}));
  // Neighbours stay neighbours: the edges are scaled, not the sizes.
  const Rect a = ScaleRect(Rect{0, 0, 15, 10}, 120), b = ScaleRect(Rect{15, 0, 15, 10}, 120);
  EXPECT_EQ(a.right(), b.x);
  // 376 scales to 564 at 144 dpi and comes back to exactly 376.
  EXPECT_EQ(UnscaleValue(ScaleValue(376, 144), 144), 376);

  // The form grows by 50 across and 40 down. Left with right stretches the width to 150. Right
  // with bottom moves the control to (60, 60). All four stretch it to 150 by 70. Shrinking by 10
  // moves a bottom-anchored control up to y 10. A width that would go negative (100 - 500) stops
  // at 0.
  const Rect r{10, 20, 100, 30};
  EXPECT_EQ(AnchoredRect(r, anchor::kDefault, 50, 40), r);
  EXPECT_EQ(AnchoredRect(r, anchor::kLeft | anchor::kTop | anchor::kRight, 50, 40), (Rect{10, 20, 150, 30}));
  EXPECT_EQ(AnchoredRect(r, anchor::kRight | anchor::kBottom, 50, 40), (Rect{60, 60, 100, 30}));
  EXPECT_EQ(AnchoredRect(r, anchor::kAll, 50, 40), (Rect{10, 20, 150, 70}));
  EXPECT_EQ(AnchoredRect(r, anchor::kLeft | anchor::kBottom, -20, -10), (Rect{10, 10, 100, 30}));
  EXPECT_EQ(AnchoredRect(r, anchor::kAll, -500, 0).w, 0);
}

// 40 by 20 stays at its own size with no flags, and fills 100 by 100 when only the first flag is
// set. With all three flags it keeps its 2:1 ratio at 100 by 50 and sits at y 25, that is (100 -
// 50) / 2. A 20 by 40 picture in a 100 by 60 box is limited by height to 30 by 60, and with the
// last flag off it stays at x 0.
TEST(ToolkitRules, PicturesFitTheirBox) {
  const PictureFit own = FitPicture(40, 20, 100, 100, false, false, false);
  EXPECT_EQ(own.w, 40);
  EXPECT_EQ(own.h, 20);
  const PictureFit stretched = FitPicture(40, 20, 100, 100, true, false, false);
  EXPECT_EQ(stretched.w, 100);
  EXPECT_EQ(stretched.h, 100);
  const PictureFit wide = FitPicture(40, 20, 100, 100, true, true, true);
  EXPECT_EQ(wide.w, 100);
  EXPECT_EQ(wide.h, 50);
  EXPECT_EQ(wide.y, 25);
  const PictureFit tall = FitPicture(20, 40, 100, 60, true, true, false);
  EXPECT_EQ(tall.h, 60);
  EXPECT_EQ(tall.w, 30);
  EXPECT_EQ(tall.x, 0);
}

// Controls are placed in logical units and their windows sit at those units scaled to the form's
// dpi. The new dpi is always different from the current one, so the change is real.
TEST_F(Toolkit, AnotherDpiScalesControlsFontsAndTheWindow) {
  auto* button = form.AddButton(L"B", nullptr, L"Press", Rect{10, 10, 100, 25}, {});
  auto* edit = form.AddEdit(L"E", nullptr, Rect{10, 50, 200, 21});
  auto* label = form.AddLabel(L"L", nullptr, L"A label that measures itself", Rect{10, 90, 0, 0});
  auto* group = form.AddGroupBox(L"G", nullptr, L"Group", Rect{10, 120, 280, 70});
  // Its rectangle is relative to the group, so (10, 20) inside a group at (10, 120) is (20, 140)
  // on the form.
  auto* inside = form.AddCheckBox(L"C", group, L"Inside", Rect{10, 20, 200, 17});
  int relaidOut = 0;
  // The handler must run exactly once for one dpi change.
  form.handlers().dpiChanged = [&] { ++relaidOut; };
  const int dpi = form.Dpi();
  EXPECT_EQ(PixelRect(form, button), ScaleRect(Rect{10, 10, 100, 25}, dpi));
  // A label created with zero size measures its own text. Its width is kept to compare after the
  // change.
  const int labelWidth = label->Width();
  ASSERT_GT(labelWidth, 50);

  // What the system sends when the window reaches a monitor of 144 dpi.
  const int newDpi = dpi == 144 ? 192 : 144;
  // The suggested window is placed at (40, 30). The checks below show that the form takes that
  // position but sizes its client area from its own logical 300 by 200, not from the suggested
  // size.
  RECT suggested{40, 30, 40 + ScaleValue(320, newDpi), 30 + ScaleValue(240, newDpi)};
  ::SendMessageW(static_cast<HWND>(form.handle()), WM_DPICHANGED, MAKEWPARAM(newDpi, newDpi),
                 reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form.Dpi(), newDpi);
  EXPECT_EQ(relaidOut, 1);
  EXPECT_EQ(PixelRect(form, button), ScaleRect(Rect{10, 10, 100, 25}, newDpi));
  EXPECT_EQ(PixelRect(form, edit), ScaleRect(Rect{10, 50, 200, 21}, newDpi));
  // A control inside a group keeps its place in the group.
  EXPECT_EQ(PixelRect(form, inside), ScaleRect(Rect{20, 140, 200, 17}, newDpi));
  // An 8-point font at the new dpi: at 144 dpi this is -MulDiv(8, 144, 72) = -16.
  EXPECT_EQ(FontHeight(button), -::MulDiv(8, newDpi, 72));
  // The label measured its text again: about the same logical width.
  EXPECT_NEAR(label->Width(), labelWidth, labelWidth / 8);
  RECT client;
  ::GetClientRect(static_cast<HWND>(form.handle()), &client);
  EXPECT_EQ(client.right, ScaleValue(300, newDpi));
  EXPECT_EQ(client.bottom, ScaleValue(200, newDpi));
  // The pixel size changed, but the form still reports its logical width.
  EXPECT_EQ(form.ClientWidth(), 300);
  RECT window;
  ::GetWindowRect(static_cast<HWND>(form.handle()), &window);
  EXPECT_EQ(window.left, 40);
  EXPECT_EQ(window.top, 30);
}

// The client area grows from 300 by 200 to 350 by 260, a change of 50 and 60. The edit stretches
// to 200 + 50 = 250. The button moves from (210, 160) to (260, 220). Bounds stays logical, and
// only the window's pixels are scaled.
TEST_F(Toolkit, AnchorsFollowTheClientArea) {
  auto* edit = form.AddEdit(L"E", nullptr, Rect{10, 10, 200, 21});
  edit->SetAnchors(anchor::kLeft | anchor::kTop | anchor::kRight);
  auto* ok = form.AddButton(L"OK", nullptr, L"OK", Rect{210, 160, 75, 25}, {});
  ok->SetAnchors(anchor::kRight | anchor::kBottom);
  form.SetClientSize(350, 260);
  EXPECT_EQ(edit->Bounds(), (Rect{10, 10, 250, 21}));
  EXPECT_EQ(ok->Bounds(), (Rect{260, 220, 75, 25}));
  EXPECT_EQ(PixelRect(form, ok), ScaleRect(Rect{260, 220, 75, 25}, form.Dpi()));
}

// Tab moves in creation order: edit, link, check box. Enter on a link clicks it, Enter on a
// non-button presses the default button, and Escape runs the cancel handler.
TEST_F(Toolkit, KeyboardReachesEveryControl) {
  int linkClicks = 0, okClicks = 0, cancels = 0, entered = 0;
  auto* edit = form.AddEdit(L"E", nullptr, Rect{10, 10, 200, 21});
  auto* link = form.AddLink(L"Link", nullptr, L"A link", 10, 40, [&] { ++linkClicks; });
  auto* check = form.AddCheckBox(L"C", nullptr, L"Check", Rect{10, 60, 200, 17});
  auto* ok = form.AddButton(L"OK", nullptr, L"OK", Rect{10, 90, 75, 25}, [&] { ++okClicks; });
  form.SetDefaultButton(ok);
  form.handlers().cancel = [&] { ++cancels; };
  form.Show(true);
  PumpMessages();

  // Keys are posted to the focused control's window, so focus is placed first.
  edit->Focus();
  PostKey(Hwnd(edit), VK_TAB);
  EXPECT_TRUE(link->HasFocus());
  PostKey(Hwnd(link), VK_RETURN);
  EXPECT_EQ(linkClicks, 1);
  PostKey(Hwnd(link), VK_TAB);
  EXPECT_TRUE(check->HasFocus());
  // Enter outside a button presses the default button.
  PostKey(Hwnd(check), VK_RETURN);
  EXPECT_EQ(okClicks, 1);
  PostKey(Hwnd(check), VK_ESCAPE);
  EXPECT_EQ(cancels, 1);
  // Enter on a button presses that button.
  ok->Focus();
  PostKey(Hwnd(ok), VK_RETURN);
  EXPECT_EQ(okClicks, 2);
  // An edit box that handles Enter itself.
  edit->SetOnEnter([&] { ++entered; });
  edit->Focus();
  PostKey(Hwnd(edit), VK_RETURN);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(okClicks, 2);
  // A hidden control gives its focus away.
  edit->Show(false);
  EXPECT_FALSE(edit->HasFocus());
}

// Item fields are text, checked, and whether the item may change. An item that may not change
// reads as unavailable. List children are numbered from 1, and the link's name loses its "&"
// mnemonic marker.
TEST_F(Toolkit, ScreenReadersHearNamesAndRoles) {
  auto* edit = form.AddEdit(L"E", nullptr, Rect{10, 10, 200, 21});
  edit->SetAccessibleName(L"Destination Folder");
  auto* link = form.AddLink(L"Link", nullptr, L"License &Agreement", 10, 40, {});
  auto* list = form.AddCheckList(L"List", nullptr, Rect{10, 60, 200, 60}, 17);
  list->SetItems({{L"First", true, true}, {L"Second", false, false}});
  list->SetAccessibleName(L"Components");
  auto* box = form.AddCheckBox(L"C", nullptr, L"Create shortcut", Rect{10, 130, 200, 17});
  box->SetChecked(true);

  // This is a void lambda so that ASSERT can be used in it. A null output pointer skips that
  // property. An output is written only when the call succeeds with the expected type, so a failed
  // read leaves the value from the previous query in place.
  auto query = [](const Control* c, long child, std::wstring* name, long* role, long* state) {
    ComPtr<IAccessible> acc;
    ASSERT_TRUE(SUCCEEDED(::AccessibleObjectFromWindow(Hwnd(c), OBJID_CLIENT, __uuidof(IAccessible), acc.put_void())));
    VARIANT id;
    id.vt = VT_I4;
    id.lVal = child;
    // The returned BSTR belongs to the caller and is freed after being copied.
    BSTR b = nullptr;
    if (name && SUCCEEDED(acc->get_accName(id, &b)) && b) {
      *name = b;
      ::SysFreeString(b);
    }
    VARIANT v;
    ::VariantInit(&v);
    if (role && SUCCEEDED(acc->get_accRole(id, &v)) && v.vt == VT_I4) *role = v.lVal;
    ::VariantInit(&v);
    if (state && SUCCEEDED(acc->get_accState(id, &v)) && v.vt == VT_I4) *state = v.lVal;
  };
  std::wstring name;
  long role = 0, state = 0;
  query(edit, CHILDID_SELF, &name, &role, nullptr);
  EXPECT_EQ(name, L"Destination Folder");
  EXPECT_EQ(role, ROLE_SYSTEM_TEXT);
  query(link, CHILDID_SELF, &name, &role, nullptr);
  EXPECT_EQ(name, L"License Agreement");
  EXPECT_EQ(role, ROLE_SYSTEM_LINK);
  query(list, CHILDID_SELF, &name, &role, nullptr);
  EXPECT_EQ(name, L"Components");
  query(list, 1, &name, &role, &state);
  EXPECT_EQ(name, L"First");
  EXPECT_EQ(role, ROLE_SYSTEM_LISTITEM);
  EXPECT_TRUE(state & STATE_SYSTEM_CHECKED);
  query(list, 2, nullptr, nullptr, &state);
  EXPECT_FALSE(state & STATE_SYSTEM_CHECKED);
  EXPECT_TRUE(state & STATE_SYSTEM_UNAVAILABLE);
  query(box, CHILDID_SELF, &name, &role, &state);
  EXPECT_EQ(name, L"Create shortcut");
  EXPECT_EQ(role, ROLE_SYSTEM_CHECKBUTTON);
  EXPECT_TRUE(state & STATE_SYSTEM_CHECKED);
}

// The locked item is already checked and may not change, so Space leaves it checked and reports
// nothing. The free item toggles to checked and reports its index, 1.
TEST_F(Toolkit, CheckListTicksOnlyWhatMayChange) {
  auto* list = form.AddCheckList(L"List", nullptr, Rect{10, 10, 200, 80}, 17);
  list->SetItems({{L"Locked", true, false}, {L"Free", false, true}});
  std::vector<int> changed;
  list->SetOnCheck([&](int i) { changed.push_back(i); });
  form.Show(true);
  list->Focus();
  ::SendMessageW(Hwnd(list), LB_SETCURSEL, 0, 0);
  PostKey(Hwnd(list), VK_SPACE);
  EXPECT_TRUE(list->Items()[0].checked);
  ::SendMessageW(Hwnd(list), LB_SETCURSEL, 1, 0);
  PostKey(Hwnd(list), VK_SPACE);
  EXPECT_TRUE(list->Items()[1].checked);
  EXPECT_EQ(changed, std::vector<int>{1});
}

namespace {

// How many rows of a control's client area its own painting (WM_PRINTCLIENT)
// covers with anything but the form's white: the height of its text's ink.
int InkHeight(const Control* c) {
  // Paints the control into a 32-bit DIB the size of its client area. GdiFlush makes sure GDI has
  // finished writing before the bits are read. Each row holding any non-white pixel counts, so ink
  // on rows 3 to 12 gives 10. The result is 0 when nothing is drawn and -1 when the bitmap or DC
  // cannot be made.
  RECT rc;
  ::GetClientRect(Hwnd(c), &rc);
  BITMAPINFO bi{};
  // A negative height makes the DIB top-down. 32-bit rows need no padding, so row y starts at y
  // times the width.
  bi.bmiHeader = {sizeof bi.bmiHeader, rc.right, -rc.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const UniqueBitmap bitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  const UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  if (!bitmap || !dc) return -1;
  const SelectedObject selected(dc.get(), bitmap.get());
  ::SendMessageW(Hwnd(c), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.get()), PRF_CLIENT);
  ::GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  int first = -1, last = -1;
  for (int y = 0; y < rc.bottom; ++y)
    for (int x = 0; x < rc.right; ++x)
      if ((px[y * rc.right + x] & 0xFFFFFFu) != 0xFFFFFFu) {
        if (first < 0) first = y;
        last = y;
        // One inked pixel is enough to count the row.
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

}  // namespace

// The label has a fixed box and does not size itself. Changing its font through the toolkit must
// change what WM_GETFONT reports. A foreign font set by message must be kept, reported back and
// painted with. A repaint is queued only when WM_SETFONT asks for one.
TEST_F(Toolkit, LabelKeepsItsFontAsTheStaticControlDoes) {
  LabelOptions fixed;
  fixed.autoSize = false;
  auto* label = form.AddLabel(L"L", nullptr, L"Hxg label", Rect{10, 10, 280, 90}, fixed);
  form.Show(true);
  PumpMessages();
  // What the toolkit gave it is what WM_GETFONT tells, at the form's dpi.
  const auto given = reinterpret_cast<HFONT>(::SendMessageW(Hwnd(label), WM_GETFONT, 0, 0));
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given, form.FontHandle(label->Font()));
  label->SetFont(FontStyle{L"Verdana", 12});
  // At 96 dpi, 12 points gives -MulDiv(12, 96, 72) = -16.
  EXPECT_EQ(FontHeight(label), -::MulDiv(12, form.Dpi(), 72));
  const int small = InkHeight(label);
  ASSERT_GT(small, 0);

  // A font from outside: kept, told back, painted with; a repaint only when asked.
  const UniqueFont big(::CreateFontW(-60, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Verdana"));
  ASSERT_TRUE(big);
  ::ValidateRect(Hwnd(label), nullptr);
  ::SendMessageW(Hwnd(label), WM_SETFONT, reinterpret_cast<WPARAM>(big.get()), FALSE);
  EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(Hwnd(label), WM_GETFONT, 0, 0)), big.get());
  EXPECT_FALSE(::GetUpdateRect(Hwnd(label), nullptr, FALSE));
  // A 60-pixel font must leave clearly taller ink than the 12-point one.
  EXPECT_GT(InkHeight(label), 2 * small);
  ::SendMessageW(Hwnd(label), WM_SETFONT, reinterpret_cast<WPARAM>(given), TRUE);
  EXPECT_TRUE(::GetUpdateRect(Hwnd(label), nullptr, FALSE));
  EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(Hwnd(label), WM_GETFONT, 0, 0)), given);
  // Going back to the toolkit's original font must leave less ink than the 12-point font did.
  EXPECT_LT(InkHeight(label), small);
}

// WM_MEASUREITEM names the list by its id; each list answers with its own
// item height at the form's dpi.
TEST_F(Toolkit, CheckListMeasuresItsOwnItems) {
  // Lists pile up on the same form across cases, so each gets a distinct name. A second list with
  // items 5 units taller sits beside it, so an answer taken from the wrong list would show. At 144
  // dpi, 24 becomes 36; at 192 dpi, 30 becomes 60.
  struct Case {
    int dpi, itemHeight;
  };
  for (const Case c : {Case{96, 17}, Case{96, 24}, Case{144, 24}, Case{192, 30}}) {
    SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, items of " << c.itemHeight);
    form.SetDpiForTesting(c.dpi);
    const std::wstring name = L"List" + std::to_wstring(c.dpi) + L"x" + std::to_wstring(c.itemHeight);
    auto* list = form.AddCheckList(name, nullptr, Rect{10, 10, 200, 80}, c.itemHeight);
    auto* other = form.AddCheckList(name + L"b", nullptr, Rect{10, 100, 200, 80}, c.itemHeight + 5);
    list->SetItems({{L"First", true, true}});
    EXPECT_EQ(::SendMessageW(Hwnd(list), LB_GETITEMHEIGHT, 0, 0), ScaleValue(c.itemHeight, c.dpi));
    for (const auto& [l, height] : {std::pair<const Control*, int>{list, c.itemHeight}, {other, c.itemHeight + 5}}) {
      // The form finds the list by CtlID and writes the item height into the zeroed itemHeight.
      MEASUREITEMSTRUCT mi{ODT_LISTBOX, static_cast<UINT>(::GetDlgCtrlID(Hwnd(l))), 0, 0, 0, 0};
      // Without a non-zero id the form could not tell the two lists apart.
      ASSERT_NE(mi.CtlID, 0u);
      EXPECT_TRUE(::SendMessageW(static_cast<HWND>(form.handle()), WM_MEASUREITEM, mi.CtlID,
                                 reinterpret_cast<LPARAM>(&mi)));
      EXPECT_EQ(static_cast<int>(mi.itemHeight), ScaleValue(height, c.dpi));
    }
  }
}

namespace {

// A fatal assertion here leaves only this helper. The calling test carries on, and its later
// assertions report the missing file.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  File f;
  ASSERT_TRUE(f.Create(path));
  ASSERT_TRUE(f.Write(bytes.data(), bytes.size()));
}

// Values are appended in native byte order, which is little-endian on Windows targets, as BMP and
// ICO files store them.
void Put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void Put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

// A 32-bit bitmap (bottom-up rows) as stored in BMP and ICO files.
std::string DibBits(int w, int h, uint32_t color, bool withMask) {
  // A 40-byte BITMAPINFOHEADER followed by pixels of one colour. Icon images store twice the
  // height, because an AND mask follows the colour rows.
  std::string s;
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(w));
  Put32(s, static_cast<uint32_t>(withMask ? 2 * h : h));
  Put16(s, 1);
  Put16(s, 32);
  // The six zero fields are compression (BI_RGB), image size, the two resolutions, colours used
  // and colours important.
  for (int i = 0; i < 6; ++i) Put32(s, 0);
  for (int i = 0; i < w * h; ++i) Put32(s, color);
  // One bit per pixel, with rows padded to 32 bits, gives 4 bytes per row for widths up to 32. All
  // bits are zero.
  if (withMask) s.append(static_cast<size_t>(h) * 4, '\0');  // rows of 32 bits
  return s;
}

}  // namespace

TEST(Pictures, IconsPngAndBmpDecode) {
  ComScope com;
  test::ScratchFolder dir(L"pictures");
  // PNG: red, then blue at half transparency.
  const unsigned char png[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00,
      0x0E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x42, 0x0D, 0x00, 0x0F, 0x7A, 0x03,
      0x7E, 0x77, 0xE9, 0x7F, 0x97, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  WriteBytes(dir.path() + L"\\logo.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
  const Image p = LoadPngImage(dir.path() + L"\\logo.png");
  ASSERT_TRUE(p.valid());
  EXPECT_EQ(p.width(), 2);
  // Pixels come back as 0xAARRGGBB, so the first pixel is opaque red and the second has alpha 128.
  EXPECT_EQ(p.pixels()[0], 0xFFFF0000u);
  EXPECT_EQ(p.pixels()[1] >> 24, 128u);

  std::string bmp = "BM";
  const std::string dib = DibBits(4, 3, 0x0000FF00, false);
  // The file header is "BM", the file size, a reserved zero and the pixel offset 14 + 40 = 54. For
  // 4 by 3 pixels the DIB is 40 + 48 = 88 bytes, so the file is 102 bytes.
  Put32(bmp, static_cast<uint32_t>(14 + dib.size()));
  Put32(bmp, 0);
  Put32(bmp, 14 + 40);
  bmp += dib;
  WriteBytes(dir.path() + L"\\logo.bmp", bmp);
  const Image b = LoadBmpImage(dir.path() + L"\\logo.bmp");
  ASSERT_TRUE(b.valid());
  EXPECT_EQ(b.width(), 4);
  EXPECT_EQ(b.height(), 3);
  // Every pixel has the same colour, so any index works despite the bottom-up row order.
  EXPECT_EQ(b.pixels()[5] & 0xFFFFFF, 0x00FF00u);
  EXPECT_FALSE(b.hasAlpha());

  std::string ico;
  // Icon directory: reserved 0, type 1 (icon) and one image.
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 1);
  const std::string icon = DibBits(16, 16, 0xFF2060C0, true);
  // Directory entry: width and height 16, no palette, a reserved zero, one plane and 32 bits per
  // pixel.
  ico.push_back(16);
  ico.push_back(16);
  ico.push_back(0);
  ico.push_back(0);
  Put16(ico, 1);
  Put16(ico, 32);
  Put32(ico, static_cast<uint32_t>(icon.size()));
  // The image starts after the 6-byte directory and its single 16-byte entry.
  Put32(ico, 6 + 16);
  ico += icon;
  WriteBytes(dir.path() + L"\\logo.ico", ico);
  const Image i = LoadIconImage(dir.path() + L"\\logo.ico", 16);
  ASSERT_TRUE(i.valid());
  EXPECT_EQ(i.width(), 16);
  // All 256 pixels share one colour, so index 40 checks that pixels decoded at all, alpha
  // included.
  EXPECT_EQ(i.pixels()[40], 0xFF2060C0u);

  // BMP bytes read as PNG, and missing files, must each give an invalid image rather than a
  // failure elsewhere.
  EXPECT_FALSE(LoadPngImage(dir.path() + L"\\logo.bmp").valid());
  EXPECT_FALSE(LoadBmpImage(dir.path() + L"\\missing.bmp").valid());
  EXPECT_FALSE(LoadIconImage(dir.path() + L"\\missing.ico", 32).valid());
}

// RTF is shown as formatted text with no control words left, so "Bold" and "words" end up
// adjacent. A UTF-8 text file with a BOM is shown as plain text with its non-ASCII letter intact.
// A missing file makes LoadFile return false.
TEST_F(Toolkit, RichTextShowsFormattingOrPlainText) {
  test::ScratchFolder dir(L"richtext");
  auto* rich = form.AddRichText(L"R", nullptr, Rect{0, 0, 300, 200});
  const std::wstring rtf = dir.Write(L"a.rtf", L"{\\rtf1\\ansi{\\b Bold} words https://example.com/x}", TextEncoding::Utf8);
  ASSERT_TRUE(rich->LoadFile(rtf));
  const std::wstring shown = rich->PlainText();
  EXPECT_NE(shown.find(L"Bold words"), std::wstring::npos);
  EXPECT_EQ(shown.find(L"\\rtf"), std::wstring::npos);
  const std::wstring txt = dir.Write(L"b.txt", L"Line one\r\nLine \u00E4 two\r\n", TextEncoding::Utf8Bom);
  ASSERT_TRUE(rich->LoadFile(txt));
  EXPECT_NE(rich->PlainText().find(L"Line \u00E4 two"), std::wstring::npos);
  EXPECT_FALSE(rich->LoadFile(dir.path() + L"\\missing.txt"));
}

namespace {

// As labels drew before; the label's window was the clip, not DrawText.
void PaintWithDrawText(HDC dc, const std::wstring& text, const RECT& box, unsigned flags) {
  // DrawTextW takes a non-const RECT, so the box is copied. DT_NOCLIP lets ink go past the box,
  // where the probe can see it.
  RECT r = box;
  ::DrawTextW(dc, text.c_str(), -1, &r, flags | DT_NOCLIP);
}

}  // namespace

// The UI driver's check for cut text, on the progress text that lost its
// final period at 96 dpi. DrawText measured the line at 392 pixels and drew
// it wider, so the label of 395 cut it: the check sees that on the old
// drawing. Labels now draw at the measured advances: whatever fits by the
// measure fits on the screen, at every size.
TEST_F(Toolkit, CutTextCheckSeesWhatTheLabelsOldDrawingCut) {
  // At 96 dpi and 9 points, the old drawing's ink leaves the 395 by 120 box, and the label's
  // drawing does not. The loop then paints each text in a box exactly its measured size, with no
  // slack, in three alignments and five sizes. Any ink beyond the measurement would be caught.
  const std::wstring text = L"Please wait while Demo Notes 1.2.0 is being installed on your computer.";
  const unsigned flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  auto* label = form.AddLabel(L"LDesc", nullptr, text, Rect{0, 0, 395, 120}, LabelOptions{false, true, TextAlign::Center});
  label->SetFont(FontStyle{L"Verdana", 9});
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Hwnd(label), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  // The widths in the comment above hold only at 96 dpi.
  ASSERT_EQ(form.Dpi(), 96);
  EXPECT_TRUE(probe::InkLeavesBox(font, text, 395, 120, flags, &PaintWithDrawText));
  EXPECT_FALSE(probe::InkLeavesBox(font, text, 395, 120, flags, &probe::PaintAsLabel));
  for (int points : {8, 9, 10, 12, 18}) {
    label->SetFont(FontStyle{L"Verdana", points});
    font = reinterpret_cast<HFONT>(::SendMessageW(Hwnd(label), WM_GETFONT, 0, 0));
    const WindowDc dc;
    const SelectedObject selected(dc.get(), font);
    for (const std::wstring& t : {text, std::wstring(L"Finishing setup..."), std::wstring(L"License Agreement")}) {
      const Rect need = MeasureTextLines(dc.get(), t, 100000, DT_NOPREFIX);
      for (unsigned align : {0u, unsigned{DT_CENTER}, unsigned{DT_RIGHT}})
        EXPECT_FALSE(probe::InkLeavesBox(font, t, need.w, need.h, align | DT_NOPREFIX, &probe::PaintAsLabel))
            << points << " pt: " << std::string(t.begin(), t.end());
    }
  }
}

namespace {

// Selects the range from begin to end and reads the character format that applies to the
// selection. This leaves the control's selection changed. cbSize tells the control which structure
// version to fill.
CHARFORMAT2W FormatAt(HWND rich, LONG begin, LONG end) {
  CHARRANGE r{begin, end};
  ::SendMessageW(rich, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof cf;
  ::SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  return cf;
}

}  // namespace

// A dark form's document: its own colours stay, text without a colour takes
// the palette's, and an address is drawn in the link colour (the control's
// own blue is too dark there) and still opens when clicked.
TEST_F(Toolkit, DarkRichTextKeepsItsColoursAndShowsItsLinksReadably) {
  test::ScratchFolder dir(L"darkrich");
  // The palette is set before the control is added, so the control is created with the dark
  // colours.
  form.SetPalette(DarkPalette());
  auto* rich = form.AddRichText(L"R", nullptr, Rect{0, 0, 300, 200});
  std::wstring opened;
  rich->SetOnLink([&](const std::wstring& url) { opened = url; });
  rich->SetPlainText(L"");  // as the license window starts: a text before the document
  const std::wstring rtf = dir.Write(
      L"a.rtf", L"{\\rtf1\\ansi{\\colortbl;\\red200\\green0\\blue0;}{\\cf1 Red} plain https://example.com/x end}",
      TextEncoding::Utf8);
  ASSERT_TRUE(rich->LoadFile(rtf));
  form.Show(true);
  PumpMessages();
  HWND h = Hwnd(rich);
  const std::wstring text = rich->PlainText();
  // A missing part gives npos, which wraps to -1 as a LONG. The following assertion catches that
  // for the address.
  const auto at = [&](const wchar_t* part) { return static_cast<LONG>(text.find(part)); };
  ASSERT_GE(at(L"https"), 0);
  // The shown text starts with "Red", which keeps colour 1 of the document's colour table.
  EXPECT_EQ(FormatAt(h, 0, 3).crTextColor, RGB(200, 0, 0));
  const CHARFORMAT2W plain = FormatAt(h, at(L"plain"), at(L"plain") + 5);
  EXPECT_FALSE(plain.dwEffects & CFE_AUTOCOLOR);
  // Text without its own colour must have the automatic-colour effect cleared and take the
  // palette's field text colour.
  EXPECT_EQ(plain.crTextColor, static_cast<COLORREF>(DarkPalette().fieldText));
  const LONG url = at(L"https"), urlEnd = at(L" end");
  const CHARFORMAT2W link = FormatAt(h, url, urlEnd);
  EXPECT_EQ(link.crTextColor, static_cast<COLORREF>(DarkPalette().link));
  EXPECT_TRUE(link.dwEffects & CFE_UNDERLINE);
  // The address is underlined and coloured but not marked as a link. The opening is done by the
  // toolkit's own click handling, as the click below shows.
  EXPECT_FALSE(link.dwEffects & CFE_LINK);
  // 4.5:1 is the WCAG AA contrast minimum for normal text.
  EXPECT_GE(ContrastRatio(DarkPalette().link, DarkPalette().field), 4.5);
  // A click on the address.
  POINTL p{};
  ::SendMessageW(h, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), url + 3);
  ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x + 1, p.y + 2));
  ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(p.x + 1, p.y + 2));
  // The click anywhere in the address must hand over the whole address.
  EXPECT_EQ(opened, L"https://example.com/x");
}

namespace {

struct AttributeCall {
  unsigned attribute;
  BOOL value;
};
// The setter is a plain function pointer with no context, so calls and the answer to give live in
// globals.
std::vector<AttributeCall> g_attributeCalls;
long g_attributeAnswer = 0;

// Records each attribute request with its BOOL value, or -1 when the size is not a BOOL's, and
// returns the answer set by the current case.
long RecordAttribute(WindowHandle, unsigned attribute, const void* value, unsigned size) {
  g_attributeCalls.push_back({attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
  return g_attributeAnswer;
}

}  // namespace

// Wine draws no dark title bar: the call to the window manager is what shows it.
TEST(ToolkitTitleBar, ADarkFormAsksForADarkTitleBar) {
  InitCommonControls();
  // Returns the previous setter, which is put back after the cases.
  const WindowAttributeSetter old = ExchangeWindowAttributeSetter(&RecordAttribute);
  // A light form makes no call. A dark form asks once with the newer attribute number. When that
  // call answers E_INVALIDARG, it asks again with the older number. Every request asks for TRUE.
  struct Case {
    bool dark;
    long answer;
    std::vector<unsigned> attributes;
  } cases[] = {
      {false, 0, {}},
      {true, 0, {kImmersiveDarkModeAttribute}},
      // Windows 10 before 2004 refuses the attribute's new number.
      {true, E_INVALIDARG, {kImmersiveDarkModeAttribute, kImmersiveDarkModeAttributeBefore20H1}},
  };
  for (const auto& c : cases) {
    g_attributeCalls.clear();
    g_attributeAnswer = c.answer;
    Form f;
    f.SetPalette(c.dark ? DarkPalette() : LightPalette());
    // The requests are made while the window is created.
    ASSERT_TRUE(f.Create(L"TitleForm", L"Title", 200, 100, f.palette().window));
    ASSERT_EQ(g_attributeCalls.size(), c.attributes.size()) << c.dark;
    for (size_t i = 0; i < c.attributes.size(); ++i) {
      EXPECT_EQ(g_attributeCalls[i].attribute, c.attributes[i]);
      EXPECT_EQ(g_attributeCalls[i].value, TRUE);
    }
  }
  ExchangeWindowAttributeSetter(old);
}

namespace {

// The fatal handler is a plain function, so it reaches the path through this global. The child
// process writes the file, and the parent reads it.
std::wstring g_fatalMarker;

void RecordFatal(std::string_view what) {
  File f;
  if (f.Create(g_fatalMarker)) (void)f.Write(what.data(), what.size());
}

}  // namespace

// With the threadsafe style, the child runs this test again from the start, sets the path, and
// then executes the statement. An exception thrown from a handler must end the process with code
// 1. Codes 3 and 4 mark a failed window or a handler that returned normally.
TEST(ToolkitDeathTest, AnExceptionInAHandlerEndsTheProgramWithCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The same file for this process and the copy that runs the statement.
  g_fatalMarker = TempFolder() + L"\\ektest-fatal-handler.txt";
  // A file left from an earlier run could otherwise pass the check below.
  Ignore(DeleteFileAt(g_fatalMarker));
  EXPECT_EXIT(
      {
        InitCommonControls();
        SetFatalHandler(&RecordFatal);
        Form f;
        if (!f.Create(L"T", L"T", 100, 100, 0xFFFFFF)) std::exit(3);
        auto* b = f.AddButton(L"B", nullptr, L"Throw", Rect{0, 0, 50, 20}, [] { throw std::runtime_error("broken handler"); });
        ::SendMessageW(Hwnd(b), BM_CLICK, 0, 0);
        std::exit(4);
      },
      ::testing::ExitedWithCode(1), "");
  // The child's handler must have written the exception's message text.
  auto bytes = ReadWholeFile(g_fatalMarker);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "broken handler");
  Ignore(DeleteFileAt(g_fatalMarker));
}
