// The payload of a product: the lines of files.lst turned into [Files]
// records, one file or folder each.
//
//   source|destination|flags[|attributes][|addon][|!exclusion]...
//
// A source names a file, a folder (its whole tree), or a pattern ("*" and
// "?" within a name, "**" for any number of folders); a folder or a
// pattern goes to a destination folder (ending in "\"), keeping the paths
// below the folder or the pattern's fixed part. "!exclusion" fields leave
// out what they match below that point (a name alone matches at any depth;
// an excluded folder is left out whole). "-" as the source is a folder
// record. The files of a folder or a pattern come in byte order of their
// paths, whatever order the file system lists them in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ekbuild {

struct PayloadFile {
  std::string source;            // file on the build machine; empty for a folder record
  std::string destination;       // "<InstallDir>\..." (UTF-8)
  std::string_view flags;        // overwrite mode, uninstall flag
  uint8_t attributes = 0;        // MS-DOS attributes stored with the entry
  bool addon = false;            // after SourceFiles
};

// The records in list order, compactly: the records of a folder or a
// pattern keep only their path below it (the folder's own path and the
// destination folder are kept once), so 100,000 files cost little more
// than their relative paths.
class PayloadList {
 public:
  // A record as it is.
  void Add(std::string_view source, std::string_view destination, std::string_view flags, uint8_t attributes = 0,
           bool addon = false);
  // Records below a folder: the source is sourceFolder + relative path, the
  // destination destinationFolder + the same path with "\" for "/". A folder
  // record's relative path ends with "/" and it has no source.
  [[nodiscard]] uint32_t AddFolder(std::string_view sourceFolder, std::string_view destinationFolder);
  void AddBelow(uint32_t folder, std::string_view relative, std::string_view flags, uint8_t attributes = 0,
                bool addon = false);
  [[nodiscard]] size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  [[nodiscard]] bool IsAddon(size_t i) const { return (items_[i].bits & kAddon) != 0; }
  // The line of files.lst the records added from now on come from (0: none).
  void SetLine(uint32_t line) { line_ = line; }
  [[nodiscard]] uint32_t LineOf(size_t i) const { return items_[i].line; }
  [[nodiscard]] PayloadFile operator[](size_t i) const;

 private:
  static constexpr uint8_t kAddon = 1;
  static constexpr uint8_t kBelow = 2;  // relative to a folder
  struct Item {
    uint32_t block = 0;
    uint32_t at = 0;
    uint32_t textLen = 0;         // the source, or the relative path
    uint32_t destinationLen = 0;  // a record as it is: its destination, after the source
    uint32_t folder = 0;
    uint32_t line = 0;  // of files.lst, for the author's checks
    uint16_t flagsLen = 0;
    uint8_t attributes = 0;
    uint8_t bits = 0;
  };
  std::string_view Store(std::string_view a, std::string_view b, std::string_view c, Item& item);
  std::vector<std::string> blocks_;
  std::vector<std::pair<std::string, std::string>> folders_;
  std::vector<Item> items_;
  uint32_t line_ = 0;
};

// Whether a relative path ("/" between names) matches a pattern: "*" is any
// run of characters within a name, "?" one character, "**" as a whole name
// any number of folders.
[[nodiscard]] bool MatchPattern(std::string_view pattern, std::string_view path);

// Reads the text of a files.lst whose sources are relative to `root`, and
// appends its records. The first mistake stops with
// "LIST:LINE: error: TEXT"; what is probably a mistake but harmless is told
// as "LIST:LINE: warning: TEXT".
[[nodiscard]] bool ReadFilesList(std::string_view text, const std::string& root, const std::string& listName,
                                 PayloadList& payload, std::string& error, std::vector<std::string>& warnings);

}  // namespace ekbuild
