// A Value as text for tests and logs, in the notation the docs use. Nested
// Arrays are walked with a work list instead of the C stack, so trees of any
// depth print on any thread. Nothing depends on the stream's locale.

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "value/TextRules.h"
#include "value/Value.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

void writeQuoted(std::ostream& out, const std::string& bytes) {
    std::string quoted;
    text::appendQuoted(quoted, bytes);
    out << quoted;
}

// Whole numbers in plain digits with ".0" (100.0, not 1e+02), others in the
// fewest significant digits that read back as the same double.
void writeNumber(std::ostream& out, double d) {
    if (std::isnan(d)) {
        out << "nan";
        return;
    }
    if (std::isinf(d)) {
        out << (d < 0 ? "-inf" : "inf");
        return;
    }
    char buffer[64];
    char* end = buffer;
    if (d == std::floor(d) && std::fabs(d) < 1e16) {
        end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 0).ptr;
        out.write(buffer, end - buffer) << ".0";
        return;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, digits)
                  .ptr;
        double back = 0;
        std::from_chars(buffer, end, back);
        if (back == d) break;
    }
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    out << text;
}

void writeScalar(std::ostream& out, const Value& value) {
    switch (value.type()) {
        case Null:
            out << "null";
            break;
        case Boolean:
            out << (value.asBool() ? "true" : "false");
            break;
        case Integer: {
            char buffer[16];
            char* end = std::to_chars(buffer, buffer + sizeof buffer, value.asInt()).ptr;
            out.write(buffer, end - buffer);
            break;
        }
        case Number:
            writeNumber(out, value.asNumber());
            break;
        case String:
            writeQuoted(out, detail::ValueAccess::string(value));
            break;
        case Array:
            break;
    }
}

// An Array being written: what of it is left.
struct Frame {
    std::vector<Value>::const_iterator item, itemsEnd;
    MemberMap::const_iterator member, membersEnd;
    bool first = true;

    explicit Frame(const Value& array)
        : item(array.items().begin()),
          itemsEnd(array.items().end()),
          member(array.memberBegin()),
          membersEnd(array.memberEnd()) {}
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const Value& value) {
    if (!value.isArray()) {
        writeScalar(out, value);
        return out;
    }
    std::vector<Frame> open;
    open.emplace_back(value);
    out << '[';
    while (!open.empty()) {
        Frame& frame = open.back();
        const Value* next;
        if (frame.item != frame.itemsEnd) {
            next = &*frame.item++;
            if (!frame.first) out << ", ";
        } else if (frame.member != frame.membersEnd) {
            if (!frame.first) out << ", ";
            const std::string& name = frame.member->first;
            if (text::isIdentifier(name))
                out << name;
            else
                writeQuoted(out, name);
            out << ": ";
            next = &frame.member->second;
            ++frame.member;
        } else {
            out << ']';
            open.pop_back();
            continue;
        }
        frame.first = false;
        if (next->isArray()) {
            out << '[';
            open.emplace_back(*next);  // frame may move: not used after this
        } else {
            writeScalar(out, *next);
        }
    }
    return out;
}

}  // namespace olvane
