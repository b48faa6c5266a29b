// What an installation holds while it runs. The install driver makes one
// and hands it to each step; a step that must end the installation throws
// InstallationEnd, which travels up to the one place (RunInstallation) that
// closes what is open, rolls back and returns the exit code.
#pragma once

#include <optional>
#include <string>

#include "install/data_archive.h"
#include "platform/threads.h"

namespace ek {

// Thrown by a step to end the installation. Never thrown through a window
// procedure: steps run below RunInstallation, and window messages that the
// steps let through only set requests (CancelRequested) that the steps read.
struct InstallationEnd {
  enum class Kind {
    // The user or a command aborted, or a file could not be written: what
    // was done is rolled back; exit code 9.
    Abort,
    // The data archive could not be prepared: nothing was installed; exit
    // code 1.
    DataArchiveUnusable,
  };
  Kind kind;
};

[[noreturn]] inline void EndInstallation(InstallationEnd::Kind kind) { throw InstallationEnd{kind}; }

class Installation {
 public:
  Installation() = default;
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;
  ~Installation() { CloseFileStage(); }

  // The setup file whose data archive is installed.
  std::wstring package;
  // The copy of the data archive, open during the file stage.
  DataArchive archive;
  // The file stage's second thread, which inflates large entries ahead and
  // closes the written files, while the stage runs (and copies the data
  // archive before it).
  std::optional<platform::Worker> worker;
  std::optional<platform::FileCloser> closer;  // on the worker

  // Starts the worker (unless the archive's copy did) and the closer of the
  // file stage.
  void OpenFileStage() {
    if (!worker) worker.emplace();
    // Sixteen files to a wake of the worker (batches of one to 64 files
    // took about the same time).
    closer.emplace(*worker, 16);
  }
  // Every file the stage wrote is closed, the worker has ended and the
  // archive is closed (so that the temporary folder can go).
  void CloseFileStage() {
    closer.reset();
    worker.reset();
    archive.Close();
  }
  // Every file that the stage wrote so far is closed.
  void DrainClosedFiles() {
    if (closer) closer->Drain();
  }

  // The information file in the temporary folder, where it grows until the
  // end of the installation.
  std::wstring TempInfoPath() const;
};

}  // namespace ek
