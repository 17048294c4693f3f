// SPDX-License-Identifier: Apache-2.0
#include "app/SignIn.h"

#include "common/Error.h"
#include "common/SiteTag.h"
#include "common/Utf8.h"
#include "common/Widen.h"
#include "messages/Messages.h"
#include "platform/Console.h"
#include "platform/QuietInput.h"
#include "resources/ResourceTable.h"
#include "resources/TempResources.h"

#ifndef TARVIX_DEFAULT_HOST
#error "TARVIX_DEFAULT_HOST names the service host used when none is given"
#endif

namespace App {

namespace {

// A report quotes the site tag of its raise site; the tags never change, so
// a tag from any version still names its site.
constexpr std::uint32_t kUnit = 0x0A000001;
constexpr std::uint32_t kInternalError = 0x624E20;
constexpr const char* kCertificateNames[] = {"certificate_1_name", "certificate_2_name", "certificate_3_name"};

// A table without the name cannot say which certificate to extract: the
// run cannot verify the service and ends here.
const char16_t* certificate_file_name(const char* key) {
  const char16_t* name = Resources::resource_string(key);
  if (!name) {
    Common::Error error(Common::site_tag(kUnit, 1), kInternalError, TextFormat::Msg::kInternalError.text());
    error.set_reason(Common::Error(Common::site_tag(kUnit, 2), kInternalError,
                                   ("Missing resource string: " + std::string(key)).c_str()));
    throw error;
  }
  return name;
}

}  // namespace

const std::u16string& default_service_host() {
  static const std::u16string host = Common::widen(TARVIX_DEFAULT_HOST);
  return host;
}

// Echo stays off only while the password is typed, and the terminal's mode
// comes back however the prompt is left (a failing output among them); the
// typed line end is not echoed either.
std::u16string read_password_unechoed(const std::function<void()>& show_prompt) {
  const Platform::QuietInput quiet;
  show_prompt();
  return Common::decode_utf8(Platform::read_input_word());
}

std::u16string read_password_line_unechoed(const std::function<void()>& show_prompt) {
  // A day: as good as no limit, and far from overflowing the clock.
  constexpr std::int64_t kPatienceMs = 86'400'000;
  const Platform::QuietInput quiet;
  show_prompt();
  return Common::decode_utf8(Platform::read_input_line(kPatienceMs));
}

std::u16string trim_login(const std::u16string& login) {
  const auto is_space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  std::size_t begin = 0;
  std::size_t end = login.size();
  while (begin < end && is_space(login[begin])) ++begin;
  while (end > begin && is_space(login[end - 1])) --end;
  return login.substr(begin, end - begin);
}

void extract_certificates(VerereruroZezediduv::TempResources& certificates) {
  for (const char* key : kCertificateNames) certificates.extract(certificate_file_name(key));
}

}  // namespace App
