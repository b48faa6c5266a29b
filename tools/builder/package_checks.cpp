/*
 * Checks a product folder before building: eksetup.ini and the language files in config/ are read
 * the way the engine reads them and compared with the schema in base/config_schema.h, and the
 * payload records of files.lst are checked against the disk and against the configuration. ReadIni
 * rebuilds the INI text with line numbers, and ConfigurationCheck walks its sections, records,
 * switches, cross-key rules, license entries and language texts in a fixed order. VariableScope is
 * shared by all these checks: it knows the schema's built-in names and the names [Variables]
 * defines, and it notes which built-ins were met. CheckPayload runs a ConfigurationCheck of its
 * own, throws away that check's findings and keeps only the variables and components. All findings
 * go into a Findings collector, which hands them back sorted by file and line.
 */
#include "package_checks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "base/config_schema.h"
#include "base/expansion.h"
#include "base/language_value.h"
#include "base/text.h"
#include "file_bytes.h"

namespace ekbuild {
namespace {

namespace fs = std::filesystem;
namespace schema = ek::schema;
using ek::EqualsNoCase;
using ek::FoldCase;
using schema::Choice;
using schema::Handling;
using schema::Match;
using schema::ValueType;

// One value serves both std::wstring and std::wstring_view searches, since both kinds of npos are
// the largest size_t.
constexpr size_t npos = std::wstring_view::npos;

// Paths, file names and findings are UTF-8, while the checks work on wide text, so these two
// convert between them.
std::string U8(std::wstring_view text) { return ek::WideToUtf8(text); }
std::wstring W(std::string_view text) { return ek::Utf8ToWide(text); }


// Strips every character up to and including a space (control characters too) from both ends. For
// example " a\t" becomes "a", and a view of blanks alone becomes empty.
std::wstring_view Trimmed(std::wstring_view t) {
  size_t b = 0, e = t.size();
  while (b < e && t[b] <= L' ') ++b;
  while (e > b && t[e - 1] <= L' ') --e;
  return t.substr(b, e - b);
}

std::wstring Quoted(std::wstring_view text) { return L"\"" + std::wstring(text) + L"\""; }

// "0", "1", "12": the names the engine gives its records (ToText of the
// number); "01" or "+1" name no record.
std::optional<size_t> RecordNumber(std::wstring_view key) {
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == L'0')) return std::nullopt;
  size_t n = 0;
  for (wchar_t c : key) {
    if (c < L'0' || c > L'9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - L'0');
  }
  return n;
}

class Findings {
 public:
  void Add(const std::string& path, int line, bool error, std::wstring_view text) {
    // The text is converted to UTF-8 here, once, so Finding holds only the form that FormatFinding
    // prints.
    list_.push_back(Finding{path, line, error, U8(text)});
  }
  std::vector<Finding> Take() {
    std::stable_sort(list_.begin(), list_.end(), [](const Finding& a, const Finding& b) {
      return a.path != b.path ? a.path < b.path : a.line < b.line;
    });
    return std::move(list_);
  }

 private:
  std::vector<Finding> list_;
};

// ---- INI text as the engine reads it, with line numbers ---------------------------

struct IniLine {
  // The physical line, counted from 1, including blank and comment lines.
  int number = 0;
  std::wstring key;
  std::wstring value;
  // False for a line with no "=": its whole trimmed text is then the key, and value stays empty.
  bool hasValue = true;
};

struct IniSection {
  std::wstring name;
  // The line of the section's header, used when a finding belongs to the section rather than to a
  // key.
  int line = 0;
  std::vector<IniLine> lines;                    // in file order, repeated keys included
  std::map<std::wstring, const IniLine*> first;  // by folded key: the line the engine reads
};

struct IniText {
  IniText() = default;
  IniText(IniText&&) = default;
  IniText& operator=(IniText&&) = default;
  IniText(const IniText&) = delete;  // the sections' `first` point into their own lines

  std::string path;
  std::vector<IniSection> sections;  // first occurrences only: the engine ignores a repeated one

  // A linear search with case ignored. ReadIni keeps only the first section of each name, so at
  // most one can match.
  const IniSection* Find(std::wstring_view name) const {
    for (const auto& s : sections)
      if (EqualsNoCase(s.name, name)) return &s;
    return nullptr;
  }
  // The first occurrence of the key: the one the engine reads.
  const IniLine* Find(std::wstring_view section, std::wstring_view key) const {
    if (const IniSection* s = Find(section))
      if (const auto it = s->first.find(FoldCase(key)); it != s->first.end()) return it->second;
    return nullptr;
  }
  // A missing key and an empty value both give an empty text; callers that must tell them apart
  // use Find.
  std::wstring Value(std::wstring_view section, std::wstring_view key) const {
    const IniLine* l = Find(section, key);
    return l ? l->value : std::wstring();
  }
  std::optional<int32_t> Int(std::wstring_view section, std::wstring_view key) const {
    const IniLine* l = Find(section, key);
    // nullopt both when the key is missing and when ek::ParseInt32 cannot read its value.
    return l ? ek::ParseInt32(l->value) : std::nullopt;
  }
  int32_t Int(std::wstring_view section, std::wstring_view key, int32_t fallback) const {
    return Int(section, key).value_or(fallback);
  }
  // Any readable non-zero number counts as true, and a missing or unreadable value counts as
  // false. For example "2" gives true and "yes" gives false.
  bool Bool(std::wstring_view section, std::wstring_view key) const { return Int(section, key, 0) != 0; }
};

// The line (from 1) that holds the character at `offset`; lines end at CR,
// LF or CR LF, as the engine splits them.
int LineOf(std::wstring_view text, size_t offset) {
  int line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == L'\n' || (text[i] == L'\r' && !(i + 1 < text.size() && text[i + 1] == L'\n'))) ++line;
  }
  return line;
}

// The engine's reading rules (IniDocument::Parse), keeping the line numbers.
// What it ignores of the file's shape is told here, once for all callers.
IniText ReadIni(std::wstring_view text, const std::string& path, Findings& out) {
  // Each pass of the loop cuts out one physical line. The test pos <= size lets a last line with
  // no break be read. A text that ends in a break yields one extra empty line, which the
  // blank-line rule then skips.
  IniText ini;
  ini.path = path;
  IniSection* current = nullptr;
  bool beforeFirst = true;
  bool toldBefore = false;
  int number = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of(L"\r\n", pos);
    if (end == npos) end = text.size();
    const std::wstring_view raw = text.substr(pos, end - pos);
    // A CR LF pair is stepped over as a single break, so it counts as one line, the same way
    // LineOf counts it.
    if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
    pos = end + 1;
    ++number;
    const std::wstring_view line = Trimmed(raw);
    // Blank lines and ";" comments are skipped only after number has been advanced, so later lines
    // keep their true numbers.
    if (line.empty() || line[0] == L';') continue;
    // A header is any trimmed line that starts with "[" and ends with "]"; the name inside is
    // trimmed too, so "[ Setup ]" names Setup. Even a repeated header ends the run of lines before
    // the first section.
    if (line.front() == L'[' && line.back() == L']') {
      const std::wstring name(Trimmed(line.substr(1, line.size() - 2)));
      beforeFirst = false;
      if (const IniSection* first = ini.Find(name)) {
        out.Add(path, number, false,
                L"section [" + name + L"] again (first at line " + ek::ToText(first->line) +
                    L"): the engine ignores the lines of this one");
        // With no current section, the lines under the repeated header fall through to the check
        // on current below and are dropped, until a new header comes.
        current = nullptr;
      } else {
        ini.sections.push_back(IniSection{name, number, {}});
        // current points into sections, which a later push_back may move. That is harmless because
        // current is set again from back() at each new header, and the `first` maps are not built
        // until the whole text has been read.
        current = &ini.sections.back();
      }
      continue;
    }
    if (beforeFirst) {
      // Only the first stray line is reported, so a file with a long preamble gets a single
      // warning.
      if (!toldBefore) out.Add(path, number, false, L"line before the first section: the engine ignores it");
      toldBefore = true;
      continue;
    }
    if (!current) continue;
    // The split is at the first "=": "a = b = c" gives the key "a" and the value "b = c".
    const size_t eq = line.find(L'=');
    IniLine l;
    l.number = number;
    if (eq == npos) {
      l.key = std::wstring(line);
      l.hasValue = false;
    } else {
      l.key = std::wstring(Trimmed(line.substr(0, eq)));
      l.value = std::wstring(Trimmed(line.substr(eq + 1)));
    }
    current->lines.push_back(std::move(l));
  }
  // The pointers are taken only now, once every lines vector has its final size. emplace leaves an
  // existing entry in place, so a key written twice maps to its first line, the one the engine
  // reads. Moving the IniText later keeps these pointers valid, because moving a vector keeps its
  // elements where they are.
  for (auto& s : ini.sections)
    for (const auto& l : s.lines) s.first.emplace(FoldCase(l.key), &l);
  return ini;
}

// ---- variables ------------------------------------------------------------------------

// Tags of HTML-like literal text that a text may hold; the expansion leaves
// them as written, as it does any name it does not know.
bool IsMarkupTag(std::wstring_view name) {
  // The list is compared with case ignored, so "<B>", "<BR>" and "<Table>" all count as markup.
  static constexpr std::wstring_view kTags[] = {
      L"a",      L"b",   L"i",     L"u",    L"s",    L"p",     L"br",    L"hr",         L"em",   L"strong", L"li",
      L"ul",     L"ol",  L"div",   L"span", L"font", L"small", L"big",   L"sub",        L"sup",  L"code",   L"pre",
      L"tt",     L"h1",  L"h2",    L"h3",   L"h4",   L"h5",    L"h6",    L"html",       L"body", L"head",   L"title",
      L"center", L"img", L"table", L"tr",   L"td",   L"th",    L"tbody", L"blockquote", L"q",    L"kbd",    L"var",
      L"mark",   L"del", L"ins",   L"nobr", L"wbr",  L"dl",    L"dt",    L"dd"};
  for (auto t : kTags)
    if (EqualsNoCase(t, name)) return true;
  return false;
}

// A name as an author writes a variable: a letter or "_", then letters,
// digits and "_". Anything else in angle brackets ("</b>", "<=>", "<a href=...>")
// is literal text.
bool IsVariableName(std::wstring_view name) {
  // Only ASCII letters, digits and "_" are accepted. Anything else inside angle brackets is
  // treated as literal text and is never called unknown, for example "<1st>" or "<a-b>".
  if (name.empty()) return false;
  const auto letter = [](wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_'; };
  if (!letter(name[0])) return false;
  for (wchar_t c : name)
    if (!letter(c) && !(c >= L'0' && c <= L'9')) return false;
  return true;
}

// The names a text may use: the schema's built-in and state variables, plus the names that
// [Variables] defines. Knows records each built-in it meets, so Used gives a useful answer only
// after every check that calls Knows has run.
class VariableScope {
 public:
  VariableScope() {
    for (const auto& v : schema::Variables()) {
      if (v.kind != schema::VariableKind::BuiltIn && v.kind != schema::VariableKind::State) continue;
      // Only names written as "<...>" with at least one character inside are taken; the map and
      // the suggestion list hold them without the brackets.
      if (v.name.size() < 3 || v.name.front() != L'<' || v.name.back() != L'>') continue;
      const std::wstring bare = v.name.substr(1, v.name.size() - 2);
      known_[FoldCase(bare)] = v.number;
      names_.push_back(bare);
    }
  }
  // Accepts "<Name>" or "Name", with blanks around it. An empty name is dropped, and a name
  // defined again in any case is kept only once.
  void Define(std::wstring_view nameWithBrackets) {
    std::wstring_view n = Trimmed(nameWithBrackets);
    if (n.size() >= 2 && n.front() == L'<' && n.back() == L'>') n = n.substr(1, n.size() - 2);
    if (n.empty()) return;
    if (user_.insert(FoldCase(n)).second) names_.emplace_back(n);
  }
  // Names the checks cannot know (scrambled [Variables] records): then no
  // variable is called unknown.
  void KnowAll() { all_ = true; }

  // User names are looked up before the built-ins, so a [Variables] record that reuses a
  // built-in's name does not mark that built-in as used. After KnowAll every name is known and
  // none is marked.
  bool Knows(std::wstring_view name) {
    if (all_) return true;
    const std::wstring f = FoldCase(name);
    if (user_.count(f)) return true;
    const auto it = known_.find(f);
    if (it == known_.end()) return false;
    used_.insert(it->second);
    return true;
  }
  bool Used(int number) const { return used_.count(number) != 0; }
  std::optional<std::wstring> Nearest(std::wstring_view name) const {
    // Suggestions are chosen among the built-in names and the user names as they were written; the
    // copy gives NearestName the views it takes.
    std::vector<std::wstring_view> views(names_.begin(), names_.end());
    const auto n = schema::NearestName(name, views);
    if (!n) return std::nullopt;
    return std::wstring(*n);
  }

 private:
  std::map<std::wstring, int> known_;  // folded bare name -> built-in number (0 for state tokens)
  // The [Variables] names, folded.
  std::set<std::wstring> user_;
  // Every known name as written, in the order added, offered as suggestions.
  std::vector<std::wstring> names_;
  // The built-in numbers that Knows has met.
  std::set<int> used_;
  bool all_ = false;
};

// What the expansion would leave standing of the text's placeholders:
// unknown names, and the second of those kinds of which only the first
// token of a text is replaced. `literalTags`: the text is shown to the user
// and may hold markup of its own.
std::vector<std::wstring> VariableProblems(std::wstring_view text, VariableScope& scope, bool literalTags) {
  // component and environment remember the first token of each of the two kinds, folded. told
  // keeps one report per folded token, whatever its kind.
  std::vector<std::wstring> problems;
  std::set<std::wstring> told;
  std::wstring component, environment;
  size_t open = text.find(L'<');
  while (open != npos) {
    const size_t close = text.find(L'>', open + 1);
    if (close == npos) break;
    // A ">" closes the last "<" before it, as the expansion's tokens do.
    for (size_t later = text.find(L'<', open + 1); later < close; later = text.find(L'<', later + 1)) open = later;
    // Tracing "a <b <Name> c": the first "<" is the one before b, the ">" follows Name, and the
    // inner loop moves open to the second "<", so the token is "<Name>" with inner "Name".
    const std::wstring_view inner = text.substr(open + 1, close - open - 1);
    const std::wstring token(text.substr(open, close - open + 1));
    // The search goes on after the ">", so a "<" that lay inside a token already read is not read
    // again.
    open = text.find(L'<', close + 1);
    if (inner == L"#") continue;
    // "<COMPONENT12>" counts, being longer than the nine letters with only digits after them,
    // while "<COMPONENT>" alone falls through to the variable check. A later token equal to the
    // first one, in any case, is not reported.
    if (inner.size() > 9 && ek::StartsWithNoCase(inner, L"COMPONENT") &&
        inner.substr(9).find_first_not_of(L"0123456789") == npos) {
      if (component.empty())
        component = FoldCase(token);
      else if (component != FoldCase(token) && told.insert(FoldCase(token)).second)
        problems.push_back(L"only the first <COMPONENTn> of a text is replaced: " + token + L" stays as written");
      continue;
    }
    // With "<%PATH%>" and then "<%TEMP%>" in one text, only the second is reported.
    if (inner.size() >= 2 && inner.front() == L'%' && inner.back() == L'%') {
      if (environment.empty())
        environment = FoldCase(token);
      else if (environment != FoldCase(token) && told.insert(FoldCase(token)).second)
        problems.push_back(L"only the first <%NAME%> of a text is replaced: " + token + L" stays as written");
      continue;
    }
    // Knows is asked only for name-shaped text, so "</b>" and similar tokens never mark a built-in
    // as used.
    if (!IsVariableName(inner) || scope.Knows(inner)) continue;
    if (literalTags && IsMarkupTag(inner)) continue;
    // Because the key is folded, "<Foo>" and "<FOO>" in one text give a single report.
    if (!told.insert(FoldCase(token)).second) continue;
    if (const auto near = scope.Nearest(inner))
      problems.push_back(L"unknown variable " + token + L"; did you mean <" + *near + L">?");
    else
      problems.push_back(L"unknown variable " + token +
                         L": no [Variables] record defines it, and the engine leaves it as written");
  }
  return problems;
}

// ---- values of the table's types ------------------------------------------------------

struct Problem {
  bool error = false;
  std::wstring text;
};

// Joins the choices with ", ", for example "a, b, c"; no choices give an empty list.
std::wstring ChoiceList(std::span<const Choice> choices) {
  std::wstring list;
  for (const auto& c : choices) list += (list.empty() ? L"" : L", ") + std::wstring(c.value);
  return list;
}

// Number compares parsed values, so "01" matches the choice "1", and an unreadable value never
// matches. RootOfPath compares only the part before the first backslash ("HKLM\Software" is
// compared as "HKLM"). Contains asks whether the value holds the choice anywhere, with case
// ignored.
bool ChoiceMatches(const Choice& c, Match match, std::wstring_view value) {
  switch (match) {
    case Match::IgnoreCase:
      return EqualsNoCase(c.value, value);
    case Match::ExactCase:
      return c.value == value;
    case Match::Number: {
      const auto a = ek::ParseInt32(value), b = ek::ParseInt32(c.value);
      return a && b && *a == *b;
    }
    case Match::RootOfPath:
      return EqualsNoCase(c.value, value.substr(0, value.find(L'\\')));
    case Match::Contains:
      return ek::ContainsNoCase(value, c.value);
  }
  return false;
}

bool IsGuid(std::wstring_view v) {
  // The value must be 38 characters: braces at positions 0 and 37, hyphens at 9, 14, 19 and 24,
  // and hex digits of either case everywhere else. That is the 8-4-4-4-12 grouping.
  if (v.size() != 38 || v.front() != L'{' || v.back() != L'}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const wchar_t c = v[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != L'-') return false;
    } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

bool IsDate(std::wstring_view v) {
  // Eight digits are required. The month must be 1 to 12 and the day 1 to 31; the year is not
  // checked, and the day is not checked against the length of its month.
  if (v.size() != 8 || v.find_first_not_of(L"0123456789") != npos) return false;
  const int month = (v[4] - L'0') * 10 + (v[5] - L'0');
  const int day = (v[6] - L'0') * 10 + (v[7] - L'0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::wstring DefaultNote(std::wstring_view defaultValue) {
  // With an empty default the text says "its default"; with a default of 0 it says "the default
  // 0".
  return defaultValue.empty() ? std::wstring(L"its default") : L"the default " + std::wstring(defaultValue);
}

// A value of one of the table's types, as written (not empty). `what` names
// it in the text ("Uninstall=maybe", "[Registry] 0 Type \"REG_ZS\"").
std::optional<Problem> CheckTyped(ValueType type, std::span<const Choice> choices, Match match, std::wstring_view value,
                                  std::wstring_view defaultValue, std::wstring_view otherwise,
                                  const std::wstring& what) {
  // nullopt means the value is fine. Boolean and Integer accept anything ek::ParseInt32 reads, so
  // "2" passes as a Boolean. A value the engine cannot read gives an error with the default the
  // engine takes instead; Version, Guid and Date only give warnings.
  switch (type) {
    case ValueType::Boolean:
      if (!ek::ParseInt32(value))
        return Problem{true,
                       what + L" is not 0 or 1: the engine cannot read it and takes " + DefaultNote(defaultValue)};
      break;
    case ValueType::Integer:
      if (!ek::ParseInt32(value))
        return Problem{true, what + L" is not a whole number: the engine takes " + DefaultNote(defaultValue)};
      break;
    case ValueType::Size: {
      const auto n = ek::ParseInt64(value);
      if (!n || *n < 0)
        return Problem{true, what + L" is not a number of bytes: the engine takes " + DefaultNote(defaultValue)};
      break;
    }
    case ValueType::Version:
      if (value.find_first_of(L"0123456789") == npos) return Problem{false, what + L" holds no version number"};
      break;
    case ValueType::Guid:
      if (!IsGuid(value)) return Problem{false, what + L" is not of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"};
      break;
    case ValueType::Colour: {
      const auto n = ek::ParseInt64(value);
      // Anything ek::ParseInt64 reads from 0 to 0xFFFFFFFF passes; a negative or larger number is
      // an error.
      if (!n || *n < 0 || *n > 0xFFFFFFFFll)
        return Problem{true, what + L" is not a colour ($00BBGGRR or a decimal number): the engine takes " +
                                 DefaultNote(defaultValue)};
      break;
    }
    case ValueType::Date:
      if (!IsDate(value)) return Problem{false, what + L" is not a date of the form yyyymmdd"};
      break;
    case ValueType::Choice: {
      // The first matching choice ends the check; the order of the choices matters only for the
      // suggestion below.
      for (const auto& c : choices)
        if (ChoiceMatches(c, match, value)) return std::nullopt;
      std::wstring text = what + L" is not one of " + ChoiceList(choices);
      // For a Number match, an unreadable value gets the default note, while a readable number
      // that is not in the list gets the field's own `otherwise` text.
      if (match == Match::Number && !ek::ParseInt32(value))
        text += L": the engine takes " + DefaultNote(defaultValue);
      else if (!otherwise.empty())
        text += L": " + std::wstring(otherwise);
      std::vector<std::wstring_view> names;
      for (const auto& c : choices) names.push_back(c.value);
      std::optional<std::wstring_view> near;
      // With ExactCase, a value that differs only in case is named directly. For example, the
      // choice REG_SZ and the value "reg_sz" give "... (letters must match exactly); did you mean
      // REG_SZ?".
      if (match == Match::ExactCase) {
        for (const auto& c : choices)
          if (EqualsNoCase(c.value, value)) near = c.value;
        if (near) text += L" (letters must match exactly)";
      }
      // A root is compared alone; a long choice may be cut short ("AFTER INSTALL").
      const std::wstring_view compared = match == Match::RootOfPath ? value.substr(0, value.find(L'\\')) : value;
      if (!near && match != Match::Number) near = schema::NearestName(compared, names);
      // If no near name is found, a value of three or more characters may still be a prefix of a
      // choice, or a choice a prefix of it. The first such choice, in list order, is suggested.
      // Number matches never get a suggestion.
      if (!near && match != Match::Number && compared.size() >= 3)
        for (auto n : names)
          if (!near && (ek::StartsWithNoCase(n, compared) || ek::StartsWithNoCase(compared, n))) near = n;
      if (near) text += L"; did you mean " + std::wstring(*near) + L"?";
      return Problem{true, text};
    }
    default:
      break;
  }
  return std::nullopt;
}

// Expanded handling means the engine replaces tokens in the value; Picked means it chooses a part
// per language. PickedExpanded means both.
bool IsExpanded(Handling h) { return h == Handling::Expanded || h == Handling::PickedExpanded; }
bool IsPicked(Handling h) { return h == Handling::Picked || h == Handling::PickedExpanded; }
// Types whose values are shown to the user as text, and may hold literal
// angle brackets of their own.
bool IsShownText(ValueType t) { return t == ValueType::Text || t == ValueType::LanguageText || t == ValueType::List; }

// ---- the product's configuration --------------------------------------------------------

struct LanguageFile {
  std::wstring name;  // "English" of Englishek.lng
  std::string path;   // "config/Englishek.lng"
  IniText ini;
};

// One language text the package shows: its section in the language file, and the record number
// that is its key there.
struct TextUse {
  std::wstring_view section;
  int number;
};

// Checks eksetup.ini and the language files. Load must return true before Run is called. The
// Findings given to the constructor are held by reference and must outlive this object.
class ConfigurationCheck {
 public:
  ConfigurationCheck(const std::string& productFolder, Findings& out) : root_(productFolder), out_(out) {}

  // False when there is no configuration to check further.
  bool Load() {
    // Filesystem errors are absorbed by ec. If config/ is missing, files_ stays empty, and the
    // read of eksetup.ini below reports the problem.
    const fs::path config = root_ / "config";
    std::error_code ec;
    if (fs::is_directory(config, ec))
      for (const auto& e : fs::directory_iterator(config, ec))
        if (e.is_regular_file(ec)) files_.push_back(W(e.path().filename().string()));
    // Sorting fixes the order of languages_, and so the order in which language files are checked
    // and names are suggested.
    std::sort(files_.begin(), files_.end());
    std::string bytes;
    if (!ReadFileBytes(config / "eksetup.ini", bytes)) {
      out_.Add(kSetupPath, 0, true, L"missing: the package needs its configuration");
      return false;
    }
    const ek::DecodedText t = ek::DecodeText(bytes, ek::TextEncoding::Utf8);
    // Only the first undecodable position is reported, at its line.
    if (const size_t bad = t.text.find(L'\xFFFD'); bad != npos)
      out_.Add(kSetupPath, LineOf(t.text, bad), false,
               L"not valid UTF-8: the engine reads eksetup.ini as UTF-8 and shows such bytes as \xFFFD");
    ini_ = ReadIni(t.text, kSetupPath, out_);
    for (const auto& f : files_) {
      constexpr std::wstring_view kSuffix = L"ek.lng";
      // "Englishek.lng" gives the language "English", and any case of the suffix is accepted. A
      // file named just "ek.lng" is skipped, because the name must be longer than the suffix.
      if (f.size() > kSuffix.size() && ek::EndsWithNoCase(f, kSuffix))
        languages_.push_back(LanguageFile{f.substr(0, f.size() - kSuffix.size()), "config/" + U8(f), {}});
    }
    // "-nosublng" anywhere in SetupParameters turns off per-language parts, both for PickedParts
    // and for CheckLanguageNames.
    noSubLanguage_ = ek::ContainsNoCase(ini_.Value(L"Setup", L"SetupParameters"), L"-nosublng");
    dataSens_ = ini_.Bool(L"Setup", L"DataSens");
    // dataSens_ must be set before this call, because it decides whether the [Variables] names can
    // be read at all.
    DefineVariables();
    return true;
  }

  void Run() {
    // The language files are checked last, because UsedTexts reads ini_ and the <Lng> and <LngID>
    // checks ask scope_.Used, which only the earlier checks fill in.
    for (const auto& s : ini_.sections) CheckSection(s);
    CheckSwitches();
    CheckWhole();
    CheckLicense();
    for (auto& l : languages_) CheckLanguage(l);
  }

  const IniText& ini() const { return ini_; }
  VariableScope& scope() { return scope_; }

 private:
  static constexpr const char* kSetupPath = "config/eksetup.ini";

  void Add(const IniLine& l, bool error, std::wstring_view text) { out_.Add(kSetupPath, l.number, error, text); }

  bool HasConfigFile(std::wstring_view name) const {
    for (const auto& f : files_)
      if (EqualsNoCase(f, name)) return true;
    return false;
  }
  const LanguageFile* Language(std::wstring_view name) const {
    for (const auto& l : languages_)
      if (EqualsNoCase(l.name, name)) return &l;
    return nullptr;
  }

  void DefineVariables() {
    // Under DataSens the names are scrambled, so every name is accepted. Otherwise each record's
    // name is the first part of its value when split by ek::Split on "*?".
    const IniSection* v = ini_.Find(L"Variables");
    if (!v) return;
    if (dataSens_) {
      scope_.KnowAll();
      return;
    }
    for (const auto& l : v->lines) {
      const std::wstring name = ek::Split(l.value, L"*?")[0];
      scope_.Define(name);
    }
  }

  // ---- sections ----

  void CheckSection(const IniSection& s) {
    const schema::Section* known = schema::FindSection(s.name);
    // An unknown section gets a suggestion when one is near; otherwise the warning says the engine
    // ignores it.
    if (!known) {
      const auto names = schema::SectionNames();
      const auto near = schema::NearestName(s.name, names);
      out_.Add(
          kSetupPath, s.line, false,
          L"unknown section [" + s.name + L"]" +
              (near ? L"; did you mean [" + std::wstring(*near) + L"]?" : std::wstring(L": the engine ignores it")));
      return;
    }
    // A section written by the engine or by the builder gets one warning at its header, and none
    // of its keys are checked.
    if (known->origin == schema::Origin::Engine) {
      out_.Add(kSetupPath, s.line, false,
               L"[" + std::wstring(known->name) +
                   L"] is written by the engine while it runs, not by the author: what it finds here is overwritten "
                   L"or taken for its own");
      return;
    }
    if (known->origin == schema::Origin::Builder) {
      out_.Add(
          kSetupPath, s.line, false,
          L"[" + std::wstring(known->name) + L"] is written by the builder from files.lst: these lines are dropped");
      return;
    }
    switch (known->form) {
      case schema::SectionForm::Keys:
        CheckKeys(s, *known);
        break;
      case schema::SectionForm::Records:
        CheckRecords(s, *known);
        break;
      case schema::SectionForm::KeyedRecords:
        // Each line is a record labelled by its own key. Unlike Records, keyed records have no
        // numbering rule.
        for (const auto& l : s.lines) CheckRecord(*known, l, L"[" + std::wstring(known->name) + L"] " + l.key);
        break;
      case schema::SectionForm::FreeKeys:
        break;  // [License]: CheckLicense
    }
  }

  // The key of an earlier line of the section with the same name, if any.
  static const IniLine* EarlierKey(const IniSection& s, const IniLine& l) {
    // s.first holds an entry for the folded key of every line of s, so at() always finds one.
    // Comparing pointers tells the first line from its repeats.
    const IniLine* first = s.first.at(FoldCase(l.key));
    return first == &l ? nullptr : first;
  }

  void TellUnknownKey(const IniSection& s, const IniLine& l) {
    // A line starting "#" or "//" was read as a key, so it is reported as a misplaced comment and
    // not as an unknown key.
    if (!l.key.empty() && (l.key[0] == L'#' || l.key.starts_with(L"//"))) {
      Add(l, false, L"comments start with \";\": the engine reads this line as a key and ignores it");
      return;
    }
    // A key of another section, written in the wrong one.
    for (const auto& other : schema::Sections()) {
      // Only sections of keys that the author writes, other than this one, are searched; the first
      // section that knows the key is named.
      if (other.form != schema::SectionForm::Keys || other.origin != schema::Origin::Author ||
          EqualsNoCase(other.name, s.name))
        continue;
      if (const schema::Key* k = schema::FindKey(other.name, l.key)) {
        Add(l, false,
            L"key " + std::wstring(k->name) + L" belongs in [" + std::wstring(other.name) + L"], not [" + s.name +
                L"]: the engine ignores it here");
        return;
      }
    }
    const auto names = schema::KeyNames(s.name);
    const auto near = schema::NearestName(l.key, names);
    Add(l, false,
        L"unknown key " + l.key + L" in [" + s.name + L"]" +
            (near ? L"; did you mean " + std::wstring(*near) + L"?" : std::wstring(L": the engine ignores it")));
  }

  void CheckKeys(const IniSection& s, const schema::Section& known) {
    // The order of the tests matters: unknown key, repeat, no "=", written by the builder, empty.
    // Each line gets at most one of these findings, and the value of a repeated key is never
    // checked, because the engine does not read it.
    for (const auto& l : s.lines) {
      const schema::Key* k = schema::FindKey(known.name, l.key);
      if (!k) {
        TellUnknownKey(s, l);
        continue;
      }
      if (const IniLine* first = EarlierKey(s, l)) {
        Add(l, false,
            L"key " + l.key + L" again (first at line " + ek::ToText(first->number) +
                L"): the engine takes the first value");
        continue;
      }
      if (!l.hasValue) {
        Add(l, false, L"no \"=\" on this line: the engine reads " + l.key + L" as empty");
        continue;
      }
      if (k->origin == schema::Origin::Builder) {
        Add(l, false, std::wstring(k->name) + L" is written by the builder: this value is replaced");
        continue;
      }
      if (l.value.empty()) continue;  // the engine's default
      CheckKeyValue(known, *k, l);
    }
  }

  // The texts the engine takes of a per-language value: for each language of
  // the package, and the default part (for a language without its own).
  std::vector<std::wstring> PickedParts(std::wstring_view value, Handling handling) const {
    std::vector<std::wstring> parts;
    // add drops a duplicate part, so two languages that get the same text are checked only once.
    const auto add = [&](std::wstring t) {
      if (std::find(parts.begin(), parts.end(), t) == parts.end()) parts.push_back(std::move(t));
    };
    // The whole value is one part when the key is not picked, when -nosublng is set, or when the
    // value has no "[".
    if (!IsPicked(handling) || noSubLanguage_ || value.find(L'[') == npos) {
      add(std::wstring(value));
      return parts;
    }
    // The default part is taken for an empty language name, and then one part for each language
    // file, as ek::PickLanguageTextFor picks them.
    add(ek::PickLanguageTextFor(value, L"", false));
    for (const auto& l : languages_) add(ek::PickLanguageTextFor(value, l.name, false));
    return parts;
  }

  // "default#German[text]French[text]": the names before "[" after the "#"
  // that are no language of the package are never picked.
  void CheckLanguageNames(const IniLine& l, std::wstring_view value, std::wstring_view what) {
    if (noSubLanguage_) return;
    const size_t hash = value.find(L'#');
    if (hash == npos || value.find(L'[', hash) == npos) return;
    size_t pos = hash + 1;
    while (pos < value.size()) {
      const size_t open = value.find(L'[', pos);
      if (open == npos) break;
      const size_t close = value.find(L']', open);
      // A name runs from the end of the previous "]" (or from the "#") to the next "[", trimmed.
      // "x#German[a]French[b]" gives German and then French. A "[" with no "]" after it sends pos
      // to the end and stops the loop.
      const std::wstring_view name = Trimmed(value.substr(pos, open - pos));
      pos = close == npos ? value.size() : close + 1;
      if (name.empty() || Language(name)) continue;
      bool function = false;
      // Text function names are compared without their last character, so a function written in
      // this form is not taken for a language.
      for (auto f : ek::TextFunctionNames())
        if (EqualsNoCase(f.substr(0, f.size() - 1), name)) function = true;
      if (function) continue;
      std::vector<std::wstring_view> names;
      for (const auto& lang : languages_) names.push_back(lang.name);
      const auto near = schema::NearestName(name, names);
      Add(l, false,
          std::wstring(what) + L": no language file " + std::wstring(name) + L"ek.lng, so the text for " +
              std::wstring(name) + L" is never shown" + (near ? L"; did you mean " + std::wstring(*near) + L"?" : L""));
    }
  }

  void CheckVariables(const IniLine& l, std::wstring_view value, ValueType type) {
    for (const auto& p : VariableProblems(value, scope_, IsShownText(type))) Add(l, false, p);
  }

  void CheckKeyValue(const schema::Section& section, const schema::Key& k, const IniLine& l) {
    const std::wstring what = std::wstring(k.name) + L"=" + l.value;
    if (IsPicked(k.handling)) CheckLanguageNames(l, l.value, k.name);
    for (const auto& part : PickedParts(l.value, k.handling)) {
      // An empty part is skipped, and so is an expanded part holding "<", whose real value is
      // known only after expansion.
      if (part.empty() || (IsExpanded(k.handling) && part.find(L'<') != npos)) continue;
      // The label is "Key=value" for the whole value, and Key "part" for one language's part.
      const std::wstring label = part == l.value ? what : std::wstring(k.name) + L" \"" + part + L"\"";
      if (const auto p = CheckTyped(k.type, k.choices, k.match, part, k.defaultValue, {}, label))
        Add(l, p->error, p->text);
    }
    if (k.type == ValueType::ConfigFile) {
      // A ConfigFile value is looked up whole, with case ignored, among the names in config/.
      if (!HasConfigFile(l.value))
        Add(l, true, std::wstring(k.name) + L" names " + l.value + L", which is not in config/");
    }
    if (IsExpanded(k.handling)) CheckVariables(l, l.value, k.type);
    (void)section;
  }

  // ---- records ----

  void CheckRecords(const IniSection& s, const schema::Section& known) {
    const size_t count = s.lines.size();  // the engine reads as many records as the section has keys
    // The set holds every valid record number, including repeats and numbers too large to be read.
    std::set<size_t> numbers;
    for (const auto& l : s.lines)
      if (const auto n = RecordNumber(l.key)) numbers.insert(*n);
    // missing is the smallest number with no record. For keys 0, 1 and 3, count is 3 and missing
    // is 2, so record 3 is reported as never read, with records 0 to 2 read and record 2 missing.
    size_t missing = 0;
    while (numbers.count(missing)) ++missing;
    std::set<size_t> seen;
    const std::wstring name = L"[" + std::wstring(known.name) + L"]";
    for (const auto& l : s.lines) {
      const auto n = RecordNumber(l.key);
      if (!n) {
        Add(l, true,
            name + L" key " + Quoted(l.key) + L" is not a record number: the engine reads only the keys 0, 1, 2 ...");
        continue;
      }
      // Only the first record of each number is checked further.
      if (!seen.insert(*n).second) {
        Add(l, false,
            name + L" record " + l.key + L" again (first at line " + ek::ToText(FirstLine(s, l.key)) +
                L"): the engine reads only the first");
        continue;
      }
      if (*n >= count) {
        Add(l, true,
            name + L" record " + l.key + L" is never read: with " + ek::ToText(static_cast<int64_t>(count)) +
                L" keys in the section the engine reads the records 0 to " +
                ek::ToText(static_cast<int64_t>(count) - 1) + L", and record " +
                ek::ToText(static_cast<int64_t>(missing)) + L" is missing");
        continue;
      }
      CheckRecord(known, l, name + L" " + l.key);
    }
  }

  // An exact comparison is enough here, because RecordNumber accepts only digit keys, which have
  // no case.
  static int FirstLine(const IniSection& s, std::wstring_view key) {
    for (const auto& l : s.lines)
      if (l.key == key) return l.number;
    return 0;
  }

  void CheckRecord(const schema::Section& section, const IniLine& l, const std::wstring& label) {
    // Records and KeyedRecords sections are expected to have a layout in the schema.
    const schema::RecordLayout& layout = *section.layout;
    if (l.value.empty()) {
      Add(l, false, label + L" is empty: the engine skips it");
      return;
    }
    std::vector<std::wstring> fields = ek::Split(l.value, layout.separator);
    const size_t n = fields.size();
    // A maxFields of 0 means there is no upper limit. wanted reads "3" when exactly 3 fields are
    // required, and "at least 3" otherwise.
    if (n < layout.minFields || (layout.maxFields != 0 && n > layout.maxFields)) {
      const std::wstring wanted = layout.maxFields == layout.minFields
                                      ? ek::ToText(static_cast<int64_t>(layout.minFields))
                                      : L"at least " + ek::ToText(static_cast<int64_t>(layout.minFields));
      Add(l, true,
          label + L" has " + ek::ToText(static_cast<int64_t>(n)) + L" fields (separated by " +
              Quoted(layout.separator) + L"), not " + wanted + L": the engine ignores the record");
      return;
    }
    // Scrambled fields cannot be read here.
    const bool scrambled =
        dataSens_ && (EqualsNoCase(section.name, L"Commands") || EqualsNoCase(section.name, L"Variables") ||
                      EqualsNoCase(section.name, L"Prerequisites"));
    if (scrambled) return;
    // A record with more fields than its layout: the last field takes the rest.
    if (layout.maxFields == 0 && n > layout.fields.size() && EqualsNoCase(section.name, L"Components")) {
      for (size_t i = layout.fields.size(); i < n; ++i)
        fields[layout.fields.size() - 1] += std::wstring(layout.separator) + fields[i];
    }
    // Only the fields that are both in the layout and in the record are checked, so a shorter
    // record that still meets minFields checks just its own fields.
    for (size_t i = 0; i < layout.fields.size() && i < fields.size(); ++i)
      CheckField(section, layout.fields[i], i, fields[i], l, label);
  }

  void CheckField(const schema::Section& section, const schema::Field& f, size_t index, const std::wstring& value,
                  const IniLine& l, const std::wstring& label) {
    const std::wstring what = label + L" " + std::wstring(f.name) + L" " + Quoted(value);
    // An empty field is reported only when it is a required Choice; any other empty field is left
    // as it is.
    if (value.empty()) {
      if (f.type == ValueType::Choice && !f.optional)
        Add(l, true, label + L" " + std::wstring(f.name) + L" is empty: " + std::wstring(f.otherwise));
      return;
    }
    if (IsPicked(f.handling)) CheckLanguageNames(l, value, label + L" " + std::wstring(f.name));
    // A token in an expanded field makes its type unknowable here, so the typed checks below are
    // skipped.
    const bool hasToken = IsExpanded(f.handling) && value.find(L'<') != npos;
    switch (f.type) {
      case ValueType::Choice:
      case ValueType::Integer:
      case ValueType::Boolean:
        if (hasToken) break;
        // Each language part is checked against the field's type, with the whole field as the
        // label.
        for (const auto& part : PickedParts(value, f.handling))
          if (const auto p = CheckTyped(f.type, f.choices, f.match, part, f.defaultValue, f.otherwise, what))
            Add(l, p->error, p->text);
        break;
      case ValueType::Size:
        // "$SIZE", in any case, stands in place of a number and is accepted.
        if (!hasToken && !EqualsNoCase(value, L"$SIZE"))
          if (const auto p = CheckTyped(f.type, {}, f.match, value, f.defaultValue, {}, what))
            Add(l, p->error, p->text);
        break;
      default:
        if (f.match == Match::RootOfPath && !f.choices.empty() && !hasToken) {
          // The trailing backslash is stripped first. "HKLM\" becomes "HKLM", which has no "\"
          // after its root and is reported. "HKLM\Software" has the root "HKLM", which is checked
          // against the field's choices.
          const std::wstring path = ek::StripTrailingBackslash(value);
          if (path.find(L'\\') == npos) {
            Add(l, true, what + L" has no \"\\\" after its root: " + std::wstring(f.otherwise));
          } else if (const auto p = CheckTyped(
                         ValueType::Choice, f.choices, Match::RootOfPath, path, {}, f.otherwise,
                         label + L" " + std::wstring(f.name) + L" root " + Quoted(path.substr(0, path.find(L'\\'))))) {
            // The root alone is compared: suggest among the roots.
            std::wstring text = p->text;
            Add(l, true, text);
          }
        } else if (f.match == Match::Contains && !f.choices.empty()) {
          // A warning only when the value contains every one of the choices.
          bool all = true;
          for (const auto& c : f.choices)
            if (!ek::ContainsNoCase(value, c.value)) all = false;
          if (all) Add(l, false, what + L" names both: " + std::wstring(f.otherwise));
        } else if (!f.choices.empty() && value[0] == L'$' && !f.otherwise.empty()) {
          // The markers of an open field: "$SOURCEDIRS" would be read as a text.
          bool marker = false;
          // A value starting with "$" that is none of the field's choices is read as plain text;
          // the nearest choice is offered.
          std::vector<std::wstring_view> names;
          for (const auto& c : f.choices) {
            if (EqualsNoCase(c.value, value)) marker = true;
            names.push_back(c.value);
          }
          if (!marker) {
            const auto near = schema::NearestName(value, names);
            Add(l, false,
                what + L" is none of " + ChoiceList(f.choices) + L": it is read as " + std::wstring(f.otherwise) +
                    (near ? L"; did you mean " + std::wstring(*near) + L"?" : L""));
          }
        }
        break;
    }
    if (EqualsNoCase(section.name, L"Variables") && index == 0) {
      // The name in the first field of [Variables] must be "<...>" with at least one character
      // inside.
      const std::wstring_view n = Trimmed(value);
      if (n.size() < 3 || n.front() != L'<' || n.back() != L'>')
        Add(l, false,
            what + L" has no angle brackets: the engine replaces this text wherever it occurs in an expanded value");
    }
    if (EqualsNoCase(section.name, L"Commands") && index == 0) CheckCommandVerb(l, label, value);
    // The Conditions field is found by name, wherever it sits in the layout.
    if (EqualsNoCase(section.name, L"Prerequisites") && EqualsNoCase(f.name, L"Conditions"))
      CheckConditions(section, l, label, value);
    if (IsExpanded(f.handling)) CheckVariables(l, value, f.type);
  }

  // The command verbs are words in capitals; a word near one of them is a
  // misspelt verb that the engine would start as a program.
  void CheckCommandVerb(const IniLine& l, const std::wstring& label, std::wstring_view command) {
    // The verbs are the layout's extra values, each cut at its first space, ":" or "(". This
    // assumes the schema has a Commands layout.
    const schema::RecordLayout* layout = schema::FindLayout(L"Commands");
    std::vector<std::wstring> verbs;
    for (const auto& v : layout->extras) {
      const size_t end = v.value.find_first_of(L" :(");
      verbs.emplace_back(v.value.substr(0, end));
    }
    size_t end = 0;
    while (end < command.size() && ((command[end] >= L'A' && command[end] <= L'Z') || command[end] == L'_')) ++end;
    // The head is the leading run of capitals and "_". It must be at least three characters long
    // and be followed by the end, ":", "(" or a space. "C:\x" has the head "C", which is too
    // short, so paths pass silently.
    if (end < 3 || (end < command.size() && command[end] != L':' && command[end] != L'(' && command[end] != L' '))
      return;
    const std::wstring_view head = command.substr(0, end);
    std::vector<std::wstring_view> names(verbs.begin(), verbs.end());
    for (auto v : names)
      if (EqualsNoCase(v, head)) return;
    // A head that is no verb is reported only when a verb is near it; any other command is taken
    // as a program without comment.
    if (const auto near = schema::NearestName(head, names))
      Add(l, false,
          label + L" Command " + Quoted(command) +
              L" starts with no command verb: the engine runs it as a program; "
              L"did you mean " +
              std::wstring(*near) + L"?");
  }

  // "type|value|parameter|;" each; the type is its number and ".".
  void CheckConditions(const schema::Section& section, const IniLine& l, const std::wstring& label,
                       std::wstring_view conditions) {
    // Every condition ends in "|;", and the text after the last one is dealt with below the loop.
    const schema::RecordLayout& layout = *section.layout;
    std::wstring_view rest = conditions;
    for (size_t end = rest.find(L"|;"); end != npos; end = rest.find(L"|;")) {
      const std::wstring_view c = rest.substr(0, end);
      rest.remove_prefix(end + 2);
      const std::wstring_view typeText = c.substr(0, c.find(L'|'));
      const size_t dot = typeText.find(L'.');
      // "3.|x|y" gives the type text "3." and the type 3. Type text with no "." gives 0, and so
      // does an unreadable number before the dot.
      const int type = dot == npos ? 0 : ek::ParseInt32Or(typeText.substr(0, dot), 0);
      bool known = false;
      for (const auto& t : layout.extras)
        if (ek::ParseInt32Or(t.value, -1) == type) known = true;
      if (!known)
        Add(l, true,
            label + L" condition " + Quoted(c) +
                L" has no condition type (a number from the list, then \".\"): the engine cannot evaluate it");
      else if (c.find(L'|') == npos)
        Add(l, true, label + L" condition " + Quoted(c) + L" has no \"|\" after its type: it tests an empty value");
    }
    // Leftover text made only of blanks is not reported.
    if (!Trimmed(rest).empty())
      Add(l, false, label + L" Conditions end with " + Quoted(rest) + L", which lacks its closing \"|;\": ignored");
  }

  // ---- [Setup] SetupParameters ----

  void CheckSwitches() {
    const IniLine* l = ini_.Find(L"Setup", L"SetupParameters");
    if (!l || l->value.empty()) return;
    const auto names = schema::SwitchNames();
    std::wstring_view rest = l->value;
    while (!rest.empty()) {
      // Switches are separated by spaces, tabs, commas or semicolons.
      const size_t start = rest.find_first_not_of(L" \t,;");
      if (start == npos) break;
      rest.remove_prefix(start);
      const size_t end = rest.find_first_of(L" \t,;");
      const std::wstring_view token = rest.substr(0, end);
      rest.remove_prefix(end == npos ? rest.size() : end);
      // The engine finds a switch anywhere in the text: a token also turns
      // on every switch written inside it.
      std::vector<std::wstring_view> inside;
      // inside collects the other switch names that the token contains, with case ignored.
      for (auto n : names)
        if (!EqualsNoCase(n, token) && ek::ContainsNoCase(token, n)) inside.push_back(n);
      std::wstring alsoOn;
      for (auto n : inside) alsoOn += (alsoOn.empty() ? L"" : L", ") + std::wstring(n);
      if (schema::FindSwitch(token)) {
        if (!inside.empty())
          Add(*l, false,
              L"engine switch " + std::wstring(token) + L" also turns on " + alsoOn +
                  L": the engine finds a switch anywhere in SetupParameters");
        continue;
      }
      // A token starting with "-" is called an unknown switch; any other token is told that
      // switches start with "-".
      std::wstring text = token.front() == L'-' ? L"unknown engine switch " + std::wstring(token)
                                                : Quoted(token) + L" is not an engine switch (they start with \"-\")";
      if (!inside.empty()) text += L" (the engine still finds " + alsoOn + L" in it)";
      const auto near = schema::NearestName(token, names);
      // The advice is to use the nearest switch name when there is one. With no near name and no
      // switch inside the token, the warning says the engine ignores it.
      if (near)
        text += L"; did you mean " + std::wstring(*near) + L"?";
      else if (inside.empty())
        text += L": the engine ignores it";
      Add(*l, false, text);
    }
  }

  // ---- the configuration as a whole ----

  int SectionLine(std::wstring_view name) const {
    const IniSection* s = ini_.Find(name);
    // The section's header line, or 0 (the whole file) when there is no such section.
    return s ? s->line : 0;
  }

  void AddAt(const IniLine* l, std::wstring_view section, bool error, std::wstring_view text) {
    // A finding about a key that is not written points at its section's header instead.
    out_.Add(kSetupPath, l ? l->number : SectionLine(section), error, text);
  }

  const schema::KeyGroup* Group(std::wstring_view section, std::wstring_view titlePart) const {
    // The first key group whose title contains titlePart. The section is expected to be in the
    // schema.
    const schema::Section* s = schema::FindSection(section);
    for (const auto& g : s->groups)
      if (ek::ContainsNoCase(g.title, titlePart)) return &g;
    return nullptr;
  }

  void CheckWhole() {
    if (languages_.empty()) {
      out_.Add(kSetupPath, 0, true,
               L"no language file (<Language>ek.lng) in config/: the setup stops at start (exit code 4)");
    } else {
      const IniLine* lang = ini_.Find(L"Setup", L"Language");
      // With no Language key, or an empty one, English is the language that must have a file.
      const std::wstring name = lang && !lang->value.empty() ? lang->value : L"English";
      if (!Language(name))
        AddAt(lang, L"Setup", true,
              L"no language file " + name + L"ek.lng in config/ for [Setup] Language " + name +
                  L": the setup stops at start (exit code 4)");
    }

    // The engine refuses every Windows whose key is not 1.
    if (const schema::KeyGroup* windows = Group(L"Setup", L"Windows versions")) {
      bool any = false;
      // A single key of the group set to a non-zero number is enough.
      for (const auto& k : windows->keys) any = any || ini_.Bool(L"Setup", k.name);
      if (!any)
        out_.Add(kSetupPath, SectionLine(L"Setup"), true,
                 L"no Windows version key (such as \"Windows 11=1\") is 1: the setup refuses to run on every Windows "
                 L"(exit code 5)");
    }

    if (ini_.Bool(L"Setup", L"ShowAddRemove") && Trimmed(ini_.Value(L"Setup", L"GUID")).empty())
      AddAt(ini_.Find(L"Setup", L"ShowAddRemove"), L"Setup", true,
            L"ShowAddRemove=1 without a GUID: the engine writes no uninstall entry");

    // Files the engine takes from the configuration archive.
    const int packageType = ini_.Int(L"Setup", L"PackageType", 0);
    const IniLine* typeLine = ini_.Find(L"Setup", L"PackageType");
    // PackageType 1 or higher needs 7za.exe, and 2 also needs Downloader.exe. A missing or
    // unreadable PackageType counts as 0.
    if (packageType >= 1 && !HasConfigFile(L"7za.exe"))
      AddAt(typeLine, L"Setup", true,
            L"PackageType " + ek::ToText(packageType) + L" needs 7za.exe in config/ to unpack the data archive");
    if (packageType == 2 && !HasConfigFile(L"Downloader.exe"))
      AddAt(typeLine, L"Setup", true, L"PackageType 2 needs Downloader.exe in config/ to fetch the data archive");
    if (ek::ContainsNoCase(ini_.Value(L"Setup", L"SetupParameters"), L"-runvialauncher") &&
        !HasConfigFile(L"Launcher.exe"))
      AddAt(ini_.Find(L"Setup", L"SetupParameters"), L"Setup", false,
            L"-runvialauncher without Launcher.exe in config/: the engine starts its elevated copy itself");
    if (ini_.Bool(L"Setup", L"Updater") && ini_.Bool(L"Setup", L"CheckUpdateBefore") &&
        !(HasConfigFile(L"Updater.exe") && HasConfigFile(L"Updater.ini")))
      AddAt(ini_.Find(L"Setup", L"CheckUpdateBefore"), L"Setup", false,
            L"CheckUpdateBefore needs Updater.exe and Updater.ini in config/: without them no update check runs");

    // The look keys apply only with CustomTemplate; the logo keys only with a logo.
    if (const IniSection* gui = ini_.Find(L"GUI")) {
      const schema::KeyGroup* templated = Group(L"GUI", L"CustomTemplate");
      const schema::KeyGroup* logo = Group(L"GUI", L"Logo");
      const bool custom = ini_.Bool(L"Setup", L"CustomTemplate");
      // Any one of the three logo files, matched with case ignored, counts as a logo.
      const bool hasLogo = HasConfigFile(L"eklogo.ico") || HasConfigFile(L"eklogo.png") || HasConfigFile(L"eklogo.bmp");
      const auto inGroup = [](const schema::KeyGroup* g, std::wstring_view key) {
        if (g)
          for (const auto& k : g->keys)
            if (EqualsNoCase(k.name, key)) return true;
        return false;
      };
      for (const auto& l : gui->lines) {
        // Only the first occurrence of each key, the one the engine reads, is judged.
        if (EarlierKey(*gui, l)) continue;
        if (!custom && inGroup(templated, l.key))
          Add(l, false, l.key + L" has no effect without [Setup] CustomTemplate=1");
        if (!hasLogo && inGroup(logo, l.key))
          Add(l, false, l.key + L" has no effect: config/ holds no logo (eklogo.ico, eklogo.png or eklogo.bmp)");
      }
    }

    const IniSection* components = ini_.Find(L"Components");
    const bool offered = ini_.Bool(L"Setup", L"CustomComponents");
    // These two tests report both directions: components without CustomComponents, and
    // CustomComponents without components.
    if (components && !components->lines.empty() && !offered)
      out_.Add(kSetupPath, components->line, false,
               L"[Components] is shown only with [Setup] CustomComponents=1: without it every component is installed");
    if (offered && (!components || components->lines.empty()))
      AddAt(ini_.Find(L"Setup", L"CustomComponents"), L"Setup", false,
            L"CustomComponents=1 without [Components] records: the component list is empty");
  }

  // ---- [License] ----

  void CheckLicense() {
    const IniSection* s = ini_.Find(L"License");
    // With no DialogLicense key the finding falls back to the [Setup] header, through AddAt.
    const IniLine* dialog = ini_.Find(L"Setup", L"DialogLicense");
    const bool shown = ini_.Bool(L"Setup", L"DialogLicense");
    if (s) {
      if (!shown && !s->lines.empty())
        out_.Add(kSetupPath, s->line, false, L"[License] is shown only with [Setup] DialogLicense=1");
      for (const auto& l : s->lines) {
        if (const IniLine* first = EarlierKey(*s, l)) {
          Add(l, false,
              L"key " + l.key + L" again (first at line " + ek::ToText(first->number) +
                  L"): the engine takes the first value");
          continue;
        }
        // A license key must be (Default) or the name of a language file, with case ignored.
        if (!EqualsNoCase(l.key, L"(Default)") && !Language(l.key)) {
          std::vector<std::wstring_view> names{L"(Default)"};
          for (const auto& lang : languages_) names.push_back(lang.name);
          const auto near = schema::NearestName(l.key, names);
          Add(l, false,
              L"[License] " + l.key + L": no language file " + l.key + L"ek.lng, so this license is never shown" +
                  (near ? L"; did you mean " + std::wstring(*near) + L"?" : L""));
        }
        // The value is checked as a Path, which is not shown text, so markup tag names are
        // reported as unknown variables too.
        CheckVariables(l, l.value, ValueType::Path);
        // Empty values, values holding "://" and values with tokens are not looked up in config/.
        if (l.value.empty() || ek::Contains(l.value, L"://") || l.value.find(L'<') != npos) continue;
        if (!HasConfigFile(l.value))
          Add(l, true, L"license file " + l.value + L" for " + l.key + L" is not in config/");
      }
    }
    if (!shown) return;
    for (const auto& lang : languages_) {
      std::wstring entry = ini_.Value(L"License", lang.name);
      // A language with no entry of its own falls back to (Default), so the error is raised only
      // when both are missing.
      if (entry.empty()) entry = ini_.Value(L"License", L"(Default)");
      if (entry.empty())
        AddAt(dialog, L"Setup", true,
              L"DialogLicense=1, but [License] has neither " + lang.name +
                  L" nor (Default): in that language the license link shows \"License is not specified.\"");
    }
  }

  // ---- language files ----

  bool Feature(std::wstring_view key) const { return ini_.Bool(L"Setup", key); }
  bool Switch(std::wstring_view name) const {
    // The name is matched anywhere in SetupParameters, so "-nosublngx" also sets "-nosublng".
    return ek::ContainsNoCase(ini_.Value(L"Setup", L"SetupParameters"), name);
  }
  bool HasRecords(std::wstring_view section) const {
    const IniSection* s = ini_.Find(section);
    return s && !s->lines.empty();
  }
  bool ShortcutsTo(std::initializer_list<std::wstring_view> folders) const {
    // True when any [Shortcuts] record's trimmed value starts with one of the folder variables,
    // with case ignored.
    const IniSection* s = ini_.Find(L"Shortcuts");
    if (!s) return false;
    for (const auto& l : s->lines)
      for (auto f : folders)
        if (ek::StartsWithNoCase(Trimmed(l.value), f)) return true;
    return false;
  }

  // The texts this package shows: those of every interactive run, and those
  // of the features it turns on. A text only a failure shows counts with its
  // feature.
  std::vector<TextUse> UsedTexts(const IniText& lng) const {
    const std::initializer_list<TextUse> uninstaller = {
        {L"Uninstall", 0}, {L"Uninstall", 1}, {L"Uninstall", 2}, {L"Uninstall", 3}, {L"Uninstall", 4}};
    // A setup that always runs silently shows no window and no message;
    // only the uninstaller's texts go on.
    if (Feature(L"SilentInstall"))
      return Feature(L"Uninstall") ? std::vector<TextUse>(uninstaller) : std::vector<TextUse>();
    std::vector<TextUse> u = {{L"Title", 0},
                              {L"Welcome", 3},
                              {L"Buttons", 3},
                              {L"Messages", 0},
                              {L"Messages", 1},
                              {L"Messages", 38},
                              {L"Messages", 41},
                              {L"Install", 1},
                              {L"Install", 2},
                              {L"Install", 10},
                              {L"Install", 12},
                              {L"Install", 13},
                              {L"SetupComplete", 0},
                              {L"SetupComplete", 1},
                              {L"SetupComplete", 2},
                              {L"DestinationFolder", 1},
                              {L"DestinationFolder", 4},
                              {L"DestinationFolder", 5},
                              {L"DestinationFolder", 6},
                              {L"Messages", 13},
                              {L"Messages", 14},
                              {L"Messages", 36},
                              {L"Messages", 39}};
    // use appends its texts only when the condition holds. Duplicates in u are allowed, because
    // CheckLanguage reports each text only once.
    const auto use = [&](bool when, std::initializer_list<TextUse> texts) {
      if (when) u.insert(u.end(), texts);
    };
    // The text is needed when Welcome 4 is missing from the language file or is empty there.
    use(!lng.Find(L"Welcome", L"4") || lng.Value(L"Welcome", L"4").empty(), {{L"Welcome", 0}});
    use(ini_.Value(L"Setup", L"AppDescription").empty(), {{L"Welcome", 1}});
    use(Feature(L"LaunchFile"), {{L"SetupComplete", 4}});
    use(!Feature(L"LaunchFile"), {{L"Buttons", 8}});
    use(!Switch(L"-nochecksize"), {{L"DestinationFolder", 7}});
    const bool programs = ShortcutsTo(
        {L"<ProgramGroup>", L"<ProgramsMenu>", L"<StartMenu>", L"<CommonProgramsMenu>", L"<CommonStartMenu>"});
    const bool desktop = ShortcutsTo({L"<Desktop>", L"<CommonDesktop>"});
    const bool extensions = HasRecords(L"Extensions");
    // A missing or unreadable InstallLevel counts as 1.
    const int level = ini_.Int(L"Setup", L"InstallLevel", 1);
    use(programs || desktop || extensions || Feature(L"LaunchOnStatup") || level == 2 || level == 3,
        {{L"AdditionalTasks", 0}});
    use(programs, {{L"AdditionalTasks", 3}});
    use(desktop, {{L"AdditionalTasks", 4}});
    use(extensions, {{L"AdditionalTasks", 6}, {L"Install", 6}, {L"Messages", 20}});
    use(Feature(L"LaunchOnStatup"), {{L"AdditionalTasks", 9}});
    use(level == 2 || level == 3, {{L"AdditionalTasks", 10}, {L"AdditionalTasks", 11}, {L"AdditionalTasks", 12}});
    if (Feature(L"DialogUserInfo")) {
      u.push_back({L"UserInformation", 0});
      const bool text = Feature(L"QueryText"), custom = Feature(L"QueryCustom");
      const int type = ini_.Int(L"Setup", L"QueryCustomType", 0);
      use((text && Feature(L"QueryTextReq")) || (custom && Feature(L"QueryCustomReq")), {{L"UserInformation", 7}});
      use(custom && type == 1, {{L"UserInformation", 8}});
      use(custom && Feature(L"QueryCustomMustExists") && type == 2, {{L"UserInformation", 9}});
      use(custom && Feature(L"QueryCustomMustExists") && type == 3, {{L"UserInformation", 10}});
    }
    use(Feature(L"DialogLicense"), {{L"LicenseAgreement", 0}, {L"LicenseAgreement", 5}, {L"LicenseAgreement", 6}});
    use(Feature(L"DialogLicense") && !Switch(L"-hideprint"), {{L"Buttons", 12}});
    const int system = ini_.Int(L"Setup", L"SystemType", 0);
    use(system == 1, {{L"Messages", 2}});
    use(system == 2, {{L"Messages", 29}});
    use(Feature(L"Internet"), {{L"Messages", 5}});
    use(Feature(L"CloseApp") || Feature(L"CloseApp2"), {{L"Messages", 6}});
    use(Feature(L"dotNET") || Feature(L"AR") || Feature(L"Java") || Feature(L"SQL") || Feature(L"SQLE") ||
            Feature(L"VisualCpp"),
        {{L"Messages", 7}});
    use(HasRecords(L"Prerequisites"), {{L"Messages", 8}, {L"Messages", 37}});
    const bool guid = !Trimmed(ini_.Value(L"Setup", L"GUID")).empty();
    const int ifInstalled = ini_.Int(L"Setup", L"IfInstalled", 0);
    use(guid && !Switch(L"-nocheckifold"), {{L"Messages", 10}});
    use(guid && ifInstalled == 0 && !Feature(L"UpgradeMode"), {{L"Messages", 11}});
    use(guid && ifInstalled == 4, {{L"Messages", 35}});
    use(Feature(L"UpgradeMode"), {{L"Messages", 25}});
    use(ini_.Int(L"Setup", L"PackageType", 0) == 1, {{L"Messages", 26}});
    use(Feature(L"CustomAction"), {{L"Messages", 30}});
    use(Feature(L"CustomComponents") && Feature(L"CompoMustSelect"), {{L"Messages", 34}});
    use(HasRecords(L"Shortcuts"), {{L"Messages", 16}});
    use(HasRecords(L"Registry"), {{L"Install", 4}, {L"Messages", 17}, {L"Messages", 18}});
    use(HasRecords(L"INI"), {{L"Messages", 19}});
    use(HasRecords(L"Environments"), {{L"Messages", 32}});
    use(Feature(L"ShowAddRemove"), {{L"Messages", 15}});
    use(Feature(L"RestartComputer"), {{L"SetupComplete", 6}, {L"SetupComplete", 7}});
    use(Feature(L"RestartComputer") && Switch(L"-forcerestart"), {{L"SetupComplete", 10}});
    use(Feature(L"Uninstall"), uninstaller);
    use(Feature(L"Uninstall") && Feature(L"UninstallSettings"), {{L"Uninstall", 9}});
    use(Feature(L"Uninstall") && (Feature(L"CloseMainExe") || Feature(L"UninstallCloseApp")), {{L"Uninstall", 10}});
    return u;
  }

  void CheckLanguage(LanguageFile& lf) {
    std::string bytes;
    // If the listed case of the name differs from the one built here, the read is tried again with
    // each listed name that matches it with case ignored.
    if (!ReadFileBytes(root_ / "config" / fs::path(U8(lf.name) + "ek.lng"), bytes)) {
      // Found with another case of its name: read it as listed.
      for (const auto& f : files_)
        if (EqualsNoCase(f, lf.name + L"ek.lng")) ReadFileBytes(root_ / "config" / fs::path(U8(f)), bytes);
    }
    const ek::DecodedText t = ek::DecodeText(bytes, ek::TextEncoding::Ansi);
    // The encoding is still Ansi when DecodeText found no byte-order mark. The first byte at 0x80
    // or above is reported at the line found from its offset.
    if (t.encoding == ek::TextEncoding::Ansi) {
      const auto high =
          std::find_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      if (high != bytes.end())
        out_.Add(lf.path, LineOf(t.text, static_cast<size_t>(high - bytes.begin())), false,
                 L"no byte-order mark: the engine reads this file in the ANSI code page of the user's Windows, so its "
                 L"letters beyond ASCII may show wrongly; save it as UTF-8 with a byte-order mark");
    }
    lf.ini = ReadIni(t.text, lf.path, out_);
    const IniText& lng = lf.ini;
    const auto add = [&](int line, bool error, std::wstring_view text) { out_.Add(lf.path, line, error, text); };

    // [Info] plus each section that the schema's language texts use, each taken once.
    std::vector<std::wstring_view> sectionNames{L"Info"};
    for (const auto& text : schema::LanguageTexts())
      if (std::find(sectionNames.begin(), sectionNames.end(), text.section) == sectionNames.end())
        sectionNames.push_back(text.section);
    for (const auto& s : lng.sections) {
      bool known = false;
      for (auto n : sectionNames) known = known || EqualsNoCase(n, s.name);
      if (!known) {
        const auto near = schema::NearestName(s.name, sectionNames);
        add(s.line, false,
            L"unknown section [" + s.name + L"]" +
                (near ? L"; did you mean [" + std::wstring(*near) + L"]?"
                      : std::wstring(L": the engine reads no text of it")));
        continue;
      }
      const bool info = EqualsNoCase(s.name, L"Info");
      for (const auto& l : s.lines) {
        if (const IniLine* first = EarlierKey(s, l)) {
          add(l.number, false,
              L"key " + l.key + L" again (first at line " + ek::ToText(first->number) +
                  L"): the engine takes the first value");
          continue;
        }
        if (info) {
          if (!schema::FindLanguageKey(s.name, l.key)) {
            std::vector<std::wstring_view> keys;
            for (const auto& k : schema::LanguageKeys()) keys.push_back(k.name);
            const auto near = schema::NearestName(l.key, keys);
            add(l.number, false,
                L"unknown key " + l.key + L" in [Info]" +
                    (near ? L"; did you mean " + std::wstring(*near) + L"?"
                          : std::wstring(L": the engine ignores it")));
          }
          continue;
        }
        const auto n = RecordNumber(l.key);
        // Outside [Info], a key must be a record number that the schema knows for that section.
        if (!n || !schema::FindLanguageText(s.name, static_cast<int>(*n))) {
          add(l.number, false, L"[" + s.name + L"] " + l.key + L" is no text the engine reads");
          continue;
        }
        // Language texts are shown to the user, so markup tags in them are left alone. These calls
        // still mark built-ins as used for the checks below.
        for (const auto& p : VariableProblems(l.value, scope_, true)) add(l.number, false, p);
      }
    }

    // [Info]: the identifier for the detection and <LngID>, the code for <Lng>.
    const IniLine* id = lng.Find(L"Info", L"id");
    // Detection matters only when AutoDetectLanguage is on and there is more than one language
    // file.
    const bool detect = Feature(L"AutoDetectLanguage") && languages_.size() > 1;
    if (id && !id->value.empty() && !ek::ParseInt32(id->value))
      add(id->number, true,
          L"[Info] id=" + id->value + L" is not a number (a Windows language identifier such as 1033)");
    if ((!id || id->value.empty()) && (detect || scope_.Used(47)))
      add(id ? id->number : SectionOf(lng, L"Info"), false,
          detect ? L"no [Info] id: AutoDetectLanguage never chooses this language"
                 : L"no [Info] id: <LngID> is empty in this language");
    const IniLine* code = lng.Find(L"Info", L"lng");
    if ((!code || code->value.empty()) && scope_.Used(46))
      add(code ? code->number : SectionOf(lng, L"Info"), false, L"no [Info] lng: <Lng> is empty in this language");

    const std::wstring lngCode = lng.Value(L"Info", L"lng");
    // A file counts as English by its name or by an [Info] lng code that starts with "en", in any
    // case. English files get no fallback warnings.
    const bool english = ek::StartsWithNoCase(lf.name, L"English") || ek::StartsWithNoCase(lngCode, L"en");
    std::set<std::pair<std::wstring, int>> told;
    for (const auto& use : UsedTexts(lng)) {
      // told keeps each (section, number) to one report, however often UsedTexts lists it.
      if (!told.insert({std::wstring(use.section), use.number}).second) continue;
      const IniLine* l = lng.Find(use.section, ek::ToText(use.number));
      if (l && !l->value.empty()) continue;
      const schema::LanguageText* t = schema::FindLanguageText(use.section, use.number);
      if (!t) continue;
      std::wstring purpose(t->use);
      if (!purpose.empty() && purpose.back() == L'.') purpose.pop_back();
      const std::wstring name =
          L"[" + std::wstring(t->section) + L"] " + ek::ToText(use.number) + L" (" + purpose + L")";
      const int line = l ? l->number : SectionOf(lng, t->section);
      // Uninstaller texts and texts with a built-in English version only fall back, so they are
      // reported only for languages that are not English; a text with no fallback is reported in
      // every language.
      if (EqualsNoCase(t->section, L"Uninstall")) {
        if (!english) add(line, false, L"no " + name + L": the uninstaller shows its English text");
      } else if (!t->builtIn.empty()) {
        if (!english)
          add(line, false, L"no " + name + L": the built-in English text \"" + std::wstring(t->builtIn) + L"\" shows");
      } else {
        add(line, false, L"no " + name + L": the engine shows an empty text");
      }
    }
  }

  static int SectionOf(const IniText& ini, std::wstring_view name) {
    const IniSection* s = ini.Find(name);
    return s ? s->line : 0;
  }

  // The product folder, from which config/ and the language files are found.
  fs::path root_;
  Findings& out_;
  // Sorted names of the regular files in config/, with their case as listed; lookups ignore case.
  std::vector<std::wstring> files_;  // names in config/
  std::vector<LanguageFile> languages_;
  // The parsed eksetup.ini; the CheckPayload path borrows it through ini().
  IniText ini_;
  VariableScope scope_;
  bool noSubLanguage_ = false;
  bool dataSens_ = false;
};

}  // namespace

std::string FormatFinding(const Finding& f) {
  std::string s = f.path;
  if (f.line > 0) s += ":" + std::to_string(f.line);
  s += f.error ? ": error: " : ": warning: ";
  s += f.text;
  return s;
}

bool HasErrors(const std::vector<Finding>& findings) {
  // True when at least one finding is an error; warnings alone give false.
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.error; });
}

std::vector<Finding> CheckConfiguration(const std::string& productFolder) {
  Findings out;
  ConfigurationCheck check(productFolder, out);
  // When Load fails, the only finding is the one Load made about the missing eksetup.ini.
  if (check.Load()) check.Run();
  return out.Take();
}

std::vector<Finding> CheckPayload(const std::vector<PayloadLine>& records, const std::string& productFolder) {
  // The vector overload only supplies the records by index to the general overload.
  return CheckPayload(records.size(), [&](size_t i) { return records[i]; }, productFolder);
}

std::vector<Finding> CheckPayload(size_t count, const std::function<PayloadLine(size_t)>& record,
                                  const std::string& productFolder) {
  Findings out;
  const std::string list = "files.lst";
  // The configuration's variables and components, without its own findings.
  Findings ignored;
  // This check's own findings go into `ignored`, so the configuration is not reported twice when
  // both checks run.
  ConfigurationCheck config(productFolder, ignored);
  // If Load fails, ini stays empty and markers stays false, but the scope still knows the built-in
  // variables.
  const bool configured = config.Load();
  VariableScope& scope = config.scope();
  const IniText& ini = config.ini();

  // Components tell a product file from an add-on file apart only by these
  // markers (the engine's component exclusions); their texts match the
  // destination, which two records of one destination share.
  bool markers = false;
  // The markers count only with CustomComponents on, taken from the third field of a [Components]
  // record when it is split by "*?".
  if (configured && ini.Bool(L"Setup", L"CustomComponents"))
    if (const IniSection* c = ini.Find(L"Components"))
      for (const auto& l : c->lines) {
        const auto f = ek::Split(l.value, L"*?");
        if (f.size() > 2 && (EqualsNoCase(Trimmed(f[2]), L"$SOURCEDIR") || EqualsNoCase(Trimmed(f[2]), L"$ADDONFILES")))
          markers = true;
      }

  const fs::path root(productFolder);
  // The first record of each destination by the hash of its folded text:
  // eight bytes a file, not the text; a record of the same hash is made
  // again to tell a real repeat from a collision.
  std::unordered_map<uint64_t, size_t> byDestination;
  // One entry per record at most, so the map is sized once here.
  byDestination.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const PayloadLine r = record(i);
    // An empty source or "-" marks a folder record, which has no file to look for.
    const bool folder = r.source.empty() || r.source == "-";
    if (!folder) {
      const fs::path source = fs::path(r.source);
      // A relative source is resolved against the product folder.
      const fs::path path = source.is_absolute() ? source : root / source;
      std::error_code ec;
      if (!fs::exists(path, ec))
        out.Add(list, r.line, true, L"source " + W(r.source) + L" is missing");
      else if (fs::is_directory(path, ec))
        out.Add(list, r.line, true, L"source " + W(r.source) + L" is a folder; a folder record has the source \"-\"");
    }
    const std::wstring d = W(r.destination);
    // A record with no destination gets only this error and none of the checks below.
    if (d.empty()) {
      out.Add(list, r.line, true, L"no destination");
      continue;
    }
    // Flags shorter than two characters get only the one error; each of the two characters is
    // checked only when both are there.
    if (r.flags.size() < 2) {
      out.Add(list, r.line, true,
              L"flags " + Quoted(W(r.flags)) +
                  L" are not two characters (overwrite mode, uninstall flag): the engine "
                  L"skips the record");
    } else {
      if (r.flags[0] < '0' || r.flags[0] > '9')
        out.Add(
            list, r.line, false,
            L"overwrite mode " + Quoted(W(r.flags.substr(0, 1))) + L" is not a digit: the engine replaces the file");
      if (r.flags[1] != '0' && r.flags[1] != '1')
        out.Add(list, r.line, false,
                L"uninstall flag " + Quoted(W(r.flags.substr(1, 1))) +
                    L" is not 0 or 1: the file is not recorded for "
                    L"the uninstaller");
    }
    // Where the file goes: a folder variable, or a function of one.
    bool variable = d.front() == L'<';
    // A destination counts as a variable when it starts with "<" or with a text function name,
    // compared with case ignored.
    for (auto f : ek::TextFunctionNames()) variable = variable || ek::StartsWithNoCase(d, f);
    if (!variable) {
      // "C:\..." and "\\server\..." are absolute paths and only give warnings; anything else that
      // uses no variable is relative and is an error.
      const bool absolute = (d.size() >= 3 && d[1] == L':' && d[2] == L'\\') || d.starts_with(L"\\\\");
      if (absolute)
        out.Add(list, r.line, false,
                L"destination " + d +
                    L" uses no folder variable (such as <InstallDir>): it goes there whatever "
                    L"folder the user chooses");
      else
        out.Add(list, r.line, true,
                L"destination " + d +
                    L" is a relative path: the engine refuses it (it writes only to a drive or a "
                    L"share); start it with a folder variable such as <InstallDir>");
    }
    for (const auto& p : VariableProblems(d, scope, false)) out.Add(list, r.line, false, p);

    // Folder records and destinations ending in "\" name folders, which may be shared, so they are
    // kept out of the repeat check.
    if (folder || d.back() == L'\\') continue;
    const std::wstring key = FoldCase(d);
    // The map keeps the first record for each hash; fresh is true when no earlier record had this
    // hash.
    const auto [it, fresh] = byDestination.emplace(std::hash<std::wstring>{}(key), i);
    if (fresh) continue;
    // The record is fetched again by its index, so `record` must give the same record for the same
    // index on every call.
    const PayloadLine first = record(it->second);
    if (FoldCase(W(first.destination)) != key) continue;  // only the hashes are alike
    // With component markers, a product file and an add-on file with one destination are told
    // apart, so they are not a repeat.
    if (markers && first.addon != r.addon) continue;
    out.Add(list, r.line, false,
            L"destination " + d + L" is also that of line " + ek::ToText(first.line) +
                L", and no component tells the two apart: this file replaces that one");
  }
  return out.Take();
}

}  // namespace ekbuild
