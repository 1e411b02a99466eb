#pragma once

// How the main window writes times and numbers: always with the user's locale, which
// the program never changes.

#include <QLocale>
#include <QString>
#include <QTime>

namespace talvex {

// The locale's long time format without its time-zone field ("HH:mm:ss t" becomes
// "HH:mm:ss", "h:mm:ss AP t" becomes "h:mm:ss AP"): the log shows the time of day to
// the second, and a zone name would only crowd the line.
QString LogTimeFormat(const QLocale &locale);

// The time stamp of a log line, e.g. "14:03:27".
QString LogTimeText(const QLocale &locale, const QTime &time);

// The decimal separator of the locale as the calculation core takes it. A locale
// whose separator is not one ASCII character (none of Qt's locales with a Latin
// number system) falls back to the full stop, so numbers stay readable and parseable.
char DecimalSeparatorOf(const QLocale &locale);

// The separator of the user's locale.
char DecimalSeparator();

} // namespace talvex
