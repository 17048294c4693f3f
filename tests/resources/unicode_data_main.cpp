// SPDX-License-Identifier: Apache-2.0
// Installs ICU's data from the resources and reports on it, one line each:
//   installed: yes|no      (a second call answers the same)
//   marker: found in FILE|found in memory|missing
//                          (the test package's own item, absent from ICU's;
//                          FILE names the file it is mapped from, memory
//                          means a copy)
//   number: TEXT           (1234.5 in German number form)
// With TARVIX_TRUNCATE_AFTER_INSTALL set, the file it names is cut to
// nothing once the package is installed, as another process could.
#include <unicode/decimfmt.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "resources/UnicodeData.h"

namespace {

// The name of the file whose mapping holds the address, or "memory".
std::string mapped_from(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t low = 0, high = 0;
    char dash = 0;
    std::istringstream(line) >> std::hex >> low >> dash >> high;
    if (at < low || at >= high) continue;
    const std::size_t path = line.find('/');
    return path == std::string::npos ? "memory" : std::filesystem::path(line.substr(path)).filename().string();
  }
  return "memory";
}

}  // namespace

int main() {
  const bool installed = Resources::install_unicode_data();
  const bool again = Resources::install_unicode_data();
  std::printf("installed: %s\n", installed && again ? "yes" : installed || again ? "differs" : "no");
  if (const char* truncated = std::getenv("TARVIX_TRUNCATE_AFTER_INSTALL")) std::filesystem::resize_file(truncated, 0);

  UErrorCode status = U_ZERO_ERROR;
  UDataMemory* marker = udata_open(nullptr, "tvx", "tarvix_marker", &status);
  if (U_SUCCESS(status)) {
    std::printf("marker: found in %s\n", mapped_from(udata_getMemory(marker)).c_str());
  } else {
    std::printf("marker: missing\n");
  }
  if (marker) udata_close(marker);

  status = U_ZERO_ERROR;
  icu::DecimalFormat format(u"#,##0.0", new icu::DecimalFormatSymbols(icu::Locale("de"), status), status);
  icu::UnicodeString text;
  format.format(1234.5, text);
  std::string utf8;
  text.toUTF8String(utf8);
  std::printf("number: %s\n", U_SUCCESS(status) ? utf8.c_str() : "failed");
  return 0;
}
