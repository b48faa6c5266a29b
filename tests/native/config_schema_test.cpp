// The configuration table: its own consistency, the lookups the builder's
// checks use, and the committed reference that it renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/config_schema.h"
#include "base/expansion.h"
#include "base/text.h"

namespace ek {
namespace {

using namespace schema;

// Shortens the UTF-8 conversion used for trace labels and failure messages, since gtest streams
// narrow strings and the table holds wide text.
std::string N(std::wstring_view s) { return WideToUtf8(s); }

// Every closed set of the table, with where it is.
struct ClosedSet {
  // A label such as "[Setup] SilentInstall" or "[Registry] field View"; the " field " part is what
  // the boolean check later uses to tell layout fields from keys.
  std::string where;
  ValueType type;
  std::span<const Choice> choices;
  Match match;
  std::wstring_view defaultValue;
};

// Flattens the keys of every group and the fields of each section's layout into one list, so the
// soundness test treats both kinds the same way; a section without a layout contributes only its
// keys.
std::vector<ClosedSet> ClosedSets() {
  std::vector<ClosedSet> sets;
  for (const auto& s : Sections()) {
    for (const auto& g : s.groups)
      for (const auto& k : g.keys)
        sets.push_back({"[" + N(s.name) + "] " + N(k.name), k.type, k.choices, k.match, k.defaultValue});
    if (s.layout)
      for (const auto& f : s.layout->fields)
        sets.push_back({"[" + N(s.name) + "] field " + N(f.name), f.type, f.choices, f.match, f.defaultValue});
  }
  return sets;
}

TEST(ConfigSchema, NamesAreUniqueWithinTheirPlace) {
  std::vector<std::string> duplicates;
  // Names go through FoldCase before insertion, so two names differing only in case count as a
  // clash; insert reports false when the folded name is already in the set. Clashes are collected
  // rather than failed at once, so one run lists every duplicate.
  auto check = [&](const std::string& place, std::set<std::wstring>& seen, std::wstring_view name) {
    if (!seen.insert(FoldCase(name)).second) duplicates.push_back(place + ": " + N(name));
  };
  std::set<std::wstring> sections, switches, texts, infoKeys;
  for (const auto& s : Sections()) {
    check("sections", sections, s.name);
    // These sets are fresh for each section, so the same key name may appear in two sections; keys
    // and fields are also kept apart from each other.
    std::set<std::wstring> keys, fields;
    for (const auto& g : s.groups)
      for (const auto& k : g.keys) check("[" + N(s.name) + "]", keys, k.name);
    if (s.layout)
      for (const auto& f : s.layout->fields) check("[" + N(s.name) + "] fields", fields, f.name);
  }
  for (const auto& s : EngineSwitches()) check("switches", switches, s.name);
  for (const auto& t : LanguageTexts())
    check("language texts", texts, std::wstring(t.section) + L" " + ToText(t.number));
  for (const auto& k : LanguageKeys()) check("language keys", infoKeys, std::wstring(k.section) + L" " + std::wstring(k.name));
  // Indexed by the kind's integer value, so a variable name may recur only under different kinds.
  std::set<std::wstring> variables[6];
  for (const auto& v : Variables()) check("variables", variables[static_cast<int>(v.kind)], v.name);
  // The lambda is called at once and joins every duplicate, one per line, into the failure
  // message.
  EXPECT_TRUE(duplicates.empty()) << [&] {
    std::string s;
    for (const auto& d : duplicates) s += d + "\n";
    return s;
  }();
}

TEST(ConfigSchema, ClosedSetsAreSoundAndDefaultsReadAsTheirType) {
  for (const auto& c : ClosedSets()) {
    SCOPED_TRACE(c.where);
    if (c.type == ValueType::Choice) {
      EXPECT_FALSE(c.choices.empty()) << "a choice without values";
    }
    std::set<std::wstring> values;
    for (const auto& v : c.choices) {
      EXPECT_FALSE(v.value.empty());
      EXPECT_FALSE(v.meaning.empty()) << N(v.value);
      // Values of an ExactCase set are compared as written and all others after folding, so "Yes"
      // and "yes" clash unless the set is ExactCase.
      EXPECT_TRUE(values.insert(c.match == Match::ExactCase ? std::wstring(v.value) : FoldCase(v.value)).second)
          << "twice: " << N(v.value);
      if (c.match == Match::Number) {
        // Values of a Number set must parse as 32-bit integers.
        EXPECT_TRUE(ParseInt32(v.value).has_value()) << N(v.value);
      }
    }
    // An empty default means "not set"; any other must be one of the values.
    if (c.type == ValueType::Choice && !c.defaultValue.empty()) {
      // Default membership uses the same case rule as the uniqueness check above.
      const bool listed = std::any_of(c.choices.begin(), c.choices.end(), [&](const Choice& v) {
        return c.match == Match::ExactCase ? v.value == c.defaultValue : EqualsNoCase(v.value, c.defaultValue);
      });
      EXPECT_TRUE(listed) << "default " << N(c.defaultValue);
    }
    if (c.type == ValueType::Boolean) {
      // Only keys are held to "0" or "1"; a boolean layout field may have any default, including
      // an empty one.
      if (c.where.find(" field ") == std::string::npos) {
        EXPECT_TRUE(c.defaultValue == L"0" || c.defaultValue == L"1") << "boolean default " << N(c.defaultValue);
      }
    }
    // Integer and Size defaults may be empty; a non-empty one must parse as a 64-bit integer.
    if ((c.type == ValueType::Integer || c.type == ValueType::Size) && !c.defaultValue.empty()) {
      EXPECT_TRUE(ParseInt64(c.defaultValue).has_value()) << "default " << N(c.defaultValue);
    }
  }
}

TEST(ConfigSchema, EverySectionIsDescribedForItsForm) {
  for (const auto& s : Sections()) {
    SCOPED_TRACE(N(s.name));
    EXPECT_FALSE(s.purpose.empty());
    switch (s.form) {
      case SectionForm::Keys:
        EXPECT_FALSE(s.groups.empty());
        EXPECT_EQ(s.layout, nullptr);
        break;
      case SectionForm::Records:
      case SectionForm::KeyedRecords: {
        // ASSERT ends the test here on failure because the lines below dereference the layout.
        ASSERT_NE(s.layout, nullptr);
        const RecordLayout& l = *s.layout;
        EXPECT_FALSE(l.fields.empty());
        EXPECT_FALSE(l.rule.empty());
        // maxFields of zero means no upper limit, as the Commands lookup below expects; any other
        // value must equal the number of fields.
        EXPECT_LE(l.minFields, l.fields.size());
        if (l.maxFields) {
          EXPECT_EQ(l.maxFields, l.fields.size());
        }
        // The extras list and its title are either both present or both absent.
        EXPECT_EQ(l.extras.empty(), l.extrasTitle.empty());
        // The example is a record of the layout.
        if (!l.separator.empty() && l.separator != L"?") {
          const size_t n = Split(l.example, l.separator).size();
          EXPECT_GE(n, l.minFields) << N(l.example);
          if (l.maxFields) {
            EXPECT_LE(n, l.maxFields) << N(l.example);
          }
        }
        break;
      }
      case SectionForm::FreeKeys:
        EXPECT_FALSE(s.keyNames.empty());
        EXPECT_FALSE(s.example.empty());
        break;
    }
  }
}

TEST(ConfigSchema, EveryVariableHasAMeaningAndEveryMeaningAVariable) {
  // The numbered variables come from the expansion's table; each needs its text here.
  for (const auto& b : BuiltInVariables()) EXPECT_FALSE(BuiltInMeaning(b.number).empty()) << b.number;
  // Checks numbers 0 to 100 in both directions: a number has a meaning exactly when the
  // expansion's table lists it, so no meaning in that range is left without a variable.
  for (int n = 0; n <= 100; ++n) {
    const bool known = std::any_of(BuiltInVariables().begin(), BuiltInVariables().end(),
                                   [&](const BuiltInVariable& b) { return b.number == n; });
    EXPECT_EQ(known, !BuiltInMeaning(n).empty()) << n;
  }
  for (const auto& v : Variables()) EXPECT_FALSE(v.meaning.empty()) << N(v.name);
  // The Function and State variables must match the expansion's name lists in count.
  EXPECT_EQ(std::count_if(Variables().begin(), Variables().end(),
                          [](const Variable& v) { return v.kind == VariableKind::Function; }),
            static_cast<long>(TextFunctionNames().size()));
  EXPECT_EQ(std::count_if(Variables().begin(), Variables().end(),
                          [](const Variable& v) { return v.kind == VariableKind::State; }),
            static_cast<long>(StateTokenNames().size()));
}

TEST(ConfigSchema, LookupsFindWhatTheBuilderAsksFor) {
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    bool found;
    ValueType type;
    const wchar_t* defaultValue;
  };
  // Cases with found false leave type and default value-initialized; the loop skips them before
  // they are read.
  const Case cases[] = {
      {L"Setup", L"SilentInstall", true, ValueType::Boolean, L"0"},
      {L"setup", L"silentinstall", true, ValueType::Boolean, L"0"},  // names ignore case
      {L"Setup", L"InstallLevel", true, ValueType::Choice, L"1"},
      {L"Setup", L"Windows 11", true, ValueType::Boolean, L"0"},
      {L"GUI", L"LogoAlignClient", true, ValueType::Boolean, L"1"},
      {L"GUI", L"FontName", true, ValueType::Text, L"Verdana"},
      {L"Install", L"AllUsers", true, ValueType::Boolean, L"1"},
      {L"Setup", L"LaunchOnStartup", false},  // the engine reads LaunchOnStatup
      {L"Setup", L"FontName", false},         // a [GUI] key
      {L"Registry", L"0", false},             // records have no keys
      {L"NoSuchSection", L"AppName", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.section) + " " + N(c.key));
    const Key* k = FindKey(c.section, c.key);
    // ASSERT keeps an unexpected null from being dereferenced below.
    ASSERT_EQ(k != nullptr, c.found);
    if (!k) continue;
    EXPECT_EQ(k->type, c.type);
    EXPECT_EQ(k->defaultValue, c.defaultValue);
  }

  ASSERT_NE(FindSection(L"extensions"), nullptr);
  EXPECT_EQ(FindSection(L"extensions")->form, SectionForm::KeyedRecords);
  EXPECT_EQ(FindSection(L"Files")->origin, Origin::Builder);
  EXPECT_EQ(FindSection(L"VariablesResult")->origin, Origin::Engine);
  // Key sections have no layout, so the lookup returns null.
  EXPECT_EQ(FindLayout(L"Setup"), nullptr);
  ASSERT_NE(FindLayout(L"Registry"), nullptr);
  EXPECT_EQ(FindLayout(L"Registry")->minFields, 7u);
  // Index 6 is the seventh field, the last of the seven required.
  EXPECT_EQ(N(FindLayout(L"Registry")->fields[6].name), "View");
  ASSERT_NE(FindLayout(L"Commands"), nullptr);
  EXPECT_EQ(FindLayout(L"Commands")->maxFields, 0u);  // more fields are ignored

  ASSERT_NE(FindSwitch(L"-NOSUBLNG"), nullptr);
  // The leading "-" is part of a switch's name, so the bare name finds nothing.
  EXPECT_EQ(FindSwitch(L"nosublng"), nullptr);  // switches keep their "-"
  ASSERT_NE(FindSwitch(L"-nocursortchange"), nullptr);  // spelled so, beside -nocursorchange
  EXPECT_EQ(FindSwitch(L"-nocursorchanges"), nullptr);

  struct VariableCase {
    const wchar_t* name;
    VariableKind kind;
    int number;
  };
  // FindVariable matches "installdir" to "<InstallDir>" and "getdirx" to "GETDIRX[", so it ignores
  // case and finds names without their brackets; kinds other than BuiltIn carry number 0 in these
  // cases.
  const VariableCase variables[] = {
      {L"<InstallDir>", VariableKind::BuiltIn, 7}, {L"installdir", VariableKind::BuiltIn, 7},
      {L"<CommandLine>", VariableKind::BuiltIn, 66}, {L"<ExitCode>", VariableKind::State, 0},
      {L"GETDIRX[", VariableKind::Function, 0},     {L"getdirx", VariableKind::Function, 0},
      {L"<#>", VariableKind::Special, 0},           {L"<ExtraDataFileSize>", VariableKind::Reserved, 0},
      {L"<ENABLECHECKBOX>", VariableKind::Control, 0},
  };
  for (const auto& v : variables) {
    SCOPED_TRACE(N(v.name));
    const Variable* found = FindVariable(v.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kind, v.kind);
    EXPECT_EQ(found->number, v.number);
  }
  EXPECT_EQ(FindVariable(L"<NoSuchVariable>"), nullptr);

  // The section name of a text lookup ignores case: "messages" and "Messages" both find text 38,
  // while text 3 of Messages is absent.
  ASSERT_NE(FindLanguageText(L"messages", 38), nullptr);
  EXPECT_EQ(FindLanguageText(L"Messages", 38)->builtIn, L"Please wait");
  EXPECT_EQ(FindLanguageText(L"Messages", 3), nullptr);
  ASSERT_NE(FindLanguageKey(L"Info", L"ID"), nullptr);
}

// The defaults every reader passes, which LangText's callers get from
// BuiltInText; the two whose readers differ keep only a partial default.
TEST(ConfigSchema, BuiltInTextsAreTheCommonDefaults) {
  // Counts the texts that carry a full built-in default.
  size_t withDefault = 0;
  for (const auto& t : LanguageTexts())
    if (!t.builtIn.empty()) ++withDefault;
  // Texts 27 and 33 have no full default; their partialDefault holds the named constants instead.
  EXPECT_EQ(FindLanguageText(L"Messages", 27)->builtIn, L"");
  EXPECT_EQ(FindLanguageText(L"Messages", 27)->partialDefault, kAdminRequiredShortText);
  EXPECT_EQ(FindLanguageText(L"Messages", 33)->builtIn, L"");
  EXPECT_EQ(FindLanguageText(L"Messages", 33)->partialDefault, kPrerequisiteNotInstalledText);
  // The "<#>" tokens stay unexpanded in the stored default.
  EXPECT_EQ(FindLanguageText(L"SetupComplete", 10)->builtIn,
            L"WARNING! Your computer will restart now.<#><#>Save your work and click OK.");
  EXPECT_EQ(FindLanguageText(L"Welcome", 4)->builtIn, L"");
  // Each text of a section the uninstaller or updater shows is copied.
  for (int i = 0; i <= 10; ++i) EXPECT_NE(FindLanguageText(L"Uninstall", i), nullptr) << i;
  for (int i = 0; i <= 33; ++i) EXPECT_NE(FindLanguageText(L"Updater", i), nullptr) << i;
  // Only a lower bound, so adding texts does not break this check.
  EXPECT_GT(withDefault, 30u);
}

TEST(NearestName, SuggestsOnlyCloseNames) {
  const std::wstring_view keys[] = {L"SilentInstall", L"SilentUninstall", L"InstallDir", L"InstallLevel", L"GUID",
                                    L"LaunchOnStatup"};
  struct Case {
    const wchar_t* name;
    const wchar_t* expected;  // nullptr: no suggestion
  };
  // "GIUD" is two edits from "GUID" because a swap costs two, which is too many for a four-letter
  // name, while "GUIDS" at one edit is accepted; a name equal after folding gives no hint, and the
  // empty name matches nothing.
  const Case cases[] = {
      {L"SilentInstal", L"SilentInstall"},      // one letter missing
      {L"silentinstall", nullptr},              // the same name is no hint
      {L"SILENTINSTALLL", L"SilentInstall"},    // case does not count
      {L"InstalDir", L"InstallDir"},
      {L"LaunchOnStartup", L"LaunchOnStatup"},  // the spelling the engine reads
      {L"GIUD", nullptr},                       // two edits in a short name
      {L"GUIDS", L"GUID"},
      {L"Publisher", nullptr},                  // nothing near
      {L"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.name));
    const auto got = NearestName(c.name, keys);
    if (!c.expected) {
      EXPECT_FALSE(got.has_value()) << N(got.value_or(L""));
    } else {
      EXPECT_EQ(got.value_or(L"(none)"), c.expected);
    }
  }
  // Of two equally near names the first listed is suggested.
  const std::wstring_view pair[] = {L"CloseApp1", L"CloseApp2"};
  // "CloseApp3" is one edit from both names; the tie goes to the first in the list.
  EXPECT_EQ(NearestName(L"CloseApp3", pair).value_or(L""), L"CloseApp1");
}

TEST(NearestName, DistanceCountsEditsIgnoringCase) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    size_t distance;
  };
  // Insertions, deletions and substitutions cost one each and a swap costs two: "Kitten" to
  // "sitting" takes k to s, e to i and an added g, giving 3; "Flaw" to "lawn" drops F and adds n,
  // giving 2.
  const Case cases[] = {{L"", L"", 0},           {L"abc", L"", 3},         {L"", L"abc", 3},
                        {L"Kitten", L"sitting", 3}, {L"GUID", L"guid", 0}, {L"ab", L"ba", 2},
                        {L"Flaw", L"lawn", 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(NameDistance(c.a, c.b), c.distance) << N(c.a) << " / " << N(c.b);
    // Every pair is also checked reversed, so the distance must be symmetric.
    EXPECT_EQ(NameDistance(c.b, c.a), c.distance);
  }
}

TEST(ConfigReference, IsTheCommittedDocument) {
  // EK_SOURCE_ROOT gives the source tree root; binary mode keeps line endings as stored so the
  // comparison is byte for byte.
  const std::filesystem::path file = std::filesystem::path(EK_SOURCE_ROOT) / "docs" / "reference.md";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file << " is missing: run scripts/reference.sh";
  std::stringstream text;
  text << in.rdbuf();
  // One comparison, so that a difference does not print the whole document twice.
  const std::string expected = ReferenceMarkdown();
  const bool same = text.str() == expected;
  EXPECT_TRUE(same) << "docs/reference.md is not what the configuration table renders: run scripts/reference.sh "
                       "and commit docs/reference.md";
}

TEST(ConfigReference, NamesEverySectionKeySwitchVariableAndText) {
  // Checks that the rendered text contains each name in its expected shape: "## [Name]" headings
  // for sections, "| `name` |" table cells for keys, fields and switches, backticked variable
  // names, each layout's example, and a "### [Section]" heading for the section of every text.
  const std::string doc = ReferenceMarkdown();
  auto has = [&](const std::string& s) { return doc.find(s) != std::string::npos; };
  for (const auto& s : Sections()) {
    EXPECT_TRUE(has("## [" + N(s.name) + "]")) << N(s.name);
    for (const auto& g : s.groups)
      for (const auto& k : g.keys) EXPECT_TRUE(has("| `" + N(k.name) + "` |")) << N(k.name);
    if (s.layout) {
      for (const auto& f : s.layout->fields) EXPECT_TRUE(has("| `" + N(f.name) + "` |")) << N(f.name);
      EXPECT_TRUE(has(N(s.layout->example))) << "example of " << N(s.name);
    }
  }
  for (const auto& s : EngineSwitches()) EXPECT_TRUE(has("| `" + N(s.name) + "` |")) << N(s.name);
  for (const auto& v : Variables()) EXPECT_TRUE(has("`" + N(v.name) + "`")) << N(v.name);
  for (const auto& t : LanguageTexts()) EXPECT_TRUE(has("### [" + N(t.section) + "]")) << N(t.section);
}

}  // namespace
}  // namespace ek
