// SPDX-License-Identifier: Apache-2.0
// For tests that replace the global operator new and its non-throwing form
// with versions that take their memory from malloc: the array forms call
// those two, and every form of delete hands the memory back to free, so that
// allocation and release always pair up (a sanitizer's own forms would not
// free what malloc gave).
#include <cstdlib>
#include <new>

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
