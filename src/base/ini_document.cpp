#include "base/ini_document.h"

#include <algorithm>
#include <atomic>

namespace ek {

void IniDocument::Changed() {
  static std::atomic<uint64_t> revisions{0};
  revision_ = ++revisions;
}

IniDocument::IniDocument(IniDocument&& other) noexcept
    : sections_(std::move(other.sections_)),
      index_(std::move(other.index_)),
      sectionIndex_(std::move(other.sectionIndex_)),
      revision_(other.revision_) {
  other.Clear();
}

IniDocument& IniDocument::operator=(IniDocument&& other) noexcept {
  if (this != &other) {
    sections_ = std::move(other.sections_);
    index_ = std::move(other.index_);
    sectionIndex_ = std::move(other.sectionIndex_);
    revision_ = other.revision_;
    other.Clear();
  }
  return *this;
}

namespace {

// FNV-1a over the folded characters: equal for names that differ in case only.
size_t FoldedHash(std::wstring_view name) {
  uint32_t h = 2166136261u;
  for (wchar_t c : name) {
    const uint32_t f = static_cast<uint32_t>(FoldChar(c));
    h = (h ^ (f & 0xFFFF)) * 16777619u;
    h = (h ^ (f >> 16)) * 16777619u;
  }
  return h;
}

const std::wstring& NameOf(const IniDocument::Entry& e) { return e.key; }
const std::wstring& NameOf(const IniDocument::Section& s) { return s.name; }

// The text without the blanks at its ends, as Trim gives it, without a copy.
std::wstring_view Trimmed(std::wstring_view t) {
  size_t b = 0;
  size_t e = t.size();
  while (b < e && t[b] <= L' ') ++b;
  while (e > b && t[e - 1] <= L' ') --e;
  return t.substr(b, e - b);
}

}  // namespace

template <typename Items>
size_t IniDocument::NameIndex::Find(const Items& items, std::wstring_view name) const {
  if (slots_.empty()) return npos;
  const size_t mask = slots_.size() - 1;
  for (size_t at = FoldedHash(name) & mask;; at = (at + 1) & mask) {
    const uint32_t slot = slots_[at];
    if (slot == 0) return npos;
    if (EqualsNoCase(NameOf(items[slot - 1]), name)) return slot - 1;
  }
}

template <typename Items>
void IniDocument::NameIndex::Add(const Items& items, size_t i) {
  // At most half full, so that a search ends soon at a free slot.
  if ((count_ + 1) * 2 > slots_.size()) Grow(items);
  const size_t mask = slots_.size() - 1;
  size_t at = FoldedHash(NameOf(items[i])) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = static_cast<uint32_t>(i + 1);
  ++count_;
}

template <typename Items>
void IniDocument::NameIndex::Grow(const Items& items) {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(std::max<size_t>(8, old.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  for (uint32_t slot : old) {
    if (slot == 0) continue;
    size_t at = FoldedHash(NameOf(items[slot - 1])) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

template <typename Items>
void IniDocument::NameIndex::Rebuild(const Items& items) {
  slots_.clear();
  count_ = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (Find(items, NameOf(items[i])) == npos) Add(items, i);
}

void IniDocument::Clear() {
  sections_.clear();
  index_.clear();
  sectionIndex_ = NameIndex();
  Changed();
}

void IniDocument::Parse(std::wstring_view text) {
  Clear();
  Section* current = nullptr;
  bool ignoring = true;  // lines before the first section are ignored
  size_t pos = 0;
  // The next CR and the next LF, each found by the library's character
  // search and looked for again only once passed: find_first_of would test
  // every character against both.
  size_t nextCr = text.find(L'\r'), nextLf = text.find(L'\n');
  while (pos <= text.size()) {
    if (nextCr < pos) nextCr = text.find(L'\r', pos);
    if (nextLf < pos) nextLf = text.find(L'\n', pos);
    size_t end = std::min(nextCr, nextLf);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view raw = text.substr(pos, end - pos);
    if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
    pos = end + 1;

    const std::wstring_view line = Trimmed(raw);
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[' && line.back() == L']') {
      const std::wstring_view name = Trimmed(line.substr(1, line.size() - 2));
      if (sectionIndex_.Find(sections_, name) != npos) {
        ignoring = true;  // a repeated section: its lines are ignored
        current = nullptr;
      } else {
        sections_.emplace_back(std::wstring(name));
        sectionIndex_.Add(sections_, sections_.size() - 1);
        index_.emplace_back();
        current = &sections_.back();
        ignoring = false;
      }
      continue;
    }
    if (ignoring || current == nullptr) continue;
    const size_t eq = line.find(L'=');
    const std::wstring_view key = eq == std::wstring_view::npos ? line : Trimmed(line.substr(0, eq));
    auto& idx = index_.back();
    const bool first = idx.Find(current->entries, key) == npos;  // the first occurrence wins
    if (eq == std::wstring_view::npos) current->entries.push_back(Entry{std::wstring(key), std::wstring(), false});
    else current->entries.push_back(Entry{std::wstring(key), std::wstring(Trimmed(line.substr(eq + 1))), true});
    if (first) idx.Add(current->entries, current->entries.size() - 1);
  }
  Changed();
}

std::wstring IniDocument::Serialize() const {
  std::wstring out;
  SerializeTo([&](std::wstring_view piece) { out += piece; });
  return out;
}

void IniDocument::SerializeTo(const std::function<void(std::wstring_view)>& write) const {
  SerializeTo(write, {}, {});
}

void IniDocument::SerializeTo(const std::function<void(std::wstring_view)>& write, std::wstring_view section,
                              const std::function<void()>& more) const {
  bool first = true;
  auto head = [&](std::wstring_view name) {
    if (!first) write(L"\r\n");
    first = false;
    write(L"[");
    write(name);
    write(L"]\r\n");
  };
  bool extended = !more;
  for (const auto& s : sections_) {
    head(s.name);
    for (const auto& e : s.entries) {
      write(e.key);
      if (e.hasValue) {
        write(L"=");
        write(e.value);
      }
      write(L"\r\n");
    }
    if (!extended && EqualsNoCase(s.name, section)) {
      more();
      extended = true;
    }
  }
  if (!extended) {
    head(section);
    more();
  }
}

size_t IniDocument::FindSectionIndex(std::wstring_view section) const {
  return sectionIndex_.Find(sections_, section);
}

const IniDocument::Section* IniDocument::GetSection(std::wstring_view section) const {
  size_t s = FindSectionIndex(section);
  return s == npos ? nullptr : &sections_[s];
}

IniDocument::Section* IniDocument::FindSectionMutable(std::wstring_view section) {
  size_t s = FindSectionIndex(section);
  return s == npos ? nullptr : &sections_[s];
}

const std::wstring* IniDocument::Find(std::wstring_view section, std::wstring_view key) const {
  size_t s = FindSectionIndex(section);
  if (s == npos) return nullptr;
  const size_t e = index_[s].Find(sections_[s].entries, key);
  return e == npos ? nullptr : &sections_[s].entries[e].value;
}

std::wstring IniDocument::ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view fallback) const {
  const std::wstring* v = Find(section, key);
  return v ? *v : std::wstring(fallback);
}

int32_t IniDocument::ReadInteger(std::wstring_view section, std::wstring_view key, int32_t fallback) const {
  const std::wstring* v = Find(section, key);
  if (!v) return fallback;
  auto parsed = ParseInt32(*v);
  return parsed ? *parsed : fallback;
}

bool IniDocument::ReadBool(std::wstring_view section, std::wstring_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool IniDocument::KeyExists(std::wstring_view section, std::wstring_view key) const {
  return Find(section, key) != nullptr;
}

bool IniDocument::SectionExists(std::wstring_view section) const { return FindSectionIndex(section) != npos; }

std::vector<std::wstring> IniDocument::KeyNames(std::wstring_view section) const {
  std::vector<std::wstring> out;
  if (const Section* s = GetSection(section)) {
    out.reserve(s->entries.size());
    for (const auto& e : s->entries) out.push_back(e.key);
  }
  return out;
}

size_t IniDocument::KeyCount(std::wstring_view section) const {
  const Section* s = GetSection(section);
  return s ? s->entries.size() : 0;
}

IniDocument::Section& IniDocument::EnsureSection(std::wstring_view section) {
  size_t s = FindSectionIndex(section);
  if (s != npos) return sections_[s];
  sections_.emplace_back(std::wstring(section));
  sectionIndex_.Add(sections_, sections_.size() - 1);
  index_.emplace_back();
  return sections_.back();
}

void IniDocument::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  Changed();
  Section& s = EnsureSection(section);
  const size_t si = static_cast<size_t>(&s - sections_.data());
  auto& idx = index_[si];
  const size_t found = idx.Find(s.entries, key);
  if (found != npos) {
    Entry& e = s.entries[found];
    e.value.assign(value);
    e.hasValue = true;
    return;
  }
  s.entries.push_back(Entry{std::wstring(key), std::wstring(value), true});
  idx.Add(s.entries, s.entries.size() - 1);
}

void IniDocument::WriteInteger(std::wstring_view section, std::wstring_view key, int64_t value) {
  WriteString(section, key, ToText(value));
}

void IniDocument::WriteBool(std::wstring_view section, std::wstring_view key, bool value) {
  WriteString(section, key, value ? L"1" : L"0");
}

void IniDocument::ReindexSection(size_t s) { index_[s].Rebuild(sections_[s].entries); }

void IniDocument::ReindexAll() { sectionIndex_.Rebuild(sections_); }

void IniDocument::DeleteKey(std::wstring_view section, std::wstring_view key) {
  size_t s = FindSectionIndex(section);
  if (s == npos) return;
  auto& entries = sections_[s].entries;
  // One pass that closes the gaps, not one erase (and shift) per entry: a
  // damaged file may repeat a key thousands of times.
  const auto kept =
      std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return EqualsNoCase(e.key, key); });
  const bool removed = kept != entries.end();
  entries.erase(kept, entries.end());
  if (removed) {
    ReindexSection(s);
    Changed();
  }
}

void IniDocument::EraseSection(std::wstring_view section) {
  size_t s = FindSectionIndex(section);
  if (s == npos) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(s));
  index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(s));
  ReindexAll();
  Changed();
}

}  // namespace ek
