// Installs ICU's data from the resources and reports on it, one line each:
//   installed: yes|no      (a second call answers the same)
//   marker: found|missing  (the test package's own item, absent from ICU's)
//   number: TEXT           (1234.5 in German number form)
#include <unicode/decimfmt.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <string>

#include "resources/UnicodeData.h"

int main() {
  const bool installed = Resources::install_unicode_data();
  const bool again = Resources::install_unicode_data();
  std::printf("installed: %s\n", installed && again ? "yes" : installed || again ? "differs" : "no");

  UErrorCode status = U_ZERO_ERROR;
  UDataMemory* marker = udata_open(nullptr, "tvx", "tarvix_marker", &status);
  std::printf("marker: %s\n", U_SUCCESS(status) ? "found" : "missing");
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
