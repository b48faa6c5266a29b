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
  std::string_view source;       // file on the build machine; empty for a folder record
  std::string_view destination;  // "<InstallDir>\..." (UTF-8)
  std::string_view flags;        // overwrite mode, uninstall flag
  uint8_t attributes = 0;        // MS-DOS attributes stored with the entry
  bool addon = false;            // after SourceFiles
};

// The records in list order. Their text is kept in large blocks and each
// record costs a few bytes beside it: 100,000 files cost little more than
// their paths.
class PayloadList {
 public:
  void Add(std::string_view source, std::string_view destination, std::string_view flags, uint8_t attributes = 0,
           bool addon = false);
  [[nodiscard]] size_t size() const { return items_.size(); }
  [[nodiscard]] bool empty() const { return items_.empty(); }
  // Valid until the next Add.
  [[nodiscard]] PayloadFile operator[](size_t i) const;

 private:
  struct Item {
    uint32_t block = 0;
    uint32_t at = 0;
    uint32_t sourceLen = 0;
    uint32_t destinationLen = 0;
    uint16_t flagsLen = 0;
    uint8_t attributes = 0;
    bool addon = false;
  };
  std::vector<std::string> blocks_;
  std::vector<Item> items_;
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
