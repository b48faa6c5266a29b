/*
 * Parses INI text into ordered sections of key/value entries and serves case-insensitive reads and
 * writes over them. Each section has a `NameIndex`, an open-addressing table whose slots hold an
 * item position plus one, and `sectionIndex_` finds sections the same way. In every case the first
 * occurrence of a repeated section or key wins. One named section may keep its numbered keys
 * compactly in a shared `PackedRecords`: reads look there before the ordinary entries, and any
 * write or delete to that section first unpacks the records back into entries. Every change takes
 * a new revision through `Changed`.
 */
#include "base/ini_document.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace ek {

void IniDocument::Changed() {
  // The counter is shared by all documents, so no two documents or states are ever given the same
  // revision number.
  static std::atomic<uint64_t> revisions{0};
  revision_ = ++revisions;
}

IniDocument::IniDocument(IniDocument&& other) noexcept
    : sections_(std::move(other.sections_)),
      index_(std::move(other.index_)),
      sectionIndex_(std::move(other.sectionIndex_)),
      revision_(other.revision_),
      packed_(std::move(other.packed_)),
      packedSection_(std::move(other.packedSection_)) {
  // Clearing the source after the moves leaves it an empty, usable document with a fresh revision,
  // instead of one that still holds the revision now carried by this document.
  other.Clear();
}

IniDocument& IniDocument::operator=(IniDocument&& other) noexcept {
  // Without this check, a self-move would end in `other.Clear()` and wipe this document.
  if (this != &other) {
    sections_ = std::move(other.sections_);
    index_ = std::move(other.index_);
    sectionIndex_ = std::move(other.sectionIndex_);
    revision_ = other.revision_;
    packed_ = std::move(other.packed_);
    packedSection_ = std::move(other.packedSection_);
    other.Clear();
  }
  return *this;
}

namespace {

// FNV-1a over the folded characters: equal for names that differ in case only.
size_t FoldedHash(std::wstring_view name) {
  // 32-bit FNV-1a with each folded character fed as two 16-bit halves, so characters above 0xFFFF
  // still reach the hash; callers mask the result to the table size.
  uint32_t h = 2166136261u;
  for (wchar_t c : name) {
    const uint32_t f = static_cast<uint32_t>(FoldChar(c));
    h = (h ^ (f & 0xFFFF)) * 16777619u;
    h = (h ^ (f >> 16)) * 16777619u;
  }
  return h;
}

// These overloads let the `NameIndex` templates read names from both entries and sections.
const std::wstring& NameOf(const IniDocument::Entry& e) { return e.key; }
const std::wstring& NameOf(const IniDocument::Section& s) { return s.name; }

// The text without the blanks at its ends, as Trim gives it, without a copy.
std::wstring_view Trimmed(std::wstring_view t) {
  // Every character up to and including the space counts as blank, control characters too: "
  // a=b\t" gives "a=b".
  size_t b = 0;
  size_t e = t.size();
  while (b < e && t[b] <= L' ') ++b;
  while (e > b && t[e - 1] <= L' ') --e;
  return t.substr(b, e - b);
}

// The number of a key written as ToText writes it ("7", never "07" or "+7"),
// below 2^32.
std::optional<uint32_t> RecordNumber(std::wstring_view key) {
  // Leading zeros are refused because a packed record is written back and unpacked under
  // `ToText(number)`, so "07" would return as "7". Ten digits cannot overflow the 64-bit sum;
  // "4294967296" passes the length test but fails the `UINT32_MAX` check.
  if (key.empty() || key.size() > 10 || (key[0] == L'0' && key.size() > 1)) return std::nullopt;
  uint64_t n = 0;
  for (wchar_t c : key) {
    if (c < L'0' || c > L'9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - L'0');
  }
  if (n > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(n);
}

}  // namespace

// A record is its folder (the text up to its last "\\"), held once for all
// the records in it, and the rest in blocks of bytes after its length: one
// byte a character where every character fits in one, else the characters
// whole. Twelve bytes of slot a record, sorted by number (of equal numbers
// the first line first): a typical record takes about a fifth of what it
// takes as an entry.
class IniDocument::PackedRecords {
 public:
  // False when the value is not held (too long a rest, or blocks full).
  bool Add(uint32_t number, std::wstring_view value) {
    // The folder keeps its trailing backslash: "C:\dir\a.txt" splits into "C:\dir\" and "a.txt"; a
    // value without a backslash has an empty folder.
    const size_t cut = value.rfind(L'\\');
    const std::wstring_view folder = cut == std::wstring_view::npos ? std::wstring_view() : value.substr(0, cut + 1);
    const std::wstring_view rest = value.substr(folder.size());
    bool narrow = true;
    for (wchar_t c : rest) narrow = narrow && static_cast<uint32_t>(c) <= 0xFF;
    const size_t bytes = rest.size() * (narrow ? 1 : sizeof(wchar_t));
    // Positions are 32-bit, so the check counts one more block than exists in case this record
    // needs a new one.
    if (rest.size() > kMaxRest || (blocks_.size() + 1) * kBlockSize > UINT32_MAX) return false;
    uint8_t head[4];
    // The head is the character count doubled, plus 1 when wide: a narrow "a.txt" gives 10, one
    // byte. The largest head, 2 * 16384 + 1, needs three bytes.
    const size_t headSize = PutLength(head, static_cast<uint32_t>(rest.size() * 2 + (narrow ? 0 : 1)));
    // A record never straddles two blocks; `kMaxRest` keeps even a wide record with its head far
    // below the block size.
    if (blocks_.empty() || kBlockSize - blocks_.back().size() < headSize + bytes) {
      blocks_.emplace_back();
      blocks_.back().reserve(kBlockSize);
    }
    std::string& block = blocks_.back();
    const size_t at = block.size();
    block.append(reinterpret_cast<const char*>(head), headSize);
    if (narrow) {
      for (wchar_t c : rest) block.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    } else {
      block.resize(block.size() + bytes);
      std::memcpy(block.data() + at + headSize, rest.data(), bytes);
    }
    // `Value` splits this position back into block (by division) and offset (by remainder).
    slots_.push_back(Slot{number, FolderId(folder), static_cast<uint32_t>((blocks_.size() - 1) * kBlockSize + at)});
    return true;
  }

  void Finish() {
    // The stable sort keeps records of equal number in line order, so `Find`, which takes the
    // first, agrees with the first-occurrence rule of ordinary entries.
    if (!std::is_sorted(slots_.begin(), slots_.end(), ByNumber))
      std::stable_sort(slots_.begin(), slots_.end(), ByNumber);
    slots_.shrink_to_fit();
    // The folder map is only needed to deduplicate during `Add`; `folders_` stays for decoding.
    folderIds_ = {};
  }

  [[nodiscard]] size_t Count() const { return slots_.size(); }
  [[nodiscard]] bool Find(uint32_t number, std::wstring* value) const {
    const auto it = std::lower_bound(slots_.begin(), slots_.end(), Slot{number, 0, 0}, ByNumber);
    if (it == slots_.end() || it->number != number) return false;
    if (value) *value = Value(*it);
    return true;
  }
  template <typename Visit>
  void ForEach(const Visit& visit) const {
    // After `Finish` this visits records in number order, not in the order of their lines.
    for (const Slot& slot : slots_) visit(slot.number, Value(slot));
  }

 private:
  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kMaxRest = 16 * 1024;  // with its length, always fits a block
  struct Slot {
    uint32_t number;
    uint32_t folder;
    uint32_t position;  // block * kBlockSize + offset
  };
  static bool ByNumber(const Slot& a, const Slot& b) { return a.number < b.number; }

  // Seven bits a byte, the last without the high bit.
  static size_t PutLength(uint8_t* out, uint32_t n) {
    size_t i = 0;
    // Example: 300 is written as 0xAC then 0x02.
    for (; n >= 0x80; n >>= 7) out[i++] = static_cast<uint8_t>(n | 0x80);
    out[i++] = static_cast<uint8_t>(n);
    return i;
  }

  // Id 0 means no folder; otherwise the id is the position in `folders_` plus one. The check below
  // compares against the most recently added folder before the map is searched.
  uint32_t FolderId(std::wstring_view folder) {
    if (folder.empty()) return 0;
    // The previous record's folder most of the time.
    if (!folders_.empty() && folders_.back() == folder) return static_cast<uint32_t>(folders_.size());
    const auto found = folderIds_.find(std::wstring(folder));
    if (found != folderIds_.end()) return found->second;
    folders_.emplace_back(folder);
    const auto id = static_cast<uint32_t>(folders_.size());
    folderIds_.emplace(folders_.back(), id);
    return id;
  }

  [[nodiscard]] std::wstring Value(const Slot& slot) const {
    const unsigned char* at =
        reinterpret_cast<const unsigned char*>(blocks_[slot.position / kBlockSize].data()) + slot.position % kBlockSize;
    // Decodes the head written by `PutLength`; bit 0 tells narrow from wide, and the rest is the
    // character count.
    uint32_t head = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t b = *at++;
      head |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    const size_t n = head / 2;
    std::wstring out = slot.folder ? folders_[slot.folder - 1] : std::wstring();
    const size_t from = out.size();
    out.resize(from + n);
    if (head & 1) std::memcpy(out.data() + from, at, n * sizeof(wchar_t));
    else
      for (size_t i = 0; i < n; ++i) out[from + i] = static_cast<wchar_t>(at[i]);
    return out;
  }

  std::vector<std::string> blocks_;
  std::vector<Slot> slots_;
  std::vector<std::wstring> folders_;                    // id - 1; 0 is no folder
  std::unordered_map<std::wstring, uint32_t> folderIds_;  // while records are added
};

template <typename Items>
size_t IniDocument::NameIndex::Find(const Items& items, std::wstring_view name) const {
  // Searching an empty index or reaching a free slot means absent. The half-full rule kept by
  // `Add` guarantees a free slot, so the probe ends; names are compared ignoring case, so hash
  // collisions only cost comparisons.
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
  // Sizes go 8, 16, 32 and so on, so `mask` works; `count_` is unchanged because the same items
  // are reinserted.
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
  // `index_` runs parallel to `sections_`, one entry index per section.
  sectionIndex_ = NameIndex();
  packed_.reset();
  packedSection_.clear();
  Changed();
}

void IniDocument::Parse(std::wstring_view text) { Parse(text, {}); }

void IniDocument::Parse(std::wstring_view text, std::wstring_view packedSection) {
  // Parsing replaces the whole document, packed records included.
  Clear();
  std::shared_ptr<PackedRecords> packed;
  if (!packedSection.empty()) packed = std::make_shared<PackedRecords>();
  bool packing = false;  // the current section is the packed one
  Section* current = nullptr;
  bool ignoring = true;  // lines before the first section are ignored
  size_t pos = 0;
  // The next CR and the next LF, each found by the library's character
  // search and looked for again only once passed: find_first_of would test
  // every character against both.
  size_t nextCr = text.find(L'\r'), nextLf = text.find(L'\n');
  // The `<=` also processes a final line that has no line ending.
  while (pos <= text.size()) {
    if (nextCr < pos) nextCr = text.find(L'\r', pos);
    if (nextLf < pos) nextLf = text.find(L'\n', pos);
    size_t end = std::min(nextCr, nextLf);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view raw = text.substr(pos, end - pos);
    // A CRLF pair ends one line, and a lone CR or LF also ends a line: "a\r\nb\rc" gives "a", "b",
    // "c". `npos` is the largest value, so `min` picks whichever ending is found.
    if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
    pos = end + 1;

    const std::wstring_view line = Trimmed(raw);
    if (line.empty() || line[0] == L';') continue;
    if (line.front() == L'[' && line.back() == L']') {
      // "[ Main ]" names the section "Main"; a repeated name keeps the first section and drops
      // every line of the repeat.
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
        packing = packed && EqualsNoCase(name, packedSection);
      }
      continue;
    }
    if (ignoring || current == nullptr) continue;
    const size_t eq = line.find(L'=');
    // A line without "=" becomes a key without a value (`hasValue` false), written back as the
    // bare key.
    const std::wstring_view key = eq == std::wstring_view::npos ? line : Trimmed(line.substr(0, eq));
    auto& idx = index_.back();
    // A record is held compactly unless an entry of its key came before it
    // (that entry then comes first, as a first occurrence must): the packed
    // records are written and unpacked before the section's entries.
    if (packing && eq != std::wstring_view::npos) {
      const std::wstring_view value = Trimmed(line.substr(eq + 1));
      const auto number = RecordNumber(key);
      // Only the entries are checked here, so a number repeated among the records is packed again;
      // `Finish` orders such repeats by line.
      if (number && idx.Find(current->entries, key) == npos && packed->Add(*number, value)) continue;
    }
    // Repeated keys are kept as entries so that `Serialize` writes them back, but only the first
    // is indexed.
    const bool first = idx.Find(current->entries, key) == npos;  // the first occurrence wins
    if (eq == std::wstring_view::npos) current->entries.push_back(Entry{std::wstring(key), std::wstring(), false});
    else current->entries.push_back(Entry{std::wstring(key), std::wstring(Trimmed(line.substr(eq + 1))), true});
    if (first) idx.Add(current->entries, current->entries.size() - 1);
  }
  // With no records, the packed section stays ordinary entries and `PackedIn` never matches.
  if (packed && packed->Count() > 0) {
    packed->Finish();
    packed_ = std::move(packed);
    packedSection_ = packedSection;
  }
  Changed();
}

const IniDocument::PackedRecords* IniDocument::PackedIn(std::wstring_view section) const {
  // The section name is compared ignoring case, like every other lookup.
  return packed_ && EqualsNoCase(section, packedSection_) ? packed_.get() : nullptr;
}

// The packed records become entries before the section's others, in the
// order Serialize writes them.
void IniDocument::Unpack(std::wstring_view section) {
  if (!PackedIn(section)) return;
  // The local pointer keeps the records alive while they are copied out, after the document has
  // already stopped treating the section as packed.
  const std::shared_ptr<const PackedRecords> packed = std::move(packed_);
  const std::wstring name = std::move(packedSection_);
  packed_.reset();
  packedSection_.clear();
  Section& s = EnsureSection(name);
  Entries entries;
  packed->ForEach([&](uint32_t number, std::wstring value) { entries.push_back(Entry{ToText(number), std::move(value), true}); });
  for (auto& e : s.entries) entries.push_back(std::move(e));
  s.entries = std::move(entries);
  // Records precede the old entries, so after reindexing a record shadows a later entry of the
  // same key, as reads saw it before unpacking.
  ReindexSection(static_cast<size_t>(&s - sections_.data()));
}

std::wstring IniDocument::Serialize() const {
  std::wstring out;
  SerializeTo([&](std::wstring_view piece) { out += piece; });
  return out;
}

void IniDocument::SerializeTo(const std::function<void(std::wstring_view)>& write) const {
  SerializeTo(write, {}, {});
}

namespace {

// The lines of packed records, before the section's entries.
template <typename Records>
void WriteRecords(const Records& records, const std::function<void(std::wstring_view)>& write) {
  records.ForEach([&](uint32_t number, const std::wstring& value) {
    write(ToText(number));
    write(L"=");
    write(value);
    write(L"\r\n");
  });
}

}  // namespace

void IniDocument::SerializeTo(const std::function<void(std::wstring_view)>& write, std::wstring_view section,
                              const std::function<void()>& more) const {
  bool first = true;
  auto head = [&](std::wstring_view name) {
    // Sections are separated by one blank line and each line ends in CRLF:
    // "[A]\r\nk=v\r\n\r\n[B]\r\n".
    if (!first) write(L"\r\n");
    first = false;
    write(L"[");
    write(name);
    write(L"]\r\n");
  };
  // Without `more` there is nothing to append; otherwise it follows the matching section's lines,
  // or, when no section matches, goes under a new header at the end.
  bool extended = !more;
  for (const auto& s : sections_) {
    head(s.name);
    if (const PackedRecords* packed = PackedIn(s.name)) WriteRecords(*packed, write);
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
  // Ordinary entries only; the pointer refers into the section's entry vector, so it is valid only
  // until that section's entries change.
  const size_t e = index_[s].Find(sections_[s].entries, key);
  return e == npos ? nullptr : &sections_[s].entries[e].value;
}

std::wstring IniDocument::ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view fallback) const {
  // Records are searched first; a key was only packed when no entry of it came earlier, so this
  // matches line order.
  if (const PackedRecords* packed = PackedIn(section)) {
    std::wstring value;
    if (const auto number = RecordNumber(key); number && packed->Find(*number, &value)) return value;
  }
  const std::wstring* v = Find(section, key);
  return v ? *v : std::wstring(fallback);
}

int32_t IniDocument::ReadInteger(std::wstring_view section, std::wstring_view key, int32_t fallback) const {
  // In the packed section the value is copied through `ReadString`; a value that `ParseInt32`
  // rejects also gives `fallback`.
  if (PackedIn(section)) {
    if (!KeyExists(section, key)) return fallback;
    auto parsed = ParseInt32(ReadString(section, key));
    return parsed ? *parsed : fallback;
  }
  const std::wstring* v = Find(section, key);
  if (!v) return fallback;
  auto parsed = ParseInt32(*v);
  return parsed ? *parsed : fallback;
}

bool IniDocument::ReadBool(std::wstring_view section, std::wstring_view key, bool fallback) const {
  // Any nonzero integer is true: "2" gives true, while "yes" gives `fallback`.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool IniDocument::KeyExists(std::wstring_view section, std::wstring_view key) const {
  if (const PackedRecords* packed = PackedIn(section))
    if (const auto number = RecordNumber(key); number && packed->Find(*number, nullptr)) return true;
  return Find(section, key) != nullptr;
}

bool IniDocument::SectionExists(std::wstring_view section) const { return FindSectionIndex(section) != npos; }

std::vector<std::wstring> IniDocument::KeyNames(std::wstring_view section) const {
  std::vector<std::wstring> out;
  if (const Section* s = GetSection(section)) {
    out.reserve(s->entries.size());
    // Every entry key in line order, repeats and bare keys included.
    for (const auto& e : s->entries) out.push_back(e.key);
  }
  return out;
}

size_t IniDocument::KeyCount(std::wstring_view section) const {
  const Section* s = GetSection(section);
  const PackedRecords* packed = PackedIn(section);
  // Repeated keys and packed records are all counted.
  return (s ? s->entries.size() : 0) + (packed ? packed->Count() : 0);
}

IniDocument::Section& IniDocument::EnsureSection(std::wstring_view section) {
  size_t s = FindSectionIndex(section);
  if (s != npos) return sections_[s];
  // A new section also gets its empty entry index, keeping `index_` parallel. The returned
  // reference may move when later sections are added.
  sections_.emplace_back(std::wstring(section));
  sectionIndex_.Add(sections_, sections_.size() - 1);
  index_.emplace_back();
  return sections_.back();
}

void IniDocument::WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  Changed();
  // Unpacking first means a packed record can no longer shadow the entry written here.
  Unpack(section);
  Section& s = EnsureSection(section);
  const size_t si = static_cast<size_t>(&s - sections_.data());
  auto& idx = index_[si];
  const size_t found = idx.Find(s.entries, key);
  // Only the first occurrence is updated; later repeats stay as they were.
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
  Unpack(section);
  size_t s = FindSectionIndex(section);
  if (s == npos) return;
  auto& entries = sections_[s].entries;
  // One pass that closes the gaps, not one erase (and shift) per entry: a
  // damaged file may repeat a key thousands of times.
  const auto kept =
      std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return EqualsNoCase(e.key, key); });
  const bool removed = kept != entries.end();
  entries.erase(kept, entries.end());
  // The revision changes only when an entry was actually removed.
  if (removed) {
    ReindexSection(s);
    Changed();
  }
}

void IniDocument::EraseSection(std::wstring_view section) {
  if (PackedIn(section)) {
    packed_.reset();
    packedSection_.clear();
    Changed();
  }
  size_t s = FindSectionIndex(section);
  if (s == npos) return;
  sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(s));
  index_.erase(index_.begin() + static_cast<std::ptrdiff_t>(s));
  // Erasing shifts the positions of later sections, so the section index is rebuilt; the
  // per-section entry indexes refer only to their own entries and stay valid.
  ReindexAll();
  Changed();
}

}  // namespace ek
