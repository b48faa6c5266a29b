#include "base/language_value.h"

#include "base/text.h"

namespace ek {

std::wstring PickLanguageTextFor(std::wstring_view value, std::wstring_view language, bool noSubLanguage) {
  if (value.find(L'[') == std::wstring_view::npos || noSubLanguage) return std::wstring(value);
  // A piece of the value, copied once when it is known.
  std::wstring_view result = value;
  const size_t hash = value.find(L'#');
  if (hash != std::wstring_view::npos) result = value.substr(0, hash);
  // An empty name would match the first bracket of any value; it names no language.
  if (language.empty()) return std::wstring(result);
  const std::wstring marker = std::wstring(language) + L"[";
  const size_t at = FindNoCase(value, marker);
  if (at == npos) return std::wstring(result);
  result = value.substr(at + marker.size());
  return std::wstring(result.substr(0, result.find(L']')));
}

}  // namespace ek
