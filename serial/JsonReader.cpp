#include "serial/JsonReader.h"

#include "serial/Utf8Check.h"

#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2  // white space and plain string bytes 16 at a time
#endif
#include <locale.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace olvane::detail {
namespace {

using rapidjson::SizeType;
using Stream = rapidjson::InsituStringStream;

// Numbers reach us as their text (RawNumber), to be read by from_chars:
// correctly rounded, and faster than RapidJSON's own full-precision reading.
constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag |
                            rapidjson::kParseNumbersAsStringsFlag |
                            rapidjson::kParseStopWhenDoneFlag;

const char* kTooDeep = "nesting too deep";
const char* kTooBig = "number too big";
const char* kUnpaired = "an unpaired surrogate escape";

// The "C" locale for strtod_l, made once.
locale_t numberLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

class TapeHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TapeHandler> {
  public:
    TapeHandler(JsonTape& tape, const Stream& stream, const char* origin,
                const JsonReadLimits& limits)
        : tape_(tape),
          stream_(stream),
          origin_(origin),
          maxDepth_(limits.maxDepth),
          checkLowSurrogates_(limits.checkLowSurrogates) {}

    bool Null() {
        tape_.put(JsonEvent::Null);
        return true;
    }
    bool Bool(bool b) {
        tape_.put(b ? JsonEvent::True : JsonEvent::False);
        return true;
    }
    bool RawNumber(const char* text, SizeType size, bool) { return number(text, size); }
    bool String(const char* text, SizeType size, bool) {
        return string(JsonEvent::String, text, size);
    }
    bool Key(const char* text, SizeType size, bool) { return string(JsonEvent::Key, text, size); }
    bool StartObject() { return open(JsonEvent::Object); }
    bool StartArray() { return open(JsonEvent::Array); }
    bool EndObject(SizeType entries) { return close(entries); }
    bool EndArray(SizeType entries) { return close(entries); }

    // Why the handler stopped the reader, and where; null when it did not.
    const char* reason = nullptr;
    std::size_t offset = 0;

  private:
    bool stop(const char* why, std::size_t at) {
        reason = why;
        offset = at;
        return false;
    }

    // The offset of p, which points into the text.
    std::size_t at(const char* p) const { return std::size_t(p - origin_); }

    bool open(JsonEvent event) {
        // The reader takes the bracket once this returns.
        if (depth_ == maxDepth_) return stop(kTooDeep, at(stream_.src_));
        ++depth_;
        tape_.open(event);
        return true;
    }

    bool close(SizeType entries) {
        --depth_;
        tape_.close(entries);
        return true;
    }

    bool string(JsonEvent event, const char* text, SizeType size) {
        // The reader pairs a \uD800-\uDBFF escape but lets a lone \uDC00-\uDFFF
        // through, as the bytes ED A0-BF that UTF-8 forbids and that a checked
        // text cannot hold otherwise.
        if (checkLowSurrogates_) {
            for (const char* p = text; (p = static_cast<const char*>(std::memchr(
                                            p, 0xED, std::size_t(text + size - p)))) != nullptr;
                 ++p) {
                if (p + 1 < text + size && (static_cast<unsigned char>(p[1]) & 0xE0) == 0xA0)
                    return stop(kUnpaired, at(text) - 1);
            }
        }
        tape_.putText(event, text, size);
        return true;
    }

    bool number(const char* text, SizeType size) {
        const char* end = text + size;
        // An integer when its digits reach the end: a '.' or an exponent
        // stops them.
        long long whole = 0;
        const std::from_chars_result integer = std::from_chars(text, end, whole);
        if (integer.ptr == end && integer.ec == std::errc()) {
            // -0 is a float, whose sign an integer would lose.
            if (whole == 0 && text[0] == '-')
                tape_.putFloat(-0.0);
            else
                tape_.putInteger(int64_t(whole));
            return true;
        }
        // A fraction or an exponent, or beyond 64 bits: the nearest double.
        double value = 0;
        const std::errc ec = std::from_chars(text, end, value).ec;
        if (ec == std::errc::result_out_of_range) {
            // Too small, giving a zero, or too large: strtod tells which.
            const std::string copy(text, size);
            value = strtod_l(copy.c_str(), nullptr, numberLocale());
            if (std::isinf(value)) return stop(kTooBig, at(text));
        } else if (ec != std::errc()) {
            return stop("malformed number", at(text));
        }
        tape_.putFloat(value);
        return true;
    }

    JsonTape& tape_;
    const Stream& stream_;
    const char* origin_;
    int maxDepth_;
    bool checkLowSurrogates_;
    int depth_ = 0;
};

// The reason for RapidJSON's code, told apart by the byte at the fault.
const char* reasonOf(rapidjson::ParseErrorCode code, const char* text, std::size_t length,
                     std::size_t offset) {
    using namespace rapidjson;
    const unsigned char c = offset < length ? static_cast<unsigned char>(text[offset]) : 0;
    switch (code) {
        case kParseErrorDocumentEmpty:
            return offset < length ? "a zero byte" : "no JSON value";
        case kParseErrorValueInvalid:
            if (offset >= length) return "unexpected end of text";
            return c == 0 ? "a zero byte" : "invalid value";
        case kParseErrorObjectMissName:
            return offset >= length ? "unexpected end of text" : "expected a string key";
        case kParseErrorObjectMissColon:
            return offset >= length ? "unexpected end of text" : "expected ':'";
        case kParseErrorObjectMissCommaOrCurlyBracket:
            return offset >= length ? "unexpected end of text" : "expected ',' or '}'";
        case kParseErrorArrayMissCommaOrSquareBracket:
            return offset >= length ? "unexpected end of text" : "expected ',' or ']'";
        case kParseErrorStringUnicodeEscapeInvalidHex:
            return "invalid \\u escape";
        case kParseErrorStringUnicodeSurrogateInvalid:
            return kUnpaired;
        case kParseErrorStringEscapeInvalid:
            return c < 0x20 ? "a control character in a string" : "invalid escape";
        case kParseErrorStringMissQuotationMark:
            return offset < length ? "a zero byte in a string" : "unterminated string";
        case kParseErrorStringInvalidEncoding:
            return "invalid UTF-8";
        case kParseErrorNumberTooBig:
            return kTooBig;
        case kParseErrorNumberMissFraction:
            return "expected a digit after '.'";
        case kParseErrorNumberMissExponent:
            return "expected a digit in the exponent";
        default:
            return offset >= length ? "unexpected end of text" : "malformed JSON";
    }
}

template <unsigned flags>
bool parse(rapidjson::Reader& reader, Stream& stream, TapeHandler& handler) {
    return !reader.Parse<flags>(stream, handler).IsError();
}

}  // namespace

JsonReadLimits limitsFor(const char* text, std::size_t length, int maxDepth) noexcept {
    JsonReadLimits limits;
    limits.maxDepth = maxDepth;
    limits.checkUtf8 = !isUtf8(text, length);
    limits.checkLowSurrogates = false;
    const char* end = text + length;
    for (const char* p = text;
         !limits.checkLowSurrogates && end - p >= 4 &&
         (p = static_cast<const char*>(std::memchr(p, '\\', std::size_t(end - p - 3)))) != nullptr;
         ++p) {
        limits.checkLowSurrogates = p[1] == 'u' && (p[2] == 'D' || p[2] == 'd') &&
                                    ((p[3] >= 'C' && p[3] <= 'F') || (p[3] >= 'c' && p[3] <= 'f'));
    }
    return limits;
}

std::size_t skipJsonSpace(const char* buffer, std::size_t length, std::size_t start) noexcept {
    while (start < length && (buffer[start] == ' ' || buffer[start] == '\n' ||
                              buffer[start] == '\r' || buffer[start] == '\t'))
        ++start;
    return start;
}

struct JsonReader::Impl {
    rapidjson::Reader reader;
};

JsonReader::JsonReader() : impl_(new Impl()) {}
JsonReader::~JsonReader() = default;

bool JsonReader::read(const char* text, char* buffer, std::size_t length, std::size_t start,
                      const JsonReadLimits& limits, JsonTape& tape, std::size_t& end,
                      JsonReadFault& fault) {
    tape.clear();
    Stream stream(buffer + start);
    TapeHandler handler(tape, stream, buffer, limits);
    rapidjson::Reader& reader = impl_->reader;
    const bool read = limits.checkUtf8 ? parse<kFlags | rapidjson::kParseValidateEncodingFlag>(
                                             reader, stream, handler)
                                       : parse<kFlags>(reader, stream, handler);
    if (read) {
        end = start + stream.Tell();
        // The reader counts a string's bytes and a container's entries in 32
        // bits: a value shorter than 4 GiB has none that it cut.
        if (end - start <= UINT32_MAX) return true;
        fault.offset = start;
        fault.reason = "a value of 4 GiB or more";
        return false;
    }
    if (handler.reason != nullptr) {
        fault.offset = handler.offset;
        fault.reason = handler.reason;
    } else {
        fault.offset = start + reader.GetErrorOffset();
        fault.reason = reasonOf(reader.GetParseErrorCode(), text, length, fault.offset);
    }
    if (fault.offset > length) fault.offset = length;
    return false;
}

}  // namespace olvane::detail
