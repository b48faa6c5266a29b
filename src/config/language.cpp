/*
 * Finds the language files in the setup's temporary folder, picks one by system detection and the
 * /LNG argument, loads its texts into the setup state and looks texts up in them.
 * BuildLanguageList gathers [Setup] settings and command-line switches into LanguageChoiceInputs
 * and passes them to ChooseLanguage, which reads only the files it is pointed at. The result sets
 * LanguageName and the module flag behind LanguageMenuOffered. LoadLanguageFile runs afterwards to
 * read the chosen file into LanguageTexts, which LangText then reads through Language().
 */
#include "config/language.h"

#include <iterator>
#include <memory>

#include "base/config_schema.h"
#include "core/command_line.h"
#include "core/setup_state.h"
#include "base/text.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace ek {

// Entries are keyed by the index turned to text with ToText, so each numbered text is a string key
// in its section.
std::wstring LangText(std::wstring_view section, int index, std::wstring_view fallback) {
  const std::wstring* v = Language().Find(section, ToText(index));
  return v ? *v : std::wstring(fallback);
}

std::wstring_view BuiltInText(std::wstring_view section, int index) {
  const schema::LanguageText* t = schema::FindLanguageText(section, index);
  return t ? t->builtIn : std::wstring_view();
}

std::wstring PickLanguageText(std::wstring_view value) {
  return PickLanguageTextFor(value, State().LanguageName, Switch(L"-nosublng"));
}

// Any method outside 0 to 3 gives nothing, which ChooseLanguage treats as no detection match.
std::optional<uint16_t> SystemLanguageId(int method) {
  switch (method) {
    case 0: return platform::UserDefaultUiLanguage();
    case 1: return platform::SystemDefaultLangId();
    case 2: return platform::SystemDefaultUiLanguage();
    case 3: return platform::UserDefaultLangId();
    default: return std::nullopt;
  }
}

namespace {

constexpr std::wstring_view kLanguageFileSuffix = L"ek.lng";

// The suffix is appended with no separator: folder "C:\T" and name "German" give
// "C:\T\Germanek.lng".
std::wstring LanguageFilePath(const std::wstring& folder, const std::wstring& name) {
  return folder + L"\\" + name + std::wstring(kLanguageFileSuffix);
}

// Language files carry a byte-order mark; one without is in the ANSI code page.
bool LoadLanguageDocument(const std::wstring& path, IniDocument& doc) {
  bool ok = false;
  DecodedText t = platform::ReadTextFile(path, TextEncoding::Ansi, &ok);
  if (!ok) return false;
  doc.Parse(t.text);
  return true;
}

bool g_menuOffered = false;

}  // namespace

std::vector<std::wstring> FindLanguageNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const auto& e : platform::ListDirectory(folder, L"*" + std::wstring(kLanguageFileSuffix))) {
    // The system's pattern also matches through short names; keep only real "...ek.lng" names.
    if (e.isDirectory || !EndsWithNoCase(e.name, kLanguageFileSuffix)) continue;
    // Strips the suffix, so "Germanek.lng" becomes "German".
    names.push_back(e.name.substr(0, e.name.size() - kLanguageFileSuffix.size()));
  }
  return names;
}

LanguageChoice ChooseLanguage(const std::vector<std::wstring>& list, std::wstring_view current,
                              const std::wstring& folder, const LanguageChoiceInputs& in) {
  // Starts from the current name with no menu; with fewer than two languages there is nothing to
  // choose, so neither detection nor /LNG applies.
  LanguageChoice choice{std::wstring(current), false};
  if (list.size() < 2) return choice;

  if (in.autoDetect) {
    bool detected = false;
    // The first file in list order whose [Info] id equals the system id wins; unreadable files are
    // skipped, and a file without an id reads as 0.
    if (in.systemLanguageId) {
      for (const auto& name : list) {
        IniDocument doc;
        if (!LoadLanguageDocument(LanguageFilePath(folder, name), doc)) continue;
        if (doc.ReadInteger(L"Info", L"id", 0) == static_cast<int32_t>(*in.systemLanguageId)) {
          choice.name = name;
          detected = true;
          break;
        }
      }
    }
    // Only a detected language combined with HideOtherLanguages returns here, which skips /LNG and
    // leaves the menu not offered.
    if (detected && in.hideOtherLanguages) return choice;
  }

  // A /LNG name that matches no listed language is ignored and the earlier choice stands.
  const std::wstring wanted = Trim(in.lngArgument);
  if (!wanted.empty()) {
    for (const auto& name : list) {
      if (EqualsNoCase(name, wanted)) {
        choice.name = wanted;  // as typed: file names compare without case
        break;
      }
    }
  }
  // Whether the menu is offered depends only on menuHidden, not on whether detection or /LNG chose
  // the language.
  choice.menuOffered = !in.menuHidden;
  return choice;
}

bool BuildLanguageList() {
  auto& s = State();
  // Reset first, so an empty folder leaves the menu reported as not offered.
  g_menuOffered = false;
  s.LanguageList = FindLanguageNames(s.SetupTempDir);
  if (s.LanguageList.empty()) return false;
  LanguageChoiceInputs in;
  in.autoDetect = SetupBool(L"AutoDetectLanguage");
  // LangIDMethod defaults to 0, the user UI language.
  if (in.autoDetect) in.systemLanguageId = SystemLanguageId(SetupInt(L"LangIDMethod", 0));
  in.hideOtherLanguages = SetupBool(L"HideOtherLanguages");
  if (FindParam(L"/LNG") != 0) in.lngArgument = ParamValue(L"/LNG");
  in.menuHidden = Switch(L"-hidelng") || SetupBool(L"SilentInstall") || FindParam(L"/S") != 0;
  LanguageChoice choice = ChooseLanguage(s.LanguageList, s.LanguageName, s.SetupTempDir, in);
  s.LanguageName = std::move(choice.name);
  g_menuOffered = choice.menuOffered;
  return true;
}

bool LanguageMenuOffered() { return g_menuOffered; }

bool LoadLanguageFile() {
  auto& s = State();
  std::wstring path = LanguageFilePath(s.SetupTempDir, s.LanguageName);
  // When the chosen file is missing, the [Setup] Language file (default "English") is tried, and
  // LanguageName is renamed only if that file exists.
  if (!platform::FileExists(path)) {
    const std::wstring configured = SetupString(L"Language", L"English");
    const std::wstring alternative = LanguageFilePath(s.SetupTempDir, configured);
    if (platform::FileExists(alternative)) {
      s.LanguageName = configured;
      path = alternative;
    }
  }
  auto doc = std::make_unique<IniDocument>();
  // A file that exists but cannot be read counts as missing.
  if (!platform::FileExists(path) || !LoadLanguageDocument(path, *doc)) return false;
  // LanguageTexts is replaced only on success; a failure keeps whatever texts were loaded before.
  s.LanguageTexts = std::move(doc);
  return true;
}

int LanguageFlagIndex(std::wstring_view name) {
  // An array position is an image index, so "german" gives 1 and "polish" gives 22.
  static constexpr std::wstring_view kNames[] = {
      L"english", L"german", L"spanish", L"russian", L"italian", L"french", L"ukrainian", L"chinese",
      L"turkish", L"czech", L"greek", L"slovenian", L"hungarian", L"portuguese", L"brazilian portuguese",
      L"hebrew", L"thai", L"dutch", L"swedish", L"farsi", L"finnish", L"hindi", L"polish"};
  // Lowercased with ASCII rules first, so "German" matches; unknown names give 0, the same index
  // as English.
  const std::wstring lower = ToLowerAscii(name);
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (lower == kNames[i]) return static_cast<int>(i);
  return 0;
}

}  // namespace ek
