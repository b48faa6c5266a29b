// ekbuild: turns a product folder into a setup file.
//
//   ekbuild --engine Setup.exe --product DIR --out MyProduct-setup.exe
//           [--uninstaller Uninstall.exe] [--admin] [--store | --mixed]
//           [--sign CERT [--key KEY] [--pass PASSWORD] [--timestamp URL]]
//
// DIR/config/eksetup.ini is the author's configuration (sizes, counts and the
// [Files] records are filled in); every other file in DIR/config/ goes into
// the configuration archive; DIR/files.lst lists the payload, one line each:
//   source|destination|flags[|R][|addon][|!exclusion]
// with source relative to DIR: a file, a folder, a pattern such as
// docs/**/*.txt, or "-" for a folder record (see payload_list.h).
// --sign signs the finished file with osslsigncode: CERT is a PEM certificate
// chain with --key, or a PKCS#12 file holding the key.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "package_builder.h"
#include "package_signing.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: ekbuild --engine Setup.exe --product DIR --out FILE [--uninstaller FILE] [--admin]\n"
               "               [--store|--mixed]\n"
               "               [--sign CERT [--key KEY] [--pass PASSWORD] [--timestamp URL]]\n"
               "       ekbuild --help\n"
               "\n"
               "DIR/config/ holds eksetup.ini and the other configuration files; DIR/files.lst\n"
               "lists the payload, one line each: source|destination|flags[|R][|addon][|!exclusion]\n"
               "(a file, a folder, or a pattern such as docs/**/*.txt). The same product folder\n"
               "gives the same bytes; SOURCE_DATE_EPOCH, when set, is the latest time stored.\n");
}

// Mistakes in files.lst already say where they are.
void Report(const std::string& message) {
  if (message.find(": error: ") != std::string::npos) std::fprintf(stderr, "%s\n", message.c_str());
  else std::fprintf(stderr, "ekbuild: %s\n", message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  ekbuild::BuildOptions o;
  ekbuild::SigningOptions signing;
  std::string product;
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
  std::string error;
  std::vector<std::string> warnings;
  const bool loaded = ekbuild::LoadProductFolder(product, o, error, &warnings);
  for (const auto& w : warnings) std::fprintf(stderr, "%s\n", w.c_str());
  if (!loaded || !ekbuild::BuildPackage(o, error)) {
    Report(error);
    return 1;
  }
  if (!signing.certificate.empty() && !ekbuild::SignPackage(o.output, signing, error)) {
    Report(error);
    return 1;
  }
  return 0;
}
