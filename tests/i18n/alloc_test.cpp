// A lookup without arguments must not allocate: the interface calls T for
// every visible text on every frame. This binary replaces the global
// allocation functions to count allocations made by the calling thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "i18n/i18n.h"

#ifdef _WIN32
#include <malloc.h>
#endif

namespace {
thread_local std::size_t allocations = 0;

void* allocate(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  ++allocations;
  auto a = static_cast<std::size_t>(align);
#ifdef _WIN32
  // Windows' C runtime has no aligned_alloc; its aligned blocks have their own free.
  if (void* p = ::_aligned_malloc(size == 0 ? 1 : size, a)) return p;
#else
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
#endif
  throw std::bad_alloc();
}

void freeAligned(void* p) {
#ifdef _WIN32
  ::_aligned_free(p);
#else
  std::free(p);
#endif
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateAligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { freeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { freeAligned(p); }

namespace quill::i18n {
namespace {

TEST(Allocation, LookupWithoutArgumentsDoesNotAllocate) {
  const std::string lang = "en";
  std::size_t before = allocations;
  std::size_t length = 0;
  // Every key in both languages, from the very first lookup on.
  for (const Entry& e : Entries()) {
    length += T(lang, e.Key).size();
    length += T("zh", e.Key).size();
  }
  length += T("EN", "status.count").size();
  EXPECT_EQ(allocations - before, 0u);
  EXPECT_GT(length, 0u);
}

TEST(Allocation, CountingWorks) {
  std::size_t before = allocations;
  std::string formatted = T("en", "status.count", 3, 1);
  EXPECT_GT(allocations - before, 0u);
  EXPECT_EQ(formatted, "3 distributions · 1 running");
}

TEST(Allocation, MissingKeyAllocatesOnlyTheFirstTime) {
  (void)T("en", "nav.notThere");
  std::size_t before = allocations;
  std::string_view again = T("zh", "nav.notThere");
  EXPECT_EQ(allocations - before, 0u);
  EXPECT_EQ(again, "nav.notThere (需要添加词条)");
}

}  // namespace
}  // namespace quill::i18n
