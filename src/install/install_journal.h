// The installation's journal on disk: a picture of the uninstall information
// file when the installation starts, then every entry added to its lists and
// the file or folder about to be made. The information file itself lives in
// memory until the end; a setup that is killed leaves only the journal, in
// its temporary folder, held open by no one any more. The next installation
// of the same product finds it there and completes what the killed one
// could not: a new installation is rolled back by the uninstaller as an
// abort would have been; an update, which an abort leaves in place, hands
// its information file on to the installed uninstaller. A file that was cut
// short is deleted either way, so it is never kept or taken for installed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ek {

// Starts the journal in SetupTempDir, once the information file holds its
// product and installation keys. From then on the entries that the uninstall
// journal adds are written through; the file stage batches its own (see
// below).
void StartInstallJournal();
// A new installation marks its folder as the product's before the first
// file: the information file as it starts goes there (the end of the
// installation replaces it). The recovery after a kill acts only in a
// folder so marked. Returns the folders it had to make for it, which are
// recorded like the file stage's own.
std::vector<std::wstring> MarkInstallationFolder();
// Removes the mark that this installation made, before a roll-back: the
// folders it marked are then empty when the uninstaller comes to them.
void RemoveInstallationMark();
// During the file stage, entries wait in memory and go to the disk together
// with the next file or folder about to be made: one write a file. An entry
// that is lost to a kill belongs to a file or folder that the next line of
// the journal already names.
void BatchInstallJournal(bool batch);
// The file that is about to be written (empty: none any more), or the
// folder about to be created.
void JournalFileAhead(const std::wstring& path);
void JournalFolderAhead(const std::wstring& path);
// A file handed over to be made ahead of its turn, while files before it are
// still being made: named before it is made, and settled once its turn has
// come (made and recorded, or gone the ordinary way, which names it again as
// the file about to be written). A kill leaves the unsettled ones cut short.
void JournalFileHandedOver(const std::wstring& path);
void JournalFileSettled(const std::wstring& path);
// The missing folders of a path, each named in the journal before it is
// made (a setup killed right after leaves no folder that nobody knows
// about); `created` is called for each once it exists. Returns the folder
// that could not be made.
std::optional<std::wstring> CreateJournaledFolders(const std::wstring& path,
                                                   const std::function<void(const std::wstring&)>& created);
// The installation has ended or has been rolled back: the journal goes.
void EndInstallJournal();

// Finds the journals of killed installations of this product in the
// temporary folder and completes them (see above); each such folder goes
// afterwards. Journals of other products and of running setups stay, and
// so does, with a line in the log, a journal that is not beyond doubt: one
// in a folder that others can write, or one whose installation folder does
// not hold the product's information file. Only files and folders below
// that installation folder are deleted, recorded or rolled back, and no
// program is started from the journal's folder.
void RecoverInterruptedInstallations();

}  // namespace ek
