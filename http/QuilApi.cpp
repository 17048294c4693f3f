// SPDX-License-Identifier: Apache-2.0
#include "http/QuilApi.h"

#include "common/Error.h"
#include "common/SiteTag.h"
#include "http/CurlGlobalOptions.h"
#include "http/CurlTransportComponent.h"
#include "http/HostsAnswer.h"
#include "messages/Messages.h"
#include "textformat/MessageFormat.h"

namespace Quil {

namespace {

// Fetches the host list over a libcurl transport set to verify the service. The constructor turns
// the caller's settings into transport options, and the component built from them makes the
// transport used by later requests. GetHosts sends, checks the status and only then parses, so an
// error page is reported by its status and not as malformed JSON.
constexpr std::uint32_t kUnit = 0x47000004;
constexpr std::uint64_t kHostsRequestSite = Common::site_tag(kUnit, 1);

std::shared_ptr<const Http::Curl::GlobalOptions> verifying_options(const std::string& ca_path,
                                                                   const TransferSettings& settings) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  options->caPath = ca_path;
  options->timeLimitMs = settings.time_limit_ms;
  options->connectTimeoutMs = settings.connect_timeout_ms;
  options->verifyResultInReason = settings.verify_result_in_reason;
  options->caBundle = settings.certificate_bundle;
  options->details = settings.details;
  // As in libcurl, 2 demands that the certificate names the host; the peer check alone would
  // accept a trusted certificate issued for another host.
  options->verifyHost = 2;
  options->verifyPeer = 1;
  return options;
}

}  // namespace

// component_ is declared before transport_, so it exists when CreateTransport is called on it.
QuilApi::QuilApi(const Http::Endpoint& endpoint, const Http::Credentials& credentials,
                 const std::string& certificate_directory, const TransferSettings& settings)
    : component_(std::make_unique<Http::Curl::TransportComponent>(verifying_options(certificate_directory, settings))),
      transport_(component_->CreateTransport(endpoint, credentials)) {}

QuilApi::~QuilApi() { transport_.reset(); }

std::vector<Host> QuilApi::GetHosts(PortNumbers ports) {
  Http::Request request;
  request.path = kHostsPath;
  const Http::Response response = transport_->Post(request);
  CheckStatus(response.status, kHostsRequestSite);
  return ReadHostsAnswer(response.body, ports);
}

void QuilApi::CheckStatus(std::int32_t status, std::uint64_t site_tag) {
  namespace Msg = TextFormat::Msg;
  // Redirect statuses pass as well: the body of a 302 that was not followed goes on to the parser.
  if (status < 400) return;
  switch (status) {
    case 401: throw Common::Error(site_tag, kCredentialsError, Msg::kCredentialsIncorrect.text());
    case 406: throw Common::Error(site_tag, kServiceStatusError, Msg::kBackupAccountCredentials.text());
    case 503: throw Common::Error(site_tag, kServiceStatusError, Msg::kServiceUnavailable.text());
    // A 404, for example, ends here with its number in the text; status is at least 400, so the
    // cast keeps its value.
    default: {
      const std::u16string text = TextFormat::format_message(
          Msg::kUnexpectedHttpStatus.text(), static_cast<std::uint32_t>(status));
      throw Common::Error(site_tag, kServiceStatusError, text.c_str());
    }
  }
}

}  // namespace Quil
