// One description of everything a package author can write: the sections of
// eksetup.ini with their keys and record layouts, the engine switches of
// [Setup] SetupParameters, the variables and text functions, and the texts
// of a language file with their built-in English defaults. The package
// builder's checks, the author's reference (docs/reference.md) and the
// native test that keeps the engine and this table in step all read it, so
// the three cannot disagree. Pure: constant data and lookups.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ek::schema {

// What a value holds, as the engine reads it.
enum class ValueType {
  Boolean,       // "0" or "1"; any non-zero number is true, words are not numbers
  Integer,       // signed 32-bit decimal, or hexadecimal after "$" or "0x"
  Size,          // bytes, a 64-bit decimal number
  Text,          // free text
  LanguageText,  // text shown to the user; may carry one text per language
  Version,       // a version text ("2.1.0", "2.1-beta")
  Guid,          // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  Colour,        // $00BBGGRR, decimal or after "$"
  Date,          // "yyyymmdd"
  ConfigFile,    // the name of a file of the configuration archive (beside eksetup.ini)
  Path,          // a file or folder on the target machine, usually with variables
  Url,           // a web address
  CommandLine,   // a program with its parameters in one text
  Choice,        // one of a closed set of values
  List,          // items with a separator the description names
  Name,          // a name the author chooses (a variable, a language, an extension)
};

// How the engine prepares a value before it uses it.
enum class Handling {
  Raw,             // used as written
  Expanded,        // variables replaced
  Picked,          // reduced to the current language
  PickedExpanded,  // reduced to the current language, then variables replaced
};

// Who writes a section or key.
enum class Origin {
  Author,   // the package author
  Builder,  // the package builder writes it; an author's value is replaced
  BuilderWhenMissing,  // the package builder fills it in when the author gives none
  Engine,   // the engine writes it while it runs; an author never does
};

// Who reads a key or switch besides (or instead of) the engine.
enum class Reader {
  Engine,           // the setup engine
  BuilderOnly,      // only the package builder
  UninstallerOnly,  // only the uninstaller or the updater, from the information file
};

// How a value is compared with a closed set.
enum class Match {
  IgnoreCase,  // the whole value, letters ignoring case
  ExactCase,   // the whole value, exactly as listed
  Number,      // the value read as a number
  RootOfPath,  // the part before the first "\", letters ignoring case
  Contains,    // the value contains the listed text
};

struct Choice {
  std::wstring_view value;
  std::wstring_view meaning;
};

struct Key {
  std::wstring_view name;
  ValueType type;
  std::wstring_view defaultValue;  // what the engine takes when the key is missing
  std::wstring_view description;
  std::span<const Choice> choices = {};  // for Choice
  Match match = Match::Number;
  Handling handling = Handling::Raw;
  Origin origin = Origin::Author;
  Reader reader = Reader::Engine;
};

// Keys shown together in the reference.
struct KeyGroup {
  std::wstring_view title;  // empty: the section's only group
  std::span<const Key> keys;
};

struct Field {
  std::wstring_view name;
  ValueType type;
  std::wstring_view description;
  std::span<const Choice> choices = {};  // for Choice
  Match match = Match::IgnoreCase;
  std::wstring_view otherwise = {};      // what the engine does with a value outside the choices
  std::wstring_view defaultValue = {};   // what an empty field means, when it means something
  bool optional = false;                 // may be left empty
  Handling handling = Handling::Raw;
};

struct RecordLayout {
  std::wstring_view separator;  // between the fields
  size_t minFields;
  size_t maxFields;  // 0: more fields are allowed (and ignored or joined, as the rule says)
  std::wstring_view rule;       // what a record with another number of fields does
  std::span<const Field> fields;
  std::wstring_view example;    // one record, as written after "0="
  // A closed set that lives inside a field: the command verbs, the
  // condition types.
  std::wstring_view extrasTitle = {};
  std::span<const Choice> extras = {};
};

enum class SectionForm {
  Keys,          // named keys, each described in `keys`
  Records,       // keys 0, 1, 2 ... counted densely from 0, values laid out by `layout`
  KeyedRecords,  // keys of any name, read in file order, values laid out by `layout`
  FreeKeys,      // keys of the author's choosing, plain values (see `keyNames`)
};

struct Section {
  std::wstring_view name;
  SectionForm form;
  Origin origin;
  std::wstring_view purpose;
  std::span<const KeyGroup> groups = {};  // Keys
  const RecordLayout* layout = nullptr;  // Records, KeyedRecords
  std::wstring_view keyNames = {};       // FreeKeys: what the keys name and what their values hold
  std::wstring_view example = {};        // FreeKeys: lines of the section
};

struct EngineSwitch {
  std::wstring_view name;  // with its leading "-"
  std::wstring_view area;
  std::wstring_view meaning;
  Reader reader = Reader::Engine;
};

enum class VariableKind {
  BuiltIn,   // a numbered built-in variable
  State,     // a fact of the run, replaced before the user variables
  Function,  // NAME[argument]
  Special,   // a marker of its own shape: "<#>", "<COMPONENTn>", "<%NAME%>"
  Reserved,  // a name the [Variables] section sets to preset the setup itself
  Control,   // a user variable whose value the options dialog asks for
};

struct Variable {
  std::wstring name;  // as written, in angle brackets or with its "["
  VariableKind kind;
  int number;  // the built-in number; 0 for the others
  std::wstring_view meaning;
};

struct LanguageText {
  std::wstring_view section;
  int number;
  // The default every reader passes; empty when a missing entry gives an
  // empty text (or only some readers have a default).
  std::wstring_view builtIn;
  std::wstring_view use;
  // A default that only one of the readers passes.
  std::wstring_view partialDefault = {};
};

struct LanguageKey {
  std::wstring_view section;
  std::wstring_view name;
  ValueType type;
  std::wstring_view description;
};

// The sections of eksetup.ini in the order the reference shows them.
[[nodiscard]] std::span<const Section> Sections();
[[nodiscard]] std::span<const EngineSwitch> EngineSwitches();
// Every variable and function the expansion knows: the numbered built-in
// variables (from the expansion's own table), the state tokens, the text
// functions, the special markers, and the names with a meaning of their own.
[[nodiscard]] const std::vector<Variable>& Variables();
// The meaning of each numbered built-in variable, by number.
[[nodiscard]] std::wstring_view BuiltInMeaning(int number);
[[nodiscard]] std::span<const LanguageText> LanguageTexts();
// The keys of the language file that are not numbered texts ([Info]).
[[nodiscard]] std::span<const LanguageKey> LanguageKeys();

// Lookups; names compare without regard to case.
[[nodiscard]] const Section* FindSection(std::wstring_view name);
[[nodiscard]] const Key* FindKey(std::wstring_view section, std::wstring_view key);
[[nodiscard]] const EngineSwitch* FindSwitch(std::wstring_view name);
// By its name with or without angle brackets ("<InstallDir>", "InstallDir"),
// or a function by its name with or without its "[".
[[nodiscard]] const Variable* FindVariable(std::wstring_view name);
// The layout of a record section; nothing for a section of keys.
[[nodiscard]] const RecordLayout* FindLayout(std::wstring_view section);
[[nodiscard]] const LanguageText* FindLanguageText(std::wstring_view section, int number);
[[nodiscard]] const LanguageKey* FindLanguageKey(std::wstring_view section, std::wstring_view name);

// The names to suggest from.
[[nodiscard]] std::vector<std::wstring_view> SectionNames();
[[nodiscard]] std::vector<std::wstring_view> KeyNames(std::wstring_view section);
[[nodiscard]] std::vector<std::wstring_view> SwitchNames();

// Levenshtein distance of two names, letters ignoring case.
[[nodiscard]] size_t NameDistance(std::wstring_view a, std::wstring_view b);
// The candidate closest to `name`, for a "did you mean" hint: the first of
// the closest ones, or nothing when the best is further than a third of the
// name's length (at least 1, at most 3 edits). A candidate equal to the name
// (ignoring case) is no hint: nothing.
[[nodiscard]] std::optional<std::wstring_view> NearestName(std::wstring_view name,
                                                           std::span<const std::wstring_view> candidates);

// [Messages] 27 as the Install button reads it when the elevated hand-off fails.
inline constexpr std::wstring_view kAdminRequiredShortText = L"Log in as administrator.";
// [Messages] 33 as the first reader of the system checks reads it.
inline constexpr std::wstring_view kPrerequisiteNotInstalledText =
    L"\"%s\" was not installed on your computer.<#>You can continue with this installation, but please note: the "
    L"application may not function properly.";

// Names for the reference and for messages.
[[nodiscard]] std::wstring_view TypeName(ValueType type);
[[nodiscard]] std::wstring_view FormName(SectionForm form);
[[nodiscard]] std::wstring_view OriginName(Origin origin);

// The author's reference, one Markdown document in UTF-8; docs/reference.md
// is its output (scripts/reference.sh).
[[nodiscard]] std::string ReferenceMarkdown();

}  // namespace ek::schema
