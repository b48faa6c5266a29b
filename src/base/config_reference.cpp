// The author's reference, rendered from the configuration table.
#include <string>

#include "base/config_schema.h"
#include "base/text.h"

namespace ek::schema {
namespace {

// Text in a table cell or a paragraph: Markdown must show it as written.
std::wstring Plain(std::wstring_view text) {
  std::wstring out;
  // Each Markdown special character gets a backslash, and < > & become entities so that text such
  // as <#> shows as written instead of being read as HTML. A \r is dropped and a \n becomes a
  // blank, so a paragraph or table row stays on one line; for example "a|b<#>" comes out as
  // "a\|b&lt;#&gt;".
  for (wchar_t c : text) {
    switch (c) {
      case L'\\': out += L"\\\\"; break;
      case L'|': out += L"\\|"; break;
      case L'*': out += L"\\*"; break;
      case L'_': out += L"\\_"; break;
      case L'`': out += L"\\`"; break;
      case L'[': out += L"\\["; break;
      case L']': out += L"\\]"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'&': out += L"&amp;"; break;
      case L'\r': break;
      case L'\n': out += L' '; break;
      default: out += c;
    }
  }
  return out;
}

// A value as code; a table cell still needs its pipes escaped.
std::wstring Code(std::wstring_view text) {
  // An empty value shows as "(empty)", so a cell never holds a bare pair of backticks.
  if (text.empty()) return L"(empty)";
  std::wstring out = L"`";
  // Inside backticks the other specials already show literally; only the pipe still needs
  // escaping, because the table is split at pipes before code spans are read. For example a|b
  // gives `a\|b`.
  for (wchar_t c : text) out += c == L'|' ? std::wstring(L"\\|") : std::wstring(1, c);
  return out + L"`";
}

std::wstring_view HandlingName(Handling h) {
  switch (h) {
    // Raw yields no text, so TypeCell adds no suffix for it.
    case Handling::Raw: return L"";
    case Handling::Expanded: return L"expanded";
    case Handling::Picked: return L"per language";
    case Handling::PickedExpanded: return L"per language, expanded";
  }
  return L"";
}

std::wstring_view MatchName(Match m) {
  switch (m) {
    // IgnoreCase and Number yield no text, so Choices puts no heading line before their values.
    case Match::IgnoreCase: return L"";
    case Match::ExactCase: return L"exact case";
    case Match::Number: return L"";
    case Match::RootOfPath: return L"the root before the first \"\\\"";
    case Match::Contains: return L"contains";
  }
  return L"";
}

std::wstring TypeCell(ValueType type, Handling handling) {
  // The type name comes first, then any handling name after a comma. For example, Text with
  // PickedExpanded gives "text, per language, expanded".
  std::wstring t(TypeName(type));
  const std::wstring_view h = HandlingName(handling);
  if (!h.empty()) t += L", " + std::wstring(h);
  return Plain(t);
}

std::wstring Choices(std::span<const Choice> choices, Match match) {
  // One value a line: the meanings hold semicolons of their own.
  std::wstring out;
  // Each piece starts with <br>, so the heading and values stack inside one table cell. For
  // example, Contains with the choice "x" meaning "y" gives "<br>contains:<br>`x` y".
  const std::wstring_view how = MatchName(match);
  if (!how.empty()) out += L"<br>" + Plain(std::wstring(how) + L":");
  for (const auto& c : choices) out += L"<br>" + Code(c.value) + L" " + Plain(c.meaning);
  return out;
}

class Document {
 public:
  // Every piece of output goes through Line, which ends each piece with one \n.
  void Line(std::wstring_view text = {}) {
    text_ += text;
    text_ += L'\n';
  }
  // The blank lines around the heading keep it apart from the tables and paragraphs next to it.
  // The level sets the count of '#': Heading(2, "[Setup]") writes "## [Setup]".
  void Heading(int level, std::wstring_view title) {
    Line();
    Line(std::wstring(static_cast<size_t>(level), L'#') + L" " + std::wstring(title));
    Line();
  }
  // Writes cells a and b as "| a | b |". The cells are expected to be escaped already.
  void Row(std::initializer_list<std::wstring> cells) {
    std::wstring r = L"|";
    for (const auto& c : cells) r += L" " + c + L" |";
    Line(r);
  }
  // The separator has one "---|" per cell, so it always matches the header. Three cells give
  // "|---|---|---|".
  void Header(std::initializer_list<std::wstring> cells) {
    Row(cells);
    std::wstring r = L"|";
    for (size_t i = 0; i < cells.size(); ++i) r += L"---|";
    Line(r);
  }
  // Fenced as ini, with CRLF turned into LF so the output keeps a single kind of line ending.
  void Block(std::wstring_view lines) {
    Line(L"```ini");
    Line(ReplaceAll(lines, L"\r\n", L"\n"));
    Line(L"```");
  }
  [[nodiscard]] const std::wstring& Text() const { return text_; }

 private:
  std::wstring text_;
};

std::wstring SectionTitle(std::wstring_view name) { return L"[" + std::wstring(name) + L"]"; }

// A Markdown anchor as the usual renderers make it from a heading.
std::wstring Anchor(std::wstring_view title) {
  // Lowercases ASCII, keeps letters, digits, '-' and '_', turns each blank into '-' and drops
  // everything else. "[Setup]" gives "setup" and "Reading rules" gives "reading-rules".
  std::wstring a;
  for (wchar_t c : ToLowerAscii(title)) {
    if ((c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_') a += c;
    else if (c == L' ') a += L'-';
  }
  return a;
}

std::wstring SectionLink(std::wstring_view name) {
  const std::wstring title = SectionTitle(name);
  // The substr drops the closing ']' and keeps the opening '['. Both brackets are escaped so the
  // link text is not taken as a nested link: "Setup" gives "[\[Setup\]](#setup)", which links to
  // the anchor made from the heading "[Setup]".
  return L"[\\" + title.substr(0, title.size() - 1) + L"\\]](#" + Anchor(title) + L")";
}

void KeyTable(Document& d, std::span<const Key> keys) {
  d.Header({L"Key", L"Type", L"Default", L"Meaning"});
  // Each origin and reader note is tested on its own and added in italics after the description
  // and any choices.
  for (const auto& k : keys) {
    std::wstring meaning = Plain(k.description);
    if (!k.choices.empty()) meaning += Choices(k.choices, k.match);
    if (k.origin == Origin::Builder) meaning += L" *(written by the builder)*";
    if (k.origin == Origin::BuilderWhenMissing) meaning += L" *(filled in by the builder when missing)*";
    if (k.origin == Origin::Engine) meaning += L" *(written by the engine)*";
    if (k.reader == Reader::BuilderOnly) meaning += L" *(read by the builder only)*";
    if (k.reader == Reader::UninstallerOnly) meaning += L" *(read by the uninstaller or updater only)*";
    d.Row({Code(k.name), TypeCell(k.type, k.handling), Code(k.defaultValue), meaning});
  }
}

void KeySection(Document& d, const Section& s) {
  d.Heading(2, SectionTitle(s.name));
  d.Line(Plain(s.purpose));
  for (const auto& g : s.groups) {
    // A group without a title still gets a blank line, so its table does not run into the
    // paragraph or table before it.
    if (!g.title.empty()) d.Heading(3, Plain(g.title));
    else d.Line();
    KeyTable(d, g.keys);
  }
}

void RecordSection(Document& d, const Section& s) {
  // s.layout is dereferenced without a check, so both record forms need a layout.
  const RecordLayout& l = *s.layout;
  d.Heading(2, SectionTitle(s.name));
  d.Line(Plain(s.purpose));
  d.Line();
  // The wording follows the form: named records are read in file order, while numbered records
  // stop at the first missing number.
  std::wstring intro = Plain(s.form == SectionForm::KeyedRecords
                                 ? L"Keys of any name, read in file order; each value is a record."
                                 : L"Keys 0, 1, 2 ... counted from 0 without gaps (a record after a gap is never "
                                   L"read); each value is a record.");
  if (!l.separator.empty()) intro += L" Fields are separated by " + Code(l.separator) + L".";
  d.Line(intro + L" " + Plain(l.rule));
  d.Line();
  d.Header({L"#", L"Field", L"Type", L"Empty", L"Meaning"});
  for (size_t i = 0; i < l.fields.size(); ++i) {
    const Field& f = l.fields[i];
    std::wstring meaning = Plain(f.description);
    if (!f.choices.empty()) meaning += Choices(f.choices, f.match);
    if (!f.otherwise.empty()) meaning += L"<br>" + Plain(L"Anything else: " + std::wstring(f.otherwise) + L".");
    // A mandatory field shows "required". An optional one shows its default, or "allowed" when it
    // has no default.
    std::wstring empty = f.optional ? (f.defaultValue.empty() ? std::wstring(L"allowed") : Plain(f.defaultValue))
                                    : std::wstring(L"required");
    // For a Choice field, the default is one of the listed values, so it is shown as code like
    // they are.
    if (f.optional && !f.defaultValue.empty() && f.type == ValueType::Choice) empty = Code(f.defaultValue);
    // The row number is the field's index counted from 0, matching the reading rule that fields
    // are counted from 0.
    d.Row({ToText(static_cast<int64_t>(i)), Code(f.name), TypeCell(f.type, f.handling), empty, meaning});
  }
  if (!l.extras.empty()) {
    d.Heading(3, Plain(l.extrasTitle));
    d.Header({L"Value", L"Meaning"});
    for (const auto& e : l.extras) d.Row({Code(e.value), Plain(e.meaning)});
  }
  d.Line();
  d.Line(L"Example:");
  d.Line();
  // The example record is preceded by the section title and a first key: "note=" for named records
  // or "0=" for numbered ones.
  d.Block(SectionTitle(s.name) + (s.form == SectionForm::KeyedRecords ? L"\nnote=" : L"\n0=") + std::wstring(l.example));
}

void FreeKeySection(Document& d, const Section& s) {
  d.Heading(2, SectionTitle(s.name));
  // Free keys have no table; their names go into the paragraph, and the example already holds its
  // own keys.
  d.Line(Plain(s.purpose) + L" " + Plain(L"Keys: " + std::wstring(s.keyNames)));
  d.Line();
  d.Line(L"Example:");
  d.Line();
  d.Block(SectionTitle(s.name) + L"\n" + std::wstring(s.example));
}

void WriteSection(Document& d, const Section& s) {
  // Both record forms share RecordSection, which chooses its wording and example key by form.
  switch (s.form) {
    case SectionForm::Keys: KeySection(d, s); break;
    case SectionForm::Records:
    case SectionForm::KeyedRecords: RecordSection(d, s); break;
    case SectionForm::FreeKeys: FreeKeySection(d, s); break;
  }
}

void ReadingRules(Document& d) {
  d.Heading(2, L"Reading rules");
  const wchar_t* const rules[] = {
      L"eksetup.ini is UTF-8 text. Lines are trimmed; empty lines and lines starting with \";\" are skipped.",
      L"\"[Name]\" opens a section; a section that occurs again is ignored from its second occurrence on. "
      L"\"key=value\" is split at the first \"=\". Section and key names compare without regard to case.",
      L"A boolean is a number: 0 is false, any other number true. \"yes\" or \"true\" are not numbers and give the "
      L"default.",
      L"An integer is decimal, or hexadecimal after \"$\" or \"0x\"; anything else gives the default.",
      L"A value per language holds a default text, \"#\", then each language's name followed by its text in "
      L"brackets: Welcome#German[Willkommen]French[Bienvenue]. Without \"#\" and without the current language "
      L"the value is used whole.",
      L"Expanded values have their variables and functions replaced (see Variables); \"<#>\" is a line break.",
      L"A record is one value of fields separated by \"*?\"; a field cannot hold \"*?\" or a line break. Fields "
      L"are counted from 0.",
  };
  // Each fixed rule becomes one bullet line, escaped like any other text.
  for (const wchar_t* r : rules) d.Line(L"- " + Plain(r));
}

void Switches(Document& d) {
  d.Heading(2, L"Engine switches");
  d.Line(Plain(L"Written into [Setup] SetupParameters, separated by blanks or not at all: each switch counts when "
               L"its name occurs anywhere in the value, letters ignoring case."));
  d.Line();
  d.Header({L"Switch", L"Area", L"Effect"});
  // Rows follow the order of EngineSwitches(); the reader notes use the same words as in KeyTable.
  for (const auto& s : EngineSwitches()) {
    std::wstring effect = Plain(s.meaning);
    if (s.reader == Reader::BuilderOnly) effect += L" *(read by the builder only)*";
    if (s.reader == Reader::UninstallerOnly) effect += L" *(read by the uninstaller or updater only)*";
    d.Row({Code(s.name), Plain(s.area), effect});
  }
}

void VariableTable(Document& d, VariableKind kind, std::wstring_view title, std::wstring_view intro, bool numbered) {
  d.Heading(3, title);
  if (!intro.empty()) {
    d.Line(Plain(intro));
    d.Line();
  }
  if (numbered) d.Header({L"No.", L"Name", L"Value"});
  else d.Header({L"Name", L"Value"});
  // Each call scans all of Variables() and keeps only one kind, so the order within a table is the
  // table's own order.
  for (const auto& v : Variables()) {
    if (v.kind != kind) continue;
    if (numbered) d.Row({ToText(v.number), Code(v.name), Plain(v.meaning)});
    else d.Row({Code(v.name), Plain(v.meaning)});
  }
}

void VariablesChapter(Document& d) {
  d.Heading(2, L"Variables");
  d.Line(Plain(L"Names in angle brackets, matched without regard to case, replaced in this order: <#>, the first "
               L"<COMPONENTn>, the text functions, the state values, the [Variables] results (the latest first), "
               L"the numbered variables (in number order), the first <%NAME%>. A name the engine does not know "
               L"stays as written."));
  VariableTable(d, VariableKind::Special, L"Markers", L"", false);
  VariableTable(d, VariableKind::Function, L"Text functions",
                L"Only the first occurrence of each function is evaluated; functions do not nest.", false);
  VariableTable(d, VariableKind::State, L"State values", L"", false);
  VariableTable(d, VariableKind::BuiltIn, L"Built-in variables",
                L"A trailing backslash of a value is removed; folders are the system's for the current user unless "
                L"named common.",
                true);
  VariableTable(d, VariableKind::Reserved, L"Reserved names of [Variables]",
                L"A [Variables] record with one of these names presets the setup instead of defining a variable.",
                false);
  VariableTable(d, VariableKind::Control, L"Variables the options dialog asks for",
                L"Defined in [Variables] like any other; when defined they decide whether a control can be changed.",
                false);
}

void LanguageChapter(Document& d) {
  d.Heading(2, L"Language files");
  d.Line(Plain(L"One file <Language>ek.lng per offered language, in the configuration beside eksetup.ini, UTF-8 or "
               L"UTF-16 with a byte-order mark (without one: the system's code page). Sections hold numbered "
               L"texts; \"<#>\" and \"%n\" break lines, \"%s\" takes the argument the use names, \"&\" marks an "
               L"accelerator. A missing text gives the built-in default, or nothing."));
  d.Heading(3, L"[Info]");
  d.Header({L"Key", L"Type", L"Meaning"});
  for (const auto& k : LanguageKeys()) d.Row({Code(k.name), Plain(TypeName(k.type)), Plain(k.description)});
  std::wstring_view current;
  // A new heading starts whenever the section name changes, so the texts of one section must be
  // adjacent; if they are split, the section is headed twice.
  for (const auto& t : LanguageTexts()) {
    if (t.section != current) {
      current = t.section;
      d.Heading(3, SectionTitle(t.section));
      // Only the Uninstall and Updater sections get this note. The trailing \n adds the blank line
      // a table needs after a paragraph.
      if (current == L"Uninstall" || current == L"Updater")
        d.Line(Plain(L"Copied, expanded, into the information file of the uninstaller and the updater, which show "
                     L"them; \"%s\" there is the product name.") + L"\n");
      d.Header({L"No.", L"Built-in default", L"Use"});
    }
    std::wstring use = Plain(t.use);
    if (!t.partialDefault.empty()) use += L" " + Plain(L"One reader has the default: " + std::wstring(t.partialDefault));
    // A missing built-in text shows "(none)" instead of Code's "(empty)".
    d.Row({ToText(t.number), t.builtIn.empty() ? std::wstring(L"(none)") : Code(t.builtIn), use});
  }
}

}  // namespace

// An enumerator without a case here falls through to an empty name.
std::wstring_view TypeName(ValueType type) {
  switch (type) {
    case ValueType::Boolean: return L"boolean";
    case ValueType::Integer: return L"integer";
    case ValueType::Size: return L"size in bytes";
    case ValueType::Text: return L"text";
    case ValueType::LanguageText: return L"display text";
    case ValueType::Version: return L"version";
    case ValueType::Guid: return L"GUID";
    case ValueType::Colour: return L"colour";
    case ValueType::Date: return L"date";
    case ValueType::ConfigFile: return L"configuration file";
    case ValueType::Path: return L"path";
    case ValueType::Url: return L"address";
    case ValueType::CommandLine: return L"command line";
    case ValueType::Choice: return L"choice";
    case ValueType::List: return L"list";
    case ValueType::Name: return L"name";
  }
  return L"";
}

std::wstring_view FormName(SectionForm form) {
  switch (form) {
    case SectionForm::Keys: return L"keys";
    case SectionForm::Records: return L"numbered records";
    case SectionForm::KeyedRecords: return L"named records";
    case SectionForm::FreeKeys: return L"free keys";
  }
  return L"";
}

std::wstring_view OriginName(Origin origin) {
  switch (origin) {
    case Origin::Author: return L"author";
    case Origin::Builder: return L"builder";
    case Origin::BuilderWhenMissing: return L"builder, when missing";
    case Origin::Engine: return L"engine";
  }
  return L"";
}

std::string ReferenceMarkdown() {
  // The text is built as a wide string and converted to UTF-8 only at the end.
  Document d;
  d.Line(L"# Configuration reference");
  d.Line();
  d.Line(Plain(L"Everything a package author writes: config/eksetup.ini, the language files <Language>ek.lng and "
               L"the engine switches. Made by scripts/reference.sh from src/base/config_schema.cpp; edit the table, "
               L"not this file."));
  ReadingRules(d);

  d.Heading(2, L"Sections");
  d.Header({L"Section", L"Form", L"Written by", L"Purpose"});
  // The index links reach the section headings because Anchor rebuilds the same anchor from the
  // same title.
  for (const auto& s : Sections())
    d.Row({SectionLink(s.name), Plain(FormName(s.form)), Plain(OriginName(s.origin)), Plain(s.purpose)});

  // Author sections come first and all others after the builder heading; the two tests are exact
  // opposites, so each section is written exactly once.
  for (const auto& s : Sections())
    if (s.origin == Origin::Author) WriteSection(d, s);

  d.Heading(2, L"Written by the builder or the engine");
  d.Line(Plain(L"These sections are not written by hand: the builder fills [Files] from files.lst, the engine "
               L"writes the others while it runs."));
  for (const auto& s : Sections())
    if (s.origin != Origin::Author) WriteSection(d, s);

  Switches(d);
  VariablesChapter(d);
  LanguageChapter(d);
  // The order of the chapters is the order of the calls above: rules, index, sections, switches,
  // variables, languages.
  return WideToUtf8(d.Text());
}

}  // namespace ek::schema
