// How [GUI] restyles the main window, the logo's modes, the dark theme and
// the layout at another dpi, read back from the running window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui_test.h"

using namespace e2e;

namespace {

// Fixture shared by every test below: it builds configuration files such as logos in memory and
// changes the user's registry settings through the reg command run by WineOutput, before a
// UiSession starts the installer and reads its windows back.
class UiLook : public UiTest {
 protected:
  // A BMP of w x h pixels of one colour.
  static std::string Bmp(int w, int h, uint32_t bgr) {
    std::string s = "BM";
    auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
    // File size, two reserved zero words, then the pixel offset 54 that matches the two headers
    // written here.
    put32(static_cast<uint32_t>(54 + w * h * 4));
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<uint32_t>(w));
    put32(static_cast<uint32_t>(h));
    put16(1);
    put16(32);
    // These are compression (none), image size, the two resolutions and the two palette counts,
    // all zero, which completes the 40-byte header.
    for (int i = 0; i < 6; ++i) put32(0);
    for (int i = 0; i < w * h; ++i) put32(bgr);
    return s;
  }
  // The user's display setting at 144 dpi for as long as the object lives.
  struct At144Dpi {
    At144Dpi() { Reg({"add", kDesktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"}); }
    ~At144Dpi() { Reg({"delete", kDesktop, "/v", "LogPixels", "/f"}); }
    static constexpr const char* kDesktop = "HKCU\\Control Panel\\Desktop";
  };
  // Prepends "reg" and runs the command through WineOutput, so the change lands in the registry
  // the installer under test reads.
  static void Reg(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"reg"};
    a.insert(a.end(), args.begin(), args.end());
    WineOutput(a);
  }
};

// "x,y,w,h" of a control.
std::vector<int> RectOf(const std::string& r) {
  std::vector<int> out;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t comma = r.find(',', start);
    out.push_back(std::atoi(r.substr(start, comma - start).c_str()));
    start = comma + 1;
  }
  return out;
}

// Checks that [GUI] keys replace the main window's size, border, colour, fonts and positions.
// Horizontal positions centre on the new 560-pixel client, for example the title's 448 width from
// HeaderWidth=80 gives (560 - 448) / 2 = 56.
TEST_F(UiLook, TemplateKeysRestyleTheWindow) {
  Product p("uitemplate");
  p.checked = false;  // a style in the wrong letters on purpose
  p.AddConfigFile("eklogo.bmp", Bmp(40, 30, 0x0000C000));
  const std::string pkg = Package(p, "CustomTemplate=1\r\nShowPublisher=1\r\nCopyright=Ek Test Ltd\r\n",
                                  "[GUI]\r\nFontName=Tahoma\r\nFormBorderless=1\r\nFormWidth=560\r\nFormHeight=400\r\n"
                                  "FormColor=$00F0E0D0\r\nHeaderSize=20\r\nHeaderColor=255\r\nHeaderStyle=Bold Italic\r\n"
                                  "HeaderOffset=10\r\nHeaderWidth=80\r\nTextSize=10\r\nTextStyle=bold\r\n"
                                  "ButtonWidth=200\r\nButtonFontSize=14\r\nButtonOffset=5\r\nLinkColor=$00008000\r\n"
                                  "LicenseFontSize=9\r\nLogoMode=1\r\n");
  UiSession ui(pkg);
  // Every test waits for Install to be enabled before reading facts, so that layout has finished.
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  const Facts form = ui.Form("TFormMain");
  EXPECT_EQ(form.at("client"), "560x400");
  // A caption value of "0" means the window has no caption bar, which FormBorderless=1 asks for.
  EXPECT_EQ(form.at("caption"), "0");
  EXPECT_EQ(form.at("color"), "F0E0D0");
  auto c = ui.Controls("TFormMain");
  EXPECT_EQ(c["LTitle"]["font"], "Tahoma,20,bold,italic");
  EXPECT_EQ(c["LTitle"]["color"], "0000FF");
  EXPECT_EQ(c["LTitle"]["rect"], "56,140,448,120");
  // Lower-case "bold" is no style; the width is 80 % of the new client width.
  EXPECT_EQ(c["LDesc"]["font"], "Tahoma,10");
  EXPECT_EQ(c["LDesc"]["rect"], "56,194,448,120");
  // Centred by the same rule: (560 - 200) / 2 = 180, with ButtonWidth=200.
  EXPECT_EQ(c["BInstall"]["rect"], "180,245,200,40");
  EXPECT_EQ(c["BInstall"]["font"], "Tahoma,14");
  EXPECT_EQ(c["LOptions"]["color"], "008000");
  EXPECT_EQ(c["LOptions"]["font"], "Tahoma,9");
  EXPECT_EQ(c["LPublisher"]["color"], "008000");
  EXPECT_EQ(c["LPublisher"]["font"], "Tahoma,9");
  // The logo keeps its size, centred above the title.
  EXPECT_EQ(c["Image1"]["visible"], "1");
  // (560 - 40) / 2 = 260 centres the 40 x 30 bitmap, shown at its own size.
  EXPECT_EQ(c["Image1"]["rect"], "260,55,40,30");
  // The notice line sits two heights above the new bottom.
  const auto pub = RectOf(c["LPublisher"]["rect"]);
  // For example, a notice 15 pixels high would sit at y = 400 - 30 = 370.
  EXPECT_EQ(pub[1], 400 - 2 * pub[3]);
  ExpectSound(ui, "TFormMain");
  ui.Close("TFormMain");
  // In these tests, closing the main window before installing ends the process with code 11.
  EXPECT_EQ(ui.WaitExit(), 11);
}

// Unreadable [GUI] values fall back to the defaults and do not stop the window from opening. The
// client stays at the default 494 width, and FormHeight=375 is reported as 376. The button keeps
// the default 180 width, centred as (494 - 180) / 2 = 157.
TEST_F(UiLook, DesignedHeightAndUnknownValues) {
  Product p("uidesigned");
  p.checked = false;  // values the engine cannot read, on purpose
  const std::string pkg =
      Package(p, "CustomTemplate=1\r\n",
              "[GUI]\r\nFormHeight=375\r\nHeaderColor=reddish\r\nFormColor=none\r\nHeaderStyle=Heavy\r\nButtonWidth=wide\r\n");
  UiSession ui(pkg);
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  const Facts form = ui.Form("TFormMain");
  EXPECT_EQ(form.at("client"), "494x376");
  EXPECT_EQ(form.at("caption"), "1");
  EXPECT_EQ(form.at("color"), "FFFFFF");
  auto c = ui.Controls("TFormMain");
  EXPECT_EQ(c["LTitle"]["color"], "808080");
  EXPECT_EQ(c["LTitle"]["font"], "Verdana,18");
  EXPECT_EQ(c["BInstall"]["rect"], "157,240,180,40");
  // Without a logo file in the package, the image stays hidden.
  EXPECT_EQ(c["Image1"]["visible"], "0");
  ui.Close("TFormMain");
  EXPECT_EQ(ui.WaitExit(), 11);
}

// The contrast of two colours as the configuration writes them ($00BBGGRR).
double Contrast(const std::string& a, const std::string& b) {
  auto luminance = [](const std::string& hex) {
    const unsigned long v = std::stoul(hex, nullptr, 16);
    auto channel = [](unsigned long c) {
      const double x = static_cast<double>(c & 0xFF) / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(v) + 0.7152 * channel(v >> 8) + 0.0722 * channel(v >> 16);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every window follows the user's dark setting, as the screen shows it: the
// input box at start-up, the main window and its Install button, the wait
// label, the options dialog with its fields, lists and check boxes, the
// license window and its document, the progress bar. In the light setting
// nothing of it is dark.
TEST_F(UiLook, DarkThemeFollowsTheUsersSetting) {
  // This is the registry key whose AppsUseLightTheme value the installer reads; 0 selects dark and
  // 1 selects light.
  const std::string key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
  Product p("uidark");
  p.AddConfigFile("license.rtf",
                  "{\\rtf1\\ansi{\\colortbl;\\red200\\green0\\blue0;}{\\cf1 Own colour.}\\par Plain text and "
                  "https://example.com/terms for more.\\par}");
  // The test driver itself serves as a command that sleeps, so the CLICK INSTALL and AFTER
  // INSTALLATION steps stay on screen for 3 seconds each while their look is read.
  const std::string sleeper = WinPath(UiDriverPath());
  const std::string pkg = Package(
      p, "CustomTemplate=1\r\nDialogLicense=1\r\nInfoCustomBox=1\r\nInfoCustomBoxName=Read the notes\r\n"
         "CustomComponents=1\r\nInstallLevel=2\r\nCustomComboBox=1\r\nCustomComboBoxName=Edition\r\n"
         "CustomComboBoxItems=Home##Office\r\nCustomComboDefItem=0\r\n",
      "[GUI]\r\nTheme=2\r\n[License]\r\n(Default)=license.rtf\r\n"
      "[Components]\r\n0=Program*?The program.*?$ALLFILES*?$SIZE*?NO*?YES\r\n1=Extras*?More.*?x*?100*?YES*?NO\r\n"
      "[Variables]\r\n0=<Owner>*?INPUTBOX*?Whose copy is this?*?STRING*?me*?DEFAULT\r\n"
      "[Commands]\r\n0=" + sleeper + "*?sleep - 3000*?HIDE*?CLICK INSTALL*?YES*?*?NO\r\n"
      "1=" + sleeper + "*?sleep - 3000*?HIDE*?AFTER INSTALLATION*?YES*?*?NO\r\n");
  // Deletes the theme value when the test ends, including through a failed ASSERT, so later tests
  // run without the forced setting.
  struct Restore {
    std::string key;
    ~Restore() { WineOutput({"reg", "delete", key, "/v", "AppsUseLightTheme", "/f"}); }
  } restore{key};
  // The colours expected in the dark setting, in the form the window reports them.
  const std::string window = "23211C", text = "CDCDCB", field = "35322D";
  // Each pass writes the setting before starting a new session, so every session reads its own
  // theme from the start.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    Reg({"add", key, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", dark ? "0" : "1", "/f"});
    UiSession ui(pkg);
    // In the light pass each check only requires the colour to differ from the dark one, so any
    // light styling passes.
    auto expectDark = [&](const std::string& seen, const std::string& darkColor) {
      if (dark) EXPECT_EQ(seen, darkColor);
      else EXPECT_NE(seen, darkColor);
    };

    // The INPUTBOX variable opens its dialog before the main window, so it is checked and
    // confirmed first.
    ASSERT_TRUE(ui.WaitForm("TFormInput"));
    expectDark(ui.Form("TFormInput").at("color"), window);
    expectDark(ui.Control("TFormInput", "EAnswer")["face"], field);
    ExpectSound(ui, "TFormInput");
    ui.Click("TFormInput", "ButtonOK");

    ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
    const std::string background = ui.Form("TFormMain").at("color");
    expectDark(background, window);
    auto c = ui.Controls("TFormMain");
    expectDark(c["LTitle"]["color"], text);
    expectDark(c["BInstall"]["face"], field);
    // The dark theme's links stand out; the light one keeps the template's blue.
    if (dark) {
      for (const char* link : {"LOptions", "LLicense"}) {
        // Measured against the main window's actual background, so the links must stay readable on
        // whatever dark colour is shown.
        EXPECT_GE(Contrast(c[link]["color"], background), 4.5) << link;
      }
    }
    ExpectSound(ui, "TFormMain");

    ui.Click("TFormMain", "LOptions");
    ASSERT_TRUE(ui.WaitForm("TFormOptions"));
    expectDark(ui.Form("TFormOptions").at("color"), window);
    auto o = ui.Controls("TFormOptions");
    // Controls that hold input are checked by their face, and check boxes and radio items by their
    // ink. "RadioGroup1.0" addresses one item of the group.
    for (const char* f : {"EInstallDir", "CheckListBox1", "ComboBox1"}) expectDark(o[f]["face"], field);
    for (const char* t : {"CheckAddTask", "RadioGroup1.0", "RadioGroup1.1"}) expectDark(o[t]["ink"], text);
    expectDark(o["ButtonOK"]["face"], field);
    ExpectSound(ui, "TFormOptions");
    ui.Close("TFormOptions");
    // The dialog must be gone before the next click on the main window, or the license window
    // could open behind it.
    ASSERT_TRUE(ui.WaitGone("TFormOptions"));

    ui.Click("TFormMain", "LLicense");
    ASSERT_TRUE(ui.WaitForm("TFormLicense"));
    // The document takes most of the window: its background shows around the link.
    auto l = ui.Controls("TFormLicense");
    // The print link's face shows the window background that surrounds the document, hence the
    // window colour and not the field colour.
    expectDark(l["LPrint"]["face"], window);
    expectDark(l["RichEdit1"]["face"], field);
    if (dark) {
      EXPECT_GE(Contrast(l["LPrint"]["color"], window), 4.5);
    }
    ExpectSound(ui, "TFormLicense");
    ui.Close("TFormLicense");
    ASSERT_TRUE(ui.WaitGone("TFormLicense"));

    // The wait label while the CLICK INSTALL program runs, then the bar.
    ui.Click("TFormMain", "BInstall");
    // The wait label is visible only while the CLICK INSTALL command sleeps, so it has to be
    // caught within those 3 seconds.
    ASSERT_TRUE(ui.Wait("TFormMain", "LWait", "visible", "1"));
    expectDark(ui.Control("TFormMain", "LWait")["color"], text);
    // The bar in the accent colour, the most frequent or the next.
    ASSERT_TRUE(ui.Wait("TFormMain", "ProgressBar1", "visible", "1"));
    Facts bar = ui.Control("TFormMain", "ProgressBar1");
    // Either the face or the ink may carry the accent, depending on how the bar is drawn. The
    // comparison with dark requires the accent in the dark pass and forbids it in the light pass.
    EXPECT_EQ(bar["face"] == "F0A860" || bar["ink"] == "F0A860", dark) << bar["face"] << " " << bar["ink"];
    ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "visible", "1"));
    ui.Close("TFormMain");
    // A completed install ends with code 0, unlike closing before installing.
    EXPECT_EQ(ui.WaitExit(), 0);
  }
}

// At 144 dpi every size grows by 1.5: the 494 x 376 client becomes 741 x 564, and the 180 x 40
// Install button becomes 270 x 60.
TEST_F(UiLook, EveryWindowHoldsItsLayoutAt144Dpi) {
  At144Dpi dpi;
  Product p("ui144");
  p.AddConfigFile("license.txt", "License text.\r\n");
  p.AddConfigFile("eklogo.bmp", Bmp(60, 60, 0x00C06020));
  const std::string pkg = Package(
      p,
      "DialogLicense=1\r\nShowPublisher=1\r\nCopyright=Ek Test Ltd\r\nInstallLevel=2\r\nCustomComponents=1\r\n"
      "InfoCustomBox=1\r\nInfoCustomBoxName=A custom task whose caption wraps onto a second line in the dialog\r\n"
      "DialogUserInfo=1\r\nQueryText=1\r\nQueryTextName=Name\r\nQueryCustom=1\r\nQueryCustomName=Folder\r\n"
      "QueryCustomType=3\r\n",
      "[License]\r\n(Default)=license.txt\r\n[GUI]\r\nLogoMode=1\r\n"
      "[Components]\r\n0=Program*?The program.*?$ALLFILES*?$SIZE*?NO*?YES\r\n1=Extras*?More.*?x*?100*?YES*?NO\r\n");
  UiSession ui(pkg);
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  EXPECT_EQ(ui.Form("TFormMain").at("client"), "741x564");
  EXPECT_EQ(ui.Control("TFormMain", "BInstall")["rect"], "236,360,270,60");
  ExpectSound(ui, "TFormMain");
  // Every group of the dialog at 144 dpi is taller than this screen: the
  // dialog scrolls, and Tab brings the last control into view.
  ui.Click("TFormMain", "LOptions");
  ASSERT_TRUE(ui.WaitForm("TFormOptions"));
  EXPECT_EQ(ui.Form("TFormOptions").at("scrolls"), "1");
  ExpectSound(ui, "TFormOptions");
  // Focus starts on the first control, so shift+tab wraps around to the last one, CheckAddTask.
  ASSERT_TRUE(ui.Keys("TFormOptions", {"shift+tab"}));
  ASSERT_TRUE(ui.WaitFocus("TFormOptions", "CheckAddTask"));
  const auto seen = RectOf(ui.Control("TFormOptions", "CheckAddTask")["rect"]);
  const std::string client = ui.Form("TFormOptions").at("client");
  // Both the top and the bottom edge of the focused box must lie inside the visible client height
  // after scrolling.
  EXPECT_LE(seen[1] + seen[3], std::atoi(client.substr(client.find('x') + 1).c_str()));
  EXPECT_GE(seen[1], 0);
  ui.Close("TFormOptions");
  ASSERT_TRUE(ui.WaitGone("TFormOptions"));
  ui.Click("TFormMain", "LLicense");
  ASSERT_TRUE(ui.WaitForm("TFormLicense"));
  ExpectSound(ui, "TFormLicense");
  ui.Close("TFormLicense");
  ASSERT_TRUE(ui.WaitGone("TFormLicense"));
  ui.Close("TFormMain");
  EXPECT_EQ(ui.WaitExit(), 11);
}

// Covers the windows the previous test does not open: the input box at start-up, the main window
// while the AFTER INSTALLATION command sleeps for 4 seconds, and the Finish state after it.
TEST_F(UiLook, InputBoxProgressAndCompletionHoldTheirLayoutAt144Dpi) {
  At144Dpi dpi;
  Product p("ui144b");
  const std::string pkg = Package(
      p, "",
      "[Variables]\r\n0=<Typed>*?INPUTBOX*?Type the name of the person this copy is registered to:*?STRING*?x*?DEFAULT\r\n"
      "[Commands]\r\n0=" + WinPath(UiDriverPath()) + "*?sleep - 4000*?HIDE*?AFTER INSTALLATION*?YES*?*?NO\r\n");
  UiSession ui(pkg);
  ASSERT_TRUE(ui.WaitForm("TFormInput"));
  ExpectSound(ui, "TFormInput");
  ui.Click("TFormInput", "ButtonOK");
  ASSERT_TRUE(ui.WaitGone("TFormInput"));
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  ui.Click("TFormMain", "BInstall");
  // The title reads this text while the command after installation runs, which shows the window is
  // in its finishing state.
  ASSERT_TRUE(ui.Wait("TFormMain", "LTitle", "text", "Finishing setup..."));
  EXPECT_EQ(ui.Form("TFormMain").at("client"), "741x564");
  ExpectSound(ui, "TFormMain");
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "visible", "1"));
  // After the run the Install button becomes Finish, and clicking it ends the process with code 0.
  EXPECT_EQ(ui.Control("TFormMain", "BInstall")["text"], "&Finish");
  ExpectSound(ui, "TFormMain");
  ui.Click("TFormMain", "BInstall");
  EXPECT_EQ(ui.WaitExit(), 0);
}

}  // namespace

namespace {

// An icon file with one 32-bit image of size x size in one colour.
std::string Ico(int size, uint32_t argb) {
  std::string s;
  auto put32 = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  put16(0);
  put16(1);
  put16(1);
  // Width and height in single bytes, then zero for both the palette count and the reserved byte.
  s.push_back(static_cast<char>(size));
  s.push_back(static_cast<char>(size));
  s.push_back(0);
  s.push_back(0);
  put16(1);
  put16(32);
  // The image's byte count: the 40-byte header, 4 bytes per pixel, and the size * 4 mask bytes
  // appended at the end.
  const uint32_t bytes = 40 + static_cast<uint32_t>(size * size * 4 + size * 4);
  put32(bytes);
  put32(22);
  put32(40);
  put32(static_cast<uint32_t>(size));
  put32(static_cast<uint32_t>(2 * size));
  put16(1);
  put16(32);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int i = 0; i < size * size; ++i) put32(argb);
  s.append(static_cast<size_t>(size) * 4, '\0');
  return s;
}

// Each case builds a fresh package with one logo file and the [GUI] and setup keys of its mode,
// and expects the logo's rectangle. The icon is centred as (494 - 48) / 2 = 223, and the bitmap as
// (494 - 50) / 2 = 222. LogoMode=0 stretches the picture over the whole 494 x 376 client.
TEST_F(UiLook, LogoModesAndKinds) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    const char* gui;
    const char* setup;
    const char* rect;
  } cases[] = {
      {"icon at its configured size", "eklogo.ico", Ico(48, 0xFF2060C0), "LogoIconSize=48\r\nLogoMode=1\r\n", "",
       "223,41,48,48"},
      {"background picture", "eklogo.bmp", Bmp(50, 40, 0x00FF8000), "LogoMode=0\r\n", "", "0,0,494,376"},
      {"own size at the top, centred", "eklogo.bmp", Bmp(50, 40, 0x00FF8000),
       "LogoMode=2\r\nLogoAlignClient=0\r\nLogoAutoSize=1\r\nLogoOffset=5\r\n",
       "SetupParameters=-logocenter\r\n", "222,5,50,40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Product p("uilogo");
    p.AddConfigFile(c.file, c.bytes);
    const std::string pkg = Package(p, c.setup, std::string("[GUI]\r\n") + c.gui);
    UiSession ui(pkg);
    ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
    auto logo = ui.Control("TFormMain", "Image1");
    EXPECT_EQ(logo["visible"], "1");
    EXPECT_EQ(logo["rect"], c.rect);
    ExpectSound(ui, "TFormMain");
    ui.Close("TFormMain");
    EXPECT_EQ(ui.WaitExit(), 11);
  }
}

// With only the folder group, the dialog is that group and room for OK,
// which keeps its designed 11 pixels to the bottom edge.
TEST_F(UiLook, OptionsWithOnlyTheFolderKeepOkAtItsPlace) {
  Product p("uiokplace");
  p.AddEnglish();
  p.SetIni(Product::StandardSetup() + "Uninstall=1\r\n");
  p.AddPayload("a.txt", "a\r\n");
  p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
  // Registers the install folder for removal by the fixture, since this package can install into
  // it.
  cleanup_.push_back(p.installDirUnix());
  UiSession ui(p.Build());
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  ui.Click("TFormMain", "LOptions");
  ASSERT_TRUE(ui.WaitForm("TFormOptions"));
  auto c = ui.Controls("TFormOptions");
  EXPECT_EQ(c["GroupBox2"]["visible"], "0");
  EXPECT_EQ(c["GroupBox1"]["rect"], "16,12,360,113");
  // The client is the group's bottom (125) and twice OK's height: 175.
  EXPECT_EQ(ui.Form("TFormOptions").at("client"), "390x175");
  // OK is centred as (390 - 75) / 2 = 157.5, reported as 158. Its bottom is 139 + 25 = 164, which
  // leaves 11 pixels to the 175 client bottom.
  EXPECT_EQ(c["ButtonOK"]["rect"], "158,139,75,25");
  ExpectSound(ui, "TFormOptions");
  ASSERT_TRUE(ui.Keys("TFormOptions", {"escape"}));
  ASSERT_TRUE(ui.WaitGone("TFormOptions"));
  ui.Close("TFormMain");
  EXPECT_EQ(ui.WaitExit(), 11);
}

// A template's own size: the window opens centred at that size, with a
// border or without.
TEST_F(UiLook, TemplateWindowOpensCentredAtItsOwnSize) {
  for (const char* borderless : {"0", "1"}) {
    SCOPED_TRACE(borderless);
    Product p("uicentre");
    const std::string pkg = Package(p, "CustomTemplate=1\r\n",
                                    std::string("[GUI]\r\nFormWidth=800\r\nFormHeight=600\r\nFormBorderless=") +
                                        borderless + "\r\n");
    UiSession ui(pkg);
    ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
    const Facts form = ui.Form("TFormMain");
    EXPECT_EQ(form.at("client"), "800x600");
    // The window rectangle includes the border, so centring is checked on the outer size against
    // the screen size.
    int left = 0, top = 0, width = 0, height = 0, screenW = 0, screenH = 0;
    ASSERT_EQ(std::sscanf(form.at("window").c_str(), "%d,%d,%dx%d", &left, &top, &width, &height), 4) << form.at("window");
    ASSERT_EQ(std::sscanf(form.at("screen").c_str(), "%dx%d", &screenW, &screenH), 2);
    // A tolerance of 1 allows for halving an odd difference.
    EXPECT_NEAR(left, (screenW - width) / 2, 1) << form.at("window");
    EXPECT_NEAR(top, (screenH - height) / 2, 1) << form.at("window");
    ui.Close("TFormMain");
    EXPECT_EQ(ui.WaitExit(), 11);
  }
}

// Runs the borderless case first, then the bordered one, each in its own session.
TEST_F(UiLook, BorderlessWindowIsDraggedByItsLogo) {
  for (const char* borderless : {"1", "0"}) {
    SCOPED_TRACE(borderless);
    Product p("uidrag");
    p.AddConfigFile("eklogo.bmp", Bmp(80, 60, 0x00406080));
    const std::string pkg =
        Package(p, "CustomTemplate=1\r\n", std::string("[GUI]\r\nLogoMode=1\r\nFormBorderless=") + borderless + "\r\n");
    UiSession ui(pkg);
    ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
    EXPECT_EQ(ui.Form("TFormMain").at("caption"), std::string(borderless) == "1" ? "0" : "1");
    const std::string before = ui.Position("TFormMain");
    // Drag moves the mouse from the logo by -60, +40 and returns the window's position afterwards,
    // formatted like Position as "x,y".
    const std::string after = ui.Drag("TFormMain", "Image1", -60, 40);
    // Only a window without a border follows the mouse from its logo.
    if (std::string(borderless) == "1") {
      // atoi stops at the comma for x, and the second atoi starts just past it for y.
      const int bx = std::atoi(before.c_str()), by = std::atoi(before.c_str() + before.find(',') + 1);
      EXPECT_EQ(after, std::to_string(bx - 60) + "," + std::to_string(by + 40)) << before;
    } else {
      EXPECT_EQ(after, before);
    }
    ui.Close("TFormMain");
    EXPECT_EQ(ui.WaitExit(), 11);
  }
}

TEST_F(UiLook, FontFileServesTheWindowForTheRun) {
  // Eight letters, as the name it replaces in the font file.
  const std::string face = "EkF" + std::to_string(10000 + ::getpid() % 90000);
  Product p("uifont");
  p.AddConfigFile("ekfont.ttf", UniqueFont(face));
  const std::string pkg = Package(p, "CustomTemplate=1\r\n", "[GUI]\r\nFontFile=ekfont.ttf\r\nFontName=" + face + "\r\n");
  UiSession ui(pkg);
  ASSERT_TRUE(ui.Wait("TFormMain", "BInstall", "enabled", "1"));
  EXPECT_EQ(ui.Control("TFormMain", "LTitle")["font"], face + ",18");
  // Probe runs outside the installer, so a face it finds is registered for the whole system for as
  // long as the installer runs.
  EXPECT_EQ(Probe({"font", face})["found"], "1");
  ui.Close("TFormMain");
  EXPECT_EQ(ui.WaitExit(), 11);
  // Removed again at the end, with the temporary folder.
  EXPECT_EQ(Probe({"font", face})["found"], "0");
}

}  // namespace
