// SPDX-License-Identifier: Apache-2.0
// The component model and the libcurl transport component.

#include "http/CurlTransportComponent.h"

#include <gtest/gtest.h>

#include <memory>

#include "http/DynamicCaster.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/support/QuilService.h"

namespace {

// Tests the lookup of interfaces by name, first on a bare DynamicCasterImpl and then through the
// libcurl transport component built on the component model. The last test makes transports from
// two components against a local service and destroys one component while the other is in use.
TEST(DynamicCasterImpl, GivesTheRegisteredPointerByExactName) {
  Common::DynamicCasterImpl caster;
  int first = 0;
  int second = 0;
  caster.Register("Interface", &first);
  caster.Register("interface", &second);
  // A null name can be registered without harm but is never found: the last row still expects null
  // for it, not &first.
  caster.Register(nullptr, &first);
  caster.Register("Null", nullptr);

  const struct {
    int line;
    const char* name;
    void* pointer;
  } rows[] = {
      {__LINE__, "Interface", &first},
      {__LINE__, "interface", &second},
      {__LINE__, "Interfac", nullptr},
      {__LINE__, "Null", nullptr},
      {__LINE__, "", nullptr},
      {__LINE__, nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(caster.Cast(row.name), row.pointer);
  }

  // Registering a known name again replaces its pointer.
  caster.Register("Interface", &second);
  EXPECT_EQ(caster.Cast("Interface"), &second);
}

TEST(TransportComponent, DescribesItselfAndOffersItsTwoInterfaces) {
  Http::Curl::TransportComponent component(HttpTest::verifying(""));
  EXPECT_EQ(component.Id(), 0x247u);
  EXPECT_EQ(component.Name(), "Curl HTTP transport factory");
  EXPECT_EQ(component.Version(), 1u);
  EXPECT_EQ(component.Reserved4(), 1u);

  // Both sides are compared as the interface type, because a base class may lie at another address
  // than the component itself.
  EXPECT_EQ(Common::cast<Http::TransportFactory>(component),
            static_cast<Http::TransportFactory*>(&component));
  EXPECT_EQ(Common::cast<ComponentManagement::Component>(component),
            static_cast<ComponentManagement::Component*>(&component));
  EXPECT_EQ(Common::cast<Common::DynamicCaster>(component), nullptr);
  // Only registered interfaces can be reached; the concrete class is refused although the object
  // is one.
  EXPECT_EQ(Common::cast<Http::Curl::TransportComponent>(component), nullptr);
  EXPECT_EQ(component.Cast(nullptr), nullptr);
  EXPECT_EQ(component.Cast(""), nullptr);
}

TEST(TransportComponent, TwoComponentsLiveAtOnceAndTheSecondStillWorksWhenTheFirstGoes) {
  TestSupport::QuilService service("127.0.0.40");
  TARVIX_START_QUIL_SERVICE(service, {"--hosts-json", "both"});
  const Http::Endpoint endpoint{service.url(), 443};
  Http::Request request;
  request.path = "/";

  auto first = std::make_unique<Http::Curl::TransportComponent>(HttpTest::verifying(service.cert_dir()));
  Http::Curl::TransportComponent second(HttpTest::verifying(service.cert_dir()));
  auto* factory = Common::cast<Http::TransportFactory>(second);
  ASSERT_NE(factory, nullptr);
  auto second_transport = factory->CreateTransport(endpoint, {});
  {
    // Scoped so that this transport is gone before its component is reset below.
    auto first_transport = first->CreateTransport(endpoint, {});
    EXPECT_EQ(first_transport->Get(request).body, "both");
    EXPECT_EQ(second_transport->Get(request).body, "both");
  }
  // Whatever the two components share must outlive the first, as the second transport was made
  // before this point and is used after it.
  first.reset();
  EXPECT_EQ(second_transport->Get(request).body, "both");
}

}  // namespace
