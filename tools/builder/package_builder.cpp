/*
 * Builds a setup file as one stream: the engine's bytes, then a zip data archive of the payload,
 * then a zip configuration archive whose first entry is the generated eksetup.ini, then a trailer.
 * PackageWriter keeps everything in its State. BuildPackage calls Begin, WriteDataArchive,
 * WriteConfigArchive, Append(Trailer()) and Finish in that order and stops at the first failure.
 * Begin sizes every file and opens the output, so Configuration and the archive steps rely on its
 * order and facts. The destructor deletes an output that was created but never finished.
 * LoadProductFolder and CheckProductFolder read and check the product folder beforehand.
 */
#include "package_builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/file_record.h"
#include "base/ini_document.h"
#include "base/package_trailer.h"
#include "base/text.h"
#include "file_bytes.h"
#include "zip_writer.h"

namespace fs = std::filesystem;

namespace ekbuild {
namespace {

// Size and modification time of one file, taken once in Begin and reused when its entry is
// written.
struct FileFacts {
  uint64_t size = 0;
  int64_t mtime = 0;
};

// Fails for a missing file and for anything that is not a regular file, such as a folder; the
// error names the path.
bool Stat(const std::string& path, FileFacts& facts, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + " is not a file";
    return false;
  }
  facts.size = static_cast<uint64_t>(st.st_size);
  facts.mtime = st.st_mtime;
  return true;
}

// The number is only a lower bound: OutputError passes kMaxSetupFileSize + 1 because the writer
// stops at the limit without knowing the final size.
std::string TooLarge(uint64_t atLeast) {
  return "the setup file comes to " + std::to_string(atLeast) +
         " bytes or more: it must stay below 4 GiB, since Windows does not start an executable of 4 GiB or more "
         "and the package keeps its sizes in 32 bits (the trailer, EngineSize and EKDataFileSize). Ship a larger "
         "payload as a data file beside the setup: [Setup] PackageType=1 with DataFileName=<its name>, a 7-Zip "
         "archive that the setup unpacks with 7za.exe";
}

// A record's text as eksetup.ini keeps it once read as UTF-8 and written back.
std::string AsIniText(std::string_view s) {
  // ASCII-only text is returned unchanged without the two conversions.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(s);
  return ek::WideToUtf8(ek::Utf8ToWide(s));
}

}  // namespace

// Called twice: in Begin with estimated archive sizes, and after the configuration archive with
// the real ones.
bool CheckSetupSize(uint64_t engineSize, uint64_t dataArchiveSize, uint64_t configArchiveSize, std::string& error) {
  constexpr uint64_t kMaxConfigSize = 999999999;  // the trailer's 9 digits
  // Each part below 4 GiB first: their sum cannot wrap around then.
  const uint64_t largest = std::max({engineSize, dataArchiveSize, configArchiveSize});
  // For example, an engine of 1 MiB and a data archive of 5 GiB give total = 5 GiB, the largest
  // part, without adding anything.
  const uint64_t total = largest > kMaxSetupFileSize
                             ? largest
                             : engineSize + dataArchiveSize + configArchiveSize + ek::kTrailerSize;
  if (total > kMaxSetupFileSize) {
    error = TooLarge(total);
    return false;
  }
  // Checked after the total, so a package over 4 GiB reports that first.
  if (configArchiveSize > kMaxConfigSize) {
    error = "the configuration archive is " + std::to_string(configArchiveSize) +
            " bytes: the trailer holds its size in 9 digits, so it must stay below 1,000,000,000 bytes "
            "(leave large files to the payload)";
    return false;
  }
  return true;
}

struct PackageWriter::State {
  explicit State(const BuildOptions& options) : o(options) {}
  const BuildOptions& o;
  OutputFile out;
  bool created = false;
  bool finished = false;
  ek::IniDocument ini;
  // Record i is payload[order[i]]; the uninstaller is the index past the payload.
  std::vector<uint32_t> order;
  // Indexed by record i, like order, not by payload index; folder records keep size 0.
  std::vector<FileFacts> facts;
  // Records 0 to sourceFiles - 1 are source files; the rest are add-ons.
  size_t sourceFiles = 0;
  // Stays -1 without an uninstaller and is written to UninstallIndex as -1.
  int uninstallIndex = -1;
  std::string uninstallDestination;
  uint64_t sourceSize = 0, addonSize = 0;
  std::optional<int64_t> epoch;  // SOURCE_DATE_EPOCH
  // The real byte counts, set as each part is written; they feed the [Setup] keys and the final
  // size check.
  uint64_t engineSize = 0, dataSize = 0, configSize = 0;
  std::string configuration;
  // Caches Configuration(); WriteConfigArchive clears it after moving the text away.
  bool configurationMade = false;

  // Returns a copy. The index n, one past the payload, makes the uninstaller's record: flags "11",
  // an add-on.
  PayloadFile Record(size_t i) const {
    if (order[i] < o.payload.size()) return o.payload[order[i]];
    PayloadFile u;
    u.source = o.uninstaller;
    u.destination = uninstallDestination;
    u.flags = "11";
    u.addon = true;
    return u;
  }
  // A file's own time, never later than SOURCE_DATE_EPOCH.
  DosTime FileTime(int64_t mtime) const { return ToDosTime(epoch && mtime > *epoch ? *epoch : mtime); }
  // What has no file of its own.
  DosTime MadeTime() const { return epoch ? ToDosTime(*epoch) : kFixedDosTime; }
};

PackageWriter::PackageWriter(const BuildOptions& options) : s_(std::make_unique<State>(options)) {}

// Removes a partial output left by a failed or abandoned build.
PackageWriter::~PackageWriter() {
  if (s_->created && !s_->finished) {
    std::string ignored;
    (void)s_->out.Close(ignored);
    std::remove(s_->o.output.c_str());
  }
}

// Always returns false, so callers can return its result directly.
bool PackageWriter::OutputError(std::string& error) {
  error = s_->out.OverLimit() ? TooLarge(kMaxSetupFileSize + 1) : "cannot write " + s_->o.output + ": " + s_->out.ErrorText();
  return false;
}

// Copies in 1 MiB chunks. A write failure is reported before a read failure, and size also counts
// the chunk whose write failed.
bool PackageWriter::CopyFile(const std::string& path, uint64_t& size, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::unique_ptr<char[]> buf(new char[1 << 20]);
  size = 0;
  size_t n;
  bool ok = true;
  while (ok && (n = std::fread(buf.get(), 1, 1 << 20, f)) > 0) {
    ok = s_->out.Write(buf.get(), n);
    size += n;
  }
  const bool readError = std::ferror(f);
  std::fclose(f);
  if (!ok) return OutputError(error);
  if (readError) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// Needs o.configTemplate and o.payload from LoadProductFolder. It leaves the output open with the
// engine written, ready for WriteDataArchive or UseDataArchive.
bool PackageWriter::Begin(std::string& error) {
  State& s = *s_;
  const BuildOptions& o = s.o;
  std::string iniText;
  if (!ReadFileBytes(o.configTemplate, iniText)) {
    error = "cannot read " + o.configTemplate;
    return false;
  }
  s.ini.Parse(ek::DecodeText(iniText, ek::TextEncoding::Utf8).text);

  // An empty variable counts as unset.
  if (const char* sde = std::getenv("SOURCE_DATE_EPOCH"); sde && *sde) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(sde, &end, 10);
    // Trailing characters, overflow and negative values are refused; for example "12x" or "-1".
    if (*end || errno || v < 0) {
      error = std::string("SOURCE_DATE_EPOCH is not a number of seconds: ") + sde;
      return false;
    }
    s.epoch = v;
  }

  // Source files first, then the add-on files; the uninstaller is an add-on.
  const size_t n = o.payload.size();
  s.order.reserve(n + 1);
  for (size_t i = 0; i < n; ++i)
    if (!o.payload.IsAddon(i)) s.order.push_back(static_cast<uint32_t>(i));
  s.sourceFiles = s.order.size();
  for (size_t i = 0; i < n; ++i)
    if (o.payload.IsAddon(i)) s.order.push_back(static_cast<uint32_t>(i));
  // The uninstaller goes last, with UninstallFile (default Uninstall.exe) under <InstallDir>.
  if (!o.uninstaller.empty()) {
    s.uninstallDestination = "<InstallDir>\\" + ek::WideToUtf8(s.ini.ReadString(L"Setup", L"UninstallFile", L"Uninstall.exe"));
    s.uninstallIndex = static_cast<int>(s.order.size());
    s.order.push_back(static_cast<uint32_t>(n));
  }

  // Every file is sized up before anything is written: a package that cannot
  // stay below 4 GiB (stored entries count whole, deflated ones nothing) is
  // refused at once.
  FileFacts engine;
  if (!Stat(o.engine, engine, error)) return false;
  s.facts.resize(s.order.size());
  // 22 bytes is a zip's end record without a comment.
  uint64_t dataAtLeast = 22;
  for (size_t i = 0; i < s.order.size(); ++i) {
    const PayloadFile r = s.Record(i);
    // Folder records have no source, so they add neither size nor an entry.
    if (r.source.empty()) continue;
    if (!Stat(r.source, s.facts[i], error)) return false;
    (i < s.sourceFiles ? s.sourceSize : s.addonSize) += s.facts[i].size;
    // The same choice as in WriteDataArchive: with --mixed, even records are stored.
    const bool store = o.store || (o.mixed && i % 2 == 0);
    // Each entry adds a 30-byte local header and a 46-byte central header, each holding the name,
    // which is the decimal index. Record 12 adds 30 + 46 + 4 = 80 bytes, plus its size if stored.
    // The configuration archive counts as an empty zip of 22.
    dataAtLeast += 30 + 46 + 2 * std::to_string(i).size() + (store ? s.facts[i].size : 0);
  }
  if (!CheckSetupSize(engine.size, dataAtLeast, 22, error)) return false;

  std::error_code ec;
  const fs::path parent = fs::path(o.output).parent_path();
  // Errors are ignored here; Open reports any resulting failure.
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (!s.out.Open(o.output, error)) return false;
  s.created = true;
  // Writes beyond the limit fail, and OverLimit tells that case apart from a disk error.
  s.out.SetLimit(kMaxSetupFileSize);
  return CopyFile(o.engine, s.engineSize, error);
}

// Each entry is named by its record index, which ties entry i to [Files] record i. The sizes are
// the ones Begin took, not new reads.
bool PackageWriter::WriteDataArchive(std::string& error) {
  State& s = *s_;
  ZipWriter zip(s.out);
  zip.Reserve(s.order.size());
  bool ok = true;
  for (size_t i = 0; ok && i < s.order.size(); ++i) {
    const PayloadFile r = s.Record(i);
    if (r.source.empty()) continue;  // folder records have no entry
    const bool store = s.o.store || (s.o.mixed && i % 2 == 0);
    ok = zip.AddFile(std::to_string(i), r.source, s.facts[i].size, s.FileTime(s.facts[i].mtime),
                     r.attributes, store);
  }
  if (!ok || !zip.Finish()) {
    if (s.out.OverLimit()) return OutputError(error);
    error = zip.Error();
    return false;
  }
  // Becomes EKDataFileSize in the configuration.
  s.dataSize = zip.ArchiveSize();
  return true;
}

// Copies a data archive built elsewhere in place of WriteDataArchive; its length becomes dataSize.
bool PackageWriter::UseDataArchive(const std::string& path, std::string& error) {
  return CopyFile(path, s_->dataSize, error);
}

// Needs engineSize and dataSize, so it is only right after the data archive is written.
const std::string& PackageWriter::Configuration() {
  State& s = *s_;
  if (s.configurationMade) return s.configuration;
  // The sizes, counts and records, so nobody writes them by hand.
  ek::IniDocument& ini = s.ini;
  ini.WriteString(L"Setup", L"EngineSize", ek::ToText(static_cast<int64_t>(s.engineSize)));
  ini.WriteString(L"Setup", L"EKDataFileSize", ek::ToText(static_cast<int64_t>(s.dataSize)));
  ini.WriteString(L"Setup", L"TotalFiles", ek::ToText(static_cast<int64_t>(s.order.size())));
  ini.WriteString(L"Setup", L"SourceFiles", ek::ToText(static_cast<int64_t>(s.sourceFiles)));
  ini.WriteString(L"Setup", L"UninstallIndex", ek::ToText(s.uninstallIndex));
  // A value the author set for TotalSize, SourceSize, AddonSize or Uninstall is kept.
  if (!ini.KeyExists(L"Setup", L"TotalSize"))
    ini.WriteString(L"Setup", L"TotalSize", ek::ToText(static_cast<int64_t>(s.sourceSize + s.addonSize)));
  if (!ini.KeyExists(L"Setup", L"SourceSize"))
    ini.WriteString(L"Setup", L"SourceSize", ek::ToText(static_cast<int64_t>(s.sourceSize)));
  if (!ini.KeyExists(L"Setup", L"AddonSize"))
    ini.WriteString(L"Setup", L"AddonSize", ek::ToText(static_cast<int64_t>(s.addonSize)));
  if (!s.o.uninstaller.empty() && !ini.KeyExists(L"Setup", L"Uninstall")) ini.WriteString(L"Setup", L"Uninstall", L"1");
  // Any [Files] section the author wrote is dropped and rebuilt from order.
  ini.EraseSection(ek::kFilesSection);
  std::string text = ek::WideToUtf8(ini.Serialize());
  // [Files] comes last, as a new section of the document would: written
  // here as text, since 100,000 records held as wide strings in the
  // document would weigh more than all the rest of the build.
  if (!s.order.empty()) {
    // Reserve estimate: about 12 bytes per record for the index, '=', '?' and CRLF, plus 16 for
    // the header.
    size_t size = text.size() + 16;
    for (size_t i = 0; i < s.order.size(); ++i) {
      const PayloadFile r = s.Record(i);
      size += 12 + r.destination.size() + r.flags.size();
    }
    text.reserve(size);
    // A blank line separates [Files] from earlier sections.
    if (!ini.Sections().empty()) text += "\r\n";
    text += "[";
    text += ek::WideToUtf8(ek::kFilesSection);
    text += "]\r\n";
    for (size_t i = 0; i < s.order.size(); ++i) {
      const PayloadFile r = s.Record(i);
      text += std::to_string(i);
      text += '=';
      text += AsIniText(r.destination);
      text += '?';
      text += AsIniText(r.flags);
      text += "\r\n";
    }
  }
  s.configuration = std::move(text);
  s.configurationMade = true;
  return s.configuration;
}

// The text is moved into the entry. Clearing the flag makes a later Configuration() build it again
// instead of returning the moved-from string.
bool PackageWriter::WriteConfigArchive(std::string& error) {
  State& s = *s_;
  Configuration();
  ZipWriter zip(s.out);
  bool ok = zip.AddBytes("eksetup.ini", std::move(s.configuration), s.MadeTime(), 0, false);
  s.configurationMade = false;
  // The other configuration files follow eksetup.ini in LoadProductFolder's sorted order, each
  // compressed and named by its file name.
  for (size_t i = 0; ok && i < s.o.configFiles.size(); ++i) {
    const std::string& f = s.o.configFiles[i];
    FileFacts facts;
    if (!Stat(f, facts, error)) return false;
    ok = zip.AddFile(fs::path(f).filename().string(), f, facts.size, s.FileTime(facts.mtime), 0, false);
  }
  if (!ok || !zip.Finish()) {
    if (s.out.OverLimit()) return OutputError(error);
    error = zip.Error();
    return false;
  }
  s.configSize = zip.ArchiveSize();
  // The real sizes are checked now, including the 9-digit limit on the configuration archive.
  return CheckSetupSize(s.engineSize, s.dataSize, s.configSize, error);
}

// Like UseDataArchive, for a configuration archive built elsewhere, followed by the same size
// check.
bool PackageWriter::UseConfigArchive(const std::string& path, std::string& error) {
  return CopyFile(path, s_->configSize, error) && CheckSetupSize(s_->engineSize, s_->dataSize, s_->configSize, error);
}

// The cast cannot truncate: CheckSetupSize has kept configSize below 1,000,000,000.
std::string PackageWriter::Trailer() const {
  return ek::FormatTrailer(s_->o.adminFlag, static_cast<uint32_t>(s_->configSize));
}

bool PackageWriter::Append(std::string_view bytes, std::string& error) {
  if (!s_->out.Write(bytes.data(), bytes.size())) return OutputError(error);
  return true;
}

// Setting finished keeps the destructor from deleting the file. A failure to set the mode to
// rwxr--r-- is ignored.
bool PackageWriter::Finish(std::string& error) {
  State& s = *s_;
  if (!s.out.Close(error)) return false;
  s.finished = true;
  std::error_code ec;
  fs::permissions(s.o.output, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, ec);
  return true;
}

// Sorting the extra files makes their archive order independent of the directory listing. A
// missing files.lst is not an error: the product simply has no payload.
bool LoadProductFolder(const std::string& folder, BuildOptions& o, std::string& error,
                       std::vector<std::string>* warnings) {
  const fs::path root(folder);
  const fs::path config = root / "config";
  if (!fs::exists(config / "eksetup.ini")) {
    error = "missing " + (config / "eksetup.ini").string();
    return false;
  }
  o.configTemplate = (config / "eksetup.ini").string();
  std::vector<std::string> extra;
  for (const auto& e : fs::directory_iterator(config)) {
    if (!e.is_regular_file() || e.path().filename() == "eksetup.ini") continue;
    extra.push_back(e.path().string());
  }
  std::sort(extra.begin(), extra.end());
  o.configFiles.insert(o.configFiles.end(), extra.begin(), extra.end());
  const std::string listPath = (root / "files.lst").string();
  std::string list;
  if (!ReadFileBytes(listPath, list)) return true;  // a product without payload
  std::vector<std::string> found;
  // Named as the author's checks name files: relative to the product folder.
  if (!ReadFilesList(list, folder, "files.lst", o.payload, error, found)) return false;
  if (warnings) warnings->insert(warnings->end(), found.begin(), found.end());
  return true;
}

// Runs the configuration checks and then the payload checks, with all findings in one list.
std::vector<Finding> CheckProductFolder(const std::string& folder, const BuildOptions& loaded) {
  std::vector<Finding> findings = CheckConfiguration(folder);
  // The sources as files.lst names them: relative to the product folder.
  const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  const auto record = [&](size_t i) {
    const PayloadFile f = loaded.payload[i];
    std::string source = f.source;
    // For example, with folder "prod" the source "prod/docs/a.txt" is reported as "docs/a.txt".
    if (!prefix.empty() && source.compare(0, prefix.size(), prefix) == 0) source.erase(0, prefix.size());
    return PayloadLine{static_cast<int>(loaded.payload.LineOf(i)), source, f.destination, std::string(f.flags), f.addon};
  };
  std::vector<Finding> payload = CheckPayload(loaded.payload.size(), record, folder);
  findings.insert(findings.end(), std::make_move_iterator(payload.begin()), std::make_move_iterator(payload.end()));
  return findings;
}

// Stops at the first failing step; the writer's destructor then deletes the partial output.
bool BuildPackage(const BuildOptions& options, std::string& error) {
  PackageWriter w(options);
  return w.Begin(error) && w.WriteDataArchive(error) && w.WriteConfigArchive(error) && w.Append(w.Trailer(), error) &&
         w.Finish(error);
}

}  // namespace ekbuild
