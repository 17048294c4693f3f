// SPDX-License-Identifier: Apache-2.0
#include "resources/UnicodeData.h"

#include <unicode/putil.h>
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "platform/FileMapping.h"
#include "resources/ResourceStore.h"
#include "resources/UnicodePackage.h"
#include "resources/ZipEntry.h"

namespace Resources {

namespace {

constexpr char kPackageName[] = U_ICUDATA_NAME ".dat";
constexpr std::uint64_t kSmallestPackage = 24;
constexpr std::uint64_t kLargestPackage = 2147483647;
// ICU reads the package in place; its items expect this alignment.
constexpr std::align_val_t kAlignment{16};

struct aligned_delete {
  void operator()(std::byte* block) const { operator delete[](block, kAlignment); }
};

// The package's bytes and what holds them: a read-only mapping of a stored
// entry of the archive appended to the running executable when it can be
// had aligned, else a heap copy read through the stream.
struct Package {
  std::unique_ptr<Platform::FileView> view;
  std::unique_ptr<std::byte[], aligned_delete> block;
  std::span<const std::byte> bytes;
};

// ICU keeps using the installed package until the process ends, exit-time
// code included, so it is never destroyed.
Package& installed_package() {
  static Package* const package = new Package;
  return *package;
}

// A side file or a loose package can be rewritten or cut while ICU reads
// it, and a mapping of it would then end the run with SIGBUS; the running
// executable cannot be written.
std::unique_ptr<Platform::FileView> map_in_place(Fs::i_file& stream) {
  auto* entry = dynamic_cast<file_in_zip*>(&stream);
  if (!entry || !entry->in_running_executable()) return nullptr;
  std::unique_ptr<Platform::FileView> view = entry->map_stored();
  if (view && reinterpret_cast<std::uintptr_t>(view->bytes().data()) % static_cast<std::size_t>(kAlignment) != 0) {
    return nullptr;
  }
  return view;
}

bool copy_into(Package& package, Fs::i_file& stream, std::uint64_t size) {
  package.block.reset(static_cast<std::byte*>(operator new[](size, kAlignment, std::nothrow)));
  if (!package.block) return false;
  Fs::read_exact(stream, package.block.get(), static_cast<std::uint32_t>(size));
  if (stream.failed() || Fs::read_to_end(stream) != 0) return false;
  package.bytes = std::span<const std::byte>(package.block.get(), size);
  return true;
}

bool read_package(Package& package) {
  std::unique_ptr<Fs::i_file> stream(resource_opener(kPackageName));
  auto* sized = dynamic_cast<Fs::sized_file*>(stream.get());
  if (!sized) return false;
  const std::uint64_t size = sized->size();
  if (stream->failed() || size < kSmallestPackage || size > kLargestPackage) return false;
  package.view = map_in_place(*stream);
  if (package.view) {
    // ICU trusts the items' contents: damage inside one makes it read
    // outside the mapping. The reads copy from the page cache into a small
    // buffer and bring no page of the mapping into the process.
    if (Fs::read_to_end(*stream) != static_cast<std::int64_t>(size)) return false;
    package.bytes = package.view->bytes();
  } else if (!copy_into(package, *stream, size)) {
    return false;
  }
  return is_sound_unicode_package(package.bytes);
}

bool install() {
  // No data files of ICU's own: not from a directory named by ICU_DATA, not
  // from single item files; only the common data.
  u_setDataDirectory("");
  UErrorCode status = U_ZERO_ERROR;
  udata_setFileAccess(UDATA_NO_FILES, &status);

  Package& package = installed_package();
  bool installed = read_package(package);
  if (installed) {
    udata_setCommonData(package.bytes.data(), &status);
    installed = U_SUCCESS(status);
  }
  // A declined package is released; ICU goes on with the system's data.
  if (!installed) package = Package{};
  return installed;
}

}  // namespace

const char* unicode_data_name() { return kPackageName; }

bool install_unicode_data() {
  static const bool installed = install();
  return installed;
}

}  // namespace Resources
