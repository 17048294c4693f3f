// SPDX-License-Identifier: Apache-2.0
#include "signin/SignIn.h"

#include "common/Error.h"
#include "common/SiteTag.h"
#include "common/Widen.h"
#include "http/Credentials.h"
#include "resources/ResourceError.h"
#include "resources/ResourceTable.h"

#ifndef TARVIX_DEFAULT_HOST
#error "TARVIX_DEFAULT_HOST names the service host used when none is given"
#endif

namespace SignIn {

namespace {

// A report quotes the site tag of its raise site; the tags never change, so
// a tag from any version still names its site. The check run (app/Run.cpp)
// raises under the same unit, from sites 3 and 4.
constexpr std::uint32_t kUnit = 0x0A000001;
constexpr const char* kCertificateNames[] = {"certificate_1_name", "certificate_2_name", "certificate_3_name"};

// A table without the name cannot say which certificate to extract: the
// run cannot verify the service and ends here.
const char16_t* certificate_file_name(const char* key) {
  const char16_t* name = Resources::resource_string(key);
  if (!name) {
    Common::Error error = Resources::resource_error(Common::site_tag(kUnit, 1));
    error.set_reason(Common::Error(Common::site_tag(kUnit, 2), Resources::kResourceErrorCode,
                                   ("Missing resource string: " + std::string(key)).c_str()));
    throw error;
  }
  return name;
}

// A bundle of the caller's replaces the carried roots, which are then not
// even extracted.
std::string certificate_directory(VerereruroZezediduv::TempResources& certificates,
                                  const Quil::TransferSettings& settings) {
  if (!settings.certificate_bundle.empty()) return "";
  for (const char* key : kCertificateNames) certificates.extract(certificate_file_name(key));
  return Common::narrow(certificates.held_directory());
}

}  // namespace

const std::u16string& default_service_host() {
  static const std::u16string host = Common::widen(TARVIX_DEFAULT_HOST);
  return host;
}

std::u16string trim_login(const std::u16string& login) {
  const auto is_space = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  std::size_t begin = 0;
  std::size_t end = login.size();
  while (begin < end && is_space(login[begin])) ++begin;
  while (end > begin && is_space(login[end - 1])) --end;
  return login.substr(begin, end - begin);
}

Session::Session(const Account& account, const Quil::TransferSettings& settings)
    : client_(account.service, Http::Credentials{trim_login(account.login), account.password},
              certificate_directory(certificates_, settings), settings) {}

std::vector<Quil::Host> Session::hosts(Quil::PortNumbers ports) { return client_.GetHosts(ports); }

}  // namespace SignIn
