/*
 * Drives ekbuild::PackageWriter through a package's steps in order, putting in raw archive bytes,
 * a chosen trailer or none, and 'j' bytes after it where the options ask. It returns false at the
 * first step that fails, with error set.
 */
#include "package_forge.h"

#include <fstream>

namespace e2e {

bool ForgePackage(const ForgeOptions& o, std::string& error) {
  ekbuild::PackageWriter w(o);
  if (!w.Begin(error)) return false;
  if (!(o.rawDataZip.empty() ? w.WriteDataArchive(error) : w.UseDataArchive(o.rawDataZip, error))) return false;
  if (!o.configOut.empty()) {
    std::ofstream c(o.configOut, std::ios::binary | std::ios::trunc);
    const std::string& text = w.Configuration();
    c.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!c) {
      error = "cannot write " + o.configOut;
      return false;
    }
  }
  if (!(o.rawConfigZip.empty() ? w.WriteConfigArchive(error) : w.UseConfigArchive(o.rawConfigZip, error)))
    return false;
  // noTrailer wins over a given trailer, which is appended exactly as given.
  if (!o.noTrailer && !w.Append(o.trailer ? *o.trailer : w.Trailer(), error)) return false;
  if (o.junkAfterTrailer && !w.Append(std::string(static_cast<size_t>(o.junkAfterTrailer), 'j'), error)) return false;
  return w.Finish(error);
}

}  // namespace e2e
