// `ekbuild new`: a starter product folder that checks clean, builds and
// installs as it stands, for an author to grow from.
#pragma once

#include <string>

namespace ekbuild {

// Writes config/eksetup.ini (commented, with a fresh GUID), the English
// language file, files.lst and one payload file into `folder`, which must
// not hold a product yet. `name` is the product's name; empty: the
// folder's own name.
bool WriteStarterProduct(const std::string& folder, const std::string& name, std::string& error);

// A fresh product key, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (random,
// version 4).
std::string NewGuid();

}  // namespace ekbuild
