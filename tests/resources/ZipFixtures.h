// SPDX-License-Identifier: Apache-2.0
#pragma once
// The ZIP fixtures, made once per test process by make_zip_fixtures.py
// (Python's zipfile) in a temporary directory that is removed at exit.

#include <string>

namespace ZipTest {

// The directory that holds the fixtures, ending with '/'.
const std::string& fixture_directory();

// The bytes of one fixture file.
std::string fixture(const std::string& name);

}  // namespace ZipTest
