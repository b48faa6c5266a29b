/*
 * Shows the setup's license, chosen from the config's "License" section by the current language
 * name, with a "(Default)" fallback. A value containing "://" is handed to the shell to open. Any
 * other value is taken as a file name in the setup temp directory and loaded into a resizable
 * modal rich-text window. That window can print the file through the shell's print verb and open
 * links found in the text. It is destroyed when its modal loop ends.
 */
#include "ui/license_window.h"

#include "base/text.h"
#include "config/language.h"
#include "config/variables.h"
#include "core/host.h"
#include "core/setup_state.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "ui/main_window.h"

namespace ek {
namespace {

using platform::Rect;
namespace anchor = platform::anchor;

class LicenseWindow {
 public:
  void Run(const std::wstring& path) {
    platform::FormStyle style;
    style.resizable = true;
    style.minimizeBox = false;
    style.appWindow = false;
    style.owner = MainForm().Exists() ? &MainForm().form() : nullptr;
    form_.SetFont(platform::FontStyle{MainForm().FontName(), MainForm().BottomFontSize()});
    form_.SetPalette(DialogPalette());
    if (!form_.Create(L"TFormLicense", L"License", 538, 461, form_.palette().window, style))
      return;
    form_.SetMinClientSize(300, 300);
    platform::Form::Handlers h;
    h.cancel = [this] { form_.EndModal(0); };
    form_.SetHandlers(std::move(h));
    form_.SetCaption(ExpandVariables(LangText(L"LicenseAgreement", 0, L"License Agreement")));

    auto* rich = form_.AddRichText(L"RichEdit1", nullptr, Rect{12, 12, 514, 404});
    rich->SetAnchors(anchor::kAll);
    rich->SetFont(platform::FontStyle{L"Tahoma", 8});
    rich->SetAccessibleName(form_.Caption());
    rich->SetOnLink([this](const std::wstring& url) {
      platform::ShellOpen(form_.handle(), L"open", url, L"", platform::kSwShowNormal);
    });
    auto* print = form_.AddLink(L"LPrint", nullptr, L"Print", 12, 431, [this] {
      if (platform::FileExists(path_)) platform::ShellOpen(form_.handle(), L"print", path_, L"", platform::kSwShowNormal);
    });
    print->SetAnchors(anchor::kLeft | anchor::kBottom);
    print->SetFont(platform::FontStyle{L"Tahoma", 10});
    auto* ok = form_.AddButton(L"Button1", nullptr, L"OK", Rect{450, 426, 75, 25}, [this] { form_.EndModal(1); });
    ok->SetAnchors(anchor::kRight | anchor::kBottom);
    form_.SetDefaultButton(ok);
    auto* pathLabel = form_.AddLabel(L"Label1", nullptr, L"", Rect{208, 431, 0, 0});
    pathLabel->Show(false);

    rich->SetPlainText(L"");
    if (Switch(L"-hideprint")) print->Show(false);
    else print->SetText(LangText(L"Buttons", 12, L"Print"));
    // path_ must be set before ShowModal because the Print link's handler reads it when clicked.
    path_ = path;
    pathLabel->SetText(path);
    // If loading fails, the window still opens and shows an error message in place of the license
    // text.
    if (!rich->LoadFile(path)) rich->SetPlainText(L"Error loading file");
    form_.CenterOnMonitor();
    ok->Focus();
    form_.ShowModal();
    form_.Destroy();
  }

 private:
  platform::Form form_;
  std::wstring path_;
};

}  // namespace

// Returns an empty string when neither the language's entry nor the "(Default)" entry is set; e.g.
// language "German" with only "(Default)=eula.rtf" yields "eula.rtf".
std::wstring LicenseEntry(const std::wstring& languageName) {
  std::wstring n = Config().ReadString(L"License", languageName);
  if (n.empty()) n = Config().ReadString(L"License", L"(Default)");
  return n;
}

void ShowLicense() {
  auto& s = State();
  std::wstring n = LicenseEntry(s.LanguageName);
  if (n.empty()) {
    MessageOnMain(L"License is not specified.", platform::MsgIcon::None);
    return;
  }
  n = ExpandVariables(n);
  // Variables are expanded before the "://" test, so a variable can supply a URL.
  if (Contains(n, L"://")) {
    platform::ShellOpen(nullptr, L"", n, L"", platform::kSwShowNormal);
    return;
  }
  const std::wstring path = s.SetupTempDir + L"\\" + n;
  if (!platform::FileExists(path)) {
    MessageOnMain(L"License file not found.", platform::MsgIcon::None);
    return;
  }
  LicenseWindow window;
  window.Run(path);
}

}  // namespace ek
