#include "serial/JsonWriter.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include "serial/Utf8Check.h"

namespace olvane::detail {
namespace {

// For each byte: 0 when it stands as it is, else the letter of its escape
// ('u' for \u00XX).
struct EscapeTable {
    char letter[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c) letter[c] = 'u';
        letter[int('\b')] = 'b';
        letter[int('\f')] = 'f';
        letter[int('\n')] = 'n';
        letter[int('\r')] = 'r';
        letter[int('\t')] = 't';
        letter[int('"')] = '"';
        letter[int('\\')] = '\\';
    }
};
constexpr EscapeTable kEscapes;

}  // namespace

JsonWriter::~JsonWriter() {
    std::free(data_);
}

void JsonWriter::release() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void JsonWriter::grow(std::size_t more) {
    std::size_t wanted = capacity_ < 256 ? 256 : capacity_ * 2;
    if (wanted - size_ < more) wanted = size_ + more;
    char* grown = static_cast<char*>(std::realloc(data_, wanted));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = grown;
    capacity_ = wanted;
}

void JsonWriter::put(const char* s, std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    std::memcpy(data_ + size_, s, n);
    size_ += n;
}

void JsonWriter::newline(int depth, int width) {
    const std::size_t n = 1 + std::size_t(depth) * std::size_t(width);
    if (capacity_ - size_ < n) grow(n);
    data_[size_] = '\n';
    std::memset(data_ + size_ + 1, ' ', n - 1);
    size_ += n;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;

// Whether a byte of word needs an escape: below 0x20, '"' or '\\'. Each test
// is exact as a whole; a borrow can only follow a byte that is caught.
inline bool needsEscape(uint64_t word) noexcept {
    const uint64_t quote = word ^ (kOnes * '"');
    const uint64_t slash = word ^ (kOnes * '\\');
    const uint64_t caught =
        ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash);
    return (caught & kHighs) != 0;
}

}  // namespace

bool JsonWriter::putString(const char* s, std::size_t n) {
    const std::size_t start = size_;
    // The quotes and the bytes; escapes make room for themselves.
    if (capacity_ - size_ < n + 2) grow(n + 2);
    data_[size_++] = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    uint64_t seen = 0;  // every byte's bits: the top ones tell of non-ASCII text
    while (p < end) {
        // Plain bytes eight at a time, then one by one up to the next escape.
        const unsigned char* run = p;
        for (uint64_t word; end - p >= 8; p += 8) {
            std::memcpy(&word, p, 8);
            if (needsEscape(word)) break;
            seen |= word;
        }
        while (p < end && kEscapes.letter[*p] == 0) seen |= *p++;
        const std::size_t plain = std::size_t(p - run);
        if (capacity_ - size_ < plain + 7) grow(plain + 7);
        std::memcpy(data_ + size_, run, plain);
        size_ += plain;
        if (p == end) break;
        const char letter = kEscapes.letter[*p];
        data_[size_++] = '\\';
        data_[size_++] = letter;
        if (letter == 'u') {
            static const char hex[] = "0123456789abcdef";
            data_[size_++] = '0';
            data_[size_++] = '0';
            data_[size_++] = hex[*p >> 4];
            data_[size_++] = hex[*p & 15];
        }
        ++p;
    }
    if ((seen & kHighs) != 0 && !isUtf8(s, n)) {
        size_ = start;
        return false;
    }
    put('"');
    return true;
}

void JsonWriter::putInteger(int64_t value) {
    if (capacity_ - size_ < 24) grow(24);
    size_ = std::size_t(std::to_chars(data_ + size_, data_ + capacity_, value).ptr - data_);
}

void JsonWriter::putFloat(double value) {
    if (capacity_ - size_ < 32) grow(32);
    char* begin = data_ + size_;
    char* end = std::to_chars(begin, data_ + capacity_, value).ptr;
    // A text of digits alone would read back as an integer.
    bool marked = false;
    for (const char* p = begin; p < end && !marked; ++p) marked = *p == '.' || *p == 'e';
    if (!marked) {
        *end++ = '.';
        *end++ = '0';
    }
    size_ = std::size_t(end - data_);
}

}  // namespace olvane::detail
