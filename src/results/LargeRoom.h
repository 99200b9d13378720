#pragma once
// Memory for the result list's big tables, taken in 2 MB steps that the
// kernel may back with huge pages: each first touch of a 4 KB page is a fault,
// and faults are dear (many times so under a hypervisor).

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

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

// An open-addressing table of a power-of-two size in large room. A slot is
// empty while all its bytes are zero, so fresh room needs no filling.
template <typename Slot>
class SlotTable {
  static_assert(std::is_trivially_copyable_v<Slot> && (sizeof(Slot) & (sizeof(Slot) - 1)) == 0);

 public:
  SlotTable() = default;
  SlotTable(SlotTable&& other) noexcept
      : room_(std::move(other.room_)), size_(std::exchange(other.size_, 0)) {}
  SlotTable& operator=(SlotTable&& other) noexcept {
    room_ = std::move(other.room_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Slot& operator[](size_t i) { return static_cast<Slot*>(room_.data())[i]; }
  const Slot& operator[](size_t i) const { return static_cast<const Slot*>(room_.data())[i]; }
  // At least n slots (a power of two, 64 or more), all empty. Room of the
  // size wanted is reused. A small table still takes a whole step of room
  // (fresh small heap costs a fault per page), but uses only its start, so
  // it stays in the cache.
  void Reset(size_t n) {
    size_t wanted = 64;
    while (wanted < n) wanted *= 2;
    size_t bytes = LargeRoom::kStep;
    while (bytes < wanted * sizeof(Slot)) bytes *= 2;
    if (room_.size() == bytes) {
      std::memset(room_.data(), 0, wanted * sizeof(Slot));
    } else {
      room_ = LargeRoom(bytes);
    }
    size_ = wanted;
  }
  void Release() {
    room_ = LargeRoom();
    size_ = 0;
  }

 private:
  LargeRoom room_;
  size_t size_ = 0;
};
