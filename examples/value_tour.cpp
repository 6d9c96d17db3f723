// Builds an order as a Value, prints a few readings and its JSON text.
#include <Olvane.h>

#include <cstdio>

int main() {
    olvane::Value order;
    order.member("id") = "A-1001";
    order.member("paid") = true;
    olvane::Value& lines = order.member("lines");
    lines.item(0).member("sku") = "tea";
    lines.item(0).member("qty") = 2;
    lines.item(0).member("price") = 3.5;
    lines.item(1).member("sku") = "cup";
    lines.item(1).member("qty") = 1;
    lines.item(1).member("price") = 12.0;

    double total = 0;
    for (uint32_t i = 0; i < lines.itemCount(); ++i)
        total += lines.item(i).member("qty").asNumber() * lines.item(i).member("price").asNumber();

    std::printf("id: %s\n", order.member("id").asString().c_str());
    std::printf("lines: %u, total: %s\n", lines.itemCount(), olvane::Value(total).asString().c_str());
    std::printf("json: %s\n", order.toText(olvane::Json).c_str());
    return 0;
}
