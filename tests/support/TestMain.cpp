// SPDX-License-Identifier: Apache-2.0
// Test entry: loads the message catalog as the program does before main, so
// that error texts and reports read the real messages.
#include <gtest/gtest.h>

#include "resources/CatalogLoader.h"

int main(int argc, char** argv) {
  TextFormat::register_catalog();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
