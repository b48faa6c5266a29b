// The package builder: engine + data archive + configuration archive +
// trailer, written in one pass. Native (runs on the build machine).
//
// The same product folder (same contents and file times) gives the same
// bytes whenever and wherever it is built: records come in a fixed order,
// entries without a file of their own (eksetup.ini as filled in) take the
// time of SOURCE_DATE_EPOCH or else 2000-01-01 00:00, and with
// SOURCE_DATE_EPOCH set no file time is later than it. Nothing else of the
// build machine goes into the package.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package_checks.h"
#include "payload_list.h"

namespace ekbuild {

struct BuildOptions {
  std::string engine;               // Setup.exe
  std::string configTemplate;       // eksetup.ini written by the author
  std::vector<std::string> configFiles;  // language files, logo, support files
  PayloadList payload;
  std::string uninstaller;          // optional Uninstall.exe, added as an add-on file
  std::string output;
  bool adminFlag = false;
  bool store = false;               // stored entries instead of deflated
  bool mixed = false;               // alternate stored and deflated entries
};

// Reads a product folder: config/ holds eksetup.ini and the other
// configuration files; files.lst lists the payload (see payload_list.h).
// Mistakes in files.lst come as "files.lst:LINE: error: TEXT"; warnings,
// when asked for, in the same form.
bool LoadProductFolder(const std::string& folder, BuildOptions& options, std::string& error,
                       std::vector<std::string>* warnings = nullptr);
// The author's checks of a product folder that LoadProductFolder read:
// its configuration and its payload records, configuration files first.
[[nodiscard]] std::vector<Finding> CheckProductFolder(const std::string& folder, const BuildOptions& loaded);
bool BuildPackage(const BuildOptions& options, std::string& error);

// A setup file must stay below 4 GiB: Windows does not start a larger
// executable, and the trailer and eksetup.ini hold the sizes in 32 bits (the
// trailer's configuration size in 9 digits). False with the reason, and the
// way out for a larger payload, when these parts do not fit.
inline constexpr uint64_t kMaxSetupFileSize = 0xFFFFFFFF;
bool CheckSetupSize(uint64_t engineSize, uint64_t dataArchiveSize, uint64_t configArchiveSize, std::string& error);

// The stages of BuildPackage, in the order they write the setup file. A
// caller may put an archive of its own in the place of one of the builder's
// (the tests make damaged packages this way).
class PackageWriter {
 public:
  explicit PackageWriter(const BuildOptions& options);
  ~PackageWriter();  // an unfinished output file is removed
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // Reads the configuration and sizes up the payload (refusing a package
  // that cannot stay below 4 GiB before anything is written), creates the
  // output and copies the engine into it.
  bool Begin(std::string& error);
  // The data archive: entry i is the payload of [Files] record i.
  bool WriteDataArchive(std::string& error);
  bool UseDataArchive(const std::string& path, std::string& error);
  // eksetup.ini as filled in: sizes, counts and records. After the data
  // archive (its size is in it).
  const std::string& Configuration();
  bool WriteConfigArchive(std::string& error);
  bool UseConfigArchive(const std::string& path, std::string& error);
  // The trailer for what has been written.
  [[nodiscard]] std::string Trailer() const;
  bool Append(std::string_view bytes, std::string& error);
  bool Finish(std::string& error);

 private:
  struct State;
  bool CopyFile(const std::string& path, uint64_t& size, std::string& error);
  bool OutputError(std::string& error);
  std::unique_ptr<State> s_;
};

}  // namespace ekbuild
