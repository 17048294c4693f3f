// SPDX-License-Identifier: Apache-2.0
// The transport when libcurl itself fails: its global initialisation, and
// the making of an easy handle. Both entry points are replaced here; unless
// a test arms them they forward to libcurl's own.
#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>

#include "http/CurlTransport.h"
#include "http/CurlTransportComponent.h"
#include "tests/http/HttpTestSupport.h"

namespace {

std::atomic<bool> fail_global_init{false};
std::atomic<bool> fail_easy_init{false};

template <typename Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" CURLcode curl_global_init(long flags) {
  if (fail_global_init) return CURLE_FAILED_INIT;
  static const auto real = next_definition<CURLcode (*)(long)>("curl_global_init");
  return real(flags);
}

extern "C" CURL* curl_easy_init() {
  if (fail_easy_init) return nullptr;
  static const auto real = next_definition<CURL* (*)()>("curl_easy_init");
  return real();
}

namespace {

TEST(CurlFailure, FailingGlobalInitialisationIsATransferError) {
  fail_global_init = true;
  const Common::Error error =
      HttpTest::raised_error([] { Http::Curl::TransportComponent component(HttpTest::verifying("")); });
  fail_global_init = false;
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  EXPECT_EQ(HttpTest::narrow(error.text()), "HTTP transfer error");
  EXPECT_FALSE(error.reason().failed());
}

// Nothing is sent without a handle: no service is needed.
TEST(CurlFailure, NoEasyHandleFailsTheTransferWithTheBadArgumentResult) {
  Http::Curl::TransportComponent component(HttpTest::verifying(""));
  auto transport = component.CreateTransport(Http::Endpoint{"https://127.0.0.83", 443}, {});
  Http::Request request;
  request.path = "/";
  fail_easy_init = true;
  const Common::Error error = HttpTest::raised_error([&] { transport->Get(request); });
  fail_easy_init = false;
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  EXPECT_EQ(error.reason().code(), Http::Curl::kCurlResultComponent | CURLE_BAD_FUNCTION_ARGUMENT);
}

}  // namespace
