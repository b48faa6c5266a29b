// Read-only rich-text views; web addresses in the text are links.
#include <windows.h>
#include <oleacc.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "platform/accessible.h"
#include "platform/controls/toolkit.h"
#include "platform/file_system.h"
#include "platform/system.h"
#include "platform/window.h"

namespace ek::platform {

using namespace toolkit;

namespace {

HMODULE RichEditModule() {
  static HMODULE m = [] {
    HMODULE h = ::LoadLibraryW(L"msftedit.dll");
    return h ? h : ::LoadLibraryW(L"riched20.dll");
  }();
  return m;
}

const wchar_t* RichEditClass() {
  RichEditModule();
  WNDCLASSEXW wc{sizeof wc};
  return ::GetClassInfoExW(nullptr, MSFTEDIT_CLASS, &wc) ? MSFTEDIT_CLASS : RICHEDIT_CLASSW;
}

struct StreamSource {
  const std::string* bytes;
  size_t pos = 0;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buf, LONG want, LONG* got) {
  auto* s = reinterpret_cast<StreamSource*>(cookie);
  const size_t n = std::min(static_cast<size_t>(want), s->bytes->size() - s->pos);
  std::memcpy(buf, s->bytes->data() + s->pos, n);
  s->pos += n;
  *got = static_cast<LONG>(n);
  return 0;
}

}  // namespace

RichText::RichText(Form* form, std::wstring name) : Control(form, std::move(name)) {}

RichText* Form::AddRichText(const std::wstring& name, Control* parent, const Rect& r) {
  auto* c = Adopt(std::make_unique<RichText>(this, name), parent, r, L"");
  DWORD style = ES_MULTILINE | ES_READONLY | WS_VSCROLL | ES_AUTOVSCROLL | WS_TABSTOP | WS_GROUP;
  Finish(c, CreateChild(*this, c->id(), RichEditClass(), style, WS_EX_CLIENTEDGE, L""));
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
  if (!bytes) return false;
  std::string data(bytes->begin(), bytes->end());
  if (data.rfind("{\\rtf", 0) == 0) {
    StreamSource src{&data};
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&src), 0, ReadStream};
    ::SendMessageW(H(hwnd_), EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
    return es.dwError == 0;
  }
  SetPlainText(DecodeText(data, TextEncoding::Ansi, &platform::AnsiToWide).text);
  return true;
}

void RichText::SetPlainText(const std::wstring& text) {
  if (!hwnd_) return;
  SETTEXTEX st{ST_DEFAULT, 1200};
  ::SendMessageW(H(hwnd_), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st), reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring RichText::PlainText() const { return Text(); }

bool RichText::OnNotify(void* nm, intptr_t* result) {
  auto* hdr = static_cast<NMHDR*>(nm);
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
  if (m.id != WM_GETDLGCODE) return false;
  // A read-only document keeps its arrows but lets Tab, Enter and Escape
  // move on through the dialog.
  result = DLGC_WANTARROWS | DLGC_HASSETSEL;
  return true;
}

void RichText::Describe(WindowHandle part, AccessibleOverride& facts) const {
  Control::Describe(part, facts);
  facts.role = ROLE_SYSTEM_TEXT;
}

}  // namespace ek::platform
