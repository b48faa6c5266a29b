#include "base/path_rules.h"

#include "base/text.h"

namespace ek {

bool IsDeviceName(std::wstring_view component) {
  std::wstring_view stem = component.substr(0, component.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  // Compared in place: every component of every path read comes here.
  for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"})
    if (EqualsNoCaseAscii(stem, name)) return true;
  const std::wstring_view prefix = stem.substr(0, 3);
  if (stem.size() == 4 && (EqualsNoCaseAscii(prefix, L"COM") || EqualsNoCaseAscii(prefix, L"LPT"))) {
    const wchar_t d = stem[3];
    return (d >= L'0' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3';
  }
  return false;
}

bool IsPlainPathComponent(std::wstring_view c) {
  if (c.empty() || c.back() == L'.' || c.back() == L' ') return false;
  for (wchar_t ch : c) {
    if (ch < 0x20 || ch == L'\\' || ch == L'/' || ch == L':' || ch == L'*' || ch == L'?' || ch == L'"' || ch == L'<' ||
        ch == L'>' || ch == L'|')
      return false;
  }
  return !IsDeviceName(c);
}

}  // namespace ek

namespace ek {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

size_t NextSeparator(std::wstring_view p, size_t from) {
  while (from < p.size() && !IsSeparator(p[from])) ++from;
  return from;
}

// Gives each component after the root that ends at `start` to `take`, as
// PathComponents lists them, until `take` says false; false then.
template <typename Take>
bool EachComponent(std::wstring_view p, size_t start, Take take) {
  if (start == npos || start == p.size()) return true;
  std::wstring_view rest = p.substr(start);
  if (IsSeparator(rest.back())) rest.remove_suffix(1);  // one trailing separator
  for (size_t b = 0;;) {
    const size_t e = NextSeparator(rest, b);
    if (!take(rest.substr(b, e - b))) return false;  // "a\\b" gives an empty one
    if (e == rest.size()) return true;
    b = e + 1;
  }
}

}  // namespace

size_t AbsolutePathRoot(std::wstring_view p) {
  if (p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' &&
      IsSeparator(p[2]))
    return 3;
  if (p.size() < 2 || !IsSeparator(p[0]) || !IsSeparator(p[1])) return npos;
  const size_t server = NextSeparator(p, 2);
  if (server >= p.size() || !IsPlainPathComponent(p.substr(2, server - 2))) return npos;  // also "?" and "."
  const size_t share = NextSeparator(p, server + 1);
  if (!IsPlainPathComponent(p.substr(server + 1, share - server - 1))) return npos;
  return share >= p.size() ? p.size() : share + 1;
}

std::vector<std::wstring_view> PathComponents(std::wstring_view p) {
  std::vector<std::wstring_view> out;
  EachComponent(p, AbsolutePathRoot(p), [&](std::wstring_view c) {
    out.push_back(c);
    return true;
  });
  return out;
}

bool IsPlainAbsolutePath(std::wstring_view p, bool dots) {
  const size_t root = AbsolutePathRoot(p);
  if (root == npos) return false;
  return EachComponent(p, root, [&](std::wstring_view c) {
    return (dots && (c == L"." || c == L"..")) || IsPlainPathComponent(c);
  });
}

std::optional<std::wstring> FoldDots(std::wstring_view p) {
  const size_t root = AbsolutePathRoot(p);
  if (root == npos) return std::nullopt;
  std::vector<std::wstring_view> kept;
  const std::wstring_view rest = p.substr(root);
  bool dots = false;
  const bool trailing = !rest.empty() && (rest.back() == L'\\' || rest.back() == L'/');
  size_t start = 0;
  while (start < rest.size()) {
    size_t end = rest.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = rest.size();
    const std::wstring_view c = rest.substr(start, end - start);
    if (c == L"..") {
      if (kept.empty()) return std::nullopt;  // above the root
      kept.pop_back();
      dots = true;
    } else if (c == L".") {
      dots = true;
    } else {
      kept.push_back(c);
    }
    start = end + 1;
  }
  if (!dots) return std::wstring(p);  // as written, separators and all
  std::wstring out(p.substr(0, root));
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += L'\\';
    out += kept[i];
  }
  if (trailing && !kept.empty()) out += L'\\';
  return out;
}

}  // namespace ek
