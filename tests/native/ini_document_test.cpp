// The INI document natively: lines end at every kind of line break, section
// names ignore case (beyond ASCII too), a repeated section is ignored, and
// what Find returns stays in place while sections are added, and a section
// held compactly reads as the same section of entries.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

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

// A section held compactly answers every read as the same section held as
// entries would, through its serialized text, a copy and a change too.
TEST(IniPackedSection, ReadsAsTheSectionOfEntries) {
  std::wstring text = L"[Setup]\nTotalFiles=9\n[files]\n";
  text += L"0=C:\\a?11\n2=C:\\b?10\n1=<InstallDir>\\\u00e9t\u00e9?11\n";  // out of order, Latin-1
  text += L"3=C:\\\u65e5\u672c\\\U0001F600?11\n";                                 // wide, a pair of halves
  text += L"11=C:\\long\\" + std::wstring(20000, L'x') + L"\n";  // held as an entry
  text += L"12\n12=after a line of its key\n13=before a line of its key\n13\n";
  text += L"2=second wins nothing\n07=not seven\nx=y\n5\n6=\n4294967296=too large\n 8 = trimmed \n";
  text += L"[Other]\n0=o\n[FILES]\n9=a repeated section is ignored\n";
  IniDocument plain, packed;
  plain.Parse(text);
  packed.Parse(text, L"Files");
  const std::vector<std::wstring> keys = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"07", L"7", L"x", L"X",
                                          L"8", L"9", L"11", L"12", L"13", L"4294967296", L"-1", L""};
  auto same = [&](const IniDocument& d, const char* what, const IniDocument* reference = nullptr) {
    const IniDocument& plain0 = reference ? *reference : plain;
    EXPECT_EQ(d.KeyCount(L"Files"), plain0.KeyCount(L"Files")) << what;
    for (const auto& k : keys) {
      EXPECT_EQ(d.ReadString(L"FILES", k, L"-"), plain0.ReadString(L"Files", k, L"-")) << what << " " << k;
      EXPECT_EQ(d.KeyExists(L"Files", k), plain0.KeyExists(L"Files", k)) << what << " " << k;
      EXPECT_EQ(d.ReadInteger(L"Files", k, -5), plain0.ReadInteger(L"Files", k, -5)) << what << " " << k;
    }
    EXPECT_EQ(d.ReadString(L"Other", L"0"), L"o") << what;
    EXPECT_EQ(d.ReadInteger(L"Setup", L"TotalFiles", 0), 9) << what;
  };
  same(packed, "packed");
  // 07, x, 5, 4294967296, the long one, both 12 and the second 13
  EXPECT_EQ(packed.GetSection(L"Files")->entries.size(), 8u);

  IniDocument again;
  again.Parse(packed.Serialize());
  same(again, "serialized");
  const IniDocument copy = packed;
  same(copy, "copy");

  const IniDocument unchanged = plain;
  IniDocument changed = packed;
  changed.WriteString(L"Files", L"10", L"C:\\new?11");
  plain.WriteString(L"Files", L"10", L"C:\\new?11");
  same(changed, "changed");
  same(copy, "copy after a change of another", &unchanged);
  changed.DeleteKey(L"Files", L"2");
  plain.DeleteKey(L"Files", L"2");
  same(changed, "a key deleted");
  changed = packed;
  changed.EraseSection(L"Files");
  EXPECT_EQ(changed.KeyCount(L"Files"), 0u);
  EXPECT_EQ(changed.ReadString(L"Files", L"0", L"-"), L"-");
}

}  // namespace
}  // namespace ek
