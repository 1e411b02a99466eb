/*
 * Both separators are read from the locale as UTF-8 text; only the decimal point is passed through
 * the core's DecimalSeparatorFrom rule.
 */
#include "platform/locale/numberseparators.h"

#include "calc/numbertext.h"

namespace talvex {

NumberSeparators NumberSeparatorsOf(const QLocale &locale)
{
    return {DecimalSeparatorFrom(locale.decimalPoint().toStdString()), locale.groupSeparator().toStdString()};
}

NumberSeparators SystemNumberSeparators()
{
    return NumberSeparatorsOf(QLocale::system());
}

char DecimalSeparator()
{
    return SystemNumberSeparators().decimal;
}

} // namespace talvex
