#include "serial/JsonWriter.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    char* out = data_ + size_;
    *out++ = '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    const auto* end = p + n;
    uint64_t seen = 0;  // every byte's bits: the top ones tell of non-ASCII text
    for (;;) {
        // Plain bytes sixteen or eight at a time, then one by one up to the
        // next escape.
#if defined(__SSE2__)
        for (; end - p >= 16; p += 16, out += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Below 0x20 as unsigned bytes: below -96 once 0x80 is taken off.
            const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(bytes, _mm_set1_epi8(-128)),
                                                   _mm_set1_epi8(0x20 - 128));
            const __m128i escaped =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
                             control);
            if (_mm_movemask_epi8(escaped) != 0) break;
            seen |= uint64_t(_mm_movemask_epi8(bytes) != 0) << 7;  // non-ASCII among them
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
        }
#endif
        for (uint64_t word; end - p >= 8; p += 8, out += 8) {
            std::memcpy(&word, p, 8);
            if (needsEscape(word)) break;
            seen |= word;
            std::memcpy(out, &word, 8);
        }
        while (p < end && kEscapes.letter[*p] == 0) {
            seen |= *p;
            *out++ = char(*p++);
        }
        if (p == end) break;
        // An escape takes up to 6 bytes where its byte took 1.
        if (std::size_t(data_ + capacity_ - out) < std::size_t(end - p) + 7) {
            const std::size_t at = std::size_t(out - data_);
            size_ = at;
            grow(std::size_t(end - p) + 7);
            out = data_ + at;
        }
        const char letter = kEscapes.letter[*p];
        *out++ = '\\';
        *out++ = letter;
        if (letter == 'u') {
            static const char hex[] = "0123456789abcdef";
            *out++ = '0';
            *out++ = '0';
            *out++ = hex[*p >> 4];
            *out++ = hex[*p & 15];
        }
        ++p;
    }
    size_ = std::size_t(out - data_);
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
