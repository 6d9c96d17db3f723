// Deep equality of Values. Nested Arrays wait on a work list instead of the C
// stack, so trees of any depth compare on any thread.

#include <utility>
#include <vector>

#include "value/Value.h"
#include "value/ValueAccess.h"

namespace olvane {
namespace {

using Pair = std::pair<const Value*, const Value*>;

// Kind and scalar content; two Arrays only by their sizes, their content being
// compared by the caller.
bool sameOnTop(const Value& a, const Value& b) noexcept {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Null:
            return true;
        case Boolean:
            return a.asBool() == b.asBool();
        case Integer:
            return a.asInt() == b.asInt();
        case Number:
            return a.asNumber() == b.asNumber();  // NaN never equals
        case String:
            return detail::ValueAccess::string(a) == detail::ValueAccess::string(b);
        case Array:
            return a.itemCount() == b.itemCount() && a.memberCount() == b.memberCount();
    }
    return false;
}

// Compares a pair on top; two Arrays are queued for their content.
bool sameOrQueued(const Value& a, const Value& b, std::vector<Pair>& pending) {
    if (!sameOnTop(a, b)) return false;
    if (a.isArray()) pending.emplace_back(&a, &b);
    return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
    std::vector<Pair> pending;
    if (!sameOrQueued(a, b, pending)) return false;
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        // Same counts: sameOnTop checked them.
        auto yItem = y->items().begin();
        for (const Value& item : x->items())
            if (!sameOrQueued(item, *yItem++, pending)) return false;
        auto yMember = y->memberBegin();
        for (auto m = x->memberBegin(); m != x->memberEnd(); ++m, ++yMember) {
            if (m->first != yMember->first) return false;
            if (!sameOrQueued(m->second, yMember->second, pending)) return false;
        }
    }
    return true;
}

}  // namespace olvane
