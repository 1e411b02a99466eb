#pragma once

// The separators every window writes and reads numbers with: the user's locale's
// (QLocale::system()), which the program never changes. The batch tool, built without
// Qt, asks the C library instead; both follow the core's DecimalSeparatorFrom rule.

#include <QLocale>

#include <string>

namespace talvex {

struct NumberSeparators
{
    char decimal = '.'; // as the calculation core takes it
    std::string group;  // UTF-8; some locales group with a (narrow) no-break space
};

NumberSeparators NumberSeparatorsOf(const QLocale &locale);

// The separators of the user's locale.
NumberSeparators SystemNumberSeparators();

// The decimal separator of the user's locale.
char DecimalSeparator();

} // namespace talvex
