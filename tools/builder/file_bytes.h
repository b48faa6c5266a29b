// Whole files of the build machine as bytes: what the builder reads of a
// product folder (the configuration, files.lst, the language files).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ekbuild {

// False when the file cannot be opened; `out` then stays as it was.
inline bool ReadFileBytes(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace ekbuild
