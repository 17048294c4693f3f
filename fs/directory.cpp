// SPDX-License-Identifier: Apache-2.0
#include "fs/directory.h"

#include "common/SiteTag.h"

namespace Fs {

namespace {

// Defaults for operations a store may lack. Refusals go through set_not_supported with a site
// number of their own, so the error tells which default was reached. The write openers of rio_dir
// forward to the virtual open_dir and open_dir_of, so a store that implements those gets the write
// views too.
constexpr std::uint32_t kUnit = 0xF5000002;

}  // namespace

file_identifier::~file_identifier() = default;

// Null without an error: unlike special_dir, this leaves the state as it was.
i_dir* i_dir::self() { return nullptr; }

i_dir* i_dir::special_dir(std::uint32_t) {
  set_not_supported(Common::site_tag(kUnit, 1));
  return nullptr;
}

i_dir::iterator* i_dir::iterate_roots() {
  set_not_supported(Common::site_tag(kUnit, 2));
  return nullptr;
}

const char16_t* i_dir::path() { return nullptr; }

std::uint32_t i_dir::drive_type() { return kUnknownDrive; }

void i_dir::disk_space(std::uint64_t& free_bytes, std::uint64_t& total_bytes) {
  free_bytes = 0;
  total_bytes = 0;
  set_not_supported(Common::site_tag(kUnit, 3));
}

void i_dir::volume_info() { set_not_supported(Common::site_tag(kUnit, 4)); }

bool i_dir::is_separator(char16_t character) { return character == u'/' || character == u'\\'; }

char16_t i_dir::separator() { return u'\\'; }

bool i_dir::store_flag() { return false; }

void i_dir::watch() { set_not_supported(Common::site_tag(kUnit, 5)); }

void i_dir::stop_watching() {}

void i_dir::identify(i_dir*& directory, file_identifier*& identifier) {
  directory = nullptr;
  identifier = nullptr;
  set_not_supported(Common::site_tag(kUnit, 6));
}

// Asks the virtual is_separator, so a store's own separators count. For a/b\c the result points at
// c; for a/ it points at the terminating NUL, an empty name. path must not be null.
const char16_t* i_dir::file_name_part(const char16_t* path) {
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p) {
    if (is_separator(*p)) name = p + 1;
  }
  return name;
}

void o_dir::hard_link(const char16_t*, const char16_t*) { set_not_supported(Common::site_tag(kUnit, 7)); }

void o_dir::make_link_dir(const char16_t*, const char16_t*) { set_not_supported(Common::site_tag(kUnit, 8)); }

// Repeats the refusal of i_dir because the return type narrows to rio_dir here.
rio_dir* rio_dir::special_dir(std::uint32_t) {
  set_not_supported(Common::site_tag(kUnit, 9));
  return nullptr;
}

rio_dir* rio_dir::self() { return open_dir(u"."); }

rio_dir* rio_dir::open_dir_for_write(const char16_t* name) { return open_dir(name); }

rio_dir* rio_dir::open_dir_of_for_write(const char16_t*& path) { return open_dir_of(path); }

}  // namespace Fs
