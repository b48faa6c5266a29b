/*
 * Turns the lines of an uninstall information document into typed entries and back. Each entry
 * kind pairs a Format that writes one line with a static Parse that reads it, giving nothing for
 * any text that is not a plain path, a known registry root with a clean key path, or a valid
 * environment name. Paths pass through FoldDots before IsSafePath or IsSafeFolder judges them.
 * Entries with several fields are joined with kFieldSeparator and split with SplitRecord.
 * ListValues gathers a section's numbered keys in numeric order.
 */
#include "base/uninstall_entries.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <map>
#include <utility>

#include "base/path_rules.h"
#include "base/record_list.h"
#include "base/text.h"

namespace ek::uninstall {

// The kMainExecutable value is the default handed to the outer read, so it is used only when
// kMainExe gives nothing.
std::wstring InstalledMainExe(const IniDocument& info) {
  return info.ReadString(kGeneral, key::kMainExe, info.ReadString(kGeneral, key::kMainExecutable));
}

// ---- texts ---------------------------------------------------------------

std::wstring MessageLine(std::wstring_view text) {
  // "\r\n" goes first so that a pair becomes one "%n" and not two; lone "\n" and "\r" follow:
  // "a\r\nb\rc" becomes "a%nb%nc".
  std::wstring t = ReplaceAll(text, L"\r\n", L"%n");
  t = ReplaceAll(t, L"\n", L"%n");
  return ReplaceAll(t, L"\r", L"%n");
}

// "%s" is replaced ignoring case, so "%S" takes the name too, and only then is "%n" expanded to a
// line break.
std::wstring FormatMessageText(std::wstring_view text, std::wstring_view name) {
  return ReplaceAll(ReplaceAllNoCase(text, L"%s", name), L"%n", L"\r\n");
}

// ---- paths ---------------------------------------------------------------

bool IsSafePath(std::wstring_view p) {
  // Devices, streams, wildcards, "." and "..", and names that Windows would
  // shorten are all refused by the component rule.
  return !p.empty() && p.size() <= 32000 && IsPlainAbsolutePath(p);
}

// A safe path has a root; a folder has something after it.
bool IsSafeFolder(std::wstring_view p) { return IsSafePath(p) && AbsolutePathRoot(p) != p.size(); }

// Counts only the components after the root: "C:\" is 0, "C:\a\b" is 2.
size_t PathDepth(std::wstring_view p) { return PathComponents(p).size(); }

// Inner must be longer than outer plus one separator, so a folder is not below itself and "C:\ab"
// is not below "C:\a". Example: outer "C:\a\" becomes "C:\a"; inner "C:\a\b" matches it ignoring
// case and has "\" at index 4, so the result is true. An empty outer is never matched.
bool IsBelow(std::wstring_view inner, std::wstring_view outer) {
  const std::wstring o = StripTrailingBackslash(outer);
  if (o.empty() || inner.size() <= o.size() + 1) return false;
  return EqualsNoCase(inner.substr(0, o.size()), o) && inner[o.size()] == L'\\';
}

// ---- registry roots and views --------------------------------------------

namespace {

// Each registry root with its two spellings: ParseRoot accepts either, while RootName and Format
// write only the full one.
struct RootNames {
  Root root;
  std::wstring_view full;
  std::wstring_view shortName;
};
constexpr RootNames kRoots[] = {{Root::CurrentUser, L"HKEY_CURRENT_USER", L"HKCU"},
                                {Root::LocalMachine, L"HKEY_LOCAL_MACHINE", L"HKLM"},
                                {Root::ClassesRoot, L"HKEY_CLASSES_ROOT", L"HKCR"},
                                {Root::Users, L"HKEY_USERS", L"HKU"}};

struct MarkLetter {
  ViewMark mark;
  wchar_t letter;
};
// The letter written in front of the root name of a registry entry, one for each view.
constexpr MarkLetter kMarks[] = {{ViewMark::View32, L'3'}, {ViewMark::View64, L'6'}, {ViewMark::Default, L'D'}};

// Starts at the table's last row, so a mark missing from the table is written with the default
// view's letter.
wchar_t LetterOf(ViewMark mark) {
  const MarkLetter* found = &kMarks[std::size(kMarks) - 1];  // the default view
  for (const auto& m : kMarks)
    if (m.mark == mark) found = &m;
  return found->letter;
}

// Any other letter or digit stands for the default view.
ViewMark MarkOf(wchar_t letter) {
  for (const auto& m : kMarks)
    if (m.letter == letter) return m.mark;
  return ViewMark::Default;
}

// ASCII only; it decides whether a registry entry's first character may be read as a view letter.
bool IsLetterOrDigit(wchar_t c) {
  return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Every part between backslashes must be non-empty and neither "." nor "..", so a leading,
// trailing or doubled backslash fails: "Software\X" passes, "Software\\X" fails.
bool CleanKeyPath(std::wstring_view key) {
  if (key.empty() || key.size() > 4096) return false;
  for (wchar_t c : key)
    if (c < 0x20) return false;
  for (size_t b = 0;;) {
    const size_t e = key.find(L'\\', b);
    const std::wstring_view part = key.substr(b, e == std::wstring_view::npos ? e : e - b);
    if (part.empty() || part == L"." || part == L"..") return false;
    if (e == std::wstring_view::npos) return true;
    b = e + 1;
  }
}

}  // namespace

std::wstring_view RootName(Root root) {
  for (const auto& r : kRoots)
    if (r.root == root) return r.full;
  return {};
}

std::optional<Root> ParseRoot(std::wstring_view name) {
  for (const auto& r : kRoots)
    if (EqualsNoCaseAscii(name, r.full) || EqualsNoCaseAscii(name, r.shortName)) return r.root;
  return std::nullopt;
}

// ---- list entries --------------------------------------------------------

std::wstring PathEntry::Format() const { return path; }

// An entry written with "." or ".." (as a package may spell a destination)
// stands for the path Windows makes of it.
std::optional<PathEntry> PathEntry::Parse(std::wstring_view text) {
  // Folding comes first because IsSafePath refuses "." and ".." components.
  const auto folded = FoldDots(text);
  if (!folded || !IsSafePath(*folded)) return std::nullopt;
  return PathEntry{*folded};
}

std::wstring FolderEntry::Format() const { return path; }

std::optional<FolderEntry> FolderEntry::Parse(std::wstring_view text) {
  // One trailing separator goes; a second one would be an empty name.
  if (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.remove_suffix(1);
  if (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) return std::nullopt;
  const auto folded = FoldDots(text);
  // IsSafeFolder refuses a bare root such as "C:\", which IsSafePath would accept.
  if (!folded || !IsSafeFolder(*folded)) return std::nullopt;
  return FolderEntry{*folded};
}

// Example: View64, LocalMachine and key "Software\X" give "6HKEY_LOCAL_MACHINE\Software\X".
std::wstring RegistryKeyEntry::Format() const {
  std::wstring out(1, LetterOf(mark));
  out += RootName(root);
  out += L'\\';
  out += key;
  return out;
}

// The text is first tried as a root with no letter in front, so "HKLM\Software" keeps the entry's
// default mark; only if that fails is the first character taken as a view letter and the root read
// after it.
std::optional<RegistryKeyEntry> RegistryKeyEntry::Parse(std::wstring_view text) {
  RegistryKeyEntry e;
  std::wstring_view t = text;
  auto rootOf = [&](std::wstring_view s, size_t& slash) {
    slash = s.find(L'\\');
    if (slash == std::wstring_view::npos) return false;
    const auto root = ParseRoot(s.substr(0, slash));
    if (root) e.root = *root;
    return root.has_value();
  };
  size_t slash = 0;
  if (!rootOf(t, slash)) {
    if (t.empty() || !IsLetterOrDigit(t[0])) return std::nullopt;
    e.mark = MarkOf(t[0]);
    t.remove_prefix(1);
    if (!rootOf(t, slash)) return std::nullopt;
  }
  // The key is everything after the first backslash that follows the root.
  e.key = std::wstring(t.substr(slash + 1));
  if (!CleanKeyPath(e.key)) return std::nullopt;
  return e;
}

std::wstring RegistryValueEntry::Format() const {
  return RegistryKeyEntry::Format() + std::wstring(kFieldSeparator) + valueName;
}

std::optional<RegistryValueEntry> RegistryValueEntry::Parse(std::wstring_view text) {
  // The split is at the first separator, so the value name may itself contain the separator and
  // the key part may not.
  const size_t sep = text.find(kFieldSeparator);
  if (sep == std::wstring_view::npos) return std::nullopt;
  auto key = RegistryKeyEntry::Parse(text.substr(0, sep));
  if (!key) return std::nullopt;
  RegistryValueEntry e;
  static_cast<RegistryKeyEntry&>(e) = std::move(*key);
  e.valueName = std::wstring(text.substr(sep + kFieldSeparator.size()));
  return e;
}

namespace {

// A separator goes between fields only; empty fields keep their places, so five fields always
// yield four separators.
std::wstring JoinFields(std::initializer_list<std::wstring_view> fields) {
  std::wstring out;
  bool first = true;
  for (auto f : fields) {
    if (!first) out += kFieldSeparator;
    first = false;
    out += f;
  }
  return out;
}

}  // namespace

std::wstring IniValueEntry::Format() const { return JoinFields({file, section, key}); }

std::optional<IniValueEntry> IniValueEntry::Parse(std::wstring_view text) {
  auto f = SplitRecord(text);
  // Exactly three fields are required; the file must be a safe path and is kept as written, while
  // section and key are stored trimmed and must not be blank.
  if (f.size() != 3 || !IsSafePath(f[0]) || Trim(f[1]).empty() || Trim(f[2]).empty()) return std::nullopt;
  return IniValueEntry{std::move(f[0]), Trim(f[1]), Trim(f[2])};
}

namespace {

struct KindLetter {
  EnvironmentEntry::Kind kind;
  wchar_t letter;
};
constexpr KindLetter kKinds[] = {{EnvironmentEntry::Kind::Overwritten, L'W'},
                                 {EnvironmentEntry::Kind::Added, L'U'},
                                 {EnvironmentEntry::Kind::Created, L'D'}};
constexpr wchar_t kSystemScope = L'S', kUserScope = L'U';

}  // namespace

// Example: Added, user scope, name "PATH" and text "C:\x" give "UUPATH", the separator, then
// "C:\x"; a Created entry has no text field.
std::wstring EnvironmentEntry::Format() const {
  std::wstring out;
  for (const auto& k : kKinds)
    if (k.kind == kind) out += k.letter;
  out += system ? kSystemScope : kUserScope;
  out += name;
  if (kind != Kind::Created) out += std::wstring(kFieldSeparator) + text;
  return out;
}

std::optional<EnvironmentEntry> EnvironmentEntry::Parse(std::wstring_view text) {
  if (text.size() < 3) return std::nullopt;
  EnvironmentEntry e;
  // Both letters are read ignoring ASCII case. "U" means Added in the first place and user scope
  // in the second.
  const wchar_t letter = ToUpperAscii(text.substr(0, 1))[0];
  const wchar_t scope = ToUpperAscii(text.substr(1, 1))[0];
  const KindLetter* kind = nullptr;
  for (const auto& k : kKinds)
    if (k.letter == letter) kind = &k;
  if (!kind || (scope != kSystemScope && scope != kUserScope)) return std::nullopt;
  e.kind = kind->kind;
  e.system = scope == kSystemScope;
  std::wstring_view rest = text.substr(2);
  const size_t sep = rest.find(kFieldSeparator);
  if (e.kind == Kind::Created) {
    if (sep != std::wstring_view::npos) return std::nullopt;
    e.name = std::wstring(rest);
  } else {
    if (sep == std::wstring_view::npos) return std::nullopt;
    e.name = std::wstring(rest.substr(0, sep));
    e.text = std::wstring(rest.substr(sep + kFieldSeparator.size()));
  }
  // An environment name must not contain "=" or a control code.
  if (e.name.empty() || e.name.find(L'=') != std::wstring::npos) return std::nullopt;
  for (wchar_t c : e.name)
    if (c < 0x20) return std::nullopt;
  return e;
}

std::wstring ExecEntry::Format() const { return JoinFields({command, parameters, window, wait, elevate}); }

std::optional<ExecEntry> ExecEntry::Parse(std::wstring_view text) {
  auto f = SplitRecord(text);
  if (f.empty() || Trim(f[0]).empty()) return std::nullopt;
  // Missing trailing fields are padded with empty texts, so "cmd" alone gives empty parameters,
  // window, wait and elevate; fields beyond five are dropped.
  f.resize(std::max<size_t>(f.size(), 5));
  return ExecEntry{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4])};
}

int ExecEntry::Show() const {
  const std::wstring w = ToUpperAscii(Trim(window));
  // "maximized", "minimized" and "hide" are matched after trimming and ignoring ASCII case;
  // anything else, empty included, gives 1.
  return w == L"MAXIMIZED" ? 3 : w == L"MINIMIZED" ? 2 : w == L"HIDE" ? 0 : 1;
}

namespace {

// "yes" or "+" in any ASCII case with blanks around it; everything else, empty included, is no.
bool IsYes(std::wstring_view flag) {
  const std::wstring f = ToUpperAscii(Trim(flag));
  return f == L"YES" || f == L"+";
}

}  // namespace

bool ExecEntry::Waits() const { return IsYes(wait); }
bool ExecEntry::Elevates() const { return IsYes(elevate); }

// Only keys of decimal digits count, and they are ordered as numbers, so "10" follows "2". For a
// repeated number the first value is kept, because emplace leaves an existing key alone. A missing
// section gives an empty list.
std::vector<std::wstring> ListValues(const IniDocument& doc, std::wstring_view section) {
  std::map<uint64_t, std::wstring> byNumber;
  if (const IniDocument::Section* s = doc.GetSection(section))
    for (const auto& e : s->entries)
      if (auto n = ParseUnsignedDecimal(e.key)) byNumber.emplace(*n, e.value);
  std::vector<std::wstring> out;
  out.reserve(byNumber.size());
  for (auto& [n, v] : byNumber) out.push_back(std::move(v));
  return out;
}

}  // namespace ek::uninstall
