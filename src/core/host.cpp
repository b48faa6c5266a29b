/*
 * Keeps the current Host behind a pointer that starts at a default instance, so host() always has
 * an object. SetHost swaps the program's window in and out. The base message methods pass boxes to
 * the platform and fill in the owner and caption. The free functions build a MessageRequest from
 * their arguments and send it through whichever host is current.
 */
#include "core/host.h"

namespace ek {
namespace {

Host g_defaultHost;
Host* g_host = &g_defaultHost;

}  // namespace

platform::MsgResult Host::Message(platform::MessageRequest request) {
  request.owner = Owner();
  // The owner is always replaced by Owner(), while the caption is filled in only when the request
  // leaves it empty.
  if (request.caption.empty()) request.caption = Caption();
  return platform::ShowMessage(request);
}

platform::MsgResult Host::UnownedMessage(const platform::MessageRequest& request) {
  return platform::ShowMessage(request);
}

platform::MsgResult Host::AskOverwrite(const std::wstring& text) {
  return platform::AskOverwrite(Owner(), text, Caption());
}

bool Host::Pump() { return platform::PumpMessages(); }

Host& host() { return *g_host; }

// nullptr falls back to the default host instead of leaving host() without an object.
void SetHost(Host* window) { g_host = window ? window : &g_defaultHost; }

namespace {

platform::MessageRequest Request(const std::wstring& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                                 int defaultButton, const std::wstring& caption, bool topmost) {
  platform::MessageRequest r;
  r.text = text;
  r.caption = caption;
  r.icon = icon;
  r.buttons = buttons;
  r.defaultButton = defaultButton;
  r.topmost = topmost;
  return r;
}

}  // namespace

platform::MsgResult MessageOnMain(const std::wstring& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                                  int defaultButton, const std::wstring& caption, bool topmost) {
  return host().Message(Request(text, icon, buttons, defaultButton, caption, topmost));
}

platform::MsgResult MessageWithoutOwner(const std::wstring& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                                        int defaultButton, const std::wstring& caption, bool topmost) {
  return host().UnownedMessage(Request(text, icon, buttons, defaultButton, caption, topmost));
}

}  // namespace ek
