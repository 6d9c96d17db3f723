#pragma once
// Declared encodings that pugixml does not convert itself. Internal to zemXML.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zemxml {

struct ReadError;

// True when data declares an encoding in its XML declaration that must be
// decoded before pugixml reads it: any name but UTF-8 and ASCII, and but the
// UTF-16 and UTF-32 names, which pugixml recognises from the bytes. name and
// nameOffset then tell it and where it is.
bool declaredEncoding(const char* data, std::size_t size, std::string& name,
                      std::size_t& nameOffset);

// Whether data, after a UTF-8 byte order mark, declares an encoding other
// than UTF-8 or ASCII: the two disagree. error then says so, at the name.
bool markDisagrees(const char* data, std::size_t size, ReadError& error);

// An encoding name as messages show it: cut after 64 bytes, at a character's
// start, with "..." where it was cut.
std::string shownName(const std::string& name);

// Decodes size bytes of data from encoding into out as UTF-8, up to the first
// zero byte. False when the encoding is unknown or the bytes are not in it:
// error then tells why and where.
bool decode(const char* data, std::size_t size, const std::string& encoding, std::size_t nameOffset,
            std::string& out, ReadError& error);

// The count of data's bytes in encoding that decode to the first decodedOffset
// bytes of UTF-8; where the bytes cannot be decoded that far, the count that
// could be.
uint64_t sourceOffset(const char* data, std::size_t size, const char* encoding,
                      uint64_t decodedOffset);

}  // namespace zemxml
