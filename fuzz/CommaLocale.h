#pragma once
// A comma-decimal locale, in which strtod and printf read and write numbers
// differently from the C locale; Olvane's readings and texts must not change.
// Null where the machine has none (build.sh generates de_DE.UTF-8).

#include <locale.h>

#include <clocale>

namespace olvane::testing {

inline locale_t commaLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    return locale;
}

// Runs work with the comma locale as this thread's locale, if there is one.
template <typename Work>
bool underCommaLocale(Work work) {
    locale_t comma = commaLocale();
    if (comma == locale_t(0)) return false;
    locale_t previous = uselocale(comma);
    work();
    uselocale(previous);
    return true;
}

}  // namespace olvane::testing
