// An INI document held in memory: the configuration, the language files, the
// uninstall information file. Sections and keys keep their file order;
// names compare without regard to case. Pure: no platform header.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"

namespace ek {

class IniDocument {
 public:
  struct Entry {
    std::wstring key;
    std::wstring value;
    bool hasValue = true;  // a line without "=" carries a name only
  };
  // In blocks, not one array: a list of thousands of entries grows without
  // copying itself into an ever larger array (and holding both meanwhile),
  // and what Find returns stays where it is while entries are added.
  using Entries = std::deque<Entry>;
  struct Section {
    std::wstring name;
    Entries entries;

    Section() = default;
    explicit Section(std::wstring sectionName) : name(std::move(sectionName)) {}
    Section(const Section&) = default;
    Section& operator=(const Section&) = default;
    // Declared noexcept: std::deque's own move is not (it allocates), so a
    // vector of sections would copy every entry of every section each time
    // it grows. A failed allocation ends the program here as it would in
    // the deque's own move assignment, which is noexcept.
    Section(Section&& other) noexcept : name(std::move(other.name)), entries(std::move(other.entries)) {}
    Section& operator=(Section&& other) noexcept = default;
  };

  IniDocument() = default;
  IniDocument(const IniDocument&) = default;
  IniDocument& operator=(const IniDocument&) = default;
  // A document moved from is empty, with a revision of its own.
  IniDocument(IniDocument&& other) noexcept;
  IniDocument& operator=(IniDocument&& other) noexcept;

  // Reading rules: lines trimmed; empty and ";" lines skipped; "[name]" opens a
  // section (a repeated section's lines are ignored); lines before the first
  // section are ignored; "key=value" split at the first "=", both trimmed.
  void Parse(std::wstring_view text);
  // The same, with the entries of one section whose keys are record numbers
  // ("0", "1", ... written as ToText writes them) held compactly: a typical
  // record takes a fifth of the memory. They are read through ReadString,
  // ReadInteger, ReadBool, KeyExists and KeyCount (not Find,
  // GetSection, KeyNames or Sections) and written by Serialize before the
  // section's other entries; a change to the section holds them as entries
  // again.
  void Parse(std::wstring_view text, std::wstring_view packedSection);
  // Lines joined with CR LF, a blank line between sections.
  [[nodiscard]] std::wstring Serialize() const;
  // The same text in pieces, in order: a large document is written without
  // being held a second time as one text.
  void SerializeTo(const std::function<void(std::wstring_view)>& write) const;
  // The same, with `more` called right after the entries of the named
  // section to write further lines of it (at the end, under its name, when
  // the document has no such section).
  void SerializeTo(const std::function<void(std::wstring_view)>& write, std::wstring_view section,
                   const std::function<void()>& more) const;
  void Clear();

  [[nodiscard]] const std::wstring* Find(std::wstring_view section, std::wstring_view key) const;
  [[nodiscard]] std::wstring ReadString(std::wstring_view section, std::wstring_view key, std::wstring_view fallback = {}) const;
  // Signed 32-bit decimal, or hexadecimal after "$" / "0x"; fallback otherwise.
  [[nodiscard]] int32_t ReadInteger(std::wstring_view section, std::wstring_view key, int32_t fallback) const;
  // Integer read with default 0 or 1; any non-zero number is true.
  [[nodiscard]] bool ReadBool(std::wstring_view section, std::wstring_view key, bool fallback) const;
  [[nodiscard]] bool KeyExists(std::wstring_view section, std::wstring_view key) const;
  [[nodiscard]] bool SectionExists(std::wstring_view section) const;
  [[nodiscard]] std::vector<std::wstring> KeyNames(std::wstring_view section) const;
  [[nodiscard]] size_t KeyCount(std::wstring_view section) const;
  [[nodiscard]] const Section* GetSection(std::wstring_view section) const;
  [[nodiscard]] const std::vector<Section>& Sections() const { return sections_; }
  // Changes with every change of the document, to a number that no other
  // state of any document has had: what is derived from a document can be
  // kept as long as its address and revision stay the same.
  [[nodiscard]] uint64_t Revision() const { return revision_; }

  void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  void WriteInteger(std::wstring_view section, std::wstring_view key, int64_t value);
  void WriteBool(std::wstring_view section, std::wstring_view key, bool value);
  void DeleteKey(std::wstring_view section, std::wstring_view key);
  void EraseSection(std::wstring_view section);

 private:
  // Names without regard to case, to the first item with each (a section's
  // entries by key, the sections by name): an open-addressing table of item
  // numbers that finds the name in the items themselves, four bytes a slot
  // (a node per name with a folded copy of it would weigh more than many a
  // short entry, and a lookup would fold the name it is given into a new
  // string first).
  class NameIndex {
   public:
    template <typename Items>
    [[nodiscard]] size_t Find(const Items& items, std::wstring_view name) const;
    // Indexes items[i], whose name is not indexed yet.
    template <typename Items>
    void Add(const Items& items, size_t i);
    // Indexes every item again; of equal names the first counts.
    template <typename Items>
    void Rebuild(const Items& items);

   private:
    template <typename Items>
    void Grow(const Items& items);
    std::vector<uint32_t> slots_;  // item number + 1; 0 is free
    size_t count_ = 0;
  };
  [[nodiscard]] Section* FindSectionMutable(std::wstring_view section);
  [[nodiscard]] size_t FindSectionIndex(std::wstring_view section) const;
  Section& EnsureSection(std::wstring_view section);
  void ReindexSection(size_t s);
  void ReindexAll();

  void Changed();
  class PackedRecords;
  [[nodiscard]] const PackedRecords* PackedIn(std::wstring_view section) const;
  void Unpack(std::wstring_view section);

  std::vector<Section> sections_;
  std::vector<NameIndex> index_;  // per section, its entries by key
  NameIndex sectionIndex_;        // the sections by name
  uint64_t revision_ = 0;  // 0: empty, never changed
  // Not changed once parsed: copies of the document share them.
  std::shared_ptr<const PackedRecords> packed_;
  std::wstring packedSection_;
};

}  // namespace ek
