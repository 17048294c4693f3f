// SPDX-License-Identifier: Apache-2.0
// Test entry: loads the message catalog as the program does before main, so
// that error texts and reports read the real messages. A test program whose
// tests bind fixed loopback addresses is run with TARVIX_OWN_NETWORK=1
// (tarvix_add_test's OWN_NETWORK) and first enters a network of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "resources/CatalogLoader.h"
#include "tests/support/OwnNetwork.h"

namespace {

void enter_own_network_when_asked() {
  const char* wanted = std::getenv("TARVIX_OWN_NETWORK");
  if (wanted == nullptr || std::strcmp(wanted, "1") != 0) return;
  // A death test's child that starts the program again stays in this namespace.
  unsetenv("TARVIX_OWN_NETWORK");
  std::string why_not;
  if (!TestSupport::enter_own_network(why_not)) std::fprintf(stderr, "%s; running in the shared network\n", why_not.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  enter_own_network_when_asked();
  TextFormat::register_catalog();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
