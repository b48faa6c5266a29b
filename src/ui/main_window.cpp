#include "ui/main_window.h"

#include <cwctype>

#include "base/text.h"
#include "config/language.h"
#include "config/variables.h"
#include "core/setup_state.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "ui/flags.h"
#include "ui/license_window.h"
#include "ui/options_dialog.h"
#include "ui/window_rules.h"

namespace ek {
namespace {

using platform::FontStyle;
using platform::Rect;

constexpr int kClientWidth = 494;
constexpr int kClientHeight = 376;
// Virtual-key code for Ctrl+L, which opens the language menu; Windows letter key codes equal the
// uppercase character.
constexpr int kVkL = 'L';

int ReadGuiInt(std::wstring_view key, int fallback) { return Config().ReadInteger(L"GUI", key, fallback); }
std::wstring ReadGuiString(std::wstring_view key) { return Config().ReadString(L"GUI", key); }

// E.g. client width 494 and control width 180 give 247 - 90 = 157, which is BInstall's designed
// left.
void CenterHorizontally(platform::Control* c, int clientWidth) { c->SetLeft(clientWidth / 2 - c->Width() / 2); }

// The flag is painted at the DPI-scaled size rather than scaled afterwards, so each DPI change
// needs a new image.
platform::Image FlagImage(int index, int dpi) {
  const int w = platform::ScaleValue(kFlagWidth, dpi), h = platform::ScaleValue(kFlagHeight, dpi);
  return platform::Image::FromPixels(w, h, PaintFlag(index, w, h), true);
}

}  // namespace

// A function-local static gives one window for the process, constructed on the first call; its
// controls exist only after Create.
MainWindow& MainForm() {
  static MainWindow window;
  return window;
}

// The dark palette is used only when the custom template is on, the GUI Theme is 2 and Windows
// reports a dark theme; any other Theme value keeps the light palette.
bool DarkThemeChosen() { return SetupBool(L"CustomTemplate") && ReadGuiInt(L"Theme", 0) == 2 && IsDarkTheme(); }

// Also before the main window is made: a question at start-up.
platform::Palette DialogPalette() { return DarkThemeChosen() ? platform::DarkPalette() : platform::LightPalette(); }

// A Personalize key that cannot be opened counts as light. The 64-bit registry view is read, and
// DarkThemeFrom decides from both light-theme values.
bool IsDarkTheme() {
  platform::RegKey k;
  if (!k.Open(platform::RegRoot::CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
              platform::RegView::View64, false))
    return false;
  return DarkThemeFrom(k.ReadDword(L"AppsUseLightTheme"), k.ReadDword(L"SystemUsesLightTheme"));
}

bool MainWindow::Create(const Events& events) {
  // events_ is kept so the button and link lambdas below can call the caller's callbacks later;
  // each callback is checked for being set before it is called.
  events_ = events;
  form_.SetFont(FontStyle{L"Verdana", 8});
  // The form is made at the designed client size of 494×376 with a white background;
  // ApplyGuiSettings may resize and recolour it later.
  if (!form_.Create(L"TFormMain", L"Setup", kClientWidth, kClientHeight, 0xFFFFFF)) return false;
  platform::Form::Handlers h;
  h.closeQuery = events.closeQuery;
  h.closed = events.closed;
  h.activated = events.activated;
  h.keyDown = [this](int key, bool alt, bool ctrl, bool shift) { return FormKeyDown(key, alt, ctrl, shift); };
  // After a DPI change, the flag is repainted at the new scale (only while the language button is
  // visible) and the controls are recentred.
  h.dpiChanged = [this] {
    if (SpeedButton1->IsVisible()) ShowLanguageFlag();
    Layout();
  };
  form_.SetHandlers(std::move(h));

  // Created in the order of Tab: language, Install, Options, license, publisher.
  Image1 = form_.AddPicture(L"Image1", nullptr, Rect{8, 29, 89, 76});
  Image1->SetOnMouseDown([this](bool left) { LogoMouseDown(left); });
  Image1->Show(false);
  platform::LabelOptions title{false, true, platform::TextAlign::Center, false, false};
  LTitle = form_.AddLabel(L"LTitle", nullptr, L"", Rect{25, 130, 445, 120}, title);
  LTitle->SetFont(FontStyle{L"Verdana", 18});
  LTitle->SetColor(kGrey);
  LTitle->SetAnchors(platform::anchor::kLeft | platform::anchor::kTop | platform::anchor::kRight);
  LDesc = form_.AddLabel(L"LDesc", nullptr, L"", Rect{50, 194, 395, 120}, title);
  LDesc->SetFont(FontStyle{L"Verdana", 9});
  LDesc->SetColor(kGrey);
  LDesc->SetAnchors(platform::anchor::kLeft | platform::anchor::kTop | platform::anchor::kRight);
  // The language button starts hidden with flag 0; BuildLanguageMenu shows it.
  SpeedButton1 = form_.AddButton(L"SpeedButton1", nullptr, L"Language", Rect{0, 0, 30, 23}, [this] { LanguageClick(); });
  SpeedButton1->SetPicture(FlagImage(0, form_.Dpi()));
  SpeedButton1->Show(false);
  BInstall = form_.AddButton(L"BInstall", nullptr, L" Install", Rect{157, 240, 180, 40}, [this] {
    if (events_.installClick) events_.installClick();
  });
  BInstall->SetFont(FontStyle{L"Verdana", 12});
  // Install starts disabled; EnableInstall, HoldForCommands and ShowCompletion enable it later.
  BInstall->Enable(false);
  form_.SetDefaultButton(BInstall);
  LOptions = form_.AddLink(L"LOptions", nullptr, L"Options", 228, 285, [this] { OptionsClick(); });
  LOptions->Show(false);
  LWait = form_.AddLabel(L"LWait", nullptr, L"Please wait", Rect{216, 221, 0, 0});
  LWait->Show(false);
  ProgressBar1 = form_.AddProgressBar(L"ProgressBar1", nullptr, Rect{50, 284, 400, 18});
  ProgressBar1->SetAnchors(platform::anchor::kLeft | platform::anchor::kTop | platform::anchor::kRight);
  ProgressBar1->Show(false);
  LLicenseText = form_.AddLabel(L"LLicenseText", nullptr, L"", Rect{52, 321, 0, 0});
  LLicenseText->SetColor(kGrey);
  LLicenseText->SetAnchors(platform::anchor::kLeft | platform::anchor::kBottom);
  LLicenseText->Show(false);
  LLicense = form_.AddLink(L"LLicense", nullptr, L"", 333, 321, [this] { LicenseClick(); });
  LLicense->SetAnchors(platform::anchor::kLeft | platform::anchor::kBottom);
  LLicense->Show(false);
  LCopyright = form_.AddLabel(L"LCopyright", nullptr, L"", Rect{42, 349, 0, 0});
  LCopyright->SetColor(kGrey);
  LCopyright->Show(false);
  LPublisher = form_.AddLink(L"LPublisher", nullptr, L"", 192, 349, [this] { PublisherClick(); });
  LPublisher->Show(false);
  // Must be set before Layout, which returns at once while created_ is false.
  created_ = true;
  Layout();
  return true;
}

platform::WindowHandle MainWindow::handle() const { return created_ ? form_.handle() : nullptr; }

void MainWindow::PlaceOnMouseMonitor() {
  // Nothing moves with "-nocurmon", with a single monitor, or when the monitor under the mouse
  // cannot be read.
  if (!created_ || Switch(L"-nocurmon") || platform::MonitorCount() <= 1) return;
  platform::Rect m;
  if (!platform::MonitorUnderMouse(m)) return;
  const Rect w = form_.WindowRect();
  int left = w.x, top = w.y;
  PlaceOnMonitor(left, top, w.w, w.h, ScreenBox{m.x, m.y, m.w, m.h});
  // PlaceOnMonitor may adjust left and top; the window is moved only if either changed.
  if (left != w.x || top != w.y) form_.SetPosition(left, top);
}

void MainWindow::LoadLogo() {
  const std::wstring dir = State().SetupTempDir;
  platform::Image img;
  // Icon, PNG and BMP are tried in that order, so with several logo files only the first one found
  // is used. Only the icon is loaded at a size computed from LogoIconSize (default 128), the DPI
  // and "-logonoscale".
  if (platform::FileExists(dir + L"\\eklogo.ico")) {
    const int size = LogoIconPixels(ReadGuiInt(L"LogoIconSize", 128), form_.Dpi(), Switch(L"-logonoscale"));
    img = platform::LoadIconImage(dir + L"\\eklogo.ico", size);
  } else if (platform::FileExists(dir + L"\\eklogo.png")) {
    img = platform::LoadPngImage(dir + L"\\eklogo.png");
  } else if (platform::FileExists(dir + L"\\eklogo.bmp")) {
    img = platform::LoadBmpImage(dir + L"\\eklogo.bmp");
  }
  logoLoaded_ = img.valid();
  if (logoLoaded_) {
    // Bounds are in unscaled units, so the image's pixel size is converted back using the form's
    // DPI.
    Image1->SetBounds(Rect{0, 0, form_.Unscale(img.width()), form_.Unscale(img.height())});
    Image1->SetImage(std::move(img));
    Image1->SetAccessibleName(GetConstant(1));
    Image1->Show(true);
  }
}

// The order matters: GUI settings may resize the form and change fonts, Layout recentres for the
// new size, and PlaceLogo uses the final client size and title position.
void MainWindow::LoadLogoAndLayout() {
  if (!created_) return;
  LoadLogo();
  ApplyGuiSettings();
  Layout();
  PlaceLogo();
}

void MainWindow::ApplyGuiSettings() {
  auto& s = State();
  const bool custom = SetupBool(L"CustomTemplate");
  // The font file is registered only on the first run, and a relaunched copy skips it. UiFontFile
  // is cleared first, so a failed registration leaves nothing recorded.
  if (custom && !s.Relaunched) {
    const std::wstring file = ReadGuiString(L"FontFile");
    s.UiFontFile.clear();
    const std::wstring path = s.SetupTempDir + L"\\" + file;
    // Only a registered font is removed again at the end.
    if (!file.empty() && platform::FileExists(path) && platform::AddFont(path) > 0) {
      s.UiFontFile = path;
      platform::BroadcastFontChange();
    }
  }
  const std::wstring fontName = Config().ReadString(L"GUI", L"FontName", L"Verdana");
  // A font other than Verdana goes to the form and to each listed text control, and each control
  // keeps its own size and style. This runs whether or not the custom template is on; the language
  // button and progress bar are not in the list.
  if (!fontName.empty() && !EqualsNoCase(fontName, L"Verdana")) {
    FontStyle f = form_.Font();
    f.face = fontName;
    form_.SetFont(f);
    for (platform::Control* c : std::initializer_list<platform::Control*>{
             LTitle, LDesc, BInstall, LOptions, LWait, LLicenseText, LLicense, LCopyright, LPublisher}) {
      FontStyle cf = c->Font();
      cf.face = fontName;
      c->SetFont(cf);
    }
  }
  // Everything below applies only with CustomTemplate.
  if (!custom) return;

  // The window opened centred at its designed size; it stays centred on
  // the same place at the template's size. An elevated copy keeps where
  // the first one's window stood.
  const Rect designed = form_.WindowRect();
  if (Config().ReadBool(L"GUI", L"FormBorderless", false)) form_.SetBorderless(true);
  const int width = ReadGuiInt(L"FormWidth", 494), height = ReadGuiInt(L"FormHeight", 375);
  // A width or height equal to its default keeps the current client dimension; e.g. FormWidth 600
  // with FormHeight 375 sets the client to 600 by its existing height.
  if (width != 494 || height != 375)
    form_.SetClientSize(width != 494 ? width : form_.ClientWidth(), height != 375 ? height : form_.ClientHeight());
  const Rect resized = form_.WindowRect();
  // E.g. a designed window 510 wide at x 300 that grows to 620 moves left by 55 to x 245, keeping
  // its centre.
  if (!s.Relaunched && (resized.w != designed.w || resized.h != designed.h))
    form_.SetPosition(designed.x + (designed.w - resized.w) / 2, designed.y + (designed.h - resized.h) / 2);
  const std::wstring formColor = ReadGuiString(L"FormColor");
  // A colour that does not parse falls back to white.
  if (!formColor.empty()) form_.SetBackground(ParseGuiColor(formColor).value_or(0xFFFFFF));

  auto styled = [](platform::Control* c, std::wstring_view key) {
    if (auto st = ParseTextStyle(ReadGuiString(key))) {
      FontStyle f = c->Font();
      f.bold = st->bold;
      f.italic = st->italic;
      f.underline = st->underline;
      c->SetFont(f);
    }
  };
  auto sized = [](platform::Control* c, int points) {
    FontStyle f = c->Font();
    f.points = points;
    c->SetFont(f);
  };
  const int headerSize = ReadGuiInt(L"HeaderSize", 18);
  if (headerSize != 18) sized(LTitle, headerSize);
  const std::wstring headerColor = ReadGuiString(L"HeaderColor");
  if (!headerColor.empty()) LTitle->SetColor(ParseGuiColor(headerColor).value_or(kGrey));
  if (const int off = ReadGuiInt(L"HeaderOffset", 0)) LTitle->SetTop(LTitle->Top() + off);
  styled(LTitle, L"HeaderStyle");
  // Widths are percentages of the client width: with 494 and the default 90, the title becomes 444
  // wide after integer division.
  LTitle->SetWidth(form_.ClientWidth() * ReadGuiInt(L"HeaderWidth", 90) / 100);

  const int textSize = ReadGuiInt(L"TextSize", 9);
  if (textSize != 9) sized(LDesc, textSize);
  const std::wstring textColor = ReadGuiString(L"TextColor");
  if (!textColor.empty()) LDesc->SetColor(ParseGuiColor(textColor).value_or(kGrey));
  if (const int off = ReadGuiInt(L"TextOffset", 0)) LDesc->SetTop(LDesc->Top() + off);
  styled(LDesc, L"TextStyle");
  LDesc->SetWidth(form_.ClientWidth() * ReadGuiInt(L"TextWidth", 80) / 100);

  // The dark theme overrides the header and text colours set above; the wait label then follows
  // the title colour in either case.
  if (DarkThemeChosen()) {
    form_.SetPalette(platform::DarkPalette());
    form_.SetBackground(kDarkWindowColor);
    LTitle->SetColor(kDarkTitleColor);
    LDesc->SetColor(LTitle->Color());
  }
  LWait->SetColor(LTitle->Color());

  const int buttonWidth = ReadGuiInt(L"ButtonWidth", 180);
  if (buttonWidth != 180) BInstall->SetWidth(buttonWidth);
  const int buttonFont = ReadGuiInt(L"ButtonFontSize", 12);
  if (buttonFont != 12) sized(BInstall, buttonFont);
  if (const int off = ReadGuiInt(L"ButtonOffset", 0)) BInstall->SetTop(BInstall->Top() + off);

  const uint32_t licenseColor = ParseGuiColor(ReadGuiString(L"LicenseColor")).value_or(kGrey);
  LLicenseText->SetColor(licenseColor);
  LCopyright->SetColor(licenseColor);
  // The default blue is too dark to read on the dark background.
  const uint32_t defaultLink =
      form_.IsDark() ? platform::LinkColorOn(form_.Background(), kDefaultLinkColor) : kDefaultLinkColor;
  const uint32_t linkColor = ParseGuiColor(ReadGuiString(L"LinkColor")).value_or(defaultLink);
  for (platform::Control* c : std::initializer_list<platform::Control*>{LLicense, LPublisher, LOptions})
    c->SetColor(linkColor);
  // A LicenseFontSize that is missing, not an integer or not positive gives 8 points for the
  // bottom texts and the Options link.
  const auto bottomSize = ParseInt32(ReadGuiString(L"LicenseFontSize"));
  for (platform::Control* c : std::initializer_list<platform::Control*>{LLicenseText, LLicense, LCopyright, LPublisher, LOptions})
    sized(c, bottomSize && *bottomSize > 0 ? *bottomSize : 8);
}

void MainWindow::PlaceLogo() {
  if (!logoLoaded_) return;
  // c is the horizontal centre of the client area, used by modes 1 and 2.
  const int cw = form_.ClientWidth(), c = cw / 2;
  const auto& img = Image1->image();
  const int pw = form_.Unscale(img.width()), ph = form_.Unscale(img.height());
  platform::PictureOptions o;
  // LogoMode 0 stretches the picture proportionally over the whole client area. Mode 1 centres it
  // at natural size above the title. Mode 2 follows the LogoAutoSize, LogoAlignClient, LogoStretch
  // and LogoProportional keys. Any other value puts it at the top-left at natural size.
  switch (ReadGuiInt(L"LogoMode", 0)) {
    case 0:
      Image1->SetBounds(Rect{0, 0, cw, form_.ClientHeight()});
      o.stretch = true;
      o.proportional = true;
      break;
    case 1: {
      // Centred halfway between the top and the title's top: a title at 130 and a logo 76 high
      // give 65 - 38 = 27. A negative result is clamped to 0 unless "-logotop" is set.
      int top = LTitle->Top() / 2 - ph / 2;
      if (top < 0 && !Switch(L"-logotop")) top = 0;
      Image1->SetBounds(Rect{c - pw / 2, top, pw, ph});
      break;
    }
    case 2: {
      Rect r = Image1->Bounds();
      r.x = 0;
      r.y = 0;
      if (Config().ReadBool(L"GUI", L"LogoAutoSize", false)) {
        r.w = pw;
        r.h = ph;
      }
      // LogoAlignClient defaults to true, so it overrides LogoAutoSize unless turned off.
      if (Config().ReadBool(L"GUI", L"LogoAlignClient", true)) r = Rect{0, 0, cw, form_.ClientHeight()};
      o.stretch = Config().ReadBool(L"GUI", L"LogoStretch", false);
      o.proportional = Config().ReadBool(L"GUI", L"LogoProportional", false);
      if (Switch(L"-logocenter")) r.x = c - r.w / 2;
      Image1->SetBounds(r);
      break;
    }
    default:
      Image1->SetBounds(Rect{0, 0, pw, ph});
      break;
  }
  o.transparent = Config().ReadBool(L"GUI", L"LogoTransparent", false);
  Image1->SetOptions(o);
  // "-logot0" and LogoOffset apply after every mode, so the offset adds to a forced top of 0.
  if (Switch(L"-logot0")) Image1->SetTop(0);
  if (const int off = ReadGuiInt(L"LogoOffset", 0)) Image1->SetTop(Image1->Top() + off);
}

void MainWindow::Layout() {
  if (!created_) return;
  const int cw = form_.ClientWidth();
  CenterHorizontally(LTitle, cw);
  CenterHorizontally(LDesc, cw);
  CenterHorizontally(BInstall, cw);
  CenterHorizontally(LOptions, cw);
  // The Options link, progress bar and wait label share one row, half an Options line below
  // Install; e.g. button top 240, height 40 and link height 14 give a top of 287.
  const int top = BInstall->Top() + BInstall->Height() + LOptions->Height() / 2;
  LOptions->SetTop(top);
  ProgressBar1->SetTop(top);
  LWait->SetTop(top);
  CenterHorizontally(LWait, cw);
  LayoutBottom();
}

void MainWindow::LayoutBottom() {
  const int cw = form_.ClientWidth(), ch = form_.ClientHeight();
  LineBox c{LCopyright->Left(), LCopyright->Top(), LCopyright->Width(), LCopyright->Height(), LCopyright->IsVisible()};
  LineBox p{LPublisher->Left(), LPublisher->Top(), LPublisher->Width(), LPublisher->Height(), LPublisher->IsVisible()};
  LayoutNoticeLine(cw, ch, c, p);
  LCopyright->SetBounds(Rect{c.left, c.top, c.width, c.height});
  LPublisher->SetBounds(Rect{p.left, p.top, p.width, p.height});
  if (LLicenseText->IsVisible()) {
    LineBox t{0, 0, LLicenseText->Width(), LLicenseText->Height(), true};
    LineBox l{0, 0, LLicense->Width(), LLicense->Height(), true};
    LayoutLicenseLine(cw, c.top, t, l);
    LLicenseText->SetBounds(Rect{t.left, t.top, t.width, t.height});
    LLicense->SetBounds(Rect{l.left, l.top, l.width, l.height});
  }
}

void MainWindow::LoadWindowTexts() {
  auto& s = State();
  if (created_ && Switch(L"-largetext")) {
    LTitle->SetWidth(form_.ClientWidth() * 95 / 100);
    CenterHorizontally(LTitle, form_.ClientWidth());
  }
  // The language menu is offered only on the first run and when not silent; BuildLanguageMenu
  // itself runs only once.
  if (created_ && !s.Relaunched && LanguageMenuOffered() && !s.Silent) BuildLanguageMenu();
  if (created_ && SpeedButton1->IsVisible()) ShowLanguageFlag();

  const std::wstring name = GetConstant(1), version = GetConstant(2);
  const std::wstring edition = ExpandVariables(PickLanguageText(SetupString(L"AppEdition")));
  // The edition goes between name and version unless it is empty or "-noappedition" is set; e.g.
  // "App", "Pro" and "2.0" give "App Pro 2.0".
  if (!edition.empty() && !Switch(L"-noappedition")) s.AppNameVersion = name + L" " + edition + L" " + version;
  else s.AppNameVersion = name + L" " + version;

  std::wstring caption = ExpandVariables(LangText(L"Title", 0, L"Setup"));
  // Only the first "&&" is reduced to "&"; any later ones stay doubled.
  const size_t amp = caption.find(L"&&");
  if (amp != std::wstring::npos) caption.erase(amp, 1);
  // caption_ is kept so Caption() can answer before the window exists.
  caption_ = caption;
  if (!created_) return;
  form_.SetCaption(caption);
  const bool accel = Switch(L"-accelkey");
  for (platform::Label* l : std::initializer_list<platform::Label*>{LTitle, LDesc, LPublisher, LLicense})
    l->SetShowAccelChar(accel);
  LWait->SetText(LangText(L"Messages", 38, L"Please wait"));
  CenterHorizontally(LWait, form_.ClientWidth());
  // A relaunched copy stops here, after the caption, accelerators and wait text, and does not fill
  // the welcome texts, publisher or license lines.
  if (s.Relaunched) return;

  std::wstring title = LangText(L"Welcome", 4, L"");
  if (title.empty()) title = LangText(L"Welcome", 0, L"Welcome to <AppName> Setup");
  LTitle->SetText(ExpandVariables(title));
  std::wstring desc = PickLanguageText(SetupString(L"AppDescription"));
  if (desc.empty()) {
    desc = LangText(L"Welcome", 1, L"This will install <AppNameVersion> on your computer.");
    // Only the text before the first "<#>" is shown.
    const size_t br = desc.find(L"<#>");
    if (br != std::wstring::npos) desc.resize(br);
  }
  // "%n", in any letter case, becomes a line break.
  LDesc->SetText(ReplaceAllNoCase(ExpandVariables(desc), L"%n", L"\r\n"));
  BInstall->SetText(ExpandVariables(LangText(L"Buttons", 3, L"Install")));
  LOptions->SetText(ExpandVariables(LangText(L"Welcome", 3, L"Options")));
  CenterHorizontally(LOptions, form_.ClientWidth());

  if (SetupBool(L"ShowPublisher")) {
    LCopyright->Show(true);
    LPublisher->Show(true);
    const std::wstring publisher = GetConstant(5);
    LPublisher->SetText(publisher);
    const bool hasAddress = !GetConstant(23).empty();
    LPublisher->SetActive(hasAddress);
    if (!hasAddress) LPublisher->SetColor(LCopyright->Color());
    // The year is today's with "-curyear"; otherwise it is the first four characters of BDID.
    const std::wstring year =
        Switch(L"-curyear") ? ToText(platform::Today().year) : SetupString(L"BDID").substr(0, 4);
    const std::wstring notice = ExpandVariables(NoticeWithYear(SetupString(L"Copyright"), year));
    const NoticeParts parts = SplitNotice(notice, publisher);
    if (!parts.showCopyright) LCopyright->Show(false);
    if (!parts.showPublisher) LPublisher->Show(false);
    LCopyright->SetText(ExpandVariables(parts.text) + (NoticeNeedsBlank(parts.text) ? L" " : L""));
    LPublisher->SetAccessibleName(publisher);
  }
  if (SetupBool(L"DialogLicense")) {
    LLicenseText->Show(true);
    LLicense->Show(true);
    LLicenseText->SetText(
        ExpandVariables(LangText(L"LicenseAgreement", 5, L"By installing this product, you agree to our")) + L" ");
    LLicense->SetText(ExpandVariables(LangText(L"LicenseAgreement", 6, L"License Agreement")));
  }
  LayoutBottom();
  if (Switch(L"-updateinstalldir")) ResolveInstallPaths();
}

void MainWindow::BuildLanguageMenu() {
  if (menuBuilt_) return;
  menuBuilt_ = true;
  SpeedButton1->Show(true);
  // The button is flat only when the background's low 24 bits are white.
  SpeedButton1->SetFlat((form_.Background() & 0xFFFFFF) == 0xFFFFFF);
  const int dpi = form_.Dpi();
  for (const auto& name : State().LanguageList) {
    // An item that cannot be added is left out.
    (void)MenuLng.AddItem(name, FlagImage(LanguageFlagIndex(name), dpi), [this, name] { ChooseLanguage(name); });
  }
}

void MainWindow::ShowLanguageFlag() {
  SpeedButton1->SetPicture(FlagImage(LanguageFlagIndex(State().LanguageName), form_.Dpi()));
  SpeedButton1->SetAccessibleName(State().LanguageName);
}

void MainWindow::ChooseLanguage(const std::wstring& name) {
  auto& s = State();
  // The old texts are dropped before the new file loads. On failure the caller's event runs and
  // the window texts are not reloaded.
  s.LanguageTexts.reset();
  s.LanguageName = name;
  if (!LoadLanguageFile()) {
    if (events_.languageFileMissing) events_.languageFileMissing();
    return;
  }
  LoadWindowTexts();
  OptionsForm().LoadOptionsTexts();
}

void MainWindow::LanguageClick() {
  if (!created_ || !SpeedButton1->IsShowing() || !SpeedButton1->IsEnabled()) return;
  const Rect w = form_.WindowRect();
  // The menu drops below the button: across by half the button's width from the window's left, and
  // down by its height plus 20 from the window's top, all scaled to pixels.
  MenuLng.Popup(form_, w.x + form_.Scale(SpeedButton1->Width()) / 2,
                w.y + form_.Scale(SpeedButton1->Height()) + form_.Scale(20));
}

void MainWindow::OptionsClick() {
  if (!created_ || !LOptions->IsShowing()) return;
  if (events_.optionsClick) events_.optionsClick(LOptions->Text());
}

void MainWindow::LicenseClick() { ShowLicense(); }

void MainWindow::PublisherClick() {
  const std::wstring address = ExpandVariables(GetConstant(23));
  if (!address.empty()) platform::ShellOpen(nullptr, L"", address, L"", platform::kSwShowNormal);
}

void MainWindow::LogoMouseDown(bool left) {
  if (left && Config().ReadBool(L"GUI", L"FormBorderless", false)) form_.StartDrag();
}

// Returns true when the key is handled. Alt plus the uppercased first letter of a shown Options or
// license link activates that link; Ctrl+L opens the language menu while its button is showing.
bool MainWindow::FormKeyDown(int key, bool alt, bool ctrl, bool shift) {
  if (!created_) return false;
  auto firstKey = [](const std::wstring& caption) {
    return caption.empty() ? -1 : static_cast<int>(std::towupper(caption[0]));
  };
  if (alt && !ctrl && !shift) {
    if (LOptions->IsShowing() && key == firstKey(LOptions->Text())) {
      OptionsClick();
      return true;
    }
    if (LLicense->IsShowing() && key == firstKey(LLicense->Text())) {
      LicenseClick();
      return true;
    }
  }
  if (ctrl && !alt && !shift && key == kVkL && SpeedButton1->IsShowing()) {
    LanguageClick();
    return true;
  }
  return false;
}

std::wstring MainWindow::Caption() const { return created_ ? form_.Caption() : caption_; }
void MainWindow::Show(bool visible) {
  if (created_) form_.Show(visible);
}
void MainWindow::Close() {
  if (created_) form_.Close();
}

void MainWindow::HideWelcomeElements() {
  if (!created_) return;
  for (platform::Control* c : std::initializer_list<platform::Control*>{SpeedButton1, BInstall, LOptions, LLicenseText,
                                                                         LLicense, LCopyright, LPublisher})
    c->Show(false);
}
void MainWindow::SetTitle(const std::wstring& text) {
  if (created_) LTitle->SetText(text);
}
void MainWindow::SetDescription(const std::wstring& text) {
  if (created_) LDesc->SetText(text);
}
void MainWindow::SetProgress(int position) {
  // A repeated position is ignored, which avoids a repaint.
  if (!created_ || position == progress_) return;
  progress_ = position;
  ProgressBar1->SetPosition(position);
  ProgressBar1->Repaint();
}
void MainWindow::ShowProgress(bool visible) {
  if (created_) ProgressBar1->Show(visible);
}
void MainWindow::ShowWaitLabel(bool visible) {
  if (created_) LWait->Show(visible);
}
void MainWindow::PlaceWaitLabel(bool outOfSight) {
  if (!created_) return;
  // Out of sight means 10 below the client area; otherwise the label joins the Options row.
  LWait->SetTop(outOfSight ? form_.ClientHeight() + 10 : LOptions->Top());
}
bool MainWindow::WaitLabelVisible() const { return created_ && LWait->IsVisible(); }
std::wstring MainWindow::WaitCaption() const { return created_ ? LWait->Text() : std::wstring(); }
void MainWindow::SetWaitCaption(const std::wstring& text) {
  if (!created_) return;
  LWait->SetText(text);
  CenterHorizontally(LWait, form_.ClientWidth());
}
void MainWindow::CenterWaitLabel() {
  if (created_) CenterHorizontally(LWait, form_.ClientWidth());
}
void MainWindow::SetWaitCursor(bool wait, bool screen) {
  if (created_) form_.SetWaitCursor(wait, screen);
}
void MainWindow::EnableInstall(bool enabled) {
  if (!created_) return;
  BInstall->Enable(enabled);
  // Once it can be pressed, Enter presses it.
  if (enabled && !installFocused_) {
    // Only the first enabling takes focus; later calls leave focus where it is.
    installFocused_ = true;
    BInstall->Focus();
  }
}
bool MainWindow::InstallEnabled() const { return created_ && BInstall->IsEnabled(); }
// Holding disables Install and the language button and hides Options; releasing reverses all
// three.
void MainWindow::HoldForCommands(bool hold) {
  if (!created_) return;
  BInstall->Enable(!hold);
  SpeedButton1->Enable(!hold);
  LOptions->Show(!hold);
}
void MainWindow::ShowOptionsLink(bool visible) {
  if (created_) LOptions->Show(visible);
}
bool MainWindow::OptionsLinkVisible() const { return created_ && LOptions->IsVisible(); }
void MainWindow::SetInstallCaption(const std::wstring& text) {
  if (created_) BInstall->SetText(text);
}
void MainWindow::SetInstallShield(bool on) {
  if (created_) BInstall->SetShield(on);
}

void MainWindow::ShowCompletion(const std::wstring& title, const std::wstring& description, const std::wstring& button,
                                bool moveButtonDown, bool launchStyle) {
  if (!created_) return;
  for (platform::Control* c : std::initializer_list<platform::Control*>{SpeedButton1, LOptions, LLicenseText, LLicense,
                                                                         LCopyright, LPublisher, ProgressBar1, LWait})
    c->Show(false);
  LTitle->SetText(title);
  LDesc->SetText(description);
  // Each call with moveButtonDown moves the button another 20 down.
  if (moveButtonDown) BInstall->SetTop(BInstall->Top() + 20);
  if (launchStyle) {
    BInstall->SetWordWrap(true);
    FontStyle f = BInstall->Font();
    f.points = 9;
    BInstall->SetFont(f);
  }
  BInstall->SetText(button);
  BInstall->Enable(true);
  BInstall->Show(true);
  BInstall->Focus();
}

std::wstring MainWindow::FontName() const { return form_.Font().face; }
// Before creation this returns 8 points, the same fallback size used for the bottom texts.
int MainWindow::BottomFontSize() const { return created_ ? LCopyright->Font().points : 8; }

}  // namespace ek
