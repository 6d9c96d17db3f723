// Builds an order as a Value, prints a few readings and its JSON text.
#include <Olvane.h>

#include <cstdio>
#include <iostream>
#include <vector>

int main() {
    std::vector<const char*> notes = {"gift", "fragile"};

    olvane::Value order;
    order.member("id") = "A-1001";
    order.member("paid") = true;
    order.member("notes") = notes.size();  // any integral type
    olvane::Value& lines = order.member("lines");
    lines.append(olvane::Value::object({{"sku", "tea"}, {"qty", 2}, {"price", 3.5}}));
    lines.append(olvane::Value::object({{"sku", "cup"}, {"qty", 1}, {"price", 12.0}}));

    double total = 0;
    for (const olvane::Value& line : lines.items())
        total += line.member("qty").asNumber() * line.member("price").asNumber();

    std::printf("id: %s\n", order.member("id").asString().c_str());
    std::printf("lines: %u, total: %s\n", lines.itemCount(),
                olvane::Value(total).asString().c_str());
    std::printf("json: %s\n", order.toText(olvane::Json).c_str());
    // Values print as the docs write them; == compares them deeply.
    std::cout << "value: " << order << "\n";
    olvane::Value copy = order;
    std::cout << "copy is equal: " << (copy == order ? "yes" : "no") << "\n";
    return 0;
}
