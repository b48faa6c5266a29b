// The INI document natively: lines end at every kind of line break, section
// names ignore case (beyond ASCII too), a repeated section is ignored, and
// what Find returns stays in place while sections are added.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "base/ini_document.h"

namespace ek {
namespace {

TEST(IniSections, NamesAreFoundIgnoringCaseAndRepeatsAreIgnored) {
  IniDocument d;
  d.Parse(L"[Setup]\nA=1\n[ \u00e9t\u00e9 ]\nA=2\n[\u0444\u0430\u0439\u043b\u044b]\nA=3\n"
          L"[SETUP]\nA=repeated\n[]\nA=4\n");
  struct Case {
    const wchar_t* name;
    const wchar_t* value;  // nullptr: no such section
  } cases[] = {
      {L"Setup", L"1"},          {L"setup", L"1"},
      {L"\u00c9T\u00c9", L"2"},  // Latin-1 letters in the other case
      {L"\u0424\u0410\u0419\u041b\u042b", L"3"},  // Cyrillic
      {L"", L"4"},               {L"Setup ", nullptr},
      {L"ete", nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const std::wstring* v = d.Find(c.name, L"a");
    if (c.value == nullptr) {
      EXPECT_EQ(v, nullptr);
      EXPECT_FALSE(d.SectionExists(c.name));
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(*v, c.value);
    }
  }
  EXPECT_EQ(d.Sections().size(), 4u);

  // Erasing one section leaves every other one found under its name.
  d.EraseSection(L"SETUP");
  EXPECT_FALSE(d.SectionExists(L"Setup"));
  EXPECT_EQ(d.ReadString(L"\u00e9t\u00e9", L"A"), L"2");
  EXPECT_EQ(d.ReadString(L"\u0444\u0430\u0439\u043b\u044b", L"A"), L"3");
  EXPECT_EQ(d.ReadString(L"", L"A"), L"4");
  d.WriteString(L"setup", L"B", L"new");
  EXPECT_EQ(d.Sections().back().name, L"setup");
  EXPECT_EQ(d.ReadString(L"Setup", L"b"), L"new");
}

// CR, LF and CR LF each end a line, wherever they are mixed.
TEST(IniLines, EveryKindOfLineBreakEndsALine) {
  IniDocument d;
  d.Parse(L"[S]\ra=1\nb=2\r\nc=3\n\rd=4\r\r\ne=5\r\n\r\nf=6\rg");
  std::wstring keys;
  for (const auto& e : d.Sections().at(0).entries) keys += e.key + L"=" + e.value + L";";
  EXPECT_EQ(keys, L"a=1;b=2;c=3;d=4;e=5;f=6;g=;");
}

// Each added section may grow the sections' array: a section must then move
// with its entries rather than be copied (a copy holds every entry twice
// meanwhile, and leaves what Find gave pointing at freed memory).
TEST(IniSections, EntriesStayInPlaceWhileSectionsAreAdded) {
  IniDocument d;
  d.Parse(L"[Files]\n0=C:\\App\\file0\n");
  const std::wstring* first = d.Find(L"Files", L"0");
  ASSERT_NE(first, nullptr);
  for (int s = 0; s < 100; ++s) d.WriteString(L"S" + std::to_wstring(s), L"k", L"v");
  EXPECT_EQ(d.Find(L"Files", L"0"), first);
  EXPECT_EQ(d.ReadString(L"s99", L"K"), L"v");
}

}  // namespace
}  // namespace ek
