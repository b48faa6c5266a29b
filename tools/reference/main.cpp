// ekreference: prints the configuration reference (docs/reference.md) that
// the configuration table renders; scripts/reference.sh writes it.
#include <cstdio>
#include <string>

#include "base/config_schema.h"

int main() {
  const std::string text = ek::schema::ReferenceMarkdown();
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
