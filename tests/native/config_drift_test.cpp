// The engine cannot drift from the configuration table: every key, section,
// engine switch and language text that the sources of the engine and the
// uninstaller read must be in the table, with the default the reader passes;
// and every [Setup] key and switch of the table must be read somewhere. The
// sources are scanned as text: the calls that read the configuration, with
// their literal arguments and the named constants they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/config_schema.h"
#include "base/text.h"

namespace ek {
namespace {

namespace fs = std::filesystem;
using schema::FindKey;
using schema::FindLanguageKey;
using schema::FindLanguageText;
using schema::FindSection;
using schema::FindSwitch;

// Conversions between the UTF-8 text of the scan and the wide strings of the table.
std::wstring W(const std::string& s) { return Utf8ToWide(s); }
std::string N(std::wstring_view s) { return WideToUtf8(s); }

struct SourceFile {
  std::string path;  // relative to the source root, with "/"
  std::string code;  // comments blanked, line breaks kept
};

// Comments become blanks; string and character literals stay as written.
std::string WithoutComments(const std::string& in) {
  std::string out = in;
  size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c == '"' || c == '\'') {
      const char quote = c;
      for (++i; i < in.size() && in[i] != quote; ++i)
        if (in[i] == '\\') ++i;
      ++i;
    } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
      for (; i < in.size() && in[i] != '\n'; ++i) out[i] = ' ';
    } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
      for (; i + 1 < in.size() && !(in[i] == '*' && in[i + 1] == '/'); ++i)
        if (in[i] != '\n') out[i] = ' ';
      out[i] = ' ';
      if (i + 1 < in.size()) out[i + 1] = ' ';
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

std::vector<SourceFile> LoadSources() {
  std::vector<SourceFile> files;
  const fs::path root(EK_SOURCE_ROOT);
  for (const char* dir : {"src", "tools/uninstaller"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      // The table itself names everything; it is not a reader.
      if (e.path().filename().string().rfind("config_", 0) == 0 && ext == ".cpp" &&
          e.path().parent_path().filename() == "base")
        continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      // Paths are made relative with "/" separators so that they equal the fixed paths such as
      // "src/core/setup_state.cpp" used below.
      files.push_back({fs::relative(e.path(), root).generic_string(), WithoutComments(text.str())});
    }
  }
  // Sorting by path makes the order of calls, and so of reported problems, the same on every file
  // system.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string TrimText(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The arguments of the call whose "(" is at `open`, split at the commas of
// the call itself; `end` receives the position after its ")".
std::vector<std::string> Arguments(const std::string& code, size_t open, size_t& end) {
  std::vector<std::string> args;
  int depth = 0;
  std::string current;
  // Counting starts at the opener itself: it raises depth to 1 without being kept, commas split
  // only at depth 1, and the closer that brings depth back to 0 ends the call. For f(g(a, b),
  // L"x,y") this gives "g(a, b)" and L"x,y", since literals are copied whole and their commas
  // never split.
  for (size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '\'') {
      const size_t start = i;
      for (++i; i < code.size() && code[i] != c; ++i)
        if (code[i] == '\\') ++i;
      current += code.substr(start, i - start + 1);
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      if (depth++ == 0) continue;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        // An empty "()" gives no arguments at all, while an empty last argument after a comma is
        // kept as "".
        if (!TrimText(current).empty() || !args.empty()) args.push_back(TrimText(current));
        end = i + 1;
        return args;
      }
    } else if (c == ',' && depth == 1) {
      args.push_back(TrimText(current));
      current.clear();
      continue;
    }
    current += c;
  }
  // Without a matching closer, end is the size of the code and the arguments gathered so far are
  // returned.
  end = code.size();
  return args;
}

// The value of one or more adjacent wide string literals; nothing when the
// text is anything else.
std::optional<std::string> Literal(const std::string& text) {
  std::string value;
  size_t i = 0;
  bool any = false;
  while (true) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i == text.size()) break;
    // Any piece that is not an L"..." literal, a narrow "..." literal included, makes the whole
    // text unreadable, so a key built at run time is never taken for a name.
    if (text.compare(i, 2, "L\"") != 0) return std::nullopt;
    any = true;
    for (i += 2; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] == '\\' && i + 1 < text.size()) {
        ++i;
        value += text[i] == 'n' ? '\n' : text[i] == 'r' ? '\r' : text[i] == 't' ? '\t' : text[i];
      } else {
        value += text[i];
      }
    }
    // An unterminated literal gives nothing; so does text that is empty or only blanks, at the
    // check below.
    if (i == text.size()) return std::nullopt;
    ++i;
  }
  if (!any) return std::nullopt;
  return value;
}

// "uninstall::key::kGuid" -> "kGuid".
std::string LastName(const std::string& text) {
  const size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  // An optional leading minus and at least one digit: "-1" and "0" count, "-" and "1.5" do not.
  const size_t start = text[0] == '-' ? 1 : 0;
  return start < text.size() && std::all_of(text.begin() + static_cast<long>(start), text.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c));
         });
}

// A declaration of the function rather than a call: "std::wstring_view key".
bool IsParameterList(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    const size_t space = a.find(' ');
    // Arguments without a blank, those starting with L and those holding a quote are taken as call
    // arguments. Otherwise a first word made only of identifier and type characters that is
    // qualified, as std::wstring_view, or is int, bool, const, size_t or void marks a declaration:
    // "const IniDocument& doc" counts through const, "a + b" does not.
    if (space == std::string::npos || a[0] == 'L' || a.find('"') != std::string::npos) continue;
    const std::string type = a.substr(0, space);
    if (std::all_of(type.begin(), type.end(), [](char c) { return IsIdentifierChar(c) || c == ':' || c == '&' || c == '*' || c == '<' || c == '>'; }) &&
        (type.find("::") != std::string::npos || type == "int" || type == "bool" || type == "const" || type == "size_t" ||
         type == "void"))
      return true;
  }
  return false;
}

class Sources {
 public:
  Sources() : files_(LoadSources()) {
    for (const auto& f : files_) {
      const std::string& c = f.code;
      for (size_t p = c.find("IniDocument& "); p != std::string::npos; p = c.find("IniDocument& ", p + 1)) {
        // 13 is the length of "IniDocument& "; the identifier after it is an alias only when " =
        // Config()" or " = MutableConfig()" follows at once, so "const IniDocument& c = Config();"
        // makes c an alias in that file and a parameter "IniDocument& doc" does not. The 24
        // characters of rest hold the longer of the two.
        size_t q = p + 13;
        while (q < c.size() && IsIdentifierChar(c[q])) ++q;
        const std::string name = c.substr(p + 13, q - p - 13);
        const std::string rest = c.substr(q, 24);
        if (rest.rfind(" = Config()", 0) == 0 || rest.rfind(" = MutableConfig()", 0) == 0) aliases_[f.path].insert(name);
      }
    }
    // Named constants: kName = L"..." (or kName{L"..."}), in any file.
    for (const auto& f : files_) {
      const std::string& c = f.code;
      // Each 'k' that starts an identifier and is followed by a capital letter begins a candidate
      // name such as kGuid; "kind" and "mKey" are passed over.
      for (size_t p = c.find('k'); p != std::string::npos; p = c.find('k', p + 1)) {
        if (p > 0 && IsIdentifierChar(c[p - 1])) continue;
        if (p + 1 >= c.size() || !std::isupper(static_cast<unsigned char>(c[p + 1]))) continue;
        size_t q = p;
        while (q < c.size() && IsIdentifierChar(c[q])) ++q;
        const std::string name = c.substr(p, q - p);
        size_t r = q;
        // The array form kName[] is allowed; "==" is a comparison, not a definition.
        if (c.compare(r, 2, "[]") == 0) r += 2;
        while (r < c.size() && c[r] == ' ') ++r;
        if (r >= c.size() || (c[r] != '=' && c[r] != '{') || c.compare(r, 2, "==") == 0) continue;
        // The value runs to the first ';' or '}', so both kName = L"Guid"; and kName{L"Guid"} give
        // Guid, while kName = {L"Guid"} is not one literal and is not recorded.
        const size_t stop = c.find_first_of(";}", r + 1);
        if (stop == std::string::npos) continue;
        if (auto v = Literal(c.substr(r + 1, stop - r - 1))) {
          local_[f.path][name] = *v;
          // global_ keeps every text a name gets in any file, so a name defined with two different
          // texts can be told apart from one with a single text.
          global_[name].insert(*v);
        }
      }
    }
  }

  const std::vector<SourceFile>& Files() const { return files_; }

  // Local names of the configuration: "IniDocument& c = MutableConfig();".
  bool IsConfigurationAlias(const std::string& file, const std::string& name) const {
    const auto f = aliases_.find(file);
    return f != aliases_.end() && f->second.count(name);
  }

  // The text of an argument: a literal, or a constant this file or a single
  // definition elsewhere gives.
  std::optional<std::string> Value(const std::string& file, const std::string& arg) const {
    // A literal is taken first; a qualified name counts by its last part, so namespaces are
    // ignored. The file's own definition wins; otherwise the name resolves only when all its
    // definitions across the sources share one text, and anything else gives nothing.
    if (auto v = Literal(arg)) return v;
    const std::string name = LastName(arg);
    if (name.size() < 2 || name[0] != 'k') return std::nullopt;
    if (auto f = local_.find(file); f != local_.end())
      if (auto v = f->second.find(name); v != f->second.end()) return v->second;
    if (auto g = global_.find(name); g != global_.end() && g->second.size() == 1) return *g->second.begin();
    return std::nullopt;
  }

 private:
  std::vector<SourceFile> files_;
  // aliases_ maps a file to its local names of the configuration, local_ a file to its constants
  // and their texts, global_ a constant to every text it has in any file.
  std::map<std::string, std::set<std::string>> aliases_;
  std::map<std::string, std::map<std::string, std::string>> local_;
  std::map<std::string, std::set<std::string>> global_;
};

const Sources& Code() {
  // Built once, on first use, and shared by every test here.
  static const Sources sources;
  return sources;
}

struct Call {
  const SourceFile* file;
  int line;
  std::string receiver;  // before ".name(", e.g. "Config()"; empty for a free call
  std::vector<std::string> args;
  std::string where() const { return file->path + ":" + std::to_string(line); }
};

// Every call of `name` in the sources, declarations left out.
std::vector<Call> Calls(const std::string& name) {
  std::vector<Call> calls;
  for (const auto& f : Code().Files()) {
    const std::string& c = f.code;
    for (size_t p = c.find(name + "("); p != std::string::npos; p = c.find(name + "(", p + 1)) {
      // A preceding identifier character means a longer name, as "MyReadString(" when looking for
      // "ReadString("; a name written with a blank before its "(" is not found.
      if (p > 0 && IsIdentifierChar(c[p - 1])) continue;
      // The line is one more than the count of line breaks before the call, which matches the file
      // because comments were blanked with their breaks kept.
      Call call{&f, static_cast<int>(std::count(c.begin(), c.begin() + static_cast<long>(p), '\n')) + 1, {}, {}};
      // The receiver: what stands before "." or "->" up to a blank or an operator.
      size_t r = p;
      if (r >= 1 && c[r - 1] == '.') r -= 1;
      else if (r >= 2 && c.compare(r - 2, 2, "->") == 0) r -= 2;
      if (r != p) {
        // Walking back from the "." or "->": a closing parenthesis is skipped with what it holds,
        // and the walk stops at the first other character outside identifiers, ".", ":", ">" and
        // "-". So "x = Config().ReadString(" gives the receiver Config() and "state_->doc.Find("
        // gives state_->doc.
        size_t s = r;
        int parens = 0;
        while (s > 0) {
          const char ch = c[s - 1];
          if (ch == ')') ++parens;
          else if (ch == '(' && parens > 0) --parens;
          else if (parens == 0 && !(IsIdentifierChar(ch) || ch == '.' || ch == ':' || ch == '>' || ch == '-')) break;
          --s;
        }
        call.receiver = c.substr(s, r - s);
      }
      size_t end = 0;
      call.args = Arguments(c, p + name.size(), end);
      // Declarations and definitions of the function itself are dropped, as
      // SetupString(std::wstring_view key, ...).
      if (IsParameterList(call.args)) continue;
      calls.push_back(std::move(call));
    }
  }
  return calls;
}

// Reads whose key (or text number) is not written at the call: where it
// comes from instead. Each names the literals of its source file that stand
// for it, so that the list is checked against the sources as well.
struct Indirect {
  std::string file;      // the reading file
  std::string function;  // the reading call
  std::string argument;  // its argument as written
  std::string source;    // the file that holds the names (or numbers)
  std::vector<std::string> names;
};

const std::vector<Indirect>& IndirectReads() {
  // Each entry must be used by some call of the scan and each of its names must appear as a wide
  // literal in its source file, both checked by TheListOfIndirectReadsMatchesTheSources; the empty
  // list of LangText makes the scan check the whole section instead.
  static const std::vector<Indirect> list = {
      {"src/actions/system_checks.cpp", "SetupBool", "c.flagKey", "src/actions/system_checks.cpp",
       {"dotNET", "AR", "Java", "SQL", "SQLE", "VisualCpp"}},
      {"src/actions/system_checks.cpp", "SetupString", "c.requiredKey", "src/actions/system_checks.cpp",
       {"ARVersion", "JavaVersion"}},
      {"src/actions/system_checks.cpp", "SetupInt", "c.requiredKey", "src/actions/system_checks.cpp",
       {"dotNETVersion", "SQLVersion", "SQLEVersion", "VisualCppVersion"}},
      {"src/actions/system_checks.cpp", "SetupString", "c.linkKey", "src/actions/system_checks.cpp",
       {"LinkDN", "LinkAR", "LinkJR", "LinkSQL", "LinkSQLE", "LinkVisualCpp"}},
      {"src/actions/system_checks.cpp", "SetupString", "fileKey", "src/actions/system_checks.cpp",
       {"CloseAppFile", "CloseAppFile2"}},
      {"src/actions/system_checks.cpp", "SetupString", "textKey", "src/actions/system_checks.cpp",
       {"CloseAppText", "CloseAppText2"}},
      // The operating-system gate reads the key named after the Windows product.
      {"src/app/startup.cpp", "SetupBool", "product", "src/platform/system.cpp",
       {"Windows 2000", "Windows XP", "Windows Server 2003", "Windows Server 2003 R2", "Windows Vista",
        "Windows Server 2008", "Windows 7", "Windows Server 2008 R2", "Windows 8", "Windows Server 2012",
        "Windows 8.1", "Windows Server 2012 R2", "Windows 10", "Windows 11", "Windows Server 2016",
        "Windows Server 2019", "Windows Server 2022", "Windows"}},
      {"src/ui/main_window.cpp", "ReadGuiString", "key", "src/ui/main_window.cpp", {"HeaderStyle", "TextStyle"}},
      {"src/install/uninstall_info.cpp", "Switch", "f.sw", "src/install/uninstall_info.cpp",
       {"-dontaskuninstall", "-dontaskonreinstall", "-dontinformonreinstall"}},
      {"src/install/uninstall_info.cpp", "LangText", "i", "src/install/uninstall_info.cpp", {}},
  };
  return list;
}

// Helpers whose own body reads with a parameter; their callers are scanned
// as readers themselves (see the rules below).
bool IsHelperBody(const Call& c, const std::string& function) {
  static const std::set<std::tuple<std::string, std::string, std::string>> bodies = {
      {"src/core/setup_state.cpp", "ReadString", "key"},  // SetupString
      {"src/core/setup_state.cpp", "ReadInteger", "key"},  // SetupInt
      {"src/core/setup_state.cpp", "ReadBool", "key"},  // SetupBool
      {"src/ui/main_window.cpp", "ReadInteger", "key"},  // ReadGuiInt
      {"src/ui/main_window.cpp", "ReadString", "key"},  // ReadGuiString
      {"src/ui/options_dialog.cpp", "SetupString", "key"},  // Picked
      {"src/config/variables.cpp", "SetupString", "key"},  // ExpandedSetupValue
      {"src/install/install_driver.cpp", "LangText", "section"},  // Caption
      {"src/install/others_action.cpp", "LangText", "message"},  // Failed
      {"src/actions/system_checks.cpp", "LangText", "messageIndex"},  // HandleMissingPrerequisite
      {"src/config/language.cpp", "Find", "section"},  // LangText
      {"src/core/setup_state.cpp", "HasEngineSwitch", "name"},  // Switch
      {"src/install/install_driver.cpp", "RecordCount", "section"},  // WalkRecords
      {"src/install/install_driver.cpp", "ReadRecord", "section"},  // WalkRecords
  };
  // A call matches when any of its arguments, written exactly as listed, is the parameter name,
  // wherever it stands: ReadString(L"Setup", key, def) in setup_state.cpp is passed over, while
  // each SetupString call elsewhere is checked with its own key.
  for (const auto& a : c.args)
    if (bodies.count({c.file->path, function, a})) return true;
  return false;
}

// Where a read finds its document.
enum class Document { Configuration, Language, Other };

Document DocumentOf(const Call& c) {
  // Receivers are compared as text only: Config(), MutableConfig() and Language(), local aliases
  // of the configuration, and the parameter names listed for four files, of which doc in
  // language.cpp is a language file. Any other receiver, and a free call with none, is Other,
  // which MemberRead and the section calls of Run pass over.
  const std::string& r = c.receiver;
  if (r == "Config()" || r == "MutableConfig()") return Document::Configuration;
  if (r == "Language()") return Document::Language;
  if (Code().IsConfigurationAlias(c.file->path, r)) return Document::Configuration;
  // Functions that take the configuration (or a language file) as a parameter.
  static const std::set<std::pair<std::string, std::string>> named = {
      {"src/core/hand_off.cpp", "c"}, {"src/base/record_list.cpp", "config"}, {"src/base/version.cpp", "config"},
      {"src/config/language.cpp", "doc"}};
  if (named.count({c.file->path, r})) return c.file->path == "src/config/language.cpp" ? Document::Language
                                                                                       : Document::Configuration;
  return Document::Other;
}

struct Findings {
  std::vector<std::string> problems;
  std::set<std::wstring> keysRead;  // folded "section/key"
  std::set<std::wstring> switchesRead;   // folded
  // Pointers into the static list of IndirectReads, which stays alive for the whole program.
  std::set<const Indirect*> indirectUsed;
};

std::string DefaultText(const std::string& arg) {
  // The table writes booleans as 1 and 0, so the literals true and false are compared in that
  // form.
  if (arg == "true") return "1";
  if (arg == "false") return "0";
  return arg;
}

class Scan {
 public:
  Findings Run() {
    // SetupString, SetupBool, SetupInt and Picked take their [Setup] key first, ExpandedSetupValue
    // second, and the two GUI readers read [GUI].
    for (const char* f : {"SetupString", "SetupBool", "SetupInt"})
      for (const auto& c : Calls(f)) Key(c, "Setup", 0, f);
    for (const auto& c : Calls("Picked")) Key(c, "Setup", 0, "Picked");
    for (const auto& c : Calls("ExpandedSetupValue")) Key(c, "Setup", 1, "ExpandedSetupValue");
    for (const char* f : {"ReadGuiInt", "ReadGuiString"})
      for (const auto& c : Calls(f)) Key(c, "GUI", 0, f);
    // Member reads of any document; MemberRead sorts out which ones read the configuration or a
    // language file.
    for (const char* f : {"ReadString", "ReadBool", "ReadInteger", "KeyExists", "Find"})
      for (const auto& c : Calls(f)) MemberRead(c, f);
    // Section-level calls count only on the configuration, with the section as their first
    // argument.
    for (const char* f : {"SectionExists", "GetSection", "KeyCount", "KeyNames", "EraseSection"})
      for (const auto& c : Calls(f))
        if (DocumentOf(c) == Document::Configuration && !c.args.empty()) Section(c, c.args[0]);
    for (const char* f : {"RecordCount", "ReadRecord"})
      for (const auto& c : Calls(f)) {
        // RecordCount and ReadRecord take the document first and the section second; anything but
        // the exact text Config() as the document is reported.
        if (c.args.size() < 2 || IsHelperBody(c, f)) continue;
        if (c.args[0] != "Config()") Problem(c, std::string(f) + " of a document that is not the configuration");
        else Section(c, c.args[1]);
      }
    for (const auto& c : Calls("WalkRecords"))
      if (!c.args.empty()) Section(c, c.args[0]);
    // Switch takes the switch name first, HasEngineSwitch second, after its document.
    for (const auto& c : Calls("Switch")) SwitchRead(c, 0, "Switch");
    for (const auto& c : Calls("HasEngineSwitch")) SwitchRead(c, 1, "HasEngineSwitch");
    for (const char* f : {"LangText", "Caption"})
      for (const auto& c : Calls(f)) Text(c, 0, 1, 2, f);
    // BuiltInText gets 99 as its default position, which Text takes as no default to compare.
    for (const auto& c : Calls("BuiltInText")) Text(c, 0, 1, 99, "BuiltInText");
    for (const auto& c : Calls("HandleMissingPrerequisite")) MessageNumber(c, 2);
    // Failed is read as a message number only inside others_action.cpp, with the number second;
    // calls of a Failed in any other file are left alone.
    if (FileOf("src/install/others_action.cpp"))
      for (const auto& c : Calls("Failed"))
        if (c.file->path == "src/install/others_action.cpp") MessageNumber(c, 1);
    // Run moves its findings out, so each Scan object yields its findings once.
    return std::move(f_);
  }

 private:
  static const SourceFile* FileOf(const std::string& path) {
    for (const auto& f : Code().Files())
      if (f.path == path) return &f;
    return nullptr;
  }

  // Every problem starts with "path:line: " so that the failure message points at the call.
  void Problem(const Call& c, const std::string& what) { f_.problems.push_back(c.where() + ": " + what); }

  // An argument that is missing, or neither a literal nor a constant that resolves, gives nothing.
  std::optional<std::string> ValueOf(const Call& c, size_t i) const {
    return i < c.args.size() ? Code().Value(c.file->path, c.args[i]) : std::nullopt;
  }

  // An indirect read of this call and argument, or nothing.
  const Indirect* IndirectFor(const Call& c, const std::string& function, const std::string& arg) {
    // Matching an entry marks it used, so an entry that no call matches any more is reported by
    // TheListOfIndirectReadsMatchesTheSources.
    for (const auto& x : IndirectReads())
      if (x.file == c.file->path && x.function == function && x.argument == arg) {
        f_.indirectUsed.insert(&x);
        return &x;
      }
    return nullptr;
  }

  void CheckKey(const Call& c, const std::string& section, const std::string& key, const std::string& defaultArg,
                bool hasDefault) {
    // A key missing from the table is reported and not recorded as read. With a default, a wide
    // literal compares by its text, true and false as 1 and 0, and a plain number as written; a
    // variable or an expression is not compared. The comparison is exact, case included, so
    // SetupBool(L"AR") with no default compares 0 with the table.
    const schema::Key* k = FindKey(W(section), W(key));
    if (!k) {
      Problem(c, "[" + section + "] " + key + " is not in the configuration table");
      return;
    }
    f_.keysRead.insert(FoldCase(W(section + "/" + key)));
    if (!hasDefault) return;
    std::string d = DefaultText(defaultArg);
    if (auto lit = Literal(defaultArg)) d = *lit;
    else if (!IsNumber(d) && d != "0" && d != "1") return;  // a default the caller computes
    if (W(d) != k->defaultValue)
      Problem(c, "[" + section + "] " + key + " is read with the default \"" + d + "\", the table says \"" +
                     N(k->defaultValue) + "\"");
  }

  // SetupString(key[, default]) and the like: the key is argument `at`.
  void Key(const Call& c, const std::string& section, size_t at, const std::string& function) {
    // Helper bodies and calls too short to hold the key are skipped; a key that is not a name must
    // come from an entry of IndirectReads, whose names are only checked for being in the table.
    if (IsHelperBody(c, function) || c.args.size() <= at) return;
    const auto key = ValueOf(c, at);
    if (!key) {
      if (const Indirect* x = IndirectFor(c, function, c.args[at])) {
        for (const auto& name : x->names) CheckKey(c, section, name, {}, false);
        return;
      }
      Problem(c, function + "(" + c.args[at] + ") reads a key this test cannot name; list it in IndirectReads");
      return;
    }
    // The bool and string forms have defaults of their own.
    const bool boolean = function == "SetupBool";
    const bool text = function == "SetupString" || function == "ReadGuiString" || function == "Picked";
    // Traces: SetupString(L"X") with no second argument compares the default L"", so the table's
    // default must be empty; SetupBool(L"X") compares false, that is 0; SetupInt(L"X") with no
    // default is only checked for existence. Extra arguments of ExpandedSetupValue are never taken
    // as a default.
    const bool explicitDefault = c.args.size() > at + 1 && function != "ExpandedSetupValue";
    const std::string def = explicitDefault ? c.args[at + 1] : boolean ? "false" : "L\"\"";
    CheckKey(c, section, *key, def, explicitDefault || boolean || text);
  }

  void MemberRead(const Call& c, const std::string& function) {
    if (c.args.size() < 2) return;  // a registry read: one name
    const Document doc = DocumentOf(c);
    if (doc == Document::Other || IsHelperBody(c, function)) return;
    const auto section = ValueOf(c, 0);
    const auto key = ValueOf(c, 1);
    if (!section) {
      Problem(c, function + " of a section this test cannot name");
      return;
    }
    // A read of a language file only needs its section and key in the table of language keys; no
    // default is compared.
    if (doc == Document::Language) {
      if (!key || !FindLanguageKey(W(*section), W(*key)))
        Problem(c, "language file [" + *section + "] " + c.args[1] + " is not in the configuration table");
      return;
    }
    const schema::Section* s = FindSection(W(*section));
    if (!s) {
      Problem(c, "section [" + *section + "] is not in the configuration table");
      return;
    }
    if (s->form != schema::SectionForm::Keys) return;  // records or free keys: no key names
    if (!key) {
      Problem(c, function + " of a key this test cannot name in [" + *section + "]");
      return;
    }
    // Find and KeyExists carry no default; ReadString without a third argument is compared with
    // the empty default, while ReadBool and ReadInteger without one are only checked for
    // existence.
    const bool hasDefault = function != "Find" && function != "KeyExists";
    const std::string def = c.args.size() > 2 ? c.args[2] : function == "ReadString" ? "L\"\"" : "";
    CheckKey(c, *section, *key, def, hasDefault && !def.empty());
  }

  void Section(const Call& c, const std::string& arg) {
    const auto name = Code().Value(c.file->path, arg);
    // A section that cannot be named is reported only when the call is on the configuration or is
    // a free call such as WalkRecords(x); sections of other documents are left alone.
    if (!name) {
      if (DocumentOf(c) == Document::Configuration || c.receiver.empty())
        Problem(c, "a section this test cannot name: " + arg);
      return;
    }
    if (!FindSection(W(*name))) Problem(c, "section [" + *name + "] is not in the configuration table");
  }

  void SwitchRead(const Call& c, size_t at, const std::string& function) {
    if (c.args.size() <= at || IsHelperBody(c, function)) return;
    std::vector<std::string> names;
    if (const auto v = ValueOf(c, at)) {
      names.push_back(*v);
    } else if (const Indirect* x = IndirectFor(c, function, c.args[at])) {
      names = x->names;
    } else {
      Problem(c, function + "(" + c.args[at] + ") reads a switch this test cannot name; list it in IndirectReads");
      return;
    }
    // Each switch name is recorded as read even when it is missing from the table, which is
    // reported separately.
    for (const auto& n : names) {
      if (!FindSwitch(W(n))) Problem(c, "engine switch " + n + " is not in the configuration table");
      f_.switchesRead.insert(FoldCase(W(n)));
    }
  }

  void CheckText(const Call& c, const std::string& section, int number, const std::optional<std::string>& def) {
    const schema::LanguageText* t = FindLanguageText(W(section), number);
    if (!t) {
      Problem(c, "language text [" + section + "] " + std::to_string(number) + " is not in the configuration table");
      return;
    }
    // Without a default only the text's existence is checked. An empty default requires the
    // table's built-in text to be empty; any other must equal either the built-in text or the
    // partial default.
    if (!def) return;
    const std::wstring d = W(*def);
    if (d.empty() ? !t->builtIn.empty() : (d != t->builtIn && d != t->partialDefault))
      Problem(c, "language text [" + section + "] " + std::to_string(number) + " is read with the default \"" + *def +
                     "\", the table says \"" + N(t->builtIn) + "\"");
  }

  // LangText(section, number[, default]).
  void Text(const Call& c, size_t sectionAt, size_t numberAt, size_t defaultAt, const std::string& function) {
    if (IsHelperBody(c, function) || c.args.size() <= numberAt) return;
    const auto section = ValueOf(c, sectionAt);
    if (!section) {
      Problem(c, function + " of a language section this test cannot name");
      return;
    }
    // The default starts as empty, so LangText(section, n) with no third argument must match an
    // empty built-in text. A default that is itself a BuiltInText call is left to the BuiltInText
    // pass; BuiltInText itself, with position 99, has no default compared.
    std::optional<std::string> def = std::string();
    if (defaultAt < c.args.size()) {
      const std::string& a = c.args[defaultAt];
      def = a.rfind("BuiltInText(", 0) == 0 ? std::nullopt : Code().Value(c.file->path, a);
      if (!def && a.rfind("BuiltInText(", 0) != 0) {
        Problem(c, function + " with a default this test cannot read: " + a);
        return;
      }
    } else if (defaultAt == 99) {
      def = std::nullopt;
    }
    // Only a written number is looked up, so LangText(L"Messages", 3) checks text 3 of [Messages];
    // a listed indirect number only needs the section to have some text in the table.
    if (IsNumber(c.args[numberAt])) {
      CheckText(c, *section, std::stoi(c.args[numberAt]), def);
      return;
    }
    if (IndirectFor(c, function, c.args[numberAt])) {
      // Every number of the section: the loop reads them all.
      if (std::none_of(schema::LanguageTexts().begin(), schema::LanguageTexts().end(),
                       [&](const auto& t) { return EqualsNoCase(t.section, W(*section)); }))
        Problem(c, "language section [" + *section + "] is not in the configuration table");
      return;
    }
    Problem(c, function + " of a text number this test cannot name: " + c.args[numberAt]);
  }

  // [Messages] n passed to a helper that reads it.
  void MessageNumber(const Call& c, size_t at) {
    if (c.args.size() <= at) return;
    // The number must be written at the call; only its existence in [Messages] is checked.
    if (!IsNumber(c.args[at])) {
      Problem(c, "a message number this test cannot name: " + c.args[at]);
      return;
    }
    CheckText(c, "Messages", std::stoi(c.args[at]), std::nullopt);
  }

  Findings f_;
};

const Findings& Scanned() {
  // The scan runs once, on first use, and every test reads the same findings.
  static const Findings findings = Scan().Run();
  return findings;
}

std::string Lines(const std::vector<std::string>& items) {
  std::string out;
  // Each item on its own indented line of the failure message.
  for (const auto& i : items) out += "  " + i + "\n";
  return out;
}

TEST(ConfigDrift, TheSourcesAreFound) {
  // A wrong root would let every other test here pass on nothing.
  ASSERT_GT(Code().Files().size(), 50u) << EK_SOURCE_ROOT;
  // Lower bounds on what was found, so a scan that misses most calls also fails.
  EXPECT_GT(Scanned().keysRead.size(), 150u);
  EXPECT_GT(Scanned().switchesRead.size(), 100u);
}

TEST(ConfigDrift, EveryReadIsInTheTableWithItsDefault) {
  EXPECT_TRUE(Scanned().problems.empty())
      << "The engine reads what the configuration table (src/base/config_schema.cpp) lacks or describes otherwise:\n"
      << Lines(Scanned().problems);
}

TEST(ConfigDrift, TheListOfIndirectReadsMatchesTheSources) {
  std::vector<std::string> problems;
  for (const auto& x : IndirectReads()) {
    // Two kinds of stale entry: one that no scanned call used, and a name its source file no
    // longer holds as a wide literal such as L"CloseAppFile". The search runs on the
    // comment-blanked code, so a name left only in a comment counts as gone; for a missing source
    // file the names are not looked for.
    if (!Scanned().indirectUsed.count(&x))
      problems.push_back(x.file + ": no call " + x.function + "(" + x.argument + ") any more");
    const SourceFile* source = nullptr;
    for (const auto& f : Code().Files())
      if (f.path == x.source) source = &f;
    if (!source) {
      problems.push_back(x.source + " is gone");
      continue;
    }
    for (const auto& name : x.names)
      if (source->code.find("L\"" + name + "\"") == std::string::npos)
        problems.push_back(x.source + " no longer names \"" + name + "\"");
  }
  EXPECT_TRUE(problems.empty()) << Lines(problems);
}

TEST(ConfigDrift, TheTablePromisesNoKeyOrSwitchTheEngineIgnores) {
  std::vector<std::string> unread;
  // The reverse direction: only keys and switches whose reader is the engine must have been read,
  // and names are folded as keysRead and switchesRead store them.
  for (const auto& s : schema::Sections())
    for (const auto& g : s.groups)
      for (const auto& k : g.keys)
        if (k.reader == schema::Reader::Engine &&
            !Scanned().keysRead.count(FoldCase(std::wstring(s.name) + L"/" + std::wstring(k.name))))
          unread.push_back("[" + N(s.name) + "] " + N(k.name));
  for (const auto& s : schema::EngineSwitches())
    if (s.reader == schema::Reader::Engine && !Scanned().switchesRead.count(FoldCase(s.name)))
      unread.push_back("switch " + N(s.name));
  EXPECT_TRUE(unread.empty()) << "The table lists what the engine never reads (remove it, or mark who reads it):\n"
                              << Lines(unread);
}

// The version indices of the runtime checks are the engine's own tables,
// which live outside the pure layer: the choices must name the same versions.
TEST(ConfigDrift, RuntimeVersionChoicesFollowTheDetectionTables) {
  const SourceFile* detection = nullptr;
  for (const auto& f : Code().Files())
    if (f.path == "src/actions/runtime_detection.cpp") detection = &f;
  ASSERT_NE(detection, nullptr);
  const std::pair<const char*, const wchar_t*> tables[] = {{"kDotNetTable", L"dotNETVersion"},
                                                           {"kSqlCompactTable", L"SQLVersion"},
                                                           {"kSqlExpressTable", L"SQLEVersion"},
                                                           {"kVcRuntimeTable", L"VisualCppVersion"}};
  for (const auto& [table, key] : tables) {
    SCOPED_TRACE(table);
    // The table is found by the exact text "name = {"; Arguments started at its "{" splits it into
    // its top-level entries, each of which must be a single wide literal.
    const size_t at = detection->code.find(std::string(table) + " = {");
    ASSERT_NE(at, std::string::npos);
    size_t end = 0;
    const std::vector<std::string> entries = Arguments(detection->code, detection->code.find('{', at), end);
    const schema::Key* k = FindKey(L"Setup", key);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->choices.size(), entries.size());
    // Choice i must have the value "i" and a meaning that is the version or ends with a blank and
    // the version: for an entry L"4.8" a meaning ending in " 4.8" passes, one ending in "14.8"
    // does not.
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(k->choices[i].value, ToText(static_cast<int64_t>(i)));
      const auto version = Literal(entries[i]);
      ASSERT_TRUE(version.has_value()) << entries[i];
      EXPECT_TRUE(EndsWithNoCase(k->choices[i].meaning, L" " + W(*version)) || k->choices[i].meaning == W(*version))
          << N(k->choices[i].meaning) << " / " << *version;
    }
  }
}

}  // namespace
}  // namespace ek
