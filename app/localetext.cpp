#include "app/localetext.h"

namespace talvex {

QString LogTimeFormat(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    result.reserve(format.size());
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            continue;
        }
        if (!quoted && c == u't') {
            // Drop the zone field ("t", "tt", ... in newer Qt) and the blank before it.
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
            // A blank after a leading zone field would otherwise start the text.
            while (i + 1 < format.size() && format.at(i + 1).isSpace() && result.isEmpty())
                ++i;
            continue;
        }
        result += c;
    }
    result = result.trimmed();
    return result.isEmpty() ? QStringLiteral("HH:mm:ss") : result;
}

QString LogTimeText(const QLocale &locale, const QTime &time)
{
    return locale.toString(time, LogTimeFormat(locale));
}

} // namespace talvex
