#include "resources/UnicodeData.h"

#include <unicode/putil.h>
#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>
#include <new>
#include <span>

#include "resources/ResourceStore.h"
#include "resources/UnicodePackage.h"

namespace Resources {

namespace {

constexpr char kPackageName[] = U_ICUDATA_NAME ".dat";
constexpr std::uint64_t kSmallestPackage = 24;
constexpr std::uint64_t kLargestPackage = 2147483647;
// ICU reads the package in place; its items expect this alignment.
constexpr std::align_val_t kAlignment{16};

struct aligned_delete {
  void operator()(unsigned char* block) const { operator delete[](block, kAlignment); }
};
using Block = std::unique_ptr<unsigned char[], aligned_delete>;

Block read_package() {
  std::unique_ptr<Fs::i_file> stream(resource_opener(kPackageName));
  auto* sized = dynamic_cast<Fs::sized_file*>(stream.get());
  if (!sized) return nullptr;
  const std::uint64_t size = sized->size();
  if (stream->failed() || size < kSmallestPackage || size > kLargestPackage) return nullptr;
  Block block(static_cast<unsigned char*>(operator new[](size, kAlignment, std::nothrow)));
  if (!block) return nullptr;
  Fs::read_exact(*stream, block.get(), static_cast<std::uint32_t>(size));
  if (stream->failed()) return nullptr;
  const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(block.get()), size);
  if (!is_sound_unicode_package(bytes)) return nullptr;
  return block;
}

bool install() {
  // No data files of ICU's own: not from a directory named by ICU_DATA, not
  // from single item files; only the common data.
  u_setDataDirectory("");
  UErrorCode status = U_ZERO_ERROR;
  udata_setFileAccess(UDATA_NO_FILES, &status);

  Block block = read_package();
  if (!block) return false;
  udata_setCommonData(block.get(), &status);
  if (U_FAILURE(status)) return false;
  // ICU keeps using the block until the process ends.
  block.release();
  return true;
}

}  // namespace

const char* unicode_data_name() { return kPackageName; }

bool install_unicode_data() {
  static const bool installed = install();
  return installed;
}

}  // namespace Resources
