#pragma once
// Builds a Value tree from fuzz input bytes, reaching shapes that no parser
// yields: Arrays with items and members at once, empty Arrays, names and
// strings with zero bytes, names that collide with item keys, any double.

#include <Olvane.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace olvane::testing {

class FuzzedValue {
  public:
    FuzzedValue(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    Value build(int depth = 0) {
        Value v;
        switch (byte() % 7) {
            case 0:
                break;
            case 1:
                v = (byte() & 1) != 0;
                break;
            case 2: {
                int32_t i;
                bytes(&i, sizeof i);
                v = i;
                break;
            }
            case 3: {
                double d;
                bytes(&d, sizeof d);
                v = d;
                break;
            }
            case 4: {
                // A whole number plus a small fraction, near the integer rule's edge.
                int8_t whole = int8_t(byte());
                v = double(whole) + double(int8_t(byte())) * 1e-7;
                break;
            }
            case 5:
                v = text();
                break;
            default: {
                v.makeArray();
                if (depth >= 8) break;
                unsigned items = byte() % 4, members = byte() % 4;
                for (unsigned i = 0; i < items; ++i) v.item(i) = build(depth + 1);
                for (unsigned i = 0; i < members; ++i) {
                    std::string name = text();
                    v.member(name) = build(depth + 1);
                }
                break;
            }
        }
        return v;
    }

  private:
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }

    void bytes(void* out, size_t n) {
        std::memset(out, 0, n);
        size_t take = size_t(end_ - p_) < n ? size_t(end_ - p_) : n;
        if (take > 0) std::memcpy(out, p_, take);
        p_ += take;
    }

    // Short texts, often one of a few that collide: digits, a prefix with a
    // zero byte after it, the empty name.
    std::string text() {
        static const char* const common[] = {"", "0", "1", "a", "b", "B", "ab"};
        uint8_t n = byte();
        if (n < 64) return common[n % 7];
        if (n < 96) return std::string(common[n % 7]) + '\0' + char(byte());
        std::string s;
        for (unsigned i = 0, length = n % 16u; i < length; ++i) s += char(byte());
        return s;
    }

    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace olvane::testing
