#pragma once
// Memory for the result list's big tables, taken in 2 MB steps that the
// kernel may back with huge pages: each first touch of a 4 KB page is a fault,
// and faults are dear (many times so under a hypervisor).

#include <cstddef>

class LargeRoom {
 public:
  static constexpr size_t kStep = size_t{2} << 20;

  LargeRoom() = default;
  // Room for at least bytes, zero-filled; throws std::bad_alloc.
  explicit LargeRoom(size_t bytes);
  ~LargeRoom();
  LargeRoom(LargeRoom&& other) noexcept;
  LargeRoom& operator=(LargeRoom&& other) noexcept;

  void* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void Release();
  void* data_ = nullptr;
  size_t size_ = 0;
};
