// SPDX-License-Identifier: Apache-2.0
#include "fs/path_resolver.h"

#include "common/Widen.h"

namespace Fs {

namespace {

// Resolves a name component by component onto a base path that stays in directory form, so ".."
// can cut back to the previous '/'. plain_name resolves against "/" and judges by the length of
// the result.
bool is_path_unit(char16_t unit) { return unit != 0 && unit <= 0xFF; }

// Cuts path after the '/' that precedes its final component; "/" stays.
void remove_last_component(std::u16string& path) {
  if (path.size() <= 1) return;
  // The search starts before the trailing '/': in "/a/b/" it starts at index 3 and finds 2,
  // leaving "/a/".
  std::size_t slash = path.rfind(u'/', path.size() - 2);
  path.resize(slash + 1);
}

}  // namespace

bool resolve_path(std::u16string_view base, std::u16string_view name, std::u16string& result) {
  if (name.empty()) return false;
  if (name.front() == u'/') {
    result = u"/";
  } else {
    result.assign(base);
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(u'/', start);
    if (end == std::u16string_view::npos) end = name.size();
    std::u16string_view component = name.substr(start, end - start);
    // After the last component this is one past name.size(), which ends the loop.
    start = end + 1;
    for (char16_t unit : component) {
      if (!is_path_unit(unit)) return false;
    }
    if (component.empty() || component == u".") continue;
    if (component == u"..") {
      remove_last_component(result);
      continue;
    }
    if (result.empty() || component.size() > kMaxComponentLength) return false;
    result.append(component);
    result.push_back(u'/');
  }
  return true;
}

std::string narrow_path(std::u16string_view path) { return Common::narrow(path); }

std::u16string widen_path(std::string_view path) { return Common::widen(path); }

bool plain_name(const char16_t* name) {
  if (!name) return false;
  const std::u16string_view view(name);
  std::u16string resolved;
  // "ab" becomes "/ab/", 4 units for 2 + 2; ".." leaves "/", 1 unit instead of 4.
  return view.find(u'/') == std::u16string_view::npos && resolve_path(u"/", view, resolved) &&
         resolved.size() == view.size() + 2;
}

}  // namespace Fs
