// The installed uninstaller and the roll-back of a failed installation, on
// real packages under Wine: the prefix is photographed before the
// installation and compared after the removal, so anything left behind or
// anything else changed shows as a difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "harness.h"
#include "setup_run_test.h"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// Fixture for the uninstaller tests. Each test gets its own argdump output folder. Packages built
// here run argdump.exe at each command moment, so the tests can read from one log which commands
// ran and in what order. Installed uninstallers are started under Wine and waited on until their
// temporary copy is gone.
class Uninstall : public SetupRunTest {
 protected:
  // A log left by an earlier run is removed first. Several tests assert that the uninstaller log
  // is absent, or read it, and a stale file would decide those checks. The dump folder name
  // carries the process id so that separate test processes never share one argdump.log. It is
  // added to cleanup_, the same list that takes the installation folders.
  void SetUp() override {
    SetupRunTest::SetUp();
    RemoveAll(UninstallLog());
    dump_ = BuildDir() + "/e2e-work/uninstall-dump-" + std::to_string(::getpid());
    RemoveAll(dump_);
    fs::create_directories(dump_);
    cleanup_.push_back(dump_);
  }

  // The uninstaller writes its log into Wine's temporary folder. The tests expect it to be absent
  // after a successful removal and to hold an ExitCode line after a failed one.
  static std::string UninstallLog() { return TempUnix() + "/EKUNINSTALLLOG.TXT"; }
  static std::string Argdump() { return WinPath(BuildDir() + "/bin/argdump.exe"); }
  // EK_ARGDUMP_DIR is always set, in Windows form, to this test's dump folder. EK_ARGDUMP_EXIT is
  // added only when exitCode is non-empty, so the default "" leaves it unset. For example,
  // DumpEnv("5") yields two pairs, and the round trip then expects to find "before 5" in the log.
  std::vector<std::pair<std::string, std::string>> DumpEnv(const std::string& exitCode = "") const {
    std::vector<std::pair<std::string, std::string>> env = {{"EK_ARGDUMP_DIR", WinPath(dump_)}};
    if (!exitCode.empty()) env.emplace_back("EK_ARGDUMP_EXIT", exitCode);
    return env;
  }
  std::string DumpLog() const { return ReadFile(dump_ + "/argdump.log"); }

  // The standard product: nested folders, a folder record, a read-only and a
  // non-ASCII file, commands at installation and at the three moments of
  // the uninstallation.
  std::string Package(Product& p, const std::string& setupExtra = "", const std::string& sections = "",
                      const std::string& content = "1") {
    p.AddEnglish();
    // The caller's setupExtra and sections go between the uninstall switches and [Commands], so a
    // test can add keys to the setup section and whole sections of its own. Command 0 runs at
    // installation and commands 1 to 3 at the three uninstall moments. Each passes a distinct
    // first argument ("installed", "start", "before", "after") that the tests search for in
    // argdump.log.
    p.SetIni(Product::StandardSetup() + "Uninstall=1\r\nShowAddRemove=1\r\n" + setupExtra + sections +
             "[Commands]\r\n"
             "0=" + Argdump() + "*?installed*?HIDE*?AFTER INSTALLATION*?Yes*?*?No\r\n"
             "1=" + Argdump() + "*?start*?HIDE*?START UNINSTALLATION*?Yes*?*?No\r\n"
             "2=" + Argdump() + "*?before <ExitCode>*?HIDE*?BEFORE UNINSTALLATION*?Yes*?*?No\r\n"
             "3=" + Argdump() + "*?after*?HIDE*?AFTER UNINSTALLATION*?Yes*?*?No\r\n");
    // The content argument only changes the text of app.txt. The two other payloads are the same
    // for every product.
    p.AddPayload("files/app.txt", "program " + content + "\r\n");
    p.AddPayload("files/readme.txt", "read me\r\n");
    p.AddPayload("files/caf\xC3\xA9.txt", "non-ASCII name\r\n");
    p.AddRecord("files/app.txt|<InstallDir>\\app.txt|11");
    // The trailing R on the readme record and its two-level destination give the uninstaller a
    // read-only file inside nested folders to remove.
    p.AddRecord("files/readme.txt|<InstallDir>\\docs\\guides\\readme.txt|11|R");
    p.AddRecord("files/caf\xC3\xA9.txt|<InstallDir>\\docs\\caf\xC3\xA9.txt|11");
    // The "-" source with a trailing backslash records a folder, logs, that has no file in it.
    p.AddRecord("-|<InstallDir>\\logs\\|11");
    // The installation folder joins the cleanup list before the build, so it is cleaned up even if
    // a later assertion stops the test.
    cleanup_.push_back(p.installDirUnix());
    return p.Build();
  }

  // The uninstaller's copy finishes after the uninstaller itself: wait for
  // the installation folder to go (or the time to run out).
  static void WaitForCleanup(const std::string& folder) {
    // Polls at most 100 times at 100 ms, about ten seconds, while Uninstall.exe is still in either
    // the installation folder or the temporary folder. It then sleeps 300 ms more in every case
    // before the caller inspects the prefix. Running out of time is not reported here; the
    // caller's own assertions catch what is left.
    for (int i = 0; i < 100 && (Exists(folder + "/Uninstall.exe") || Exists(TempUnix() + "/Uninstall.exe")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // Runs the installed Uninstall.exe from the installation folder. Pass removes=false when the
  // uninstaller is expected to stay, as after a "No" answer; waiting would then always run the
  // full ten seconds.
  RunResult RunUninstaller(const Product& p, RunOptions o, bool removes = true) {
    RunResult r = RunWine(p.installDirUnix() + "/Uninstall.exe", o);
    if (removes) WaitForCleanup(p.installDirUnix());
    return r;
  }

  // Unix path of this test's argdump folder; DumpEnv hands over its Windows form.
  std::string dump_;
};

// Installs one product that uses every kind of action, checks that each shows in the snapshot
// difference, then removes it silently. The prefix must then match the first snapshot, apart from
// the rewritten user INI file.
TEST_F(Uninstall, RoundTripOfEveryKindOfActionLeavesThePrefixAsItWas) {
  Product p("roundtrip");
  // Eight characters of the GUID, skipping its first character, are reused below to give the key,
  // extension, font, variable and INI names that are unique to this product.
  const std::string id = p.guid().substr(1, 8);
  const std::string key = "Software\\EkTest" + p.guid();
  const std::string own = "Software\\EkTestOwn" + id;  // the user's key, written into
  const std::string ext = "ekrt" + id;
  // The font face is "EkR" plus five characters of id, eight characters in all.
  const std::string face = "EkR" + id.substr(0, 5);
  const std::string env = "EK_RT_" + id;
  const std::string userEnv = "HKCU\\Environment";
  const std::string systemEnv = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  const std::string iniFile = "C:\\users\\Public\\ektest-" + id + ".ini";
  // A GUID-form string made of id, a fixed middle part and twelve characters of the product GUID
  // starting at offset 25, so each product has its own type library id.
  const std::string typeLib = "{" + id + "-0000-4000-8000-" + p.guid().substr(25, 12) + "}";
  const std::string dir = p.installDirWin();
  // app.exe is a copy of argdump.exe, so MainExe, the App Paths entry, the Run entry and the
  // association all point at a real executable.
  p.AddPayload("app.exe", ReadFile(BuildDir() + "/bin/argdump.exe"));
  p.AddPayload("font.ttf", UniqueFont(face));
  p.AddPayload("ekcomserver.dll", ReadFile(BuildDir() + "/bin/ekcomserver.dll"));
  p.AddPayload("saver.scr", "a screen saver stand-in");
  // The probe is asked to produce library.tlb in the product's folder with the typeLib id. The
  // record below takes that file from there without an AddPayload, and the test stops here unless
  // the probe answers ok=1.
  ASSERT_EQ(Probe({"typelib", WinPath(p.dir() + "/library.tlb"), typeLib})["ok"], "1");
  p.AddRecord("app.exe|<InstallDir>\\app.exe|11");
  p.AddRecord("font.ttf|<InstallDir>\\fonts\\" + face + ".ttf|11");
  p.AddRecord("ekcomserver.dll|<InstallDir>\\ekcomserver.dll|11");
  p.AddRecord("library.tlb|<InstallDir>\\library.tlb|11");
  p.AddRecord("saver.scr|<InstallDir>\\saver.scr|11");
  // The registry lines cover the 64-bit, 32-bit and default views under HKLM, a binary value under
  // HKCU, and a value added to a key the user already owns. The INI lines create a file in the
  // installation folder and add both a key and a new section to the user's existing file. The four
  // variables exercise creating, overwriting, appending to a system list and prepending to a user
  // list.
  const std::string pkg = Package(
      p, "MainExe=<InstallDir>\\app.exe\r\nRegisterAppPath=1\r\nLaunchOnStatup=1\r\n",
      "[Shortcuts]\r\n"
      "0=<ProgramGroup>*?<AppName>*?<InstallDir>\\app.exe*?Opens it*?--open*?*?*?0*?Normal*?No\r\n"
      "1=<Desktop>*?<AppName> " + id + "*?<InstallDir>\\app.exe*?*?*?*?*?*?Normal*?Yes\r\n"
      "[Registry]\r\n"
      "0=HKLM\\" + key + "*?Text*?REG_SZ*?<AppName>*?Yes*?Yes*?64-Bit\r\n"
      "1=HKLM\\" + key + "*?Expand*?REG_EXPAND_SZ*?%ProgramFiles%\\x*?Yes*?Yes*?32-Bit\r\n"
      "2=HKLM\\" + key + "\\Deep\\Deeper*?Number*?REG_DWORD*?7*?Yes*?Yes*?Default\r\n"
      "3=HKCU\\" + key + "\\Sub*?*?REG_BINARY*?0a,1b*?Yes*?Yes*?Default\r\n"
      "4=HKCU\\" + own + "*?Added*?REG_SZ*?by the installation*?Yes*?Yes*?Default\r\n"
      "[INI]\r\n"
      "0=<InstallDir>\\conf\\new.ini*?Paths*?Home*?<InstallDir>*?Yes*?Yes*?No\r\n"
      "1=" + iniFile + "*?Main*?Added*?yes*?Yes*?Yes*?Yes\r\n"
      "2=" + iniFile + "*?New Section*?Key*?value*?Yes*?Yes*?Yes\r\n"
      "[Extensions]\r\n"
      "ext=." + ext + "*?<InstallDir>\\app.exe*?EkTest document*?*?text/plain*?text*?*?1\r\n"
      "[Environments]\r\n"
      "0=" + env + "_NEW*?<InstallDir>*?OVERWRITE*?Yes*?USER\r\n"
      "1=" + env + "_OLD*?replaced*?OVERWRITE*?Yes*?USER\r\n"
      "2=" + env + "_LIST*?C:\\Tools*?APPEND*?Yes*?SYSTEM\r\n"
      "3=" + env + "_FIRST*?C:\\First*?PREPEND*?Yes*?USER\r\n"
      "[Others]\r\n"
      "0=FONT*?<InstallDir>\\fonts\\" + face + ".ttf*?Yes\r\n"
      "1=DLL/ActiveX*?<InstallDir>\\ekcomserver.dll*?Yes\r\n"
      "2=TYPE LIBRARY*?<InstallDir>\\library.tlb*?Yes\r\n"
      "3=SCREENSAVER*?<InstallDir>\\saver.scr*?Yes\r\n");
  // What the user had before: an INI file, a key of their own, variables.
  WriteFile(UnixPath(iniFile), "; the user's comment\r\n[Main]\r\nKeep=1\r\n");
  // The user's INI file, key and variables are written before the first snapshot. They therefore
  // belong to the "before" state, and the uninstaller must restore them rather than delete them.
  cleanup_.push_back(UnixPath(iniFile));
  WineOutput({"reg", "add", "HKCU\\" + own, "/v", "Mine", "/d", "the user's", "/f"});
  WineOutput({"reg", "add", userEnv, "/v", env + "_OLD", "/d", "old value", "/f"});
  // The system list is stored as REG_EXPAND_SZ with %SystemRoot% in it. The expected difference
  // below looks for hex(2), the expandable-string form, for this value after the append.
  WineOutput({"reg", "add", systemEnv, "/v", env + "_LIST", "/t", "REG_EXPAND_SZ", "/d", "C:\\A;%SystemRoot%", "/f"});
  WineOutput({"reg", "add", userEnv, "/v", env + "_FIRST", "/d", "C:\\A;C:\\B", "/f"});
  // Every key and value the installation touches is named in the base fixture's regKeys_ and
  // regValues_ before anything runs. These include the extension and its file class, the uninstall
  // entry, App Paths, the type library, the font value, the COM server's test value and the Run
  // entry.
  regKeys_ = {"HKLM\\" + key, "HKCU\\" + key, "HKCU\\" + own, "HKLM\\Software\\Classes\\." + ext,
              "HKLM\\Software\\Classes\\" + ext + "file",
              "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + p.guid(),
              "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\app.exe", "HKCR\\TypeLib\\" + typeLib};
  regValues_ = {{userEnv, env + "_NEW"}, {userEnv, env + "_OLD"}, {systemEnv, env + "_LIST"}, {userEnv, env + "_FIRST"},
                {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", face + " (TrueType)"},
                {"HKCU\\Software\\EkComServerTest", dir + "\\ekcomserver.dll"},
                {"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "EkTest roundtrip"}};

  // Without the size check, a snapshot with no registry part would make every registry comparison
  // in this test pass trivially.
  const Snapshot before = TakeSnapshot();
  ASSERT_GT(before.registry.size(), 1000u);  // the picture holds the registry
  RunResult installed = RunSetup(pkg, {{"/S", "/L"}, 120, "default", false, DumpEnv()});
  ASSERT_EQ(installed.exitCode, 0);
  EXPECT_TRUE(LogHasLine("CompletedWithError=0")) << ReadSetupLog();
  ClearSetupLog();
  // Every kind of action shows in the picture.
  const std::string added = SnapshotDiff(before, TakeSnapshot());
  // Cuts the path up to and including "drive_c/" (eight characters), so that ".../drive_c/X/Y"
  // becomes "X/Y", the form SnapshotDiff uses for files.
  const std::string rel = p.installDirUnix().substr(p.installDirUnix().find("drive_c/") + 8);
  // "+ " marks an addition and "~ " a change in SnapshotDiff's output. The user's INI file and the
  // _OLD and _FIRST variables existed before, so they must show as changes. Shortcut names are
  // matched as fragments because their folders depend on the prefix.
  for (const std::string& change : std::vector<std::string>{
           "+ " + rel + "/app.exe", "+ " + rel + "/docs/guides/readme.txt", "+ " + rel + "/logs", "+ " + rel + "/conf/new.ini",
        "+ " + rel + "/Uninstall.ini", "EkTest roundtrip " + id + ".lnk", "EkTest roundtrip.lnk",
        "~ users/Public/ektest-" + id + ".ini", "+ [HKEY_LOCAL_MACHINE\\" + key + "]",
        "+ [HKEY_CURRENT_USER\\" + own + "] \"Added\"", "+ [HKEY_LOCAL_MACHINE\\Software\\Classes\\." + ext + "]",
        "+ [HKEY_CURRENT_USER\\Environment] \"" + env + "_NEW\"", "~ [HKEY_CURRENT_USER\\Environment] \"" + env + "_OLD\"",
        env + "_LIST\": hex(2)", "~ [HKEY_CURRENT_USER\\Environment] \"" + env + "_FIRST\"",
        "\"" + face + " (TrueType)\"", "\\ekcomserver.dll\" = \"registered\"",
        "TypeLib\\" + typeLib, "\\App Paths\\app.exe]", "\\CurrentVersion\\Run] \"EkTest roundtrip\"",
        "\\Uninstall\\" + p.guid() + "]"})
    EXPECT_TRUE(Contains(added, change)) << change << "\n---\n" << added;

  // With EK_ARGDUMP_EXIT=5 every argdump run exits with 5. The "before <ExitCode>" command must
  // receive the 5 of the start command. A silent removal must show no dialog, and a successful one
  // leaves no log.
  RunResult r = RunUninstaller(p, {{"/S"}, 120, "default", false, DumpEnv("5")});
  EXPECT_EQ(r.exitCode, 0) << ReadFile(UninstallLog());
  EXPECT_TRUE(r.dialogs.empty());
  EXPECT_FALSE(Exists(UninstallLog()));
  // The user's INI file was rewritten, with the content it had.
  EXPECT_EQ(SnapshotDiff(before, TakeSnapshot(), {"users/Public/ektest-" + id + ".ini"}), "");
  // Checks that the font is no longer registered, beyond the removal of its file.
  EXPECT_EQ(Probe({"font", face})["found"], "0");
  // The commands of the three moments, in order, with the exit code of the
  // one before.
  const std::string log = DumpLog();
  // Only the first and last positions are checked against npos. A missing "start" or "before 5" is
  // still caught: npos is the largest size_t, so at least one of the ordering checks below fails.
  const size_t atInstall = log.find("\" installed"), start = log.find("\" start"), beforeCmd = log.find("\" before 5"),
               after = log.find("\" after");
  EXPECT_NE(atInstall, std::string::npos) << log;
  EXPECT_NE(after, std::string::npos) << log;
  EXPECT_LT(atInstall, start);
  EXPECT_LT(start, beforeCmd);
  EXPECT_LT(beforeCmd, after);
}

// One snapshot taken before both cases. Each aborted installation must give back exactly that
// prefix, so the second case also checks that the first left nothing behind.
TEST_F(Uninstall, AbortedInstallationsRollBackToThePrefixAsItWas) {
  const Snapshot before = TakeSnapshot();
  {
    SCOPED_TRACE("a folder that cannot be made in the middle of the file stage");
    Product p("rollback");
    p.AddEnglish();
    p.SetIni(Product::StandardSetup() + "Uninstall=1\r\nShowAddRemove=1\r\n");
    p.AddPayload("a.txt", "a\r\n");
    p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
    p.AddRecord("a.txt|<InstallDir>\\docs\\deep\\b.txt|11");
    // Installs a file named data. The next record then needs a folder of that name, so the file
    // stage fails halfway, after a.txt and docs\deep\b.txt are written and before never.txt.
    p.AddRecord("a.txt|<InstallDir>\\data|11");
    // A folder is needed where the previous record put a file.
    p.AddRecord("a.txt|<InstallDir>\\data\\c.txt|11");
    p.AddRecord("a.txt|<InstallDir>\\never.txt|11");
    cleanup_.push_back(p.installDirUnix());
    RunResult r = RunSetup(p.Build(), {{"/S", "/L"}});
    // Exit code 9 marks the aborted installation. With /S no dialog appears, and the roll-back
    // leaves no uninstaller log and no difference in the prefix.
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_TRUE(r.dialogs.empty());
    EXPECT_TRUE(LogHasLine("Error creating folder: " + p.installDirWin() + "\\data")) << ReadSetupLog();
    ClearSetupLog();
    EXPECT_FALSE(Exists(UninstallLog())) << ReadFile(UninstallLog());
    EXPECT_EQ(SnapshotDiff(before, TakeSnapshot()), "");
  }
  {
    SCOPED_TRACE("a command that halts after the installation");
    Product p("halt");
    p.AddEnglish();
    // "IF 1=1" is always true, so HALT() stops every installation after its files and
    // registration. The AFTER UNINSTALLATION command is listed first, so it is already recorded
    // when the halt comes.
    p.SetIni(Product::StandardSetup() + "Uninstall=1\r\nShowAddRemove=1\r\n[Commands]\r\n"
             "0=" + Argdump() + "*?rolled back*?HIDE*?AFTER UNINSTALLATION*?Yes*?*?No\r\n"
             "1=IF 1=1*?HALT()*?NORMAL*?AFTER INSTALLATION*?No*?*?No\r\n");
    p.AddPayload("a.txt", "a\r\n");
    p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
    p.AddRecord("a.txt|<InstallDir>\\docs\\b.txt|11");
    cleanup_.push_back(p.installDirUnix());
    RunResult r = RunSetup(p.Build(), {{"/S"}, 120, "default", false, DumpEnv()});
    // The halt ends with the same code 9 as the failed file stage.
    EXPECT_EQ(r.exitCode, 9);
    // The uninstall-time command recorded before the halt belongs to the roll-back.
    EXPECT_TRUE(Contains(DumpLog(), "\" rolled back")) << DumpLog();
    EXPECT_EQ(SnapshotDiff(before, TakeSnapshot()), "");
  }
}

TEST_F(Uninstall, UpdateThenANewInstallationThatRemovesItThenUninstallLeaveNothing) {
  Product v1("versions");
  const std::string key = "Software\\EkTest" + v1.guid();
  // Builds one version of the same product. "{GUID}" and "{INSTALLDIR}" in the standard text are
  // replaced by v1's values, so all three versions share a GUID and a folder. Only the first
  // occurrence of each is replaced, and std::string::replace throws std::out_of_range if a
  // placeholder is missing. Each version writes its own value V<v> and its own folder only<v>, so
  // the leftovers of each version can be told apart.
  auto version = [&](Product& p, const std::string& v, int ifInstalled) {
    p.AddEnglish();
    std::string text = Product::StandardSetup() + "Uninstall=1\r\nShowAddRemove=1\r\nIfInstalled=" +
                       std::to_string(ifInstalled) + "\r\n"
                       "[Shortcuts]\r\n0=<Desktop>*?<AppName> " + v1.guid().substr(1, 8) +
                       "*?<InstallDir>\\a.txt*?*?*?*?*?*?Normal*?No\r\n"
                       "[Registry]\r\n0=HKCU\\" + key + "*?V" + v + "*?REG_SZ*?" + v + "*?Yes*?Yes*?Default\r\n"
                       "[Commands]\r\n0=" + Argdump() + "*?version " + v + "*?HIDE*?BEFORE UNINSTALLATION*?Yes*?*?No\r\n";
    // The same product in the same folder as the first version.
    for (const auto& [from, to] : {std::pair{std::string("{GUID}"), v1.guid()},
                                   std::pair{std::string("{INSTALLDIR}"), v1.installDirWin()}})
      text.replace(text.find(from), from.size(), to);
    // 16 is the length of "AppVersion=1.0.0"; version "2", for example, yields "AppVersion=2.0".
    text.replace(text.find("AppVersion=1.0.0"), 16, "AppVersion=" + v + ".0");
    p.SetIni(text);
    p.AddPayload("a.txt", "version " + v + "\r\n");
    p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
    p.AddRecord("a.txt|<InstallDir>\\only" + v + "\\x.txt|11");
    return p.Build();
  };
  Product v2("versions2"), v3("versions3");
  // IfInstalled is 0 for the first version, 2 for the second, which the test expects to run as an
  // update, and 1 for the third, which the test expects to remove the old installation and install
  // afresh.
  const std::string pkg1 = version(v1, "1", 0), pkg2 = version(v2, "2", 2), pkg3 = version(v3, "3", 1);
  const std::string dir = v1.installDirUnix();
  cleanup_.push_back(dir);
  regKeys_ = {"HKCU\\" + key, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + v1.guid()};
  const Snapshot before = TakeSnapshot();
  // One set of options for all three setups, so every run logs and every argdump command writes to
  // the same log.
  RunOptions o{{"/S", "/L"}, 120, "default", false, DumpEnv()};

  ASSERT_EQ(RunSetup(pkg1, o).exitCode, 0);
  ASSERT_EQ(RunSetup(pkg2, o).exitCode, 0);
  EXPECT_TRUE(LogHasLine("Mode=Update")) << ReadSetupLog();
  EXPECT_EQ(ReadFile(dir + "/a.txt"), "version 2\r\n");
  // After the update both only1 and only2 exist and V1 is still set: the update added to version 1
  // without removing anything.
  EXPECT_TRUE(Exists(dir + "/only1/x.txt"));
  EXPECT_TRUE(Exists(dir + "/only2/x.txt"));
  EXPECT_EQ(RegValue("HKCU", key, "V1"), "1");

  // Version 3 removes what is installed, through its uninstaller, and
  // installs afresh: nothing of the first two stays.
  ClearSetupLog();
  ASSERT_EQ(RunSetup(pkg3, o).exitCode, 0);
  EXPECT_FALSE(LogHasLine("Mode=Update")) << ReadSetupLog();
  EXPECT_EQ(ReadFile(dir + "/a.txt"), "version 3\r\n");
  EXPECT_FALSE(Exists(dir + "/only1"));
  EXPECT_FALSE(Exists(dir + "/only2"));
  EXPECT_TRUE(Exists(dir + "/only3/x.txt"));
  EXPECT_EQ(RegValue("HKCU", key, "V1"), "<missing>");
  EXPECT_EQ(RegValue("HKCU", key, "V2"), "<missing>");
  EXPECT_EQ(RegValue("HKCU", key, "V3"), "3");
  // The update replaced the first version's uninstall-time commands.
  EXPECT_TRUE(Contains(DumpLog(), "\" version 2")) << DumpLog();
  EXPECT_FALSE(Contains(DumpLog(), "\" version 1")) << DumpLog();

  ClearSetupLog();
  // Only version 3's uninstall-time command may run here. The last snapshot must match the one
  // taken before version 1.
  RunResult r = RunWine(dir + "/Uninstall.exe", {{"/S"}, 120, "default", false, DumpEnv()});
  WaitForCleanup(dir);
  EXPECT_EQ(r.exitCode, 0) << ReadFile(UninstallLog());
  EXPECT_TRUE(Contains(DumpLog(), "\" version 3")) << DumpLog();
  EXPECT_EQ(SnapshotDiff(before, TakeSnapshot()), "");
}

TEST_F(Uninstall, InteractiveAsksKeepsTheUsersChangesAndReports) {
  Product p("interactive");
  // An association that the installation takes over: its program
  // identifier is moved aside and comes back with the uninstallation.
  const std::string ext = "ekia" + p.guid().substr(1, 8), classes = "HKLM\\Software\\Classes\\";
  const std::string progId = ext + "file";
  // The program identifier, its moved copy and the extension are named in regKeys_ before the keys
  // are written.
  regKeys_ = {classes + "." + ext, classes + progId, classes + progId + "_copy"};
  WineOutput({"reg", "add", classes + "." + ext, "/ve", "/d", progId, "/f"});
  WineOutput({"reg", "add", classes + progId, "/ve", "/d", "the old description", "/f"});
  WineOutput({"reg", "add", classes + progId + "\\DefaultIcon", "/ve", "/d", "old.exe,0", "/f"});
  const std::string pkg = Package(p, "", "[Extensions]\r\next=." + ext + "*?<InstallDir>\\app.txt*?The new description*?*?*?*?*?0\r\n");
  ASSERT_EQ(RunSetup(pkg, {{"/S"}, 120, "default", false, DumpEnv()}).exitCode, 0);
  const std::string dir = p.installDirUnix();
  ASSERT_EQ(RegValue("HKLM", "Software\\Classes\\" + progId, ""), "The new description");
  ASSERT_EQ(RegValue("HKLM", "Software\\Classes\\" + progId + "_copy", ""), "the old description");

  // No: nothing is removed, no command of the later moments runs.
  RunResult no = RunUninstaller(p, {{}, 120, "no", false, DumpEnv()}, false);
  EXPECT_EQ(no.exitCode, 3);
  ASSERT_EQ(no.dialogs.size(), 1u);
  EXPECT_EQ(no.dialogs[0], "Uninstall EkTest interactive\tAre you sure you want to completely remove EkTest interactive "
                           "and all of its components?");
  EXPECT_TRUE(Exists(dir + "/app.txt"));
  EXPECT_TRUE(Exists(dir + "/Uninstall.exe"));
  EXPECT_FALSE(Contains(DumpLog(), "\" before"));

  // The user edits a file and keeps notes in the logs folder.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // An edited installed file and a new file in the recorded logs folder. The uninstaller must keep
  // both, and with them the logs folder, while removing everything else it installed.
  WriteFile(dir + "/app.txt", "edited by the user\r\n");
  WriteFile(dir + "/logs/notes.txt", "mine\r\n");
  RunResult yes = RunUninstaller(p, {{}, 120, "yes", false, DumpEnv()});
  EXPECT_EQ(yes.exitCode, 0) << ReadFile(UninstallLog());
  // Two dialogs: the confirmation answered "yes", then the success report.
  ASSERT_EQ(yes.dialogs.size(), 2u);
  EXPECT_EQ(yes.dialogs[1], "Uninstall EkTest interactive\tEkTest interactive was successfully removed from your computer.");
  EXPECT_EQ(ReadFile(dir + "/app.txt"), "edited by the user\r\n");
  EXPECT_EQ(ReadFile(dir + "/logs/notes.txt"), "mine\r\n");
  EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"app.txt", "logs"}));
  EXPECT_TRUE(Contains(DumpLog(), "\" before"));
  // The description and DefaultIcon come back from the copy. The shell subkey written by the
  // installation goes, the copy is removed, and the extension points at the old identifier again.
  EXPECT_EQ(RegValue("HKLM", "Software\\Classes\\" + progId, ""), "the old description");
  EXPECT_EQ(RegValue("HKLM", "Software\\Classes\\" + progId + "\\DefaultIcon", ""), "old.exe,0");
  EXPECT_FALSE(RegKeyExists("HKLM", "Software\\Classes\\" + progId + "\\shell"));
  EXPECT_FALSE(RegKeyExists("HKLM", "Software\\Classes\\" + progId + "_copy"));
  EXPECT_EQ(RegValue("HKLM", "Software\\Classes\\." + ext, ""), progId);
  // (The extension's OpenWithProgIds key that the installation added to the
  // existing extension stays: the information file does not record it.)
}

TEST_F(Uninstall, FileInUseEndsWithCode1AndTheLogUnlessTheProgramIsToBeClosed) {
  // Runs once without and once with UninstallCloseApp. The START UNINSTALLATION command launches
  // busy.exe with the arguments "dialogs 6" and a log path inside the dump folder.
  for (bool closeApp : {false, true}) {
    SCOPED_TRACE(closeApp ? "UninstallCloseApp" : "file in use");
    // Each case starts without a log, so the second case cannot read the first one's.
    RemoveAll(UninstallLog());
    Product p(closeApp ? "closeapp" : "inuse");
    p.AddEnglish();
    p.SetIni(Product::StandardSetup() + "Uninstall=1\r\nShowAddRemove=1\r\n" +
             (closeApp ? "UninstallCloseApp=1\r\nUninstallCloseAppFile=busy.exe\r\n" : "") +
             "[Commands]\r\n0=<InstallDir>\\busy.exe*?dialogs 6 " + WinPath(dump_) +
             "\\busy.log*?HIDE*?START UNINSTALLATION*?No*?*?No\r\n");
    // A program that keeps running for a while: the probe answering dialogs.
    p.AddPayload("busy.exe", ReadFile(ProbePath()));
    p.AddPayload("a.txt", "a\r\n");
    p.AddRecord("busy.exe|<InstallDir>\\busy.exe|11");
    p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
    cleanup_.push_back(p.installDirUnix());
    regKeys_.push_back("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + p.guid());
    ASSERT_EQ(RunSetup(p.Build(), {{"/S"}}).exitCode, 0);
    const std::string dir = p.installDirUnix();
    // Silent removal. WaitForCleanup gives up after its ten seconds if Uninstall.exe does not go.
    RunResult r = RunUninstaller(p, {{"/S"}});
    const std::string log = ReadFile(UninstallLog());
    EXPECT_FALSE(Exists(dir + "/a.txt"));
    EXPECT_FALSE(Exists(dir + "/Uninstall.exe"));
    if (closeApp) {
      EXPECT_EQ(r.exitCode, 0) << log;
      EXPECT_FALSE(Exists(dir));
      // With UninstallCloseApp the removal succeeds and the whole folder goes, so none of the log
      // checks below apply.
      continue;
    }
    // Without it, busy.exe cannot be removed: exit code 1, and a log that starts with a byte-order
    // mark, names the file and repeats the code. Only busy.exe is left in the folder.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);  // UTF-8 with byte-order mark
    EXPECT_TRUE(Contains(log, "Unable to remove file: " + p.installDirWin() + "\\busy.exe\r\n")) << log;
    EXPECT_TRUE(Contains(log, "ExitCode=1")) << log;
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"busy.exe"});
    // The registration goes all the same: the log says what is left.
    EXPECT_FALSE(RegKeyExists("HKLM", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + p.guid()));
    // Waits six seconds, the figure handed to busy.exe, before the next case and the fixture's
    // cleanup.
    std::this_thread::sleep_for(std::chrono::seconds(6));
  }
}

// A full uninstallation takes the installation folder with what came into
// it, but a link in it (to the user's data elsewhere) is never followed.
// Destinations written with "." and "..", and a vendor's key directly under
// the user's root: installed where Windows puts them, recorded so, and all
// removed again, with exit code 0.
TEST_F(Uninstall, DotsInDestinationsAndAVendorKeyUnderTheUserRootRoundTrip) {
  Product p("dotsroot");
  // A vendor key directly under HKCU, named after the product's GUID.
  const std::string vendor = "EkVendor" + p.guid().substr(1, 8);
  regKeys_ = {"HKCU\\" + vendor};
  p.AddEnglish();
  p.SetIni(Product::StandardSetup() + "Uninstall=1\r\n[Registry]\r\n0=HKCU\\" + vendor +
           "\\Product*?Version*?REG_SZ*?1.0*?Yes*?Yes*?Default\r\n");
  p.AddPayload("s.txt", "shared\r\n");
  p.AddPayload("top.txt", "top\r\n");
  // "app\..\shared\s.txt" must land in shared\s.txt without creating app, and ".\top.txt" in the
  // folder itself.
  p.AddRecord("s.txt|<InstallDir>\\app\\..\\shared\\s.txt|11");
  p.AddRecord("top.txt|<InstallDir>\\.\\top.txt|11");
  p.checked = false;  // the destinations are written so on purpose
  cleanup_.push_back(p.installDirUnix());
  ASSERT_EQ(RunSetup(p.Build(), {{"/S"}}).exitCode, 0);
  EXPECT_EQ(ReadFile(p.installDirUnix() + "/shared/s.txt"), "shared\r\n");
  EXPECT_EQ(ReadFile(p.installDirUnix() + "/top.txt"), "top\r\n");
  EXPECT_FALSE(Exists(p.installDirUnix() + "/app"));  // never made on the way
  // The information file must hold only the resolved paths, with no ".." and no "\.\" left in
  // them.
  const std::string info = ReadFile(p.installDirUnix() + "/Uninstall.ini");
  EXPECT_EQ(info.find(".."), std::string::npos) << info;
  EXPECT_EQ(info.find("\\.\\"), std::string::npos) << info;
  EXPECT_TRUE(RegKeyExists("HKCU", vendor + "\\Product"));

  const RunResult r = RunUninstaller(p, {{"/S"}});
  EXPECT_EQ(r.exitCode, 0) << ReadFile(UninstallLog());
  EXPECT_FALSE(Exists(p.installDirUnix()));
  // Here nothing else is left under the vendor key, so it is removed whole. The next test covers a
  // vendor key that still holds other keys.
  EXPECT_FALSE(RegKeyExists("HKCU", vendor));
}

// Destinations beyond 260 characters and a tree 30 folders deep install,
// are recorded, and are removed by the uninstaller with their folders.
TEST_F(Uninstall, LongPathsAndADeepTreeRoundTrip) {
  Product p("longpaths");
  p.AddEnglish();
  p.SetIni(Product::StandardSetup() + "Uninstall=1\r\n");
  // a and b alone are 240 characters. Any installation folder longer than about ten characters
  // therefore pushes the first destination past 260, which the check below confirms.
  const std::string a(120, 'a'), b(120, 'b');
  std::string deep;
  // Thirty segments, "\level0" to "\level29".
  for (int i = 0; i < 30; ++i) deep += "\\level" + std::to_string(i);
  p.AddPayload("long.txt", "long\r\n");
  p.AddPayload("deep.txt", "deep\r\n");
  p.AddRecord("long.txt|<InstallDir>\\" + a + "\\" + b + "\\long.txt|11");
  p.AddRecord("deep.txt|<InstallDir>" + deep + "\\deep.txt|11");
  cleanup_.push_back(p.installDirUnix());
  const std::string pkg = p.Build();
  const Snapshot before = TakeSnapshot();
  const RunResult setup = RunSetup(pkg, {{"/S"}});
  ASSERT_EQ(setup.exitCode, 0);
  std::string deepUnix = deep;
  // The same chain with Unix separators, for reading the file from the host.
  std::replace(deepUnix.begin(), deepUnix.end(), '\\', '/');
  EXPECT_EQ(ReadFile(p.installDirUnix() + "/" + a + "/" + b + "/long.txt"), "long\r\n");
  EXPECT_EQ(ReadFile(p.installDirUnix() + deepUnix + "/deep.txt"), "deep\r\n");
  EXPECT_GT(p.installDirWin().size() + a.size() + b.size() + 10, 260u);
  const std::string info = ReadFile(p.installDirUnix() + "/Uninstall.ini");
  EXPECT_NE(info.find(b + "\\long.txt"), std::string::npos) << info;
  // The deepest segment is checked, so a truncated record would fail this check.
  EXPECT_NE(info.find("level29\\deep.txt"), std::string::npos) << info;

  const RunResult r = RunUninstaller(p, {{"/S"}});
  EXPECT_EQ(r.exitCode, 0) << ReadFile(UninstallLog());
  EXPECT_FALSE(Exists(p.installDirUnix()));
  EXPECT_EQ(SnapshotDiff(before, TakeSnapshot()), "");
}

// A vendor's key that holds another product's keys stays.
TEST_F(Uninstall, AVendorKeyUnderTheUserRootStaysWhileItHoldsOthers) {
  Product p("rootshared");
  const std::string vendor = "EkVendor" + p.guid().substr(1, 8);
  regKeys_ = {"HKCU\\" + vendor};
  p.AddEnglish();
  p.SetIni(Product::StandardSetup() + "Uninstall=1\r\n[Registry]\r\n0=HKCU\\" + vendor +
           "\\Product*?Version*?REG_SZ*?1.0*?Yes*?Yes*?Default\r\n");
  p.AddPayload("a.txt", "a\r\n");
  p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
  cleanup_.push_back(p.installDirUnix());
  ASSERT_EQ(RunSetup(p.Build(), {{"/S"}}).exitCode, 0);
  // Another product's key is added under the vendor key after the installation, so the uninstaller
  // finds the vendor key holding something it did not write.
  WineOutput({"reg", "add", "HKCU\\" + vendor + "\\Other", "/v", "x", "/d", "1", "/f"});
  const RunResult r = RunUninstaller(p, {{"/S"}});
  EXPECT_EQ(r.exitCode, 0) << ReadFile(UninstallLog());
  EXPECT_FALSE(RegKeyExists("HKCU", vendor + "\\Product"));
  EXPECT_TRUE(RegKeyExists("HKCU", vendor + "\\Other"));
}

// UninstallRestart: an interactive removal asks at its end whether to
// restart Windows; an unattended one never restarts.
TEST_F(Uninstall, RestartAfterRemovalIsAskedOnlyInteractively) {
  // The answers are given in the order the dialogs come, separated by commas. asked and restarted
  // are what each case expects.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string answer;
    bool asked, restarted;
  } cases[] = {
      // Sure? Yes; removed: OK; restart: Yes.
      {"interactive, Yes", {}, "yes,ok,yes", true, true},
      // The restart question's default button is No.
      {"interactive, the default", {}, "yes,ok", true, false},
      {"silent", {"/S"}, "default", false, false},
  };
  // Each case installs a fresh product, since every removal takes the previous one away.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Product p("unrestart");
    p.testBuild = true;
    p.AddEnglish();
    p.SetIni(Product::StandardSetup() + "Uninstall=1\r\nUninstallRestart=1\r\n");
    p.AddPayload("a.txt", "a\r\n");
    p.AddRecord("a.txt|<InstallDir>\\a.txt|11");
    cleanup_.push_back(p.installDirUnix());
    ASSERT_EQ(RunSetup(p.Build(), {{"/S"}}).exitCode, 0);
    const std::string record = dump_ + "/restart.txt";
    // The record is removed before each case, so a file left by an earlier case cannot count as a
    // restart.
    RemoveAll(record);
    RunOptions o;
    o.args = c.args;
    o.answer = c.answer;
    // The test takes the presence of this file afterwards as the sign that a restart happened.
    o.env = {{"EK_TEST_RESTART_RECORD", WinPath(record)}};
    const RunResult r = RunUninstaller(p, o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(Exists(p.installDirUnix()));
    bool asked = false;
    // The restart question may be any of the dialogs, so every dialog is searched; all of them are
    // printed if the check fails.
    for (const auto& d : r.dialogs) asked = asked || Contains(d, "Windows must be restarted to finish removing");
    std::string dialogs;
    for (const auto& d : r.dialogs) dialogs += d + "\n";
    EXPECT_EQ(asked, c.asked) << dialogs;
    EXPECT_EQ(Exists(record), c.restarted);
  }
}

TEST_F(Uninstall, FullUninstallationFollowsNoLinkOutOfTheFolder) {
  Product p("fulllink");
  // UninstallFull=1 makes the uninstaller take the whole installation folder, including files it
  // did not install.
  const std::string pkg = Package(p, "UninstallFull=1\r\n");
  ASSERT_EQ(RunSetup(pkg, {{"/S"}, 120, "default", false, DumpEnv()}).exitCode, 0);
  const std::string elsewhere = BuildDir() + "/e2e-work/fulllink-data-" + std::to_string(::getpid());
  cleanup_.push_back(elsewhere);
  WriteFile(elsewhere + "/mine.txt", "the user's own\r\n");
  // A folder link inside the installation folder that points at user data outside it. settings.dat
  // is added after the installation and is not recorded.
  fs::create_directory_symlink(elsewhere, p.installDirUnix() + "/data");
  WriteFile(p.installDirUnix() + "/settings.dat", "made by the program\r\n");
  RunUninstaller(p, {{"/S"}, 120, "default", false, DumpEnv()});
  // The data behind the link survives, while the folder's own files, recorded or not, are removed.
  EXPECT_EQ(ReadFile(elsewhere + "/mine.txt"), "the user's own\r\n");
  EXPECT_FALSE(Exists(p.installDirUnix() + "/settings.dat"));  // the folder's own content goes
  EXPECT_FALSE(Exists(p.installDirUnix() + "/app.txt"));
  RemoveAll(p.installDirUnix() + "/data");  // Wine cannot remove a link it did not make
  // The product's uninstall entry is named in regKeys_ only after the run.
  regKeys_.push_back("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + p.guid());
}

// Runs an uninstaller copied into a folder that has no information file next to it.
TEST_F(Uninstall, WithoutItsInformationFileNothingHappensAndTheLogSaysWhy) {
  const std::string folder = BuildDir() + "/e2e-work/lone-uninstaller-" + std::to_string(::getpid());
  cleanup_.push_back(folder);
  WriteFile(folder + "/keep.txt", "x");
  fs::copy_file(UninstallerPath(), folder + "/Uninstall.exe");
  // Started through RunWine directly rather than RunUninstaller, since nothing is to be removed
  // and waiting would only delay the test.
  RunResult r = RunWine(folder + "/Uninstall.exe", {{"/S"}});
  // Exit code 2, no dialog with /S, and Uninstall.exe itself stays. The log starts with a
  // byte-order mark and names the Uninstall.ini path it looked for.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(r.dialogs.empty());
  EXPECT_TRUE(Exists(folder + "/Uninstall.exe"));
  const std::string log = ReadFile(UninstallLog());
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF", 0), 0u);  // UTF-8 with byte-order mark
  EXPECT_TRUE(Contains(log, "Information file not found: " + WinPath(folder) + "\\Uninstall.ini")) << log;
  EXPECT_TRUE(Contains(log, "ExitCode=2"));
}

}  // namespace
