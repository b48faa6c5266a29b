// ekbuild: turns a product folder into a setup file.
//
//   ekbuild --engine Setup.exe --product DIR --out MyProduct-setup.exe
//           [--uninstaller Uninstall.exe] [--admin] [--store | --mixed] [--werror]
//           [--sign CERT [--key KEY] [--pass PASSWORD] [--timestamp URL]]
//   ekbuild check --product DIR [--werror]
//   ekbuild new DIR [--name NAME]
//
// DIR/config/eksetup.ini is the author's configuration (sizes, counts and the
// [Files] records are filled in); every other file in DIR/config/ goes into
// the configuration archive; DIR/files.lst lists the payload, one line each:
//   source|destination|flags[|R][|addon][|!exclusion]
// with source relative to DIR: a file, a folder, a pattern such as
// docs/**/*.txt, or "-" for a folder record (see payload_list.h).
// A build checks the product first (as `check` does) and stops at an error;
// findings are "PATH:LINE: error|warning: TEXT" with PATH relative to DIR.
// --sign signs the finished file with osslsigncode: CERT is a PEM certificate
// chain with --key, or a PKCS#12 file holding the key.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "package_builder.h"
#include "package_signing.h"
#include "starter_product.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: ekbuild --engine Setup.exe --product DIR --out FILE [--uninstaller FILE] [--admin]\n"
               "               [--store|--mixed] [--werror]\n"
               "               [--sign CERT [--key KEY] [--pass PASSWORD] [--timestamp URL]]\n"
               "       ekbuild check --product DIR [--werror]\n"
               "       ekbuild new DIR [--name NAME]\n"
               "       ekbuild --help\n"
               "\n"
               "DIR/config/ holds eksetup.ini and the other configuration files; DIR/files.lst\n"
               "lists the payload, one line each: source|destination|flags[|R][|addon][|!exclusion]\n"
               "(a file, a folder, or a pattern such as docs/**/*.txt). The same product folder\n"
               "gives the same bytes; SOURCE_DATE_EPOCH, when set, is the latest time stored.\n"
               "\n"
               "A build checks the product first, as `check` does, and stops at an error\n"
               "(with --werror, at a warning too). Findings read PATH:LINE: error|warning: TEXT,\n"
               "PATH relative to DIR. `new` writes a starter product that checks clean and\n"
               "installs as it stands. The author's guide is docs/guide.md.\n");
}

// Mistakes in files.lst already say where they are.
void Report(const std::string& message) {
  if (message.find(": error: ") != std::string::npos) std::fprintf(stderr, "%s\n", message.c_str());
  else std::fprintf(stderr, "ekbuild: %s\n", message.c_str());
}

// Reads and checks the product folder; false (after telling why) when it
// is not to be built: an error, or with --werror a warning.
bool LoadAndCheck(const std::string& product, ekbuild::BuildOptions& o, bool werror) {
  std::string error;
  std::vector<std::string> listWarnings;
  const bool loaded = ekbuild::LoadProductFolder(product, o, error, &listWarnings);
  struct Line {
    std::string path;
    int line;
    std::string text;
  };
  std::vector<Line> lines;
  size_t errors = 0, warnings = listWarnings.size();
  // The lines of files.lst that could be read are checked all the same.
  const std::vector<ekbuild::Finding> findings = ekbuild::CheckProductFolder(product, o);
  for (const auto& f : findings) {
    lines.push_back({f.path, f.line, ekbuild::FormatFinding(f)});
    ++(f.error ? errors : warnings);
  }
  // What reading files.lst found comes as "files.lst:LINE: ..." lines of
  // their own: in the order of the file with the rest. Anything else (a
  // missing eksetup.ini) the checks have told already.
  const auto listLine = [&](const std::string& text) {
    int n = 0;
    if (std::sscanf(text.c_str(), "files.lst:%d:", &n) == 1) {
      lines.push_back({"files.lst", n, text});
      return true;
    }
    if (ekbuild::HasErrors(findings)) return false;
    Report(text);
    return true;
  };
  if (!loaded) {
    for (size_t start = 0; start <= error.size();) {
      const size_t end = std::min(error.find('\n', start), error.size());
      if (listLine(error.substr(start, end - start))) ++errors;
      start = end + 1;
    }
  }
  for (const auto& w : listWarnings) listLine(w);
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.path != b.path ? a.path < b.path : a.line < b.line; });
  for (const auto& l : lines) std::fprintf(stderr, "%s\n", l.text.c_str());
  if (errors == 0 && (warnings == 0 || !werror)) return true;
  std::fprintf(stderr, "ekbuild: %zu error%s, %zu warning%s%s\n", errors, errors == 1 ? "" : "s", warnings,
               warnings == 1 ? "" : "s", errors == 0 ? " (--werror)" : "");
  return false;
}

int Check(int argc, char** argv) {
  std::string product;
  bool werror = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--product" && i + 1 < argc) {
      product = argv[++i];
    } else if (a == "--werror") {
      werror = true;
    } else {
      Usage(stderr);
      return 2;
    }
  }
  if (product.empty()) {
    Usage(stderr);
    return 2;
  }
  ekbuild::BuildOptions o;
  return LoadAndCheck(product, o, werror) ? 0 : 1;
}

int New(int argc, char** argv) {
  std::string folder, name;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--name" && i + 1 < argc) name = argv[++i];
    else if (a[0] != '-' && folder.empty()) folder = a;
    else {
      Usage(stderr);
      return 2;
    }
  }
  if (folder.empty()) {
    Usage(stderr);
    return 2;
  }
  std::string error;
  if (!ekbuild::WriteStarterProduct(folder, name, error)) {
    Report(error);
    return 1;
  }
  std::printf("A starter product is in %s. Check it, build it and install it:\n"
              "  ekbuild check --product %s\n"
              "  ekbuild --engine Setup.exe --uninstaller Uninstall.exe --product %s --out setup.exe\n",
              folder.c_str(), folder.c_str(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "check") == 0) return Check(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "new") == 0) return New(argc, argv);
  ekbuild::BuildOptions o;
  ekbuild::SigningOptions signing;
  std::string product;
  bool werror = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ekbuild: %s needs a value\n", what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    }
    if (a == "--engine") o.engine = next("--engine");
    else if (a == "--product") product = next("--product");
    else if (a == "--out") o.output = next("--out");
    else if (a == "--uninstaller") o.uninstaller = next("--uninstaller");
    else if (a == "--admin") o.adminFlag = true;
    else if (a == "--store") o.store = true;
    else if (a == "--mixed") o.mixed = true;
    else if (a == "--werror") werror = true;
    else if (a == "--sign") signing.certificate = next("--sign");
    else if (a == "--key") signing.key = next("--key");
    else if (a == "--pass") signing.password = next("--pass");
    else if (a == "--timestamp") signing.timestampUrl = next("--timestamp");
    else {
      std::fprintf(stderr, "ekbuild: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (o.engine.empty() || product.empty() || o.output.empty()) {
    Usage(stderr);
    return 2;
  }
  if (!LoadAndCheck(product, o, werror)) return 1;
  std::string error;
  if (!ekbuild::BuildPackage(o, error)) {
    Report(error);
    return 1;
  }
  if (!signing.certificate.empty() && !ekbuild::SignPackage(o.output, signing, error)) {
    Report(error);
    return 1;
  }
  return 0;
}
