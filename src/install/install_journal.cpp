#include "install/install_journal.h"

#include <optional>
#include <unordered_set>

#include "actions/process_launch.h"
#include "base/ini_document.h"
#include "base/result.h"
#include "base/text.h"
#include "base/uninstall_entries.h"
#include "config/utilities.h"
#include "core/setup_log.h"
#include "core/setup_state.h"
#include "core/uninstall_journal.h"
#include "install/data_archive.h"
#include "install/folder_tree.h"
#include "install/uninstall_info.h"
#include "platform/file_system.h"
#include "platform/private_folder.h"
#include "platform/process.h"

namespace ek {
namespace {

// The picture of the information file when the journal starts, with what
// the journal is for in its own section; then the changes, which the running
// setup holds open for writing: a journal that can be opened for writing
// has lost its setup.
constexpr std::wstring_view kPictureName = L"ekjournal.ini";
constexpr std::wstring_view kChangesName = L"ekjournal.log";
constexpr std::wstring_view kJournalSection = L"ekjournal";
// In the changes: "file=" and "folder=" name what is about to be made;
// "ahead=" names a file made ahead of its turn until "done=" settles it.
constexpr std::wstring_view kAheadSection = L"ekahead";
constexpr std::wstring_view kGuidKey = L"GUID";
constexpr std::wstring_view kUpdateKey = L"Update";
constexpr std::wstring_view kInformationFileKey = L"InformationFile";
constexpr std::wstring_view kInstallDirKey = L"InstallDir";

std::wstring InFolder(const std::wstring& folder, std::wstring_view name) { return folder + L"\\" + std::wstring(name); }

class Journal {
 public:
  bool Open() const { return changes_.IsOpen(); }

  void Start(const std::wstring& folder, const std::wstring& header, const IniDocument& info) {
    folder_ = folder;
    // Without its journal the installation goes on as it always could; only
    // a kill would then leave its traces.
    if (!WriteInformationFile(InFolder(folder, kPictureName), info, header)) return;
    if (!changes_.Create(InFolder(folder, kChangesName))) return;
    lastSection_.clear();
    pending_.clear();
  }

  void Add(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
    if (!Open()) return;
    if (section != lastSection_) {
      pending_ += L"[";
      pending_ += section;
      pending_ += L"]\r\n";
      lastSection_ = section;
    }
    pending_ += key;
    pending_ += L"=";
    pending_ += value;
    pending_ += L"\r\n";
    if (!batch_) Flush();
  }

  void Flush() {
    if (!Open() || pending_.empty()) return;
    const std::string bytes = WideToUtf8(pending_);
    pending_.clear();
    // A journal that cannot be written only weakens the recovery after a kill.
    Ignore(changes_.Write(bytes.data(), bytes.size()));
  }

  void Batch(bool batch) {
    batch_ = batch;
    if (!batch) Flush();
  }

  // The information file that this installation wrote to mark its folder.
  std::wstring mark;

  void End() {
    mark.clear();  // replaced by the installed information file, or gone with the roll-back
    if (!Open()) return;
    changes_.Close();
    Ignore(platform::DeleteFileAt(InFolder(folder_, kChangesName)));
    Ignore(platform::DeleteFileAt(InFolder(folder_, kPictureName)));
    pending_.clear();
  }

 private:
  std::wstring folder_;
  platform::File changes_;
  std::wstring pending_;      // written with the next flush
  std::wstring lastSection_;  // the section of the last line written or pending
  bool batch_ = false;
};

Journal g_journal;

void Observe(std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  g_journal.Add(section, key, value);
}

// ---- the recovery ------------------------------------------------------------
//
// A journal lies in a folder that other programs may write: the user's own,
// and, for a setup deployed as SYSTEM, every user's. Nothing in it is taken
// on trust. It is acted upon only in a folder that nobody but the user,
// SYSTEM and the administrators can write; it may touch only files and
// folders below the installation folder it names, and only when that folder
// holds this product's information file; and no program is ever started
// from its folder: the roll-back is done by the uninstaller of this setup's
// own package.

// A journal larger than this was not written by an installation.
constexpr uint64_t kMaxJournalBytes = 256ull * 1024 * 1024;

struct Interrupted {
  std::wstring folder;
  platform::File changes;  // held while it is completed: no other setup takes it meanwhile
  IniDocument picture;     // the information file as the installation started
  IniDocument added;       // the list entries it added until it died
  std::wstring fileAhead, folderAhead;
  std::unordered_set<std::wstring> filesHandedOver;  // not settled when the setup died
  std::wstring mark;       // the information file that it wrote to mark its folder
  std::wstring guid, informationFile, installDir;
  bool update = false;
};

// Applies the lines of the changes. The last line may have been cut by the
// kill: a line counts only with its line break.
void Replay(std::wstring_view text, Interrupted& j) {
  std::wstring section;
  size_t pos = 0;
  while (true) {
    const size_t end = text.find(L"\r\n", pos);
    if (end == std::wstring_view::npos) break;
    const std::wstring_view line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
      section = std::wstring(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos || section.empty()) continue;
    const std::wstring_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (section == kAheadSection) {
      if (key == L"file") j.fileAhead = value;
      else if (key == L"folder") j.folderAhead = value;
      else if (key == L"mark") j.mark = value;
      else if (key == L"ahead") j.filesHandedOver.insert(std::wstring(value));
      else if (key == L"done") j.filesHandedOver.erase(std::wstring(value));
    } else {
      j.added.WriteString(section, key, value);
    }
  }
}

// The journal of a setup that has died, or nothing: no journal, one that a
// running setup holds, or one that cannot be read.
std::optional<Interrupted> ReadInterrupted(const std::wstring& folder) {
  Interrupted j;
  j.folder = folder;
  if (!j.changes.OpenReadWrite(InFolder(folder, kChangesName))) return std::nullopt;
  platform::File picture;
  if (!picture.OpenRead(InFolder(folder, kPictureName))) return std::nullopt;
  const uint64_t pictureSize = picture.Size(), size = j.changes.Size();
  if (pictureSize > kMaxJournalBytes || size > kMaxJournalBytes) return std::nullopt;
  std::string bytes(static_cast<size_t>(pictureSize), '\0');
  if (pictureSize && !picture.ReadAt(0, bytes.data(), bytes.size())) return std::nullopt;
  picture.Close();
  j.picture.Parse(DecodeText(bytes, TextEncoding::Utf8, &platform::AnsiToWide).text);
  j.guid = j.picture.ReadString(kJournalSection, kGuidKey);
  j.update = j.picture.ReadBool(kJournalSection, kUpdateKey, false);
  j.informationFile = j.picture.ReadString(kJournalSection, kInformationFileKey);
  // Journals of earlier setups name only the information file, which lies
  // in the installation folder.
  j.installDir =
      StripTrailingBackslash(j.picture.ReadString(kJournalSection, kInstallDirKey, FolderPart(j.informationFile)));
  j.picture.EraseSection(kJournalSection);
  bytes.assign(static_cast<size_t>(size), '\0');
  if (size && !j.changes.ReadAt(0, bytes.data(), bytes.size())) return std::nullopt;
  Replay(Utf8ToWide(bytes), j);
  return j;
}

// Whether the installation recorded anything that a roll-back would undo.
bool HasListEntries(const IniDocument& info) {
  for (const auto& section : info.Sections()) {
    if (EqualsNoCase(section.name, uninstall::kGeneral) || EqualsNoCase(section.name, uninstall::kMessages) ||
        EqualsNoCase(section.name, uninstall::kUpdater))
      continue;
    if (!section.entries.empty()) return true;
  }
  return false;
}

bool Inside(const std::wstring& path, const std::wstring& folder) {
  return uninstall::IsSafePath(path) && uninstall::IsBelow(path, folder);
}

// Why the journal's installation folder is not to be touched; empty when it
// is this product's: a plain folder that holds the product's information
// file.
std::wstring InstallationFolderDoubt(const Interrupted& j, const std::wstring& guid) {
  if (!uninstall::IsSafeFolder(j.installDir) || !Inside(j.informationFile, j.installDir))
    return L"it names no installation folder";
  bool ok = false;
  const DecodedText text = platform::ReadTextFile(ExtendedPath(j.informationFile), TextEncoding::Utf8, &ok);
  IniDocument installed;
  if (ok) installed.Parse(text.text);
  if (!ok || !EqualsNoCase(Trim(installed.ReadString(uninstall::kGeneral, uninstall::key::kGuid)), guid))
    return L"its installation folder holds no information file of this product: " + j.installDir;
  return {};
}

// What the roll-back or the record may act upon: the files and folders
// below the installation folder. Commands, programs to end, registry, INI
// and environment entries are left out: the uninstaller would otherwise
// run or change what a forged journal names. Entries `to` holds already are
// not added twice; `skipped` counts the entries left out.
void CopyEntriesInside(const IniDocument& from, const std::wstring& installDir, IniDocument& to, size_t& skipped) {
  for (const auto& section : from.Sections()) {
    const bool files = EqualsNoCase(section.name, uninstall::kFiles.section);
    const bool folders = EqualsNoCase(section.name, uninstall::kFolders.section);
    if (EqualsNoCase(section.name, uninstall::kGeneral) || EqualsNoCase(section.name, uninstall::kMessages) ||
        EqualsNoCase(section.name, uninstall::kUpdater))
      continue;
    if (!files && !folders) {
      skipped += section.entries.size();
      continue;
    }
    std::unordered_set<std::wstring> listed;  // folded: an update's lists hold every file of the product
    if (const auto* existing = to.GetSection(section.name))
      for (const auto& l : existing->entries) listed.insert(FoldCase(StripTrailingBackslash(l.value)));
    int64_t next = NextListKey(to, section.name);
    for (const auto& e : section.entries) {
      if (e.value.empty()) continue;
      const std::wstring path = StripTrailingBackslash(e.value);
      if (!Inside(path, installDir) && !(folders && EqualsNoCase(path, installDir))) {
        ++skipped;
        continue;
      }
      if (listed.insert(FoldCase(path)).second) to.WriteString(section.name, ToText(next++), path);
    }
  }
}

// The roll-back of a new installation, by the uninstaller of this setup's
// own package, in a folder of this setup's own. The mark of the
// installation folder goes first, so that its folders can go too.
bool RollBack(const IniDocument& info, const std::wstring& mark) {
  const std::wstring folder = State().SetupTempDir + L"\\ekrecovery";
  const std::wstring uninstaller = folder + L"\\Uninstall.exe";
  if (!platform::CreateDirectoryOne(folder) && !platform::DirectoryExists(folder)) return false;
  const bool ready = WriteInformationFile(folder + L"\\" + std::wstring(uninstall::kInfoFileName), info) &&
                     UnpackOwnUninstaller(uninstaller);
  if (ready) {
    if (!mark.empty()) Ignore(platform::DeleteFileAt(ExtendedPath(mark)));  // what stays keeps its folder
    RunProcess(nullptr, uninstaller, L"/T /S /R", platform::kSwShowNormal, true, false, true);
  }
  DeleteFolderTree(folder);
  return ready;
}

// `held` is the journal's folder, let go of only to be removed.
void Complete(Interrupted& j, const std::wstring& guid, platform::HeldFolder& held) {
  const bool something = !j.fileAhead.empty() || !j.folderAhead.empty() || !j.filesHandedOver.empty() ||
                         HasListEntries(j.picture) || HasListEntries(j.added);
  if (something) {
    const std::wstring doubt = InstallationFolderDoubt(j, guid);
    if (!doubt.empty()) {
      WriteLog(L"Interrupted installation left alone: " + j.folder + L" (" + doubt + L")");
      return;
    }
  }
  size_t skipped = 0;
  // The files being written when the setup died are cut short: they go,
  // whatever the lists say, so that no run keeps one for a complete file.
  const auto removeCut = [&](const std::wstring& path) {
    if (!Inside(path, j.installDir)) {
      ++skipped;
      return;
    }
    const std::wstring file = ExtendedPath(path);
    if (platform::IsReadOnly(file)) Ignore(platform::SetAttributes(file, platform::kAttrNormal));
    Ignore(platform::DeleteFileAt(file));  // what cannot go is replaced by the new installation
  };
  if (!j.fileAhead.empty()) removeCut(j.fileAhead);
  for (const auto& file : j.filesHandedOver) removeCut(file);
  // A folder made but not yet recorded: listed, it goes when it is empty.
  if (!j.folderAhead.empty())
    j.added.WriteString(uninstall::kFolders.section, ToText(NextListKey(j.added, uninstall::kFolders.section)),
                        j.folderAhead);
  if (j.update) {
    // An aborted update stays installed: its information file, as it is on
    // disk, gains the files and folders that the update had added.
    bool ok = false;
    const DecodedText text = platform::ReadTextFile(ExtendedPath(j.informationFile), TextEncoding::Utf8, &ok);
    IniDocument installed;
    installed.Parse(text.text);
    CopyEntriesInside(j.added, j.installDir, installed, skipped);
    if (ok && WriteInformationFile(ExtendedPath(j.informationFile), installed))
      WriteLog(L"Interrupted update recorded: " + j.informationFile);
  } else if (HasListEntries(j.picture) || HasListEntries(j.added)) {
    IniDocument inside;
    for (const std::wstring_view key : {uninstall::key::kAppName, uninstall::key::kAppVersion, uninstall::key::kGuid,
                                        uninstall::key::kX64, uninstall::key::kInstallDir}) {
      if (const std::wstring* value = j.picture.Find(uninstall::kGeneral, key))
        inside.WriteString(uninstall::kGeneral, key, *value);
    }
    CopyEntriesInside(j.picture, j.installDir, inside, skipped);
    CopyEntriesInside(j.added, j.installDir, inside, skipped);
    // Only the mark that the killed installation wrote itself: an information
    // file that was there before belongs to an installation that stays.
    const bool marked = !j.mark.empty() && EqualsNoCase(j.mark, j.informationFile);
    const bool rolledBack = RollBack(inside, marked ? j.informationFile : std::wstring());
    WriteLog(std::wstring(rolledBack ? L"Interrupted installation rolled back: "
                                     : L"Interrupted installation could not be rolled back: ") +
             j.folder);
  }
  if (skipped)
    WriteLog(L"Interrupted installation: entries outside " + j.installDir + L" left as they are: " + ToText(skipped));
  j.changes.Close();
  held.Release();
  DeleteFolderTree(j.folder);
}

}  // namespace

void StartInstallJournal() {
  auto& s = State();
  if (!s.UninstallIni || s.SetupTempDir.empty()) return;
  std::wstring picture = L"[" + std::wstring(kJournalSection) + L"]\r\n";
  picture += std::wstring(kGuidKey) + L"=" + InformationFileGuid() + L"\r\n";
  picture += std::wstring(kUpdateKey) + L"=" + BoolText(s.UpdateMode) + L"\r\n";
  picture += std::wstring(kInformationFileKey) + L"=" + InstalledInfoFilePath() + L"\r\n";
  picture += std::wstring(kInstallDirKey) + L"=" + s.InstallDir + L"\r\n";
  picture += L"\r\n";
  g_journal.Start(s.SetupTempDir, picture, *s.UninstallIni);
  if (g_journal.Open()) ObserveListChanges(&Observe);
}

std::vector<std::wstring> MarkInstallationFolder() {
  auto& s = State();
  std::vector<std::wstring> made;
  if (s.UpdateMode || !s.CreateUninstaller || !s.UninstallIni || !g_journal.Open()) return made;
  const std::wstring path = InstalledInfoFilePath();
  // A folder that holds an information file is marked already (a later
  // installation of the product replaces it at its end) or is not this
  // product's to mark.
  if (!uninstall::IsSafePath(path) || platform::FileExists(ExtendedPath(path))) return made;
  const auto failed = CreateJournaledFolders(path, [&](const std::wstring& folder) {
    made.push_back(folder);
    AddToUninstallList(uninstall::kFolders, {folder});
  });
  if (failed) return made;  // the file stage meets the folder again and tells
  // Named first: a kill right after the writing leaves no mark unknown.
  g_journal.Add(kAheadSection, L"mark", path);
  g_journal.Flush();
  g_journal.mark = path;
  Ignore(WriteInstallationInformation(ExtendedPath(path)));  // unmarked, a kill is only not recovered
  return made;
}

void RemoveInstallationMark() {
  if (g_journal.mark.empty()) return;
  Ignore(platform::DeleteFileAt(ExtendedPath(g_journal.mark)));  // what stays keeps its folder, as any file would
  g_journal.mark.clear();
}

void BatchInstallJournal(bool batch) { g_journal.Batch(batch); }

void JournalFileAhead(const std::wstring& path) {
  g_journal.Add(kAheadSection, L"file", path);
  g_journal.Flush();
}

void JournalFileHandedOver(const std::wstring& path) {
  g_journal.Add(kAheadSection, L"ahead", path);
  g_journal.Flush();
}

void JournalFileSettled(const std::wstring& path) { g_journal.Add(kAheadSection, L"done", path); }

void JournalFolderAhead(const std::wstring& path) {
  g_journal.Add(kAheadSection, L"folder", path);
  g_journal.Flush();
}

std::optional<std::wstring> CreateJournaledFolders(const std::wstring& path,
                                                   const std::function<void(const std::wstring&)>& created) {
  return CreateMissingFolders(path, FolderScanStart(path), &JournalFolderAhead, created);
}

void EndInstallJournal() {
  ObserveListChanges(nullptr);
  g_journal.Batch(false);
  g_journal.End();
}

void RecoverInterruptedInstallations() {
  const auto& s = State();
  const std::wstring temp = GetTempFolder();
  const std::wstring guid = Trim(InformationFileGuid());
  if (temp.empty() || guid.empty()) return;
  for (int n = 0; n <= 20; ++n) {
    const std::wstring folder = temp + L"\\EKTMP" + ToText(n);
    if (EqualsNoCase(folder, s.SetupTempDir) || !platform::FileExists(InFolder(folder, kChangesName))) continue;
    // Held until it is done with: the folder judged is the folder read.
    platform::HeldFolder held;
    const platform::FolderTrust trust = held.Open(folder);
    if (trust != platform::FolderTrust::Private) {
      WriteLog(L"Interrupted installation left alone: " + folder + L" (the folder is " +
               platform::FolderTrustText(trust) + L")");
      continue;
    }
    auto j = ReadInterrupted(folder);
    if (j && EqualsNoCase(Trim(j->guid), guid)) Complete(*j, guid, held);
  }
}

}  // namespace ek
