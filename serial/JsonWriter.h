#pragma once
// JSON text written piece by piece into a growing buffer: punctuation, and
// scalars in their exact forms. Library-internal.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace olvane::detail {

class JsonWriter {
  public:
    JsonWriter() = default;
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter();

    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    void clear() noexcept { size_ = 0; }
    // Gives the memory back.
    void release() noexcept;
    // Empties the buffer and makes room for n bytes: a block that a reader
    // may borrow. May throw std::bad_alloc.
    char* reserve(std::size_t n) {
        size_ = 0;
        if (capacity_ < n) grow(n);
        return data_;
    }

    // Each of these may throw std::bad_alloc.
    void put(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    void put(const char* s, std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        std::memcpy(data_ + size_, s, n);
        size_ += n;
    }
    // As put, for n of at most 16 from s, which may be read 16 bytes far:
    // one fixed copy, which compilers make two moves.
    void putShort(const char* s, std::size_t n) {
        if (capacity_ - size_ < 16) grow(16);
        std::memcpy(data_ + size_, s, 16);
        size_ += n;
    }
    // A line break and depth x width spaces.
    void newline(int depth, int width);
    // A JSON string of the bytes; false, with nothing written, when they are
    // not UTF-8.
    bool putString(const char* s, std::size_t n);
    // The decimal digits.
    void putInteger(int64_t value);
    // The shortest text that reads back as value, with a '.' or an exponent
    // (3.0, -0.0, 1e+300). value must be finite.
    void putFloat(double value);

  private:
    void grow(std::size_t more);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace olvane::detail
