// SPDX-License-Identifier: Apache-2.0
// A GoogleTest program with one skipped test, run only by
// skip_reasons_test.py inside a CTest project of its own; the suite never
// runs it itself.
#include <gtest/gtest.h>

TEST(SkipSample, Skips) { GTEST_SKIP() << "the sample needs what this machine lacks"; }

TEST(SkipSample, Passes) { SUCCEED(); }
