#pragma once

// How the main window writes the time of its log lines: always with the user's locale,
// which the program never changes. Numbers take its separators from
// platform/locale/numberseparators.h.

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

} // namespace talvex
