#include "host/JsonTextScanner.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace host {
namespace {

// What a byte is where white space may stand.
enum Class : uint8_t {
    Other,  // no JSON text has it there
    White,  // json-c's white space: no form feed, no vertical tab
    Quote,
    OpenObject,
    OpenArray,
    CloseObject,
    CloseArray,
    Colon,
    Comma,
    Slash,
    TokenStart,  // begins a number or a word (true, NaN, Infinity in any case)
    TokenRest,   // goes on in one only: + and .
};

struct Classes {
    uint8_t of[256] = {};
    bool token[256] = {};    // the bytes of numbers and words
    bool bracing[256] = {};  // brackets, quotes and the / of a comment
    constexpr Classes() {
        of[' '] = of['\n'] = of['\r'] = of['\t'] = White;
        of['"'] = of['\''] = Quote;
        of['{'] = OpenObject;
        of['['] = OpenArray;
        of['}'] = CloseObject;
        of[']'] = CloseArray;
        of[':'] = Colon;
        of[','] = Comma;
        of['/'] = Slash;
        for (int c = '0'; c <= '9'; ++c) of[c] = TokenStart;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = TokenStart;
        of['-'] = TokenStart;
        of['+'] = of['.'] = TokenRest;
        for (int c = 0; c < 256; ++c) {
            token[c] = of[c] == TokenStart || of[c] == TokenRest;
            bracing[c] = of[c] == Quote || of[c] == OpenObject || of[c] == OpenArray ||
                         of[c] == CloseObject || of[c] == CloseArray || of[c] == Slash;
        }
    }
};
constexpr Classes classes;

}  // namespace

void JsonTextScanner::reset() {
    expect_ = Expect::Text;
    lexeme_ = Lexeme::Space;
    told_ = false;
    key_ = false;
    open_.clear();
}

bool JsonTextScanner::completed() {
    if (open_.empty()) {
        reset();
        return true;
    }
    expect_ = Expect::CommaOrClose;
    return false;
}

void JsonTextScanner::commentEnded() {
    lexeme_ = Lexeme::Space;
    // A comment between texts is white space: the value after it is told anew.
    if (expect_ == Expect::Text) told_ = false;
}

// The common road, white space, brackets, strings and tokens, in one loop
// with its state in locals: it stops at the first byte that needs more (a
// comment, an escape, the end of a text) and leaves that to scan.
JsonTextScanner::Stop JsonTextScanner::structure(const unsigned char* data, std::size_t size,
                                                 std::size_t& at) {
    std::size_t i = at;
    Expect expect = expect_;
    Stop stop = Stop::More;
    while (i < size) {
        const unsigned char c = data[i];
        const uint8_t kind = classes.of[c];
        if (kind == White) {
            ++i;
            continue;
        }
        if (expect == Expect::Text && !told_) {
            told_ = true;
            stop = Stop::Start;
            break;
        }
        const bool value =
            expect == Expect::Value || expect == Expect::ItemOrClose || expect == Expect::Text;
        if (kind == Quote && (value || expect == Expect::KeyOrClose)) {
            // The bulk of most texts: a tight loop to the next quote or escape.
            std::size_t j = i + 1;
            while (j < size && data[j] != c && data[j] != '\\') ++j;
            if (j == size || data[j] == '\\') {
                // Finished by scan, byte by byte.
                key_ = expect == Expect::KeyOrClose;
                quote_ = char(c);
                lexeme_ = j == size ? Lexeme::String : Lexeme::Escape;
                i = j == size ? j : j + 1;
                break;
            }
            i = j + 1;
            if (expect == Expect::KeyOrClose) {
                expect = Expect::Colon;
                continue;
            }
        } else if (kind == TokenStart && value) {
            std::size_t j = i + 1;
            while (j < size && classes.token[data[j]]) ++j;
            i = j;
            if (j == size) {
                lexeme_ = Lexeme::Token;
                break;
            }
        } else if ((kind == OpenObject || kind == OpenArray) && value) {
            open_.push_back(char(c));
            expect = kind == OpenObject ? Expect::KeyOrClose : Expect::ItemOrClose;
            ++i;
            continue;
        } else if (kind == Colon && expect == Expect::Colon) {
            expect = Expect::Value;
            ++i;
            continue;
        } else if (kind == Comma && expect == Expect::CommaOrClose) {
            expect = open_.back() == '{' ? Expect::KeyOrClose : Expect::ItemOrClose;
            ++i;
            continue;
        } else if ((kind == CloseObject &&
                    (expect == Expect::KeyOrClose ||
                     (expect == Expect::CommaOrClose && open_.back() == '{'))) ||
                   (kind == CloseArray &&
                    // An empty array, or a trailing comma as json-c allows.
                    (expect == Expect::ItemOrClose ||
                     (expect == Expect::CommaOrClose && open_.back() == '[')))) {
            open_.pop_back();
            ++i;
        } else if (kind == Slash) {
            lexeme_ = Lexeme::Slash;
            ++i;
            break;
        } else {
            stop = Stop::Fault;
            break;
        }
        // A value ended here: a string, a token or a container.
        if (open_.empty()) {
            expect_ = expect;
            reset();
            at = i;
            return Stop::End;
        }
        expect = Expect::CommaOrClose;
    }
    expect_ = expect;
    at = i;
    return stop;
}

JsonTextScanner::Stop JsonTextScanner::scan(const char* text, std::size_t size, std::size_t& at) {
    const auto* data = reinterpret_cast<const unsigned char*>(text);
    while (at < size) {
        switch (lexeme_) {
            case Lexeme::Space: {
                const Stop stop = structure(data, size, at);
                if (stop != Stop::More) return stop;
                continue;
            }
            case Lexeme::String: {
                const unsigned char quote = static_cast<unsigned char>(quote_);
                std::size_t i = at;
                while (i < size && data[i] != quote && data[i] != '\\') ++i;
                if (i == size) {
                    at = i;
                    return Stop::More;
                }
                at = i + 1;
                if (data[i] == '\\') {
                    lexeme_ = Lexeme::Escape;
                    continue;
                }
                lexeme_ = Lexeme::Space;
                if (key_)
                    expect_ = Expect::Colon;
                else if (completed())
                    return Stop::End;
                continue;
            }
            case Lexeme::Escape:
                lexeme_ = Lexeme::String;
                ++at;
                continue;
            case Lexeme::Token: {
                std::size_t i = at;
                while (i < size && classes.token[data[i]]) ++i;
                at = i;
                if (i == size) return Stop::More;
                // The byte after the token is looked at anew, not taken.
                lexeme_ = Lexeme::Space;
                if (completed()) return Stop::End;
                continue;
            }
            case Lexeme::Slash:
                if (data[at] != '*' && data[at] != '/') return Stop::Fault;
                lexeme_ = data[at] == '*' ? Lexeme::Block : Lexeme::Line;
                ++at;
                continue;
            case Lexeme::Block:
            case Lexeme::BlockStar:
                if (data[at] == '/' && lexeme_ == Lexeme::BlockStar)
                    commentEnded();
                else
                    lexeme_ = data[at] == '*' ? Lexeme::BlockStar : Lexeme::Block;
                ++at;
                continue;
            case Lexeme::Line:
                if (data[at] == '\n') commentEnded();
                ++at;
                continue;
        }
    }
    return Stop::More;
}

namespace {

bool whiteTo(const char* p, const char* end) noexcept {
    for (; p < end; ++p)
        if (classes.of[static_cast<unsigned char>(*p)] != White) return false;
    return true;
}

// Byte by byte: strings are skipped with memchr, the rest is looked at alone.
const char* aloneOnLineByBytes(const char* begin, const char* lineEnd) noexcept {
    const char* p = begin;
    std::size_t depth = 0;
    while (p < lineEnd) {
        // Numbers, words, colons and commas are json-c's to read.
        while (p < lineEnd && !classes.bracing[static_cast<unsigned char>(*p)]) ++p;
        if (p == lineEnd) break;
        const char c = *p++;
        if (c == '"' || c == '\'') {
            // To the quote that no odd run of backslashes escapes.
            for (;;) {
                const void* found = std::memchr(p, c, std::size_t(lineEnd - p));
                if (found == nullptr) return nullptr;
                const char* quote = static_cast<const char*>(found);
                std::size_t escapes = 0;
                while (quote - escapes > p && quote[-1 - std::ptrdiff_t(escapes)] == '\\')
                    ++escapes;
                p = quote + 1;
                if (escapes % 2 == 0) break;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth != 0) continue;
            return whiteTo(p, lineEnd) ? p : nullptr;
        } else {
            return nullptr;  // a comment
        }
    }
    return nullptr;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define OLVANE_WIDE_LINE_SCAN 1

// 64 bytes at a time, each kind of byte a bit mask, as SIMD JSON readers
// find their structure: no branch for the bytes inside strings, which are
// most of a large event. AVX2 and PCLMUL when the processor has them.
struct Marks {
    uint64_t quote, backslash, open, close, other;  // other: ' and /, left to the bytes' walk
};

[[gnu::target("avx2")]] inline uint64_t bitsOf(__m256i low, __m256i high) {
    return uint64_t(uint32_t(_mm256_movemask_epi8(low))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(high))) << 32;
}

// The bytes looked for, made once for the line.
struct Wanted {
    __m256i quote, backslash, open, close, other, x20, x08;

    [[gnu::target("avx2")]] Wanted()
        : quote(_mm256_set1_epi8('"')),
          backslash(_mm256_set1_epi8('\\')),
          open(_mm256_set1_epi8('{')),
          close(_mm256_set1_epi8('}')),
          other(_mm256_set1_epi8('/')),
          x20(_mm256_set1_epi8(0x20)),
          x08(_mm256_set1_epi8(0x08)) {
        // Kept in registers: made anew in the loop, each would cost two more
        // instructions a block.
        __asm__(""
                : "+x"(quote), "+x"(backslash), "+x"(open), "+x"(close), "+x"(other), "+x"(x20),
                  "+x"(x08));
    }

    [[gnu::target("avx2")]] static uint64_t is(__m256i low, __m256i high, __m256i byte) {
        return bitsOf(_mm256_cmpeq_epi8(low, byte), _mm256_cmpeq_epi8(high, byte));
    }

    [[gnu::target("avx2")]] Marks in(const char* p) const {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        // | 0x20 makes [ and ] { and }; | 0x08 makes ' a /.
        const __m256i low20 = _mm256_or_si256(low, x20), high20 = _mm256_or_si256(high, x20);
        Marks marks;
        marks.quote = is(low, high, quote);
        marks.backslash = is(low, high, backslash);
        marks.open = is(low20, high20, open);
        marks.close = is(low20, high20, close);
        marks.other = is(_mm256_or_si256(low, x08), _mm256_or_si256(high, x08), other);
        return marks;
    }
};

// The bytes that an odd run of backslashes before them escapes; escaped
// says whether the first byte of the next block is one.
inline uint64_t escapedBy(uint64_t backslash, uint64_t& escaped) {
    if (backslash == 0 && escaped == 0) return 0;
    backslash &= ~escaped;
    const uint64_t follows = backslash << 1 | escaped;
    const uint64_t even = 0x5555555555555555ULL;
    const uint64_t oddStarts = backslash & ~even & ~follows;
    unsigned long long evenStarts = 0;
    escaped = __builtin_uaddll_overflow(oddStarts, backslash, &evenStarts) ? 1 : 0;
    return (even ^ (uint64_t(evenStarts) << 1)) & follows;
}

// Bit i: an odd number of quotes at or before byte i.
[[gnu::target("pclmul")]] inline uint64_t insideQuotes(uint64_t quotes) {
    const __m128i product =
        _mm_clmulepi64_si128(_mm_set_epi64x(0, int64_t(quotes)), _mm_set1_epi8(char(0xFF)), 0);
    return uint64_t(_mm_cvtsi128_si64(product));
}

[[gnu::target("avx2,pclmul")]] const char* aloneOnLineWide(const char* begin, const char* lineEnd,
                                                           const char* readEnd) noexcept {
    uint64_t escaped = 0;   // the next block's first byte is escaped
    uint64_t inString = 0;  // all ones when the next block begins inside a string
    std::size_t depth = 0;
    const Wanted wanted;
    for (const char* p = begin; p < lineEnd; p += 64) {
        const std::size_t left = std::size_t(lineEnd - p);
        Marks marks;
        if (readEnd - p >= 64) {
            marks = wanted.in(p);
        } else {
            char last[64];
            std::memcpy(last, p, left);
            marks = wanted.in(last);
        }
        if (left < 64) {
            // What lies past the line is not looked at.
            const uint64_t line = (uint64_t(1) << left) - 1;
            marks.quote &= line;
            marks.backslash &= line;
            marks.open &= line;
            marks.close &= line;
            marks.other &= line;
        }
        const uint64_t quotes = marks.quote & ~escapedBy(marks.backslash, escaped);
        const uint64_t inside = insideQuotes(quotes) ^ inString;
        inString = uint64_t(int64_t(inside) >> 63);
        // A single-quoted string, a comment, or a backslash where no string
        // is: the bytes' walk knows them.
        if ((marks.other | marks.backslash) & ~inside) return aloneOnLineByBytes(begin, lineEnd);
        const uint64_t open = marks.open & ~inside;
        const uint64_t close = marks.close & ~inside;
        const std::size_t closes = std::size_t(__builtin_popcountll(close));
        if (depth > closes) {
            // The text goes on past this block.
            depth += std::size_t(__builtin_popcountll(open)) - closes;
            continue;
        }
        for (uint64_t brackets = open | close; brackets != 0; brackets &= brackets - 1) {
            const uint64_t bit = brackets & (~brackets + 1);
            if (open & bit) {
                ++depth;
            } else if (--depth == 0) {
                const char* end = p + __builtin_ctzll(bit) + 1;
                return whiteTo(end, lineEnd) ? end : nullptr;
            }
        }
    }
    return nullptr;
}

using LineScan = const char* (*)(const char*, const char*, const char*) noexcept;

LineScan chooseLineScan() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul")) return aloneOnLineWide;
    return [](const char* begin, const char* lineEnd, const char*) noexcept {
        return aloneOnLineByBytes(begin, lineEnd);
    };
}

const LineScan lineScan = chooseLineScan();
#endif

}  // namespace

const char* JsonTextScanner::aloneOnLine(const char* begin, const char* lineEnd,
                                         const char* readEnd) noexcept {
#ifdef OLVANE_WIDE_LINE_SCAN
    return lineScan(begin, lineEnd, readEnd);
#else
    (void)readEnd;
    return aloneOnLineByBytes(begin, lineEnd);
#endif
}

JsonTextScanner::Finish JsonTextScanner::finish() {
    Finish finish = Finish::Cut;
    if (expect_ == Expect::Text && (lexeme_ == Lexeme::Space || lexeme_ == Lexeme::Line))
        finish = Finish::None;
    else if (lexeme_ == Lexeme::Token && open_.empty())
        finish = Finish::Ended;
    reset();
    return finish;
}

}  // namespace host
