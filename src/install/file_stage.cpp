#include "install/file_stage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "base/file_record.h"
#include "base/path_rules.h"
#include "base/record_list.h"
#include "base/result.h"
#include "base/text.h"
#include "base/uninstall_entries.h"
#include "base/version.h"
#include "base/zip_reader.h"
#include "config/language.h"
#include "config/utilities.h"
#include "config/variables.h"
#include "core/failure_report.h"
#include "core/host.h"
#include "core/setup_log.h"
#include "core/setup_state.h"
#include "install/ahead_files.h"
#include "install/install_journal.h"
#include "install/installation.h"
#include "install/uninstall_info.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "platform/ui.h"

namespace ek {
namespace {

// The engine switches that shape the stage, read when it starts.
struct Settings {
  bool setModifyTime = true;
  bool setAttributes = true;
  bool stampCreation = false;
  bool keepExistingOutOfList = false;
  bool registerSkippedFiles = false;
  bool silentIgnoreErrors = false;

  static Settings FromSwitches() {
    auto& s = State();
    Settings st;
    st.setModifyTime = !Switch(L"-nomodifydate");
    st.setAttributes = !Switch(L"-nofileattrb");
    st.stampCreation = Switch(L"-filecreatedate");
    s.BackupFiles = Switch(L"-backupfiles");
    st.keepExistingOutOfList = Switch(L"-noremoveexistingfile");
    st.registerSkippedFiles = Switch(L"-regskippedfiles");
    st.silentIgnoreErrors = Switch(L"-silentignoreerror");
    s.CheckUninstallDuplicates = !Switch(L"-nocheckfileuninst");
    s.LimitDuplicateCheck = !Switch(L"-nochecklimit");
    s.ExactDuplicateCompare = Switch(L"-nocasesenscheck");
    return st;
  }
};

// The roll-back, in the install driver, takes the uninstaller from the
// archive that is still open.
[[noreturn]] void Abort() { EndInstallation(InstallationEnd::Kind::Abort); }


// The component choices of the options dialog: whole groups of records, or
// the records whose destination holds one of the texts.
struct ComponentExclusions {
  bool skipSource = false;
  bool skipAddon = false;
  std::vector<std::wstring> texts;  // folded

  static ComponentExclusions FromOptions() {
    const auto& o = State().Options;
    ComponentExclusions x;
    if (!o.GroupBox4.visible) return x;
    for (size_t i = 0; i < o.CheckListBox1.size(); ++i) {
      if (o.CheckListBox1[i].checked) continue;
      auto fields = SplitRecord(ReadRecord(Config(), L"Components", i));
      // The contents are a field only when another separator follows them,
      // as the options dialog reads them: a record's last text is not.
      const std::wstring v = fields.size() > 3 ? FoldCase(fields[2]) : std::wstring();
      if (v.empty()) continue;
      if (v == L"$SOURCEDIR") x.skipSource = true;
      else if (v == L"$ADDONFILES") x.skipAddon = true;
      else if (v == L"$ALLFILES" || v == L"$TOTALFILES") x.skipSource = x.skipAddon = true;
      else
        for (auto& part : Split(v, L";"))
          if (!part.empty()) x.texts.push_back(part);
    }
    return x;
  }

  // Records before `sourceFiles` are the product's files, the others add-ons;
  // the updater, the downloader and the uninstaller (written exactly so)
  // come whatever the add-on choice.
  bool Excludes(int index, int sourceFiles, const std::wstring& destination) const {
    if (skipSource && index < sourceFiles) return true;
    const std::wstring& uninstaller = State().UninstallFile;
    if (skipAddon && index >= sourceFiles && destination != L"<InstallDir>\\Updater.exe" &&
        destination != L"<InstallDir>\\Downloader.exe" && destination != L"<InstallDir>\\" + uninstaller)
      return true;
    if (texts.empty()) return false;
    const std::wstring folded = FoldCase(destination);
    for (const auto& x : texts)
      if (Contains(folded, x)) return true;
    return false;
  }
};

// Walks the [Files] records: every step of one record, with the choices
// that hold for the rest of the stage.
class FileStage {
 public:
  // `madeFolders`: folders that this installation made before the stage.
  FileStage(Installation& installation, const std::vector<std::wstring>& madeFolders)
      : installation_(installation),
        archive_(installation.archive),
        settings_(Settings::FromSwitches()),
        exclusions_(ComponentExclusions::FromOptions()),
        total_(FileCount()),
        sourceFiles_(SetupInt(L"SourceFiles", 0)),
        madeFolders_(madeFolders.begin(), madeFolders.end()) {}

  void Run() {
    // A small stage goes file by file, at a pace the eye can follow.
    if (total_ >= 50 && !settings_.stampCreation)
      ahead_.emplace(archive_, installation_.worker ? &*installation_.worker : nullptr, settings_.setModifyTime,
                     settings_.setAttributes, pacer_);
    for (int i = 0; i < total_; ++i) {
      if (State().CancelRequested) Abort();
      const std::wstring raw = ReadRecord(Config(), kFilesSection, static_cast<size_t>(i));
      const auto record = FileRecord::Parse(raw);
      if (!record || exclusions_.Excludes(i, sourceFiles_, record->destination)) continue;
      InstallRecord(i, raw, *record);
    }
    Settle();
    ahead_.reset();
  }

 private:
  // The declared count, never more than the records there are: a count of
  // two billion would otherwise keep the stage looking for missing records
  // for minutes.
  static int FileCount() {
    const size_t records = RecordCount(Config(), kFilesSection);
    return static_cast<int>(std::min<int64_t>(SetupInt(L"TotalFiles", 0), static_cast<int64_t>(records)));
  }

  void InstallRecord(int i, const std::wstring& raw, const FileRecord& record) {
    std::wstring d = ExpandVariables(record.destination);
    if (d.empty() || !record.HasFlags()) return;
    // "<InstallDir>\\app\\..\\shared\\s.txt" is made, recorded and later
    // removed as the file Windows makes of it: no "app" folder on the way.
    if (auto folded = FoldDots(d)) d = std::move(*folded);
    // A destination is a file or folder of a drive or a share. Anything else
    // (a relative path, which would land in the folder the setup runs from,
    // a device such as CON or COM1, a stream, a name Windows shortens) is
    // neither created nor deleted: the record fails like a file that cannot
    // be written.
    if (!IsPlainAbsolutePath(d, true)) {
      Settle();
      while (true) {
        LogFailure(L"Unable to create file: " + d, L"Not a file path");
        if (!RetryAfterFailure(d, false)) return;
      }
    }
    const bool recordIt = record.RecordForUninstall();
    const bool underInstallDir = raw.find(L"<InstallDir>") != std::wstring::npos;
    const bool folderRecord = d.back() == L'\\';
    // In a folder that this stage made, only this installation's own files
    // can be there: the file is not looked for first, its making finds one
    // that is there (under Wine each look for a missing name reads the whole
    // folder, which made thousands of files in one folder quadratic).
    bool inMadeFolder = !folderRecord && madeFolders_.count(FolderPart(d)) != 0;
    if (ahead_ && !folderRecord && !inMadeFolder && !FolderExists(FolderPart(d))) {
      // No file can be there: its folders are made now, in order, and the
      // file goes like any other in a folder of this stage's.
      Settle();
      if (!CreateFoldersFor(d, underInstallDir, recordIt)) return;
      inMadeFolder = true;
    }
    if (inMadeFolder && ahead_) {
      const ZipEntry* e = archive_.Entry(static_cast<size_t>(i));
      if (e && AheadFiles::CanHold(d)) {
        if (ahead_->Holds(d)) TakeOutcomes(true);  // the earlier file of this name comes first
        JournalFileHandedOver(d);
        ahead_->Hand(i, d, *e, Tag{record.Overwrite(), recordIt, underInstallDir}.Packed());
        TakeOutcomes(false);
        return;
      }
    }
    // Whatever this record asks or writes comes after the files before it.
    Settle();
    if (folderRecord) {
      CreateFoldersFor(d, underInstallDir, recordIt);
      return;
    }
    ShowProgress(i);
    PlaceFile(i, d, record.Overwrite(), recordIt, underInstallDir, inMadeFolder);
  }

  // A file record's steps from the look for a file in the way on.
  void PlaceFile(int i, const std::wstring& d, OverwriteMode mode, bool recordIt, bool underInstallDir,
                 bool inMadeFolder) {
    const std::wstring xd = ExtendedPath(d);
    // Whether the destination is known not to be there: then nothing needs
    // to look for it again before the copy.
    bool absent = true;
    if (!inMadeFolder && platform::FileExists(xd) && !ClearExisting(i, d, xd, mode, recordIt, absent)) return;
    if (!FolderExists(FolderPart(d)) && !CreateFoldersFor(d, underInstallDir, recordIt)) return;
    if (inMadeFolder) {
      if (!CopyWithRetry(i, d, xd, recordIt, true, true)) return;
      // An earlier record put a file there: it is treated as any file that is there.
      if (platform::FileExists(xd) && !ClearExisting(i, d, xd, mode, recordIt, absent)) return;
    }
    if (!absent) FreeFileInTheWay(d, xd);
    CopyWithRetry(i, d, xd, recordIt, absent, false);
  }

  void ShowProgress(int i) {
    host().SetProgress(30 + static_cast<int>(std::lround(static_cast<double>(i) * 70.0 / total_)));
    pacer_.Pump();
  }

  // What a file handed over to be made ahead carries back to its turn.
  struct Tag {
    OverwriteMode mode;
    bool recordIt, underInstallDir;
    [[nodiscard]] uint32_t Packed() const {
      return static_cast<uint32_t>(mode) << 2 | (recordIt ? 1u : 0u) | (underInstallDir ? 2u : 0u);
    }
    static Tag Unpacked(uint32_t v) { return {static_cast<OverwriteMode>(v >> 2), (v & 1) != 0, (v & 2) != 0}; }
  };

  // The turns of the files made ahead that are ready (`all`: of every file
  // handed over), with room for one more.
  void TakeOutcomes(bool all) {
    while (auto o = ahead_->Next(all || ahead_->Full())) TakeOutcome(*o);
  }

  // Every file handed over has had its turn, and the worker is free for
  // the ordinary way (large files, closing files).
  void Settle() {
    if (!ahead_) return;
    if (!ahead_->Empty()) TakeOutcomes(true);
    ahead_->Stop();
  }

  // A file made ahead has its turn: it is recorded as if it had been made now.
  // One that was not made goes the ordinary way (the worker is then needed
  // for other things, and the files still under way are made first).
  void TakeOutcome(AheadFiles::Outcome& o) {
    const Tag tag = Tag::Unpacked(o.tag);
    ShowProgress(o.index);
    if (o.made) {
      if (State().CreateUninstaller && tag.recordIt) AddToUninstallList(uninstall::kFiles, {o.path});
    } else {
      ahead_->Stop();
      PlaceFile(o.index, o.path, tag.mode, tag.recordIt, tag.underInstallDir, true);
    }
    JournalFileSettled(o.path);
  }

  // A file that is there before its copy: false when it stays and the
  // record ends.
  bool ClearExisting(int i, const std::wstring& d, const std::wstring& xd, OverwriteMode mode, bool& recordIt,
                     bool& absent) {
    installation_.DrainClosedFiles();  // it may be one this stage wrote
    if (recordIt && settings_.keepExistingOutOfList) recordIt = false;
    return ClearExistingFile(i, d, xd, mode, absent);
  }

  // Files of one folder follow each other: the folder found or made for the
  // previous file is not looked for again.
  bool FolderExists(const std::wstring& folder) {
    if (!knownFolder_.empty() && folder == knownFolder_) return true;
    if (!platform::DirectoryExists(ExtendedPath(folder))) return false;
    knownFolder_ = folder;
    return true;
  }

  // The mode for a file that exists, once asked or compared: Replace, Keep
  // or ReplaceWithoutBackup.
  OverwriteMode Decide(int i, const std::wstring& d, const std::wstring& xd, OverwriteMode mode) {
    if (mode == OverwriteMode::Ask) mode = Ask(d);
    if (mode == OverwriteMode::ReplaceIfNewer) mode = NewerOrKept(i, xd);
    return mode;
  }

  // A silent run replaces; otherwise the user's answer, or the one that he
  // gave for all.
  OverwriteMode Ask(const std::wstring& d) {
    if (State().Silent) return OverwriteMode::Replace;
    if (remembered_) return *remembered_;
    switch (host().AskOverwrite(FormatAndExpand(LangText(L"Messages", 12), d))) {
      case platform::MsgResult::Yes: return OverwriteMode::Replace;
      case platform::MsgResult::YesToAll: return *(remembered_ = OverwriteMode::Replace);
      case platform::MsgResult::NoToAll: return *(remembered_ = OverwriteMode::Keep);
      default: return OverwriteMode::Keep;
    }
  }

  // The entry, unpacked beside the archive, against the installed file; a
  // comparison that cannot be made replaces the file.
  OverwriteMode NewerOrKept(int i, const std::wstring& xd) {
    const ZipEntry* e = archive_.Entry(static_cast<size_t>(i));
    const std::wstring temp = State().SetupTempDir + L"\\" + ToText(i);
    if (!e || !ExtractEntryTo(archive_, *e, temp)) return OverwriteMode::Replace;
    const bool newer = IsNewerFile(temp, xd, platform::DosTimeToFileTime(e->dosDate, e->dosTime));
    Ignore(platform::DeleteFileAt(temp));  // goes with the temporary folder at the latest
    return newer ? OverwriteMode::Replace : OverwriteMode::Keep;
  }

  // False when the existing file stays and the record ends; `absent` tells
  // whether it is gone.
  bool ClearExistingFile(int i, const std::wstring& d, const std::wstring& xd, OverwriteMode mode, bool& absent) {
    auto& s = State();
    absent = false;
    switch (Decide(i, d, xd, mode)) {
      case OverwriteMode::Keep:
        if (!settings_.registerSkippedFiles) DropOthersEntries(d);
        return false;
      case OverwriteMode::Replace:
        // Both may fail: a file that stays is freed and replaced below, and
        // its failure reported there.
        if (s.BackupFiles) Ignore(platform::CopyFileTo(xd, s.SetupTempDir + L"\\" + FileNamePart(d) + L"ekbackup", true));
        absent = platform::DeleteFileAt(xd);
        return true;
      default:
        return true;
    }
  }

  // Returns false when the record is to be skipped (the error was accepted).
  bool CreateFoldersFor(const std::wstring& d, bool underInstallDir, bool recordIt) {
    auto& s = State();
    const auto failed = CreateJournaledFolders(d, [&](const std::wstring& folder) {
      madeFolders_.insert(folder);
      if (s.CreateUninstaller && recordIt) AddToUninstallList(uninstall::kFolders, {folder});
    });
    if (!failed) {
      knownFolder_ = FolderPart(d);
      return true;
    }
    installation_.DrainClosedFiles();
    const std::wstring& folder = *failed;
    LogFailure(L"Error creating folder: " + folder, FailureCause());
    const std::wstring e = LangText(L"Messages", 13);
    if (!underInstallDir) {
      if (!s.Silent && MessageOnMain(FormatAndExpand(e, folder) + L"\r" + LangText(L"Messages", 36, L"Continue anyway?"),
                                     platform::MsgIcon::Error, platform::MsgButtons::YesNo, 1,
                                     L"Error") != platform::MsgResult::No) {
        s.HadErrors = true;
        return false;
      }
      Abort();
    }
    if (!s.Silent)
      MessageOnMain(FormatAndExpand(e + L"<#><#>" + LangText(L"Messages", 28), folder), platform::MsgIcon::Error,
                    platform::MsgButtons::Ok, 1, L"Setup");
    Abort();
  }

  // A file still there (its deletion failed, or the mode keeps no backup):
  // a running program is ended, the read-only attribute cleared, a library
  // unregistered. Every step is an attempt; the copy reports what stays.
  void FreeFileInTheWay(const std::wstring& d, const std::wstring& xd) {
    installation_.DrainClosedFiles();
    if (!platform::FileExists(xd)) return;
    const std::wstring name = FileNamePart(d);
    const std::wstring ext = FoldCase(ExtensionPart(d));
    if (ext == L".EXE" && IsProcessRunning(name)) {
      platform::ShellOpen(nullptr, L"", L"cmd.exe", L"/C taskkill /F /IM " + name + L" /T", platform::kSwHide);
      platform::SleepMs(1000);
    }
    if (platform::IsReadOnly(xd)) Ignore(platform::SetAttributes(xd, platform::kAttrNormal));
    if (ext == L".DLL" || ext == L".OCX") {
      Ignore(platform::CallDllExport(xd, "DllUnregisterServer"));
      platform::SleepMs(500);
      host().Pump();
      platform::SleepMs(1000);
      host().Pump();
    }
  }

  // The entry to its destination, as often as the user asks to retry. With
  // `onlyIfAbsent` a file that is there stays untouched and the result is
  // true: the caller decides about it. Otherwise the result is false.
  bool CopyWithRetry(int i, const std::wstring& d, const std::wstring& xd, bool recordIt, bool absent,
                     bool onlyIfAbsent) {
    auto& s = State();
    while (true) {
      // A file that cannot be deleted makes the extraction fail, which is reported.
      if (!absent && platform::FileExists(xd)) Ignore(platform::DeleteFileAt(xd));
      const CreateMode mode = onlyIfAbsent ? CreateMode::OnlyIfAbsent : absent ? CreateMode::Absent : CreateMode::Replace;
      absent = false;  // a retry looks again
      const ZipEntry* e = archive_.Entry(static_cast<size_t>(i));
      ExtractFailure failure;
      // Named before it is written: a file cut short by a kill is known.
      if (e) JournalFileAhead(d);
      // The file is closed on the second thread, unless its creation time is
      // still to be set by name.
      ExtractOptions options;
      options.setTime = settings_.setModifyTime;
      options.setAttributes = settings_.setAttributes;
      options.mode = mode;
      options.worker = installation_.worker ? &*installation_.worker : nullptr;
      options.closer = settings_.stampCreation || !installation_.closer ? nullptr : &*installation_.closer;
      options.pacer = &pacer_;
      if (e && ExtractEntryTo(archive_, *e, xd, options, &failure)) {
        // Only a courtesy to tools that look at creation times.
        if (settings_.stampCreation) Ignore(platform::SetCreationTimeNow(xd));
        if (s.CreateUninstaller && recordIt) AddToUninstallList(uninstall::kFiles, {d});
        pacer_.Pump();
        if (total_ < 50) platform::SleepMs(100);
        return false;
      }
      JournalFileAhead(std::wstring());  // what is there now is not the setup's half
      if (failure.existed) return true;
      LogFailure(L"Unable to create file: " + d, failure.cause);
      // A disk can be freed and a program closed; a damaged package stays
      // damaged, and the log says so.
      if (!e) WriteLog(L"Error=Damaged package: the data archive has no entry " + ToText(i));
      else if (failure.damage != ZipError::None)
        WriteLog(L"Error=Damaged package: entry " + ToText(i) + L" of the data archive: " + ZipErrorText(failure.damage));
      if (!RetryAfterFailure(d, platform::FileExists(xd))) return false;
    }
  }

  // After a file that could not be written: the question Abort, Retry or
  // Ignore (a silent run aborts, or ignores with -silentignoreerror). True
  // when the user asks to try again; an abort does not return.
  bool RetryAfterFailure(const std::wstring& d, bool fileStillThere) {
    installation_.DrainClosedFiles();
    auto& s = State();
    std::wstring message = FormatAndExpand(LangText(L"Messages", 14, L"Error creating file:"), d);
    if (fileStillThere)
      message += L"\r\n\r\n" + LangText(L"Messages", 39, L"The file may be open in another program. Close it and try again.");
    if (s.Silent) {
      if (!settings_.silentIgnoreErrors) Abort();
    } else {
      const auto answer =
          MessageOnMain(message, platform::MsgIcon::Error, platform::MsgButtons::AbortRetryIgnore, 2, L"Error");
      if (answer == platform::MsgResult::Retry) return true;
      if (answer == platform::MsgResult::Abort) Abort();
    }
    s.HadErrors = true;
    DropOthersEntries(d);
    return false;
  }

  Installation& installation_;
  DataArchive& archive_;
  MessagePacer pacer_;
  const Settings settings_;
  const ComponentExclusions exclusions_;
  const int total_;
  const int sourceFiles_;
  std::optional<OverwriteMode> remembered_;  // Yes to All or No to All
  std::wstring knownFolder_;                 // the folder of the last file, which exists
  std::unordered_set<std::wstring> madeFolders_;  // as the records spell them
  std::optional<AheadFiles> ahead_;  // last: stopped before anything it uses goes
};

}  // namespace

void DropOthersEntries(const std::wstring& path) {
  if (!Config().SectionExists(L"Others")) return;
  const std::wstring upper = FoldCase(path);
  IniDocument& c = MutableConfig();
  for (const auto& key : c.KeyNames(L"Others")) {
    if (Contains(FoldCase(ExpandVariables(c.ReadString(L"Others", key))), upper)) c.WriteString(L"Others", key, L"");
  }
}

bool IsNewerFile(const std::wstring& newFile, const std::wstring& installedFile, std::optional<uint64_t> entryTime) {
  const std::wstring vNew = platform::FileVersionText(newFile), vOld = platform::FileVersionText(installedFile);
  if (!vNew.empty() && !vOld.empty()) {
    return CompareVersions(vNew, vOld, false, VersionRulesOf(Config()));
  }
  auto old = platform::LastWriteTime(installedFile);
  if (!entryTime || !old) return true;
  return *entryTime > *old;
}

void InstallFiles(Installation& installation) {
  auto& s = State();
  // A product without payload may ship no data archive at all.
  if (!installation.archive.Open(DataArchivePath()) && s.DataArchiveSize != 0) {
    if (installation.archive.Refused() != ZipError::None)
      WriteLog(std::wstring(L"Error=Damaged package: the data archive: ") + ZipErrorText(installation.archive.Refused()));
    EndInstallation(InstallationEnd::Kind::DataArchiveUnusable);
  }
  installation.OpenFileStage();
  const std::vector<std::wstring> made = MarkInstallationFolder();
  BatchInstallJournal(true);
  FileStage(installation, made).Run();
  installation.CloseFileStage();
  JournalFileAhead(std::wstring());  // the last file is complete
  BatchInstallJournal(false);
}

}  // namespace ek
