/*
 * Splits the text into lines and each line into words at single blanks, gathers every run of
 * neighbouring words that hold a slash, and rebuilds that run with a word joiner between each two
 * characters and no-break spaces for its blanks. Other words and the line breaks come back
 * unchanged.
 */
#include "platform/dialogs/messagetext.h"

#include <QStringList>

namespace talvex::dialogs {
namespace {

constexpr QChar WordJoiner(0x2060);
// A blank inside a path: the toolkit breaks after a blank even next to a joiner, never
// after a no-break space.
constexpr QChar PathBlank(0x00A0);

bool isPathWord(const QString &word)
{
    return word.contains(u'/');
}

QString joined(const QString &run)
{
    QString result;
    // Each character but the first gets one joiner before it, so a run of n characters becomes 2n
    // - 1.
    result.reserve(run.size() * 2);
    for (qsizetype i = 0; i < run.size(); ++i) {
        if (i > 0)
            result += WordJoiner;
        result += run.at(i) == u' ' ? PathBlank : run.at(i);
    }
    return result;
}

QString keepPathsInLine(const QString &line)
{
    // Splitting at each single blank keeps an empty word for every doubled blank, so the final
    // join puts the blanks back as they were; an empty word holds no slash and so ends a run.
    const QStringList words = line.split(u' ');
    QStringList shown;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!isPathWord(words.at(i))) {
            shown.append(words.at(i));
            continue;
        }
        qsizetype last = i;
        while (last + 1 < words.size() && isPathWord(words.at(last + 1)))
            ++last;
        // In "open ./my dir/a.txt now", "./my" and "dir/a.txt" form one run and are joined as
        // "./my dir/a.txt".
        shown.append(joined(words.mid(i, last - i + 1).join(u' ')));
        i = last;
    }
    return shown.join(u' ');
}

} // namespace

QString KeepPathsOnOneLine(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        line = keepPathsInLine(line);
    return lines.join(u'\n');
}

} // namespace talvex::dialogs
