// Packages the builder would never make, for the tests of the engine's
// defences: a foreign or damaged archive in the place of one of the
// builder's, a trailer of the test's own or none, bytes after it. Only the
// tests have it; the author's ekbuild knows none of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "package_builder.h"

namespace e2e {

struct ForgeOptions : ekbuild::BuildOptions {
  std::string rawConfigZip;            // these bytes as the configuration archive
  std::string rawDataZip;              // these bytes as the data archive
  std::optional<std::string> trailer;  // the 13 bytes, verbatim
  bool noTrailer = false;
  uint64_t junkAfterTrailer = 0;       // bytes after the trailer
  std::string configOut;               // also write the filled-in eksetup.ini here
};

// BuildPackage with the changes the options ask for.
bool ForgePackage(const ForgeOptions& options, std::string& error);

}  // namespace e2e
