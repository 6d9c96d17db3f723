#pragma once
// A JSON-lines text of order events, one compact JSON text a line, made the
// same every time: the input of the JSON-lines family. Each event has
// strings (some non-ASCII, some escaped), 64-bit ids, floats, a nested
// object, an array of line items, a boolean and a null; about 260 bytes.

#include <cstdio>
#include <string>

namespace olvane::bench {

inline std::string eventLines(int count) {
    static const char* const names[] = {
        "Ada",    "Grace",     "Linus",         "Barbara",
        "Carmen", "Zo\\u00eb", "J\xc3\xbcrgen", "\xe5\xb1\xb1\xe7\x94\xb0"};
    static const char* const skus[] = {"A-1", "B-22", "C-333", "D-4444"};
    std::string text;
    text.reserve(std::size_t(count) * 320);
    char line[640];
    unsigned seed = 20250522;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (int i = 0; i < count; ++i) {
        const unsigned items = 1 + next() % 3;
        int n =
            std::snprintf(line, sizeof line,
                          "{\"id\":%lld,\"type\":\"%s\",\"at\":\"2024-05-%02uT%02u:%02u:%02uZ\","
                          "\"customer\":{\"id\":%u,\"name\":\"%s\",\"vip\":%s},\"lines\":[",
                          1700000000000000000LL + i, i % 7 == 0 ? "cancel" : "order",
                          1 + next() % 28, next() % 24, next() % 60, next() % 60, next(),
                          names[next() % 8], next() % 5 == 0 ? "true" : "false");
        for (unsigned k = 0; k < items; ++k)
            n += std::snprintf(line + n, sizeof line - std::size_t(n),
                               "%s{\"sku\":\"%s\",\"qty\":%u,\"price\":%u.%02u}", k ? "," : "",
                               skus[next() % 4], 1 + next() % 9, next() % 200, next() % 100);
        n += std::snprintf(line + n, sizeof line - std::size_t(n),
                           "],\"total\":%u.%u,\"note\":%s,\"paid\":%s}\n", next() % 2000,
                           next() % 10, i % 3 == 0 ? "null" : "\"leave at the door\"",
                           i % 2 ? "true" : "false");
        text.append(line, std::size_t(n));
    }
    return text;
}

}  // namespace olvane::bench
