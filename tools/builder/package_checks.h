// The author's checks: what a product folder says that the engine would read
// otherwise than meant, found before a package is built. Each finding names
// the file and line it is about, in the form compilers use, so that editors
// and CI link them. Native; reads the configuration table (base/config_schema)
// and follows the engine's own reading rules.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ekbuild {

struct Finding {
  std::string path;  // relative to the product folder, "/" separators
  int line = 0;      // from 1; 0 for the file as a whole
  bool error = false;
  std::string text;
};

// "config/eksetup.ini:24: warning: unknown section [Shortcut]; did you mean [Shortcuts]?"
// (without the line number when the finding is about the whole file).
[[nodiscard]] std::string FormatFinding(const Finding& finding);
[[nodiscard]] bool HasErrors(const std::vector<Finding>& findings);

// Checks config/eksetup.ini, the language files (config/<Language>ek.lng) and
// the configuration files they name. Sorted by path, then line.
[[nodiscard]] std::vector<Finding> CheckConfiguration(const std::string& productFolder);

// One payload record as files.lst gave it, after the builder expanded it.
struct PayloadLine {
  int line = 0;             // of files.lst
  std::string source;       // relative to the product folder (or absolute); empty or "-" for a folder record
  std::string destination;  // with the engine's variables
  std::string flags;        // overwrite mode and uninstall flag ("11")
  bool addon = false;       // an add-on file (after SourceFiles)
};

// Checks the payload records against the product folder (their sources) and
// its configuration (components, variables). Findings are on files.lst.
[[nodiscard]] std::vector<Finding> CheckPayload(const std::vector<PayloadLine>& records,
                                                const std::string& productFolder);
// The same for `count` records made one at a time by `record`: a product of
// 100,000 files is checked without holding them all as PayloadLines.
[[nodiscard]] std::vector<Finding> CheckPayload(size_t count, const std::function<PayloadLine(size_t)>& record,
                                                const std::string& productFolder);

}  // namespace ekbuild
