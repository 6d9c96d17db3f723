// Declared encodings through the C library's iconv: pugixml converts only
// UTF-16, UTF-32 and Latin-1, and reads every other encoding as raw bytes.
#include "zemXMLEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "zemXMLTree.h"

namespace zemxml {
namespace {

// Finds the encoding an XML declaration names, decides whether the bytes need converting, and
// converts them to UTF-8 through iconv. declaredEncoding yields the name and offset that decode
// takes; sourceOffset goes the other way, from a position in the UTF-8 back to one in the source
// bytes. markDisagrees covers input that starts with a byte order mark, behind which
// declaredEncoding finds no declaration. No state is kept between calls, since each conversion
// opens its own converter.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Folds ASCII letters only, so that the result does not depend on the locale as tolower's does.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only name is folded, so prefix has to be given in lower case.
bool startsWithNoCase(const std::string& name, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (name.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(name[i]) != prefix[i]) return false;
    return true;
}

// With the lengths equal, the prefix test covers the whole name.
bool equalsNoCase(const std::string& name, const char* other) {
    return name.size() == std::strlen(other) && startsWithNoCase(name, other);
}

// UTF-8 and its subset.
bool isUtf8(const std::string& name) {
    static const char* const names[] = {"utf-8", "utf8", "us-ascii", "ascii"};
    for (const char* n : names)
        if (equalsNoCase(name, n)) return true;
    return false;
}

// Encodings read as they are: UTF-8, and those whose bytes pugixml
// recognises (a declaration readable as ASCII cannot really be one).
bool readAsItIs(const std::string& name) {
    // Compared as prefixes, so that UTF-16LE and UCS-4BE match too, while isUtf8 wants the whole
    // name.
    static const char* const wide[] = {"utf-16", "utf16", "utf-32", "utf32",         "ucs-2",
                                       "ucs2",   "ucs-4", "ucs4",   "iso-10646-ucs-"};
    if (isUtf8(name)) return true;
    for (const char* n : wide)
        if (startsWithNoCase(name, n)) return true;
    return false;
}

// The encoding name of the XML declaration at the very start of data, in
// ASCII bytes, and where it starts; false when there is none.
bool declaredName(const char* data, std::size_t size, std::string& name, std::size_t& nameOffset) {
    static const char head[] = "<?xml";
    const std::size_t headLength = sizeof head - 1;
    // The size test comes first so that data[headLength] can be read. The space it must hold keeps
    // out longer targets such as xml-stylesheet.
    if (size <= headLength || std::memcmp(data, head, headLength) != 0 ||
        !isSpace(data[headLength]))
        return false;
    const char* end = static_cast<const char*>(std::memchr(data, '>', size));
    if (end == nullptr) return false;
    std::size_t limit = std::size_t(end - data);
    static const char key[] = "encoding";
    const std::size_t keyLength = sizeof key - 1;
    for (std::size_t i = headLength; i + keyLength <= limit; ++i) {
        // i starts at headLength, so data[i - 1] exists. The space before the key keeps an
        // attribute whose name merely ends in it from matching.
        if (std::memcmp(data + i, key, keyLength) != 0 || !isSpace(data[i - 1])) continue;
        std::size_t p = i + keyLength;
        while (p < limit && isSpace(data[p])) ++p;
        if (p >= limit || data[p] != '=') continue;
        ++p;
        while (p < limit && isSpace(data[p])) ++p;
        if (p >= limit || (data[p] != '"' && data[p] != '\'')) return false;
        char quote = data[p++];
        std::size_t close = p;
        while (close < limit && data[close] != quote) ++close;
        if (close >= limit) return false;
        name.assign(data + p, close - p);
        // The offset is that of the name's first byte, after the quote: 30 when version="1.0" and
        // encoding="koi8-r" follow the head with single spaces.
        nameOffset = p;
        return true;
    }
    return false;
}

// XML's EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*. Anything else never reaches
// iconv, whose names may carry options ("//TRANSLIT").
bool isEncName(const std::string& name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-')))
            return false;
    }
    return true;
}

// Owns one iconv descriptor for a scope. A failed open is marked by -1, not by null, and a null
// from gives the same state without calling iconv_open.
struct Converter {
    iconv_t cd;
    explicit Converter(const char* from)
        : cd(from != nullptr ? iconv_open("UTF-8", from) : iconv_t(-1)) {}
    ~Converter() {
        if (ok()) iconv_close(cd);
    }
    bool ok() const { return cd != iconv_t(-1); }
};

}  // namespace

bool declaredEncoding(const char* data, std::size_t size, std::string& name,
                      std::size_t& nameOffset) {
    // name and nameOffset may be filled in even when this returns false, as for a declared UTF-8.
    return declaredName(data, size, name, nameOffset) && !readAsItIs(name);
}

bool markDisagrees(const char* data, std::size_t size, ReadError& error) {
    static const char mark[] = "\xEF\xBB\xBF";
    const std::size_t markLength = sizeof mark - 1;
    if (size < markLength || std::memcmp(data, mark, markLength) != 0) return false;
    std::string name;
    std::size_t nameOffset = 0;
    if (!declaredName(data + markLength, size - markLength, name, nameOffset) || isUtf8(name))
        return false;
    error.reason = "the byte order mark says UTF-8, the declaration " + shownName(name);
    // declaredName counted from behind the mark, so its 3 bytes are added back.
    error.offset = markLength + nameOffset;
    return true;
}

std::string shownName(const std::string& name) {
    const std::size_t shown = 64;
    if (name.size() <= shown) return name;
    // Steps back while the first byte cut off continues a character: one at bytes 63 to 65 is
    // dropped whole, leaving 63 bytes.
    std::size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "...";
}

bool decode(const char* data, std::size_t size, const std::string& encoding, std::size_t nameOffset,
            std::string& out, ReadError& error) {
    if (const void* zero = std::memchr(data, 0, size))
        size = std::size_t(static_cast<const char*>(zero) - data);
    Converter converter(isEncName(encoding) ? encoding.c_str() : nullptr);
    if (!isEncName(encoding) || !converter.ok()) {
        error.reason = "unknown encoding \"" + shownName(encoding) + '"';
        error.offset = nameOffset;
        return false;
    }
    // A first guess, 166 bytes for 100 of input. The 16 keeps the buffer from being empty, so that
    // doubling it below always grows it.
    out.resize(size + size / 2 + 16);
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    std::size_t done = 0;
    for (;;) {
        // Taken anew from done in each round, since a resize may move the buffer.
        char* to = &out[done];
        std::size_t outLeft = out.size() - done;
        std::size_t result = inLeft > 0 ? iconv(converter.cd, &in, &inLeft, &to, &outLeft)
                                        : iconv(converter.cd, nullptr, nullptr, &to, &outLeft);
        // Saved at once, before another call can change errno.
        int problem = errno;
        done = out.size() - outLeft;
        if (result != std::size_t(-1)) {
            // Success with in still set means the input has been converted; the null in then marks
            // the flushing round, whose success ends the loop.
            if (inLeft == 0 && in != nullptr) {
                in = nullptr;  // the input is done; now end any shift state
                continue;
            }
            break;
        }
        // iconv has moved in and inLeft past what it converted, so the next round resumes there
        // with more room.
        if (problem == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        error.reason = "bytes that are not " + shownName(encoding);
        // iconv stops at the start of the sequence it refuses, so the bytes consumed give its
        // place in the source.
        error.offset = uint64_t(size - inLeft);
        return false;
    }
    out.resize(done);
    return true;
}

uint64_t sourceOffset(const char* data, std::size_t size, const char* encoding,
                      uint64_t decodedOffset) {
    Converter converter(encoding);
    // Without a converter, as for a null encoding, offsets count as equal on both sides, held to
    // size.
    if (!converter.ok()) return decodedOffset < size ? decodedOffset : size;
    // Decode into exactly decodedOffset bytes: iconv stops where they are full.
    std::string scratch(std::size_t(decodedOffset), '\0');
    char* in = const_cast<char*>(data);
    std::size_t inLeft = size;
    char* to = scratch.empty() ? nullptr : &scratch[0];
    std::size_t outLeft = scratch.size();
    // A character that does not fit whole is not consumed. In Latin-1, an é and a letter decode to
    // 3 bytes; for offset 2 the é fills the buffer and the result is 1.
    while (inLeft > 0 && outLeft > 0) {
        if (iconv(converter.cd, &in, &inLeft, &to, &outLeft) != std::size_t(-1)) break;
        if (errno != EILSEQ) break;
        // pugixml passes what iconv refuses: count such a byte as one.
        ++in, ++to, --inLeft, --outLeft;
    }
    return uint64_t(size - inLeft);
}

}  // namespace zemxml
