#include "serial/XmlLoss.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/zemXML.h"
#include "value/NumberText.h"
#include "value/TextRules.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

// One step of a place: a member's name, or an item's index.
struct Step {
    const std::string* name;  // null for an item
    uint32_t index;
};

// A name that reads plainly after a dot: an XML name without dots.
bool isPlain(const std::string& name) {
    return name.find('\0') == std::string::npos && name.find('.') == std::string::npos &&
           zemIsXMLName(name.c_str());
}

void appendStep(std::string& out, const Step& step, bool first) {
    if (step.name == nullptr) {
        out += '[' + std::to_string(step.index) + ']';
    } else if (isPlain(*step.name)) {
        if (!first) out += '.';
        out += *step.name;
    } else {
        out += '[';
        text::appendQuotedName(out, *step.name);
        out += ']';
    }
}

std::string place(const std::vector<Step>& path) {
    return text::place(path.size(), [&](std::string& out, std::size_t i, bool first) {
        appendStep(out, path[i], first);
    });
}

const char* kindWithArticle(const Value& v) {
    switch (v.type()) {
        case Null:
            return "Null";
        case Boolean:
            return "a Boolean";
        case Integer:
            return "an Integer";
        case Number:
            return "a Number";
        case String:
            return "a String";
        case Array:
            break;
    }
    return "an Array";
}

std::string counted(uint32_t n, const char* what) {
    return std::to_string(n) + ' ' + what + (n == 1 ? "" : "s");
}

class LossWalk {
  public:
    std::string run(const Value& value) {
        if (!value.isArray() || value.itemCount() != 0 || value.memberCount() != 1) {
            std::string what = kindWithArticle(value);
            if (value.isArray())
                what += " with " + counted(value.memberCount(), "member") + " and " +
                        counted(value.itemCount(), "item");
            return "the whole Value: a document is an Array with one member (the root element) "
                   "and no items; this is " +
                   what;
        }
        auto root = value.memberBegin();
        checkName(root->first, true);
        path_.push_back({&root->first, 0});
        visit(root->second);
        walk();
        if (count_ > 1) first_ += " (and " + std::to_string(count_ - 1) + " more)";
        return first_;
    }

  private:
    // An Array whose members are being written, or a list whose items are.
    struct Frame {
        const Value* array;
        MemberMap::const_iterator next;  // members
        uint32_t item;                   // lists: the next item
        bool list;
        std::size_t depth;  // the length of the place of array
    };

    void loss(const std::string& what) {
        if (count_++ == 0) first_ = what;
    }

    // The place is put into words only for a loss: most names have none.
    void checkName(const std::string& name, bool root) {
        const char* why = nullptr;
        if (name.find('\0') != std::string::npos)
            why = ": cut at a zero byte";
        else if (!zemIsXMLName(name.c_str()))
            why = ": no XML name";
        if (why == nullptr) return;
        std::string where = root ? " of the root" : " in " + place(path_);
        loss("the name " + text::quotedName(name) + where + why);
    }

    // A Number is written with 14 significant digits ("%.14g"): one that
    // needs more to be told apart from its neighbours, NaN and the
    // infinities read back as another number, or as no number.
    void checkNumber(double number) {
        char shortest[64];
        auto end = std::to_chars(shortest, shortest + sizeof shortest, number,
                                 std::chars_format::scientific)
                       .ptr;
        int digits = 0;
        for (const char* c = shortest; c != end && *c != 'e'; ++c) digits += text::isDigit(*c);
        if (std::isfinite(number) && digits <= 14) return;
        std::string exact(shortest,
                          std::to_chars(shortest, shortest + sizeof shortest, number).ptr);
        std::string written = formatNumber(number);
        loss("the number of " + place(path_) + ": " + exact + " becomes " +
             (std::isfinite(number) ? written : "the text \"" + written + '"'));
    }

    // value is written at the place path_ tells.
    void visit(const Value& value) {
        if (value.type() == Number) {
            checkNumber(value.asNumber());
            return;
        }
        if (value.type() == String) {
            const std::string& text = detail::ValueAccess::string(value);
            if (uint32_t c = zemXMLForbiddenChar(text.c_str())) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
                loss("the text of " + place(path_) + ": " + code + " is no XML character");
            }
            if (std::strlen(text.c_str()) != text.size())
                loss("the text of " + place(path_) + " after its zero byte");
            return;
        }
        if (!value.isArray()) return;
        if (value.itemCount() != 0) loss("the items of " + place(path_));
        if (value.memberCount() != 0)
            frames_.push_back({&value, value.memberBegin(), 0, false, path_.size()});
    }

    void walk() {
        while (!frames_.empty()) {
            Frame& top = frames_.back();
            path_.resize(top.depth);
            if (top.list) {
                if (top.item == top.array->itemCount()) {
                    frames_.pop_back();
                    continue;
                }
                uint32_t i = top.item++;
                const Value& item = top.array->item(i);
                path_.push_back({nullptr, i});
                visit(item);  // may push: top is not used after
                continue;
            }
            if (top.next == top.array->memberEnd()) {
                frames_.pop_back();
                continue;
            }
            const std::string& name = top.next->first;
            const Value& member = top.next->second;
            ++top.next;
            checkName(name, false);
            path_.push_back({&name, 0});
            if (member.isArray() && member.itemCount() != 0) {
                // A list: one element per item, its members unwritten.
                if (member.memberCount() != 0) loss("the members of " + place(path_));
                frames_.push_back({&member, {}, 0, true, path_.size()});
            } else {
                visit(member);
            }
        }
    }

    std::vector<Frame> frames_;
    std::vector<Step> path_;
    std::string first_;
    std::size_t count_ = 0;
};

}  // namespace

std::string xmlLoss(const Value& value) {
    return LossWalk().run(value);
}

}  // namespace olvane
