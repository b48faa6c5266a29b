// The author's checks of the builder: a copy of the demo product with one
// mistake planted at a time must give exactly the one finding that names it,
// on its file and line; the examples and what the engine accepts give none.
#include "package_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "file_fixture.h"

namespace ekbuild {
namespace {

namespace fs = std::filesystem;

const std::string kIni = "config/eksetup.ini";
const std::string kEnglish = "config/Englishek.lng";
const std::string kGerman = "config/Germanek.lng";

std::string Read(const fs::path& p) { return ek::fixture::ReadFileText(p); }
void Write(const fs::path& p, const std::string& text) { ek::fixture::WriteFileText(p, text); }

std::string Describe(const std::vector<Finding>& findings) {
  std::string s;
  for (const auto& f : findings) s += "\n  " + FormatFinding(f);
  return s.empty() ? " none" : s;
}

// A copy of examples/demo in a folder of its own.
class Product {
 public:
  explicit Product(const std::string& example = "demo") {
    static int made = 0;
    // Each Product gets its own folder under the system temp directory, named from the process id
    // and a counter shared by every Product in the process, so the copies made one after another
    // in a loop, or by tests running in parallel processes, never share a folder.
    dir_ = fs::temp_directory_path() / ("ek-checks-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    // Clears any folder a crashed earlier run of the same process id left behind, because fs::copy
    // into an existing tree would merge with stale files instead of giving a fresh copy.
    fs::remove_all(dir_);
    // EK_SOURCE_ROOT is a macro from the build; the whole example tree is copied so that the edits
    // of one case never touch the checked-in files.
    fs::copy(fs::path(EK_SOURCE_ROOT) / "examples" / example, dir_, fs::copy_options::recursive);
  }
  // Deletes the copy when the Product leaves scope, so each case of a loop starts from the
  // untouched example.
  ~Product() { fs::remove_all(dir_); }
  std::string dir() const { return dir_.string(); }

  void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::string t = Read(dir_ / file);
    const size_t at = t.find(from);
    // Only the first occurrence is replaced. If the text is absent, ASSERT_NE records a fatal
    // failure and returns from Replace alone: the file stays unchanged and the calling test goes
    // on. This keeps a stale plant from passing silently.
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    t.replace(at, from.size(), to);
    Write(dir_ / file, t);
  }
  // Rewrites the whole file with the text added at its end; callers start the text with "\n" so
  // that it never joins a last line that has no newline.
  void Append(const std::string& file, const std::string& text) { Write(dir_ / file, Read(dir_ / file) + text); }
  void Put(const std::string& file, const std::string& text) { Write(dir_ / file, text); }
  void Remove(const std::string& file) { fs::remove(dir_ / file); }
  // The line (from 1) of the first occurrence of the text; 0 when absent.
  int LineOf(const std::string& file, const std::string& text) const {
    // Reads the file fresh on each call, so it sees every edit made so far.
    const std::string t = Read(dir_ / file);
    const size_t at = t.find(text);
    if (at == std::string::npos) return 0;
    int line = 1;
    for (size_t i = 0; i < at; ++i) line += t[i] == '\n';
    return line;
  }
  // files.lst as the builder reads it: "source|destination|flags[|R][|addon]".
  std::vector<PayloadLine> Payload() const {
    std::vector<PayloadLine> records;
    std::istringstream in(Read(dir_ / "files.lst"));
    std::string line;
    // n counts every physical line, blank and comment lines included, so a record's number matches
    // its line in files.lst, as LineOf reports it.
    for (int n = 1; std::getline(in, line); ++n) {
      // Drops the '\r' that getline leaves on CRLF lines, so the last field does not end in it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> f;
      for (size_t pos = 0;;) {
        const size_t bar = line.find('|', pos);
        // Splitting keeps empty fields, so "a||b" gives three fields. The last field runs to the
        // end of the line.
        f.push_back(line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos));
        if (bar == std::string::npos) break;
        pos = bar + 1;
      }
      // The record takes the line number and the first three fields in member order; the add-on
      // mark starts false.
      PayloadLine r{n, f[0], f[1], f[2], false};
      // Any field after the third that is exactly "addon" sets the mark. Other trailing fields
      // such as R change nothing here, so "x|y|11|R|addon" gives addon true.
      for (size_t i = 3; i < f.size(); ++i) r.addon = r.addon || f[i] == "addon";
      records.push_back(r);
    }
    return records;
  }

 private:
  fs::path dir_;
};

// One planted mistake and the finding it must give.
struct Planted {
  // Shown by SCOPED_TRACE, so a failure names the case.
  const char* name;
  // Edits the fresh copy; each Replace target must exist in the demo files, or Replace fails.
  std::function<void(Product&)> plant;
  std::string file;    // where the finding is
  // LineOf of this marker in the planted copy gives the expected line, so the marker must first
  // occur on the finding's line.
  std::string marker;  // text on its line (empty: the file as a whole)
  // Whether the finding must be an error rather than a warning.
  bool error;
  // Each piece must appear somewhere in the finding's text; the order and the rest of the wording
  // are free.
  std::vector<std::string> says;  // pieces of its text
};

// Inserted after Uninstall=1 in the license cases, so the [License] section they add is in play.
const std::string kLicense = "DialogLicense=1\n";

std::vector<Planted> PlantedMistakes() {
  return {
      {"misspelt section",
       [](Product& p) { p.Replace(kIni, "[Shortcuts]", "[Shortcut]"); },
       kIni,
       "[Shortcut]",
       false,
       {"unknown section [Shortcut]; did you mean [Shortcuts]?"}},
      {"misspelt key",
       [](Product& p) { p.Replace(kIni, "ShowAddRemove=1", "ShowAddRemov=1"); },
       kIni,
       "ShowAddRemov=",
       false,
       {"unknown key ShowAddRemov in [Setup]; did you mean ShowAddRemove?"}},
      {"key of another section",
       [](Product& p) { p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nFontName=Arial\n"); },
       kIni,
       "FontName",
       false,
       {"FontName belongs in [GUI]"}},
      {"boolean that is a word",
       [](Product& p) { p.Replace(kIni, "Uninstall=1", "Uninstall=maybe"); },
       kIni,
       "Uninstall=maybe",
       true,
       {"Uninstall=maybe is not 0 or 1", "default 0"}},
      {"choice outside its set",
       [](Product& p) { p.Replace(kIni, "InstallLevel=1", "InstallLevel=5"); },
       kIni,
       "InstallLevel=5",
       true,
       {"not one of 0, 1, 2, 3"}},
      {"GUID one group short",
       [](Product& p) {
         // Only the GUID's value changes; its key line is what the marker "GUID=" points to.
         p.Replace(kIni, "{5C1D1E2A-0B7D-4C55-9A61-3E4F0D2B7A10}", "{5C1D1E2A-0B7D-4C55-3E4F0D2B7A10}");
       },
       kIni,
       "GUID=",
       false,
       {"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"}},
      {"one language's part of a typed value",
       [](Product& p) {
         // Adds a per-language part after the GUID's closing brace, and only that part is
         // malformed.
         p.Replace(kIni, "3E4F0D2B7A10}", "3E4F0D2B7A10}#German[{5C1D1E2A-0B7D-4C55-9A61}]");
         // A German language file is made from the English one, so the #German part names a
         // language that exists and the malformed GUID is the only finding.
         p.Put(kGerman, Read(fs::path(p.dir()) / kEnglish));
       },
       kIni,
       "GUID=",
       false,
       {"GUID \"{5C1D1E2A-0B7D-4C55-9A61}\" is not of the form"}},
      {"colour that is a word",
       [](Product& p) {
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nCustomTemplate=1\n");
         // Adds a [GUI] section at the end, so FormColor sits in the section it belongs to and
         // only its value is wrong.
         p.Append(kIni, "\n[GUI]\nFormColor=blue\n");
       },
       kIni,
       "FormColor",
       true,
       {"FormColor=blue is not a colour"}},
      {"key given twice",
       [](Product& p) { p.Replace(kIni, "AppVersion=1.2.0\n", "AppVersion=1.2.0\nAppVersion=1.3.0\n"); },
       kIni,
       "AppVersion=1.3.0",
       false,
       {"key AppVersion again (first at line 3): the engine takes the first value"}},
      {"section given twice",
       [](Product& p) { p.Append(kIni, "\n[Setup]\nBeep=1\n"); },
       kIni,
       "[Setup]\nBeep",
       false,
       {"section [Setup] again (first at line 1): the engine ignores the lines of this one"}},
      {"comment after \"#\"",
       [](Product& p) { p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\n# remove on uninstall\n"); },
       kIni,
       "# remove",
       false,
       {"comments start with \";\""}},
      {"registry type misspelt",
       [](Product& p) { p.Replace(kIni, "InstallPath*?REG_SZ", "InstallPath*?REG_ZS"); },
       kIni,
       "REG_ZS",
       true,
       {"[Registry] 0 Type \"REG_ZS\" is not one of REG_SZ", "nothing is written", "did you mean REG_SZ?"}},
      {"registry root misspelt",
       [](Product& p) { p.Replace(kIni, "0=HKLM\\Software", "0=HKLN\\Software"); },
       kIni,
       "HKLN",
       true,
       {"root \"HKLN\"", "did you mean HKLM?"}},
      {"record one field short",
       [](Product& p) { p.Replace(kIni, "Yes*?Yes*?Default\n1=", "Yes*?Default\n1="); },
       kIni,
       "0=HKLM",
       true,
       {"[Registry] 0 has 6 fields", "not 7", "ignores the record"}},
      {"record numbers with a gap",
       [](Product& p) { p.Replace(kIni, "1=HKLM", "2=HKLM"); },
       kIni,
       "2=HKLM",
       true,
       {"[Registry] record 2 is never read", "records 0 to 1", "record 1 is missing"}},
      {"record key that is no number",
       [](Product& p) { p.Replace(kIni, "1=HKLM", "one=HKLM"); },
       kIni,
       "one=HKLM",
       true,
       {"key \"one\" is not a record number"}},
      {"shortcut window misspelt",
       [](Product& p) { p.Replace(kIni, "*?0*?Normal*?No\n1", "*?0*?Normale*?No\n1"); },
       kIni,
       "Normale",
       true,
       {"Window \"Normale\" is not one of NORMAL, MAXIMIZED, MINIMIZED", "did you mean NORMAL?"}},
      {"command stage misspelt",
       [](Product& p) {
         // A [Commands] record whose seven fields are joined by "*?"; only the stage field is
         // misspelt.
         p.Append(kIni, "\n[Commands]\n0=<InstallDir>\\tool.exe*?/init*?HIDE*?AFTER INSTALL*?Yes*?*?No\n");
       },
       kIni,
       "AFTER INSTALL*",
       true,
       {"Stage \"AFTER INSTALL\"", "never runs", "did you mean AFTER INSTALLATION?"}},
      {"command verb misspelt",
       [](Product& p) { p.Append(kIni, "\n[Commands]\n0=GETVARIABLE*?*?HIDE*?CLICK INSTALL*?No*?*?No\n"); },
       kIni,
       "GETVARIABLE*",
       false,
       {"did you mean GETVARIABLES?"}},
      {"prerequisite condition without its type",
       [](Product& p) {
         // In the source, "\\" is one backslash; the condition's last part before ";" is empty,
         // and the expected text reports the missing condition type.
         p.Append(kIni, "\n[Prerequisites]\n0=Runtime*?*?ANY*?ALL*?NO*?Key|HKLM\\Software\\Runtime||;\n");
       },
       kIni,
       "0=Runtime",
       true,
       {"condition \"Key|HKLM\\Software\\Runtime|\" has no condition type"}},
      {"variable misspelt in a value",
       [](Product& p) { p.Replace(kIni, "<AppVersion>*?", "<AppVersoin>*?"); },
       kIni,
       "<AppVersoin>",
       false,
       {"unknown variable <AppVersoin>; did you mean <APPVERSION>?"}},
      {"variable no record defines",
       [](Product& p) { p.Replace(kIni, "InstallPath*?REG_SZ*?<InstallDir>", "InstallPath*?REG_SZ*?<DataFolder>"); },
       kIni,
       "<DataFolder>",
       false,
       {"unknown variable <DataFolder>: no [Variables] record defines it"}},
      {"second environment token of a text",
       [](Product& p) { p.Replace(kIni, "*?<InstallDir>*?Yes", "*?<%APPDATA%>;<%TEMP%>*?Yes"); },
       kIni,
       "<%TEMP%>",
       false,
       {"only the first <%NAME%> of a text is replaced: <%TEMP%> stays as written"}},
      {"unknown engine switch",
       [](Product& p) { p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nSetupParameters=-hidelng -nosublang\n"); },
       kIni,
       "SetupParameters",
       false,
       {"unknown engine switch -nosublang; did you mean -nosublng?"}},
      {"section the engine writes",
       [](Product& p) { p.Append(kIni, "\n[Install]\nLanguage=English\n"); },
       kIni,
       "[Install]",
       false,
       {"[Install] is written by the engine"}},
      {"key the builder writes",
       [](Product& p) { p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nTotalFiles=9\n"); },
       kIni,
       "TotalFiles",
       false,
       {"TotalFiles is written by the builder"}},
      {"no Windows allowed",
       [](Product& p) {
         // Every one of these lines must be present in the demo's [Setup], since Replace fails on
         // absent text; together they leave no Windows version allowed.
         for (const char* w : {"Windows 7=1\n", "Windows 8=1\n", "Windows 8.1=1\n", "Windows 10=1\n", "Windows 11=1\n",
                               "Windows Server 2016=1\n", "Windows Server 2019=1\n", "Windows Server 2022=1\n"})
           p.Replace(kIni, w, "");
       },
       kIni,
       "[Setup]",
       true,
       {"refuses to run on every Windows"}},
      {"missing license file",
       [](Product& p) {
         // Turns the license dialog on, so the missing license.rtf in [License] is checked.
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\n" + kLicense);
         p.Append(kIni, "\n[License]\nEnglish=license.rtf\n");
       },
       kIni,
       "English=license.rtf",
       true,
       {"license file license.rtf for English is not in config/"}},
      {"license for no language",
       [](Product& p) {
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\n" + kLicense);
         // Two lines: the correct English one gives nothing, so the single finding belongs to the
         // misspelt Englsh.
         p.Append(kIni, "\n[License]\nEnglish=https://example.com/license\nEnglsh=https://example.com/license\n");
       },
       kIni,
       "Englsh=",
       false,
       {"no language file Englshek.lng", "did you mean English?"}},
      {"no language file for [Setup] Language",
       [](Product& p) { p.Replace(kIni, "Language=English", "Language=German"); },
       kIni,
       "Language=German",
       true,
       {"no language file Germanek.lng", "exit code 4"}},
      {"text without a built-in default missing",
       [](Product& p) { p.Replace(kEnglish, "0=Installation Completed\r\n", ""); },
       kEnglish,
       "[SetupComplete]",
       false,
       {"no [SetupComplete] 0 (Title of the completion screen): the engine shows an empty text"}},
      {"English text shown in another language",
       [](Product& p) {
         // Copies the English file to make a German one, relabels it, then removes one message, so
         // the German setup would fall back to the engine's built-in English text.
         p.Put(kGerman, Read(fs::path(p.dir()) / kEnglish));
         p.Replace(kGerman, "lng=en", "lng=de");
         p.Replace(kGerman, "1=Are you sure you want to cancel the installation?\r\n", "");
       },
       kGerman,
       "[Messages]",
       false,
       {"no [Messages] 1 (The cancel question): the built-in English text \"Cancel the installation?\" shows"}},
      {"text of a feature the package turns on",
       [](Product& p) {
         // RestartComputer=1 turns on the feature whose text 7 is then removed; without the
         // switch, the missing text would not be expected to matter.
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nRestartComputer=1\n");
         p.Replace(kEnglish, "7=Restart the computer\r\n", "");
       },
       kEnglish,
       "[SetupComplete]",
       false,
       {"no [SetupComplete] 7"}},
      {"text number the engine does not read",
       [](Product& p) { p.Replace(kEnglish, "[Messages]\r\n", "[Messages]\r\n99=Spare\r\n"); },
       kEnglish,
       "99=Spare",
       false,
       {"[Messages] 99 is no text the engine reads"}},
      {"variable misspelt in a text",
       [](Product& p) { p.Replace(kEnglish, "0=Welcome to <AppName> Setup", "0=Welcome to <AppNme> Setup"); },
       kEnglish,
       "<AppNme>",
       false,
       {"unknown variable <AppNme>; did you mean <APPNAME>?"}},
      {"language file without a byte-order mark",
       [](Product& p) {
         // Drops the first three bytes, the UTF-8 byte-order mark the English file starts with.
         std::string t = Read(fs::path(p.dir()) / kEnglish).substr(3);
         // "3=Options" is nine characters. The new text adds non-ASCII bytes, so a file without a
         // mark reads differently under an ANSI code page.
         t.replace(t.find("3=Options"), 9, "3=Optionen \xC3\xA4");
         p.Put(kEnglish, t);
       },
       kEnglish,
       "3=Optionen",
       false,
       {"no byte-order mark", "ANSI code page"}},
      {"language file without [Info] id for the detection",
       [](Product& p) {
         // The detection is switched on, and the German copy then loses its id line, so the
         // finding lands on that copy's [Info] section.
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nAutoDetectLanguage=1\n");
         p.Put(kGerman, Read(fs::path(p.dir()) / kEnglish));
         p.Replace(kGerman, "id=1033\r\n", "");
       },
       kGerman,
       "[Info]",
       false,
       {"no [Info] id: AutoDetectLanguage never chooses this language"}},
      {"eksetup.ini not in UTF-8",
       [](Product& p) { p.Replace(kIni, "Publisher=Example Ltd", "Publisher=Example Ltd \xE9"); },
       kIni,
       "Publisher=",
       false,
       {"not valid UTF-8"}},
  };
}

TEST(PackageChecks, EachPlantedMistakeGivesItsOneFindingOnItsLine) {
  for (const auto& c : PlantedMistakes()) {
    SCOPED_TRACE(c.name);
    // A fresh Product for each case, so plants never pile up.
    Product p;
    c.plant(p);
    const auto findings = CheckConfiguration(p.dir());
    // ASSERT here ends the whole test at the first case with the wrong count, and the later cases
    // do not run.
    ASSERT_EQ(findings.size(), 1u) << Describe(findings);
    const Finding& f = findings[0];
    EXPECT_EQ(f.path, c.file);
    // For "section given twice", the marker "[Setup]\nBeep" matches only the appended section, not
    // the first [Setup], so the expected line is that of the second header.
    EXPECT_EQ(f.line, c.marker.empty() ? 0 : p.LineOf(c.file, c.marker)) << FormatFinding(f);
    EXPECT_EQ(f.error, c.error) << FormatFinding(f);
    for (const auto& piece : c.says) EXPECT_NE(f.text.find(piece), std::string::npos) << FormatFinding(f);
  }
}

// What the engine reads as meant must give nothing: placeholders it
// replaces or leaves alone on purpose, literal markup in texts, variables
// of the package's own, per-language values.
TEST(PackageChecks, WhatTheEngineTakesAsMeantGivesNoFinding) {
  const std::vector<std::pair<const char*, std::function<void(Product&)>>> accepted = {
      {"markup and line breaks in a text",
       [](Product& p) {
         p.Replace(kEnglish, "0=Welcome to <AppName> Setup", "0=Welcome to <b><AppName></b><#><br/> Setup <3");
       }},
      {"component, environment and function tokens",
       [](Product& p) {
         p.Replace(kIni, "*?<InstallDir>*?Yes", "*?<COMPONENT1> <%APPDATA%> GETDIRX[<MainExe>]*?Yes");
       }},
      {"a variable the package defines",
       [](Product& p) {
         p.Replace(kIni, "*?<InstallDir>*?Yes", "*?<DataFolder>*?Yes");
         // The [Variables] record defines <DataFolder>, which turns the "variable no record
         // defines" finding into none.
         p.Append(kIni, "\n[Variables]\n0=<DataFolder>*?HKLM\\Software\\Demo*?Path*?STRING*?<AppData>\\Demo*?64-BIT\n");
       }},
      {"per-language values",
       [](Product& p) {
         p.Replace(kIni, "AppName=Demo Notes", "AppName=Demo Notes#German[Demo-Notizen]");
         p.Put(kGerman, Read(fs::path(p.dir()) / kEnglish));
       }},
      {"switches, one of them spelt in capitals",
       [](Product& p) { p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nSetupParameters=-nosublng  -NoStartPage\n"); }},
      {"records in any order, letters of choices in any case",
       [](Product& p) {
         // These three edits swap records 0 and 1 through a spare number: 0 becomes 2, 1 becomes
         // 0, then the first "2=HKLM" becomes 1. Record numbers end up in the reverse order of the
         // file.
         p.Replace(kIni, "0=HKLM", "2=HKLM");
         p.Replace(kIni, "1=HKLM", "0=HKLM");
         p.Replace(kIni, "2=HKLM", "1=HKLM");
         // Only the first REG_SZ becomes lower case, so a mix of cases is checked.
         p.Replace(kIni, "REG_SZ", "reg_sz");
       }},
      {"a license per language and a default",
       [](Product& p) {
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\n" + kLicense);
         // The license is named License.RTF while the file written is license.rtf; the test
         // expects no finding, so the name's case must not matter. (Default) covers the other
         // languages.
         p.Append(kIni, "\n[License]\n(Default)=https://example.com/license\nEnglish=License.RTF\n");
         p.Put("config/license.rtf", "{\\rtf1 License}");
       }},
      {"eksetup.ini with a byte-order mark",
       [](Product& p) { p.Put(kIni, "\xEF\xBB\xBF" + Read(fs::path(p.dir()) / kIni)); }},
      {"a language file in UTF-16 with its byte-order mark",
       [](Product& p) {
         // Drops the three-byte UTF-8 byte-order mark before converting the text to wide
         // characters.
         const std::wstring text = ek::Utf8ToWide(Read(fs::path(p.dir()) / kEnglish).substr(3));
         std::string bytes = "\xFF\xFE";
         // Writes each wide character as its low byte, then its high byte, after the FF FE mark.
         // 'A' (0x41) becomes 0x41, 0x00.
         for (wchar_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF)};
         p.Put(kEnglish, bytes);
       }},
      {"a size the builder fills in only when it is missing",
       [](Product& p) { p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nTotalSize=1048576\n"); }},
      {"a setup that always runs silently, without the texts of its windows",
       [](Product& p) {
         // With SilentInstall, removing the completion title gives no finding, unlike the planted
         // case that removes the same text without it.
         p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nSilentInstall=1\n");
         p.Replace(kEnglish, "0=Installation Completed\r\n", "");
       }},
      {"an empty value, which takes the default",
       [](Product& p) { p.Replace(kIni, "InstallLevel=1", "InstallLevel="); }},
  };
  for (const auto& [name, plant] : accepted) {
    SCOPED_TRACE(name);
    Product p;
    plant(p);
    const auto findings = CheckConfiguration(p.dir());
    // EXPECT rather than ASSERT, so every accepted case runs and reports, even after one fails.
    EXPECT_TRUE(findings.empty()) << Describe(findings);
  }
}

TEST(PackageChecks, TheExamplesGiveNoFinding) {
  // Both examples must pass the configuration check and the files.lst check.
  for (const char* example : {"demo", "showcase"}) {
    SCOPED_TRACE(example);
    Product p(example);
    const auto config = CheckConfiguration(p.dir());
    EXPECT_TRUE(config.empty()) << Describe(config);
    const auto payload = CheckPayload(p.Payload(), p.dir());
    EXPECT_TRUE(payload.empty()) << Describe(payload);
  }
}

TEST(PackageChecks, PayloadFindingsAreOnTheirLinesOfFilesLst) {
  struct Case {
    const char* name;
    std::string line;  // added to files.lst
    bool error;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"missing source", "files/nothing.txt|<InstallDir>\\nothing.txt|11", true, "source files/nothing.txt is missing"},
      {"source that is a folder", "files/docs|<InstallDir>\\docs.txt|11", true, "is a folder"},
      {"destination written twice", "files/data/sample.csv|<InstallDir>\\DemoNotes.txt|11", false,
       "is also that of line 2, and no component tells the two apart"},
      {"fixed destination", "files/DemoNotes.txt|C:\\Demo\\DemoNotes.txt|11", false, "uses no folder variable"},
      {"relative destination", "files/DemoNotes.txt|notes\\DemoNotes.txt|11", true, "is a relative path"},
      {"one flag", "files/DemoNotes.txt|<InstallDir>\\one.txt|1", true, "the engine skips the record"},
      {"variable misspelt", "files/DemoNotes.txt|<InstalDir>\\x.txt|11", false, "did you mean <INSTALLDIR>?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Product p;
    // Each appended line must not already occur in files.lst, or LineOf would find the earlier
    // copy.
    p.Append("files.lst", c.line + "\n");
    const auto findings = CheckPayload(p.Payload(), p.dir());
    ASSERT_EQ(findings.size(), 1u) << Describe(findings);
    EXPECT_EQ(findings[0].path, "files.lst");
    EXPECT_EQ(findings[0].line, p.LineOf("files.lst", c.line));
    EXPECT_EQ(findings[0].error, c.error);
    EXPECT_NE(findings[0].text.find(c.says), std::string::npos) << FormatFinding(findings[0]);
  }
}

// A product file and an add-on file may share a destination when a component
// chooses between them; without such a component the later one wins.
TEST(PackageChecks, ComponentsOfProductAndAddOnFilesTellOneDestinationApart) {
  for (const bool markers : {false, true}) {
    SCOPED_TRACE(markers ? "with $SOURCEDIR and $ADDONFILES" : "without components");
    Product p;
    // An add-on file aimed at the same destination as a product file already in files.lst.
    p.Append("files.lst", "files/data/sample.csv|<InstallDir>\\DemoNotes.txt|11|addon\n");
    if (markers) {
      p.Replace(kIni, "Uninstall=1\n", "Uninstall=1\nCustomComponents=1\n");
      // Component 0 takes $SOURCEDIR and component 1 takes $ADDONFILES, so a component chooses
      // between the two files.
      p.Append(kIni, "\n[Components]\n0=Program*?*?$SOURCEDIR*?*?YES*?YES\n1=Extras*?*?$ADDONFILES*?*?YES*?NO\n");
    }
    const auto findings = CheckPayload(p.Payload(), p.dir());
    // With the components, the shared destination gives nothing; without them, there is one
    // finding.
    EXPECT_EQ(findings.size(), markers ? 0u : 1u) << Describe(findings);
  }
}

TEST(PackageChecks, FindingsReadAsCompilersWriteThem) {
  // The expected form is "path:line: warning: text".
  EXPECT_EQ(FormatFinding({"config/eksetup.ini", 24, false, "unknown section [Shortcut]; did you mean [Shortcuts]?"}),
            "config/eksetup.ini:24: warning: unknown section [Shortcut]; did you mean [Shortcuts]?");
  EXPECT_EQ(FormatFinding({"config/eksetup.ini", 0, true, "missing"}), "config/eksetup.ini: error: missing");
}

TEST(PackageChecks, FindingsAreSortedByFileThenLine) {
  Product p;
  // Three mistakes in two files, each one alone known to give one finding.
  p.Replace(kEnglish, "0=Welcome to <AppName> Setup", "0=Welcome to <AppNme> Setup");
  p.Replace(kIni, "ShowAddRemove=1", "ShowAddRemov=1");
  p.Replace(kIni, "Uninstall=1", "Uninstall=maybe");
  const auto findings = CheckConfiguration(p.dir());
  ASSERT_EQ(findings.size(), 3u) << Describe(findings);
  // Paths compare byte by byte, so "config/Englishek.lng" sorts before "config/eksetup.ini",
  // because 'E' comes before 'e'.
  EXPECT_EQ(findings[0].path, kEnglish);
  EXPECT_EQ(findings[1].path, kIni);
  // ShowAddRemov and Uninstall=maybe are both in the ini, and their findings follow the order of
  // their lines.
  EXPECT_LT(findings[1].line, findings[2].line);
}

}  // namespace
}  // namespace ekbuild
