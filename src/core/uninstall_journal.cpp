#include "core/uninstall_journal.h"

#include <algorithm>
#include <optional>

#include "base/record_list.h"
#include "base/text.h"
#include "core/setup_state.h"
#include "platform/file_system.h"

namespace ek {
namespace {

ListChangeObserver g_observer = nullptr;

void WriteEntry(IniDocument& ini, std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  ini.WriteString(section, key, value);
  if (g_observer) g_observer(section, key, value);
}

// The file list's entries after the first few hundred of this installation,
// as the lines of the information file, in a file of the setup's temporary
// folder that no other program can open while the setup holds it (and that
// goes when it is closed). Without the folder, or when the file cannot be
// made, they stay in the document; when a write to it fails, the lines that
// did not reach it are kept in memory and later entries stay in the
// document (the uninstaller reads a list by its numbers, not by its order).
class FileListSpill {
 public:
  static constexpr int64_t kKeptInMemory = 256;

  // Whether the spill took the entry (into its buffer or its file). A file
  // that could not be made or written is not tried again for the document.
  bool Add(const IniDocument& document, std::wstring_view key, std::wstring_view value) {
    if (document_ != &document || (Usable() && ListSize(document) != listed_)) Start(document);
    if (!Usable()) return false;
    buffer_.append(key).append(L"=").append(value).append(L"\r\n");
    if (buffer_.size() >= kBufferChars) Flush();
    return true;
  }

  // The lines so far, from the file and from memory; false when the file
  // could not be read back.
  bool Replay(const std::function<void(std::wstring_view)>& write) {
    Flush();
    if (!file_.Seek(0)) return false;
    std::wstring chunk(kBufferChars, L'\0');
    size_t held = 0;            // the start of a line cut at the chunk's end
    uint64_t left = onDisk_;    // what a failed write left beyond it is not read
    for (;;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>((chunk.size() - held) * sizeof(wchar_t), left));
      const auto got = want ? file_.Read(chunk.data() + held, want) : std::optional<size_t>(0);
      if (!got || *got % sizeof(wchar_t)) return false;
      left -= *got;
      const size_t end = held + *got / sizeof(wchar_t);
      if (end == held) break;
      // Whole lines; a line longer than the chunk is cut, but never between
      // the two halves of a character.
      const size_t cut = std::wstring_view(chunk.data(), end).rfind(L'\n');
      size_t whole = cut == std::wstring_view::npos ? (end == chunk.size() ? end : 0) : cut + 1;
      if (cut == std::wstring_view::npos && whole > 0 && IsHighSurrogate(chunk[whole - 1])) --whole;
      write(std::wstring_view(chunk.data(), whole));
      held = end - whole;
      std::copy(chunk.begin() + static_cast<ptrdiff_t>(whole), chunk.begin() + static_cast<ptrdiff_t>(end), chunk.begin());
    }
    if (held) write(std::wstring_view(chunk.data(), held));
    write(stranded_);
    return failed_ || file_.Seek(onDisk_);
  }

  // Lines of this document wait in the spill. Its list's own entries stay
  // as they were when the first line went there (until a write failed): a
  // document that has other ones is another at the same address.
  [[nodiscard]] bool Holds(const IniDocument& document) const {
    return document_ == &document && file_.IsOpen() && (failed_ || ListSize(document) == listed_);
  }

  void Drop() {
    file_.Close();
    buffer_ = std::wstring();
    stranded_ = std::wstring();
    document_ = nullptr;
    onDisk_ = 0;
    failed_ = false;
  }

 private:
  static constexpr size_t kBufferChars = 32 * 1024;

  static bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
  [[nodiscard]] bool Usable() const { return file_.IsOpen() && !failed_; }

  void Start(const IniDocument& document) {
    Drop();
    document_ = &document;
    listed_ = ListSize(document);
    const std::wstring& folder = State().SetupTempDir;
    if (folder.empty()) return;
    for (int n = 0; n < 8 && !file_.IsOpen(); ++n)
      if (!file_.CreateTemporary(folder + L"\\eklist" + ToText(n) + L".tmp")) file_.Close();
  }

  void Flush() {
    if (buffer_.empty() || failed_) return;
    const size_t bytes = buffer_.size() * sizeof(wchar_t);
    if (!file_.Write(buffer_.data(), bytes)) {
      failed_ = true;
      stranded_ = std::move(buffer_);
      buffer_ = std::wstring();
      return;
    }
    onDisk_ += bytes;
    buffer_.clear();
  }

  static size_t ListSize(const IniDocument& document) {
    const IniDocument::Section* list = document.GetSection(uninstall::kFiles.section);
    return list ? list->entries.size() : 0;
  }

  const IniDocument* document_ = nullptr;
  size_t listed_ = 0;
  platform::File file_;
  std::wstring buffer_;
  std::wstring stranded_;  // the lines of the write that failed
  uint64_t onDisk_ = 0;    // bytes written whole
  bool failed_ = false;
};

FileListSpill g_spill;

}  // namespace

void SetUninstallInformation(std::unique_ptr<IniDocument> info) {
  g_spill.Drop();
  State().UninstallIni = std::move(info);
}

void DropUninstallInformation() {
  g_spill.Drop();
  State().UninstallIni.reset();
}

bool SerializeUninstallInformation(const std::function<void(std::wstring_view)>& write) {
  const auto& s = State();
  if (!s.UninstallIni) return false;
  if (!g_spill.Holds(*s.UninstallIni)) {
    s.UninstallIni->SerializeTo(write);
    return true;
  }
  bool ok = true;
  s.UninstallIni->SerializeTo(write, uninstall::kFiles.section, [&] { ok = g_spill.Replay(write); });
  return ok;
}

void ObserveListChanges(ListChangeObserver observer) { g_observer = observer; }

int64_t NextListKey(const IniDocument& doc, std::wstring_view section) {
  const IniDocument::Section* s = doc.GetSection(section);
  if (!s || s->entries.empty()) return 0;
  auto last = ParseUnsignedDecimal(s->entries.back().key);
  if (last && *last < (1ull << 62)) return static_cast<int64_t>(*last) + 1;
  return static_cast<int64_t>(s->entries.size());
}

void AddToUninstallList(std::wstring_view section, std::wstring_view value) {
  auto& s = State();
  if (!s.UninstallIni) return;
  IniDocument& ini = *s.UninstallIni;
  const bool files = EqualsNoCase(section, uninstall::kFiles.section);
  const bool values = EqualsNoCase(section, uninstall::kRegistryValues.section);
  // A line break cannot be stored on one line; it is kept as a blank.
  std::wstring v = ReplaceAll(ReplaceAll(value, L"\r\n", L" "), L"\n", L" ");
  v = ReplaceAll(v, L"\r", L" ");

  int64_t n = 0;
  if (s.UpdateMode) n = files ? s.FilesBase : values ? s.RegistryValuesBase : NextListKey(ini, section);
  if (s.UpdateMode && s.CheckUninstallDuplicates && (!s.LimitDuplicateCheck || n < 1000)) {
    for (int64_t i = 0; i < n; ++i) {
      const std::wstring* old = ini.Find(section, ToText(i));
      const std::wstring oldValue = old ? *old : std::wstring();
      const bool same = s.ExactDuplicateCompare ? oldValue == v : EqualsNoCaseAscii(oldValue, v);
      if (same) return;
    }
  }
  int64_t key;
  if (files) {
    key = s.UpdateMode ? s.FilesBase + s.FilesAdded : s.FilesAdded;
    ++s.FilesAdded;
    if (s.FilesAdded > FileListSpill::kKeptInMemory) {
      const std::wstring k = ToText(key);
      if (g_spill.Add(ini, k, v)) {
        if (g_observer) g_observer(section, k, v);
        return;
      }
    }
  } else if (values) {
    key = s.UpdateMode ? s.RegistryValuesBase + s.RegistryValuesAdded : s.RegistryValuesAdded;
    ++s.RegistryValuesAdded;
  } else {
    key = s.UpdateMode ? n : static_cast<int64_t>(ini.KeyCount(section));
  }
  WriteEntry(ini, section, ToText(key), v);
}

void KeepRegistryKey(const uninstall::RegistryKeyEntry& key) {
  auto& s = State();
  if (!s.UninstallIni || Switch(L"-nocheckregkeys")) return;
  IniDocument& ini = *s.UninstallIni;
  const std::wstring_view section = uninstall::kRegistryKeys.section;
  const IniDocument::Section* sec = ini.GetSection(section);
  if (!sec) return;
  const std::wstring path = key.Format();
  std::vector<std::wstring> emptied;
  for (const auto& e : sec->entries)
    if (!e.value.empty() && path.find(e.value) != std::wstring::npos) emptied.push_back(e.key);
  for (const auto& k : emptied) WriteEntry(ini, section, k, L"");
}

}  // namespace ek
