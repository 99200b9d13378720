#include "results/LargeRoom.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

LargeRoom::LargeRoom(size_t bytes) {
  const size_t size = (bytes + kStep - 1) / kStep * kStep;
  if (size == 0) return;
  // Huge pages need an aligned start: map a step more and give back the ends.
  void* p = mmap(nullptr, size + kStep, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kStep - 1) / kStep * kStep;
  if (aligned > start) munmap(p, aligned - start);
  if (const uintptr_t tail = start + size + kStep - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  data_ = reinterpret_cast<void*>(aligned);
  size_ = size;
  // Only a hint: without it the room works the same, in small pages.
  madvise(data_, size_, MADV_HUGEPAGE);
}

LargeRoom::~LargeRoom() { Release(); }

LargeRoom::LargeRoom(LargeRoom&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LargeRoom& LargeRoom::operator=(LargeRoom&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void LargeRoom::Release() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}
