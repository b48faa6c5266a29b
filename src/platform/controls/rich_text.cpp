// Read-only rich-text views; web addresses in the text are links.
#include <windows.h>
#include <oleacc.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "platform/accessible.h"
#include "platform/common_controls.h"
#include "platform/controls/toolkit.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

namespace {

// Loaded once: msftedit.dll first, riched20.dll if that fails; if neither loads the handle stays
// null.
HMODULE RichEditModule() {
  static HMODULE m = [] {
    HMODULE h = ::LoadLibraryW(L"msftedit.dll");
    return h ? h : ::LoadLibraryW(L"riched20.dll");
  }();
  return m;
}

const wchar_t* RichEditClass() {
  // The library is loaded first so its classes exist; the newer class name if it is registered,
  // else the older one.
  RichEditModule();
  WNDCLASSEXW wc{sizeof wc};
  return ::GetClassInfoExW(nullptr, MSFTEDIT_CLASS, &wc) ? MSFTEDIT_CLASS : RICHEDIT_CLASSW;
}

// The position of an EM_STREAMIN read through a byte string.
struct StreamSource {
  const std::string* bytes;
  size_t pos = 0;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buf, LONG want, LONG* got) {
  auto* s = reinterpret_cast<StreamSource*>(cookie);
  // Each call copies at most `want` bytes from the current position: 10000 bytes read 4096 at a
  // time come as 4096, 4096, 1808, then 0, which ends the stream.
  const size_t n = std::min(static_cast<size_t>(want), s->bytes->size() - s->pos);
  std::memcpy(buf, s->bytes->data() + s->pos, n);
  s->pos += n;
  *got = static_cast<LONG>(n);
  // Zero reports no error; the end of the data shows only through *got being 0.
  return 0;
}

}  // namespace

RichText::RichText(Form* form, std::wstring name) : Control(form, std::move(name)) {}

RichText* Form::AddRichText(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<RichText>(this, name), parent, r, L"");
  // A read-only multiline field with a vertical scroll bar that Tab reaches.
  DWORD style = ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL | WS_TABSTOP | WS_GROUP;
  Finish(c, CreateChild(*this, c->id(), RichEditClass(), style, WS_EX_CLIENTEDGE, L""));
  // URL detection, side margins of 6 scaled units and EN_LINK notifications to the parent.
  if (c->handle()) {
    ::SendMessageW(H(c->handle()), EM_AUTOURLDETECT, TRUE, 0);
    ::SendMessageW(H(c->handle()), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(Scale(6), Scale(6)));
    ::SendMessageW(H(c->handle()), EM_SETEVENTMASK, 0, ENM_LINK);
  }
  return c;
}

bool RichText::LoadFile(const std::wstring& path) {
  if (!hwnd_) return false;
  auto bytes = ReadWholeFile(path);
  // An unreadable file reports false.
  if (!bytes) return false;
  std::string data(bytes->begin(), bytes->end());
  // A prefix test: text starting with the RTF header streams in as RTF; anything else is decoded
  // as ANSI plain text.
  if (data.rfind("{\\rtf", 0) == 0) {
    // Detection is switched back on before loading, since a dark form's colouring turns it off.
    DetectAddresses();
    StreamSource src{&data};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&src), 0, ReadStream};
    ::SendMessageW(H(hwnd_), EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    ColorPlainText();
    // Success is whatever the stream reported.
    return es.dwError == 0;
  }
  SetPlainText(DecodeText(data, TextEncoding::Ansi, &platform::AnsiToWide).text);
  return true;
}

void RichText::SetPlainText(const std::wstring& text) {
  if (!hwnd_) return;
  DetectAddresses();
  // Replaces the whole text; code page 1200 is UTF-16, matching the wide string.
  SETTEXTEX st{ST_DEFAULT, 1200};
  ::SendMessageW(H(hwnd_), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(text.c_str()));
  ColorPlainText();
}

// A dark view turns the detection off once it has made the addresses plain:
// on again for the next text.
void RichText::DetectAddresses() {
  if (hwnd_) ::SendMessageW(H(hwnd_), EM_AUTOURLDETECT, TRUE, 0);
}

void RichText::ApplyPalette() {
  // Light forms keep the control's own colours.
  if (!hwnd_ || !form_->IsDark()) return;
  ::SendMessageW(H(hwnd_), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(Ref(form_->palette().field)));
  ColorPlainText();
}

// Runs of the document's automatic colour take the palette's text colour;
// runs the document coloured itself keep their colour. A range whose runs
// differ is split in halves, so the cost follows the number of runs.
void RichText::ColorPlainText() {
  // Always cleared, so in a light form no links are recorded and LinkAt finds none; clicks there
  // come only through EN_LINK.
  links_.clear();
  if (!hwnd_ || !form_->IsDark()) return;
  HWND h = H(hwnd_);
  const COLORREF text = Ref(form_->palette().fieldText);
  CHARRANGE keep{};
  ::SendMessageW(h, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&keep));
  GETTEXTLENGTHEX len{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const LONG total = static_cast<LONG>(::SendMessageW(h, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0));
  // A stack of ranges still to look at, starting with the whole text.
  std::vector<CHARRANGE> todo{{0, total}};
  while (!todo.empty()) {
    const CHARRANGE r = todo.back();
    todo.pop_back();
    if (r.cpMax <= r.cpMin) continue;
    ::SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    ::SendMessageW(h, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    // A format read over a selection drops the mask bits of properties that differ within it, so
    // both bits set means one colour and one link state throughout.
    const bool uniform = (cf.dwMask & CFM_COLOR) && (cf.dwMask & CFM_LINK);
    if (uniform) {
      if (cf.dwEffects & CFE_LINK) {
        // Ranges arrive in text order, so halves of one link join: [10, 20) and [20, 30) become
        // [10, 30).
        if (!links_.empty() && links_.back().end == r.cpMin) links_.back().end = r.cpMax;
        else links_.push_back({r.cpMin, r.cpMax});
        continue;
      }
      // Text the document coloured itself keeps its colour.
      if (!(cf.dwEffects & CFE_AUTOCOLOR)) continue;
      CHARFORMAT2W set{};
      set.cbSize = sizeof set;
      set.dwMask = CFM_COLOR;
      set.crTextColor = text;
      ::SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&set));
    } else if (r.cpMax - r.cpMin > 1) {
      const LONG mid = r.cpMin + (r.cpMax - r.cpMin) / 2;
      todo.push_back({mid, r.cpMax});
      // The right half is pushed first so the left half is taken next, which keeps the text order
      // the link merging needs.
      todo.push_back({r.cpMin, mid});
    }
  }
  ::SendMessageW(h, EM_AUTOURLDETECT, FALSE, 0);
  for (const auto& l : links_) {
    CHARRANGE r{l.begin, l.end};
    ::SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
    CHARFORMAT2W set{};
    set.cbSize = sizeof set;
    // CFM_LINK in the mask without CFE_LINK removes the link effect; the text stays underlined in
    // the palette's link colour, and links_ alone makes it clickable.
    set.dwMask = CFM_COLOR | CFM_LINK | CFM_UNDERLINE;
    set.dwEffects = CFE_UNDERLINE;
    set.crTextColor = Ref(form_->palette().link);
    ::SendMessageW(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&set));
  }
  ::SendMessageW(h, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&keep));
}

int RichText::LinkAt(intptr_t clientPoint) const {
  if (links_.empty() || !hwnd_) return -1;
  // The packed point as low word x and high word y, read through short so positions left of or
  // above the client stay negative.
  POINTL pt{static_cast<short>(LOWORD(clientPoint)), static_cast<short>(HIWORD(clientPoint))};
  const auto at = static_cast<long>(::SendMessageW(H(hwnd_), EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&pt)));
  for (size_t i = 0; i < links_.size(); ++i)
    if (at >= links_[i].begin && at < links_[i].end) return static_cast<int>(i);
  return -1;
}

void RichText::OpenLink(int index) {
  // The index must be valid, as LinkAt returns it; it is not checked here.
  const Range& l = links_[static_cast<size_t>(index)];
  // One extra character for the terminating null the control writes; then cut to the count it
  // copied.
  std::wstring url(static_cast<size_t>(l.end - l.begin) + 1, L'\0');
  TEXTRANGEW tr{{l.begin, l.end}, url.data()};
  const LRESULT n = ::SendMessageW(H(hwnd_), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
  url.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
  // The handler is copied before it runs, so it stays alive if it replaces onLink_.
  if (onLink_) {
    auto f = onLink_;
    Guard([&] { f(url); });
  }
}

std::wstring RichText::PlainText() const { return Text(); }

bool RichText::OnNotify(void* nm, intptr_t* result) {
  auto* hdr = static_cast<NMHDR*>(nm);
  // Only the control's own link notification, and only on button up, opens a link.
  if (hdr->code != EN_LINK) return false;
  auto* link = reinterpret_cast<ENLINK*>(nm);
  if (link->msg != WM_LBUTTONUP) return false;
  std::wstring url(static_cast<size_t>(std::max<LONG>(0, link->chrg.cpMax - link->chrg.cpMin)) + 1, L'\0');
  TEXTRANGEW tr{link->chrg, url.data()};
  const LRESULT n = ::SendMessageW(H(hwnd_), EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr));
  url.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
  if (onLink_) {
    auto f = onLink_;
    Guard([&] { f(url); });
  }
  *result = 1;
  return true;
}

// A read-only document asks as a static would: it keeps the system's colours.
bool RichText::OnColor(void*, intptr_t&) { return false; }

bool RichText::OnMessage(const WindowMessage& m, intptr_t& result) {
  // A dark field's frame is painted before anything else is looked at.
  if (dark::AnswerFieldFrame(m, *form_, result)) return true;
  // Only over this window's client area; away from a link the control picks its cursor.
  if (m.id == WM_SETCURSOR && reinterpret_cast<HWND>(m.wParam) == H(m.window) && LOWORD(m.lParam) == HTCLIENT) {
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(H(m.window), &p);
    if (LinkAt(MAKELPARAM(p.x, p.y)) < 0) return false;
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    result = TRUE;
    return true;
  }
  if (m.id == WM_LBUTTONUP) {
    const int link = LinkAt(m.lParam);
    if (link < 0) return false;
    // The control finishes its own button-up handling first, then the link opens.
    result = comctl::DefSubclassProc(H(m.window), m.id, m.wParam, m.lParam);
    OpenLink(link);
    return true;
  }
  // Every other message goes on to the control.
  if (m.id != WM_GETDLGCODE) return false;
  // A read-only document keeps its arrows but lets Tab, Enter and Escape
  // move on through the dialog.
  result = DLGC_WANTARROWS | DLGC_HASSETSEL;
  return true;
}

void RichText::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  // The base facts first, then the role is replaced with text.
  facts.role = ROLE_SYSTEM_TEXT;
}

}  // namespace ek::platform
