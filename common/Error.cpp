// SPDX-License-Identifier: Apache-2.0
#include "common/Error.h"

#include <atomic>
#include <cstring>
#include <new>

#include "common/SiteTag.h"
#include "common/VisibleText.h"
#include "common/Widen.h"
#include "messages/Catalog.h"
#include "messages/Messages.h"
#include "platform/KnownSystemMessage.h"

namespace Common {

// The record head. It is trivially copyable so that a record, inline strings
// included, can be duplicated with memcpy; the count is updated through
// std::atomic_ref.
struct ErrorRecord {
  // Starts at 0 in build and at 1 in a clone. The release that takes it from 1 to 0 destroys the
  // record.
  std::int32_t references;
  std::uint32_t code;
  // Owns one counted reference to the next record of the chain; null ends the chain.
  ErrorRecord* reason;
  // Stands in for a virtual table pointer: all behaviour that differs between records is reached
  // through it, while the head stays trivially copyable.
  const struct ErrorKind* kind;
  std::uint32_t site_low;
  std::uint32_t site_high;
  // Block size in bytes; the system_code kind keeps its system code here.
  std::uint32_t size;
};

namespace {

constexpr std::uint32_t kUnit = 0x0C000001;
constexpr std::uint64_t kAttachSystemCodeSite = site_tag(kUnit, 1);

enum class FieldType { kNarrow, kWide, kInteger };

// A lookup must match both name and type, so asking for a wide string under the name of a narrow
// one finds nothing.
struct FieldSpec {
  const char* name;
  FieldType type;
};

// Each field after the head is one 64-bit word. A string word holds an
// offset from the record's start when the string lies inside the block, or
// a pointer to a string outside it (a catalog text), or 0 for null.
using FieldWord = std::uint64_t;
// Rounding up keeps the field words aligned even where the head itself needs less alignment. With
// 8-byte pointers the head takes 40 bytes and the rounding leaves it at 40.
constexpr std::size_t kHeadSize = (sizeof(ErrorRecord) + alignof(FieldWord) - 1) &
                                  ~(alignof(FieldWord) - 1);

}  // namespace

// The seven operations of a kind, in their fixed order, and the layout the
// generic operations read.
struct ErrorKind {
  void (*destroy)(ErrorRecord*);
  // Gives a copy with a count of 1 and no reason, or null when memory runs out.
  ErrorRecord* (*clone)(const ErrorRecord*);
  void (*text)(const ErrorRecord*, std::u16string&);
  // Gives 0 for an unknown name, so a stored 0 and a missing value look alike.
  std::uint64_t (*integer_value)(const ErrorRecord*, const char*);
  // The string may lie inside the record, so the pointer must not be used after the last handle on
  // the record is gone. The same holds for wide_value.
  const char* (*narrow_value)(const ErrorRecord*, const char*);
  const char16_t* (*wide_value)(const ErrorRecord*, const char*);
  const char* (*value_names)(const ErrorRecord*);

  int text_field;  // index of the field that is the text, -1 for none
  int field_count;
  FieldSpec fields[3];
  // Written without spaces, because append_block splits at the commas and looks up each piece
  // exactly as it stands.
  const char* names;
};

namespace {

const FieldWord* field_words(const ErrorRecord* record) {
  return reinterpret_cast<const FieldWord*>(reinterpret_cast<const char*>(record) + kHeadSize);
}

FieldWord* field_words(ErrorRecord* record) {
  return reinterpret_cast<FieldWord*>(reinterpret_cast<char*>(record) + kHeadSize);
}

// Tells an offset from a pointer by size alone: an offset lies below the block size, while a real
// address is taken to lie above it. In a 67-byte block, the word 56 is a string 56 bytes from the
// start. A word of 0 comes back as null.
const void* string_field(const ErrorRecord* record, int index) {
  FieldWord word = field_words(record)[index];
  if (word != 0 && word < record->size) return reinterpret_cast<const char*>(record) + word;
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word));
}

// Gives the index of the field, or -1 when no field has both this name and this type.
int find_field(const ErrorRecord* record, const char* name, FieldType type) {
  const ErrorKind* kind = record->kind;
  for (int i = 0; i < kind->field_count; ++i) {
    // The text is no named value, whatever name is asked for.
    if (i == kind->text_field) continue;
    if (kind->fields[i].type == type && std::strcmp(kind->fields[i].name, name) == 0) return i;
  }
  return -1;
}

// Records come from the global allocator's non-throwing form, so that a
// replaced allocator sees them and can refuse them.
void* allocate_block(std::size_t size) { return ::operator new(size, std::nothrow); }

void generic_destroy(ErrorRecord* record) { ::operator delete(record); }

// Declared ahead of its body, which needs the address of kSystemCode, while the kinds in turn need
// the operations below.
std::size_t block_size(const ErrorRecord* record);

// A plain memcpy is enough because inline strings are stored as offsets, which stay valid at the
// new address, and outside strings as pointers, which both records may share.
ErrorRecord* generic_clone(const ErrorRecord* record) {
  std::size_t size = block_size(record);
  void* block = allocate_block(size);
  if (!block) return nullptr;
  std::memcpy(block, record, size);
  auto* copy = static_cast<ErrorRecord*>(block);
  copy->references = 1;
  // The copied pointer carries no reference of its own. Keeping it would let two records release
  // the same reason; set_reason puts the new reason here.
  copy->reason = nullptr;
  return copy;
}

// Leaves out empty both for a kind without a text field and for a text that was null at build
// time.
void generic_text(const ErrorRecord* record, std::u16string& out) {
  out.clear();
  int index = record->kind->text_field;
  if (index < 0) return;
  const void* text = string_field(record, index);
  if (!text) return;
  if (record->kind->fields[index].type == FieldType::kWide) {
    out = static_cast<const char16_t*>(text);
  } else {
    out = widen(static_cast<const char*>(text));
  }
}

std::uint64_t generic_integer_value(const ErrorRecord* record, const char* name) {
  int index = find_field(record, name, FieldType::kInteger);
  return index < 0 ? 0 : field_words(record)[index];
}

const char* generic_narrow_value(const ErrorRecord* record, const char* name) {
  // Answered before the field search, since no kind stores the module name as a field.
  if (std::strcmp(name, "$module") == 0) return kModuleName;
  int index = find_field(record, name, FieldType::kNarrow);
  return index < 0 ? nullptr : static_cast<const char*>(string_field(record, index));
}

const char16_t* generic_wide_value(const ErrorRecord* record, const char* name) {
  int index = find_field(record, name, FieldType::kWide);
  return index < 0 ? nullptr : static_cast<const char16_t*>(string_field(record, index));
}

const char* generic_value_names(const ErrorRecord* record) { return record->kind->names; }

// The message is looked up at each call and not stored, so the record needs no field for it.
void system_code_text(const ErrorRecord* record, std::u16string& out) { out = system_text(record->size); }

std::uint64_t system_code_integer_value(const ErrorRecord* record, const char* name) {
  return std::strcmp(name, "code") == 0 ? record->size : 0;
}

#define TARVIX_GENERIC_OPERATIONS                                                        \
  generic_destroy, generic_clone, generic_text, generic_integer_value, generic_narrow_value, \
      generic_wide_value, generic_value_names

// The text fields are unnamed; lookups by name skip them.
const ErrorKind kPlain{TARVIX_GENERIC_OPERATIONS, -1, 0, {}, "$module"};
const ErrorKind kNarrowText{TARVIX_GENERIC_OPERATIONS, 0, 1, {{"", FieldType::kNarrow}}, "$module"};
const ErrorKind kWideText{TARVIX_GENERIC_OPERATIONS, 0, 1, {{"", FieldType::kWide}}, "$module"};
// Has no fields at all: its one number lives in the head's size member, so text and integer lookup
// get their own functions and the rest stay generic.
const ErrorKind kSystemCode{generic_destroy,
                            generic_clone,
                            system_code_text,
                            system_code_integer_value,
                            generic_narrow_value,
                            generic_wide_value,
                            generic_value_names,
                            -1,
                            0,
                            {},
                            "code,$module"};
const ErrorKind kFunctionText{TARVIX_GENERIC_OPERATIONS, 0, 2,
                              {{"", FieldType::kWide}, {"function", FieldType::kNarrow}},
                              "function,$module"};
const ErrorKind kFunctionFileText{
    TARVIX_GENERIC_OPERATIONS, 0, 3,
    {{"", FieldType::kWide}, {"function", FieldType::kNarrow}, {"filename", FieldType::kWide}},
    "function,filename,$module"};
const ErrorKind kPathHints{TARVIX_GENERIC_OPERATIONS, -1, 2,
                           {{"Path", FieldType::kWide}, {"Hints", FieldType::kInteger}},
                           "Path,Hints,$module"};
#undef TARVIX_GENERIC_OPERATIONS

// For a system code record, size holds a number such as 2, not a length. Copying that many bytes
// would give a broken record, so the fixed head size is used instead.
std::size_t block_size(const ErrorRecord* record) {
  return record->kind == &kSystemCode ? kHeadSize : record->size;
}

// The static out-of-memory record: never freed, since its count never
// returns to 0.
ErrorRecord out_of_memory_record{1, kOutOfMemoryErrorCode, nullptr, &kPlain, 0, 0, kHeadSize};

struct FieldValue {
  const void* string = nullptr;  // narrow or wide, by the kind's field type
  std::uint64_t integer = 0;
};

// Gives the bytes to copy into the block, terminator included: 5 for a narrow "open", 6 for a wide
// "ab". A result of 0 means nothing is copied and the pointer itself is kept; an empty string
// still counts its terminator and so is never confused with null.
std::size_t stored_string_size(const FieldSpec& field, const void* string) {
  if (!string || TextFormat::in_catalog(string)) return 0;
  if (field.type == FieldType::kNarrow) return std::strlen(static_cast<const char*>(string)) + 1;
  return (std::char_traits<char16_t>::length(static_cast<const char16_t*>(string)) + 1) * 2;
}

// Measures first, then allocates one block for head, words and strings, and fills it in the same
// order. With 8-byte pointers, a wide "ab" and a narrow "open" need 40 + 16 = 56 bytes before the
// strings; "ab" goes to offset 56, "open" to 62, and the size is 67. The result has a count of 0,
// so the caller must take the first reference. values may be null for a kind without fields.
ErrorRecord* build(const ErrorKind& kind, std::uint64_t site, std::uint32_t code,
                   const FieldValue* values) {
  std::size_t size = kHeadSize + kind.field_count * sizeof(FieldWord);
  for (int i = 0; i < kind.field_count; ++i) {
    size = (size + 1) & ~std::size_t{1};  // UTF-16 strings start on an even offset
    size += kind.fields[i].type == FieldType::kInteger ? 0 : stored_string_size(kind.fields[i], values[i].string);
  }
  auto* record = static_cast<ErrorRecord*>(allocate_block(size));
  // Callers needn't test for failure: the static record is counted like any other, and its own
  // count of 1 keeps it from reaching destroy.
  if (!record) return &out_of_memory_record;
  *record = ErrorRecord{0, code, nullptr, &kind, static_cast<std::uint32_t>(site),
                        static_cast<std::uint32_t>(site >> 32), static_cast<std::uint32_t>(size)};
  std::size_t next = kHeadSize + kind.field_count * sizeof(FieldWord);
  FieldWord* words = field_words(record);
  for (int i = 0; i < kind.field_count; ++i) {
    if (kind.fields[i].type == FieldType::kInteger) {
      words[i] = values[i].integer;
      continue;
    }
    // Must round just as the measuring loop does, or the strings could run past the block. After a
    // narrow string ending at 67, a wide one starts at 68.
    next = (next + 1) & ~std::size_t{1};
    std::size_t bytes = stored_string_size(kind.fields[i], values[i].string);
    if (bytes == 0) {
      // Covers null and catalog texts, which outlive the record and need no copy.
      words[i] = reinterpret_cast<std::uintptr_t>(values[i].string);
      continue;
    }
    std::memcpy(reinterpret_cast<char*>(record) + next, values[i].string, bytes);
    words[i] = next;
    next += bytes;
  }
  return record;
}

// Relaxed order is enough, because whoever adds a reference already has access to a living record.
void add_reference(ErrorRecord* record) {
  if (record) std::atomic_ref<std::int32_t>(record->references).fetch_add(1, std::memory_order_relaxed);
}

// Walks the chain in a loop instead of recursing, so a long chain can't exhaust the stack. It
// stops at the first record that someone else still holds, since that record keeps the rest alive.
void release(ErrorRecord* record) {
  while (record) {
    if (std::atomic_ref<std::int32_t>(record->references).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // Read before destroy frees the record that holds it.
    ErrorRecord* reason = record->reason;
    record->kind->destroy(record);
    record = reason;
  }
}

}  // namespace

// Takes a reference of its own, which suits both a fresh record with a count of 0 and a record
// that is already shared.
Error::Error(ErrorRecord* adopted) noexcept : first_(adopted) { add_reference(first_); }

Error::Error(std::uint64_t site_tag, std::uint32_t code) noexcept {
  if (code == 0) return;
  first_ = build(kPlain, site_tag, code, nullptr);
  add_reference(first_);
}

Error::Error(std::uint64_t site_tag, std::uint32_t code, const char16_t* text) noexcept {
  if (code == 0) return;
  FieldValue values[1] = {{text}};
  first_ = build(kWideText, site_tag, code, values);
  add_reference(first_);
}

Error::Error(std::uint64_t site_tag, std::uint32_t code, const char* text) noexcept {
  if (code == 0) return;
  FieldValue values[1] = {{text}};
  first_ = build(kNarrowText, site_tag, code, values);
  add_reference(first_);
}

Error Error::function_text(std::uint64_t site_tag, std::uint32_t code, const char16_t* text,
                           const char* function) noexcept {
  if (code == 0) return Error();
  FieldValue values[2] = {{text}, {function}};
  return Error(build(kFunctionText, site_tag, code, values));
}

Error Error::function_file_text(std::uint64_t site_tag, std::uint32_t code, const char16_t* text,
                                const char* function, const char16_t* filename) noexcept {
  if (code == 0) return Error();
  FieldValue values[3] = {{text}, {function}, {filename}};
  return Error(build(kFunctionFileText, site_tag, code, values));
}

Error Error::path_hints(std::uint64_t site_tag, std::uint32_t code, const char16_t* path,
                        std::uint64_t hints) noexcept {
  if (code == 0) return Error();
  // The first entry sets the string member, the second the integer; build reads the one that the
  // field's type calls for.
  FieldValue values[2] = {{path}, {nullptr, hints}};
  return Error(build(kPathHints, site_tag, code, values));
}

Error Error::system_code(std::uint64_t site_tag, std::uint32_t system_code) noexcept {
  ErrorRecord* record = build(kSystemCode, site_tag, kSystemCodeErrorCode, nullptr);
  // Done after build, which writes the block size here. The static record is shared by the whole
  // program and must not be overwritten.
  if (record != &out_of_memory_record) record->size = system_code;
  return Error(record);
}

Error Error::out_of_memory() noexcept { return Error(&out_of_memory_record); }

Error::Error(const Error& other) noexcept : first_(other.first_) { add_reference(first_); }

// The reference moves along with the pointer, so the count stays untouched.
Error::Error(Error&& other) noexcept : first_(other.first_) { other.first_ = nullptr; }

Error& Error::operator=(const Error& other) noexcept {
  // Adding before releasing keeps the record alive when both handles share it, self-assignment
  // included.
  add_reference(other.first_);
  release(first_);
  first_ = other.first_;
  return *this;
}

Error& Error::operator=(Error&& other) noexcept {
  // Without this test, a self-move would release the record and then clear the handle.
  if (this != &other) {
    release(first_);
    first_ = other.first_;
    other.first_ = nullptr;
  }
  return *this;
}

Error::~Error() { release(first_); }

bool Error::failed() const noexcept { return first_ && first_->code != 0; }

std::uint32_t Error::code() const noexcept { return first_ ? first_->code : 0; }

std::uint64_t Error::site_tag() const noexcept {
  return first_ ? (static_cast<std::uint64_t>(first_->site_high) << 32) | first_->site_low : 0;
}

std::u16string Error::text() const {
  std::u16string text;
  if (first_) first_->kind->text(first_, text);
  return text;
}

std::uint64_t Error::integer_value(const char* name) const noexcept {
  return first_ ? first_->kind->integer_value(first_, name) : 0;
}

const char* Error::narrow_value(const char* name) const noexcept {
  return first_ ? first_->kind->narrow_value(first_, name) : nullptr;
}

const char16_t* Error::wide_value(const char* name) const noexcept {
  return first_ ? first_->kind->wide_value(first_, name) : nullptr;
}

const char* Error::value_names() const noexcept {
  return first_ ? first_->kind->value_names(first_) : nullptr;
}

Error Error::reason() const noexcept { return first_ ? Error(first_->reason) : Error(); }

// Takes the reference on inner first, so that releasing the old reason can't free a chain that
// inner shares with it. If inner is this error, or its chain leads to this record, the count is
// then above 1 and the copying path is taken, so no cycle can form.
Error& Error::set_reason(const Error& inner) noexcept {
  add_reference(inner.first_);
  if (!first_) {
    first_ = inner.first_;
    return *this;
  }
  // A count of 1 means this handle is the sole owner and may change the record in place. The
  // acquire load pairs with the decrement in release, so the last uses by former holders are
  // complete. The static record is left out because other handles may come to it at any time.
  if (std::atomic_ref<std::int32_t>(first_->references).load(std::memory_order_acquire) == 1 &&
      first_ != &out_of_memory_record) {
    release(first_->reason);
    first_->reason = inner.first_;
    return *this;
  }
  // Other holders go on seeing the old record with its old reason; this handle moves to the copy.
  ErrorRecord* copy = first_->kind->clone(first_);
  if (!copy) {
    // Gives back the reference taken above. The error keeps its record and its old reason, and the
    // new reason is dropped.
    release(inner.first_);
    return *this;
  }
  copy->reason = inner.first_;
  release(first_);
  first_ = copy;
  return *this;
}

Error& Error::attach_system_code(std::uint32_t system_code) noexcept {
  return set_reason(Error::system_code(kAttachSystemCodeSite, system_code));
}

namespace {

// Collects the digits from the lowest up and writes them out backwards, without leading zeros. The
// do loop makes 0 come out as 0x0, and a 64-bit value fills at most 16 places.
void append_hex(std::u16string& out, std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buffer[17];
  int length = 0;
  do {
    buffer[length++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  out += u"0x";
  while (length > 0) out.push_back(buffer[--length]);
}

// Texts and values may come from outside the program (the transfer
// library's messages with a certificate's names, the JSON reader's
// messages, system texts, file names), so they are written with visible
// escapes, line ends too: only the report itself starts a line, and no text
// can forge a record of its own or drive the terminal. The catalog's texts
// hold nothing that changes.
void append_escaped(std::u16string& out, std::u16string_view text) { out += widen(visible_text(narrow(text))); }

void append_value(std::u16string& out, const Error& error, const char* name) {
  if (const char16_t* wide = error.wide_value(name)) {
    append_escaped(out, wide);
  } else if (const char* narrow = error.narrow_value(name)) {
    append_escaped(out, widen(narrow));
  } else {
    append_hex(out, error.integer_value(name));
  }
}

void append_block(std::u16string& out, const Error& error, bool first) {
  if (first) {
    out += TextFormat::Msg::kError.text();
  } else {
    out += u"\n| ";
    out += TextFormat::Msg::kErrorLower.text();
  }
  out += u' ';
  append_hex(out, error.code());
  std::u16string text = error.text();
  if (!text.empty()) {
    out += u": ";
    append_escaped(out, text);
  }
  out += u"\n| ";
  out += TextFormat::Msg::kLineInfo.text();
  out += u": ";
  append_hex(out, error.site_tag());
  const char* names = error.value_names();
  if (!names) return;
  std::string_view rest(names);
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string name(rest.substr(0, comma));
    out += u"\n| ";
    out += widen(name);
    out += u": ";
    append_value(out, error, name.c_str());
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
}

}  // namespace

std::string console_text(const Error& error) {
  std::u16string text;
  if (!error.failed()) {
    text = TextFormat::Msg::kSuccess.text();
  } else {
    append_block(text, error, true);
    // Each step holds its own handle on the record it prints. The loop ends when the last record
    // gives an empty handle as its reason.
    for (Error reason = error.reason(); reason.failed(); reason = reason.reason()) {
      // Puts a line with just a bar between two blocks; append_block starts the next line itself.
      text += u"\n|";
      append_block(text, reason, false);
    }
  }
  return narrow(text);
}

std::u16string system_text(std::uint32_t system_code) {
  std::u16string text = widen(Platform::known_system_message(static_cast<int>(system_code)).value_or(""));
  // The order matters: the carriage returns go first, then the line feed, so that the full stop is
  // last when it is tested. "Not found.\r\n" becomes "Not found".
  std::erase(text, u'\r');
  if (!text.empty() && text.back() == u'\n') text.pop_back();
  // A text that still holds a line feed keeps its final stop, as it may consist of several
  // sentences.
  if (!text.empty() && text.back() == u'.' && text.find(u'\n') == std::u16string::npos) text.pop_back();
  return text;
}

}  // namespace Common
