// Paths in message texts stay on one line however narrow the box, while the words around
// them still wrap; what is copied is the text as given.
#include "platform/dialogs/messagetext.h"

#include <QFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace talvex::dialogs;

namespace {

// The lines `text` breaks into at `width` pixels, as a wrapping label lays it out.
std::vector<std::pair<qsizetype, qsizetype>> linesOf(const QString &text, int width)
{
    // A fixed family and pixel size keep the measured breaks from following whatever default font
    // the test machine's application would use.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    // The copy is needed because replace changes the string in place; swapping each newline for a
    // line separator makes the layout start a new line there, as a label would, and keeps every
    // character index unchanged, so offsets found with indexOf still apply.
    QTextLayout layout(QString(text).replace(u'\n', QChar::LineSeparator), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap); // as a label wraps
    layout.setTextOption(option);
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    layout.beginLayout();
    // createLine gives an invalid line once all the text has been placed, which ends the loop;
    // each line is given the width before the next one is created, so the width decides where the
    // text wraps.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.emplace_back(line.textStart(), line.textStart() + line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Whether the characters [from, to) of `text` lie on one line at `width`.
bool onOneLine(const QString &text, qsizetype from, qsizetype to, int width)
{
    // The range counts as one line only when the line that holds its first character also reaches
    // its end: with lines (0,30) and (30,55), the range 25 to 40 starts on the first line but 40 >
    // 30, so the answer is false.
    for (const auto &[start, end] : linesOf(text, width)) {
        if (from >= start && from < end)
            return to <= end;
    }
    // A start beyond every line, for example past the end of the text, also gives false.
    return false;
}

struct Case
{
    const char *name;
    QString text;
    QString path;
};

// Each path is written exactly as it stands in its text, trailing full stop or colon included, so
// indexOf finds it; the cases cover a path that ends a sentence, one with a blank inside, and one
// after a line break.
const Case kCases[] = {
    {"project file", QStringLiteral("A section name must not be empty, so it cannot be stored in ./talvex.PRJ."),
     QStringLiteral("./talvex.PRJ.")},
    {"folder with blanks",
     QStringLiteral("Cannot write file /home/user/My Documents/charts/chart-2.bmp: Permission denied"),
     QStringLiteral("/home/user/My Documents/charts/chart-2.bmp:")},
    {"not the first line", QStringLiteral("Saved.\nUnable to write to ../projects/talvex.PRJ"),
     QStringLiteral("../projects/talvex.PRJ")},
};

} // namespace

TEST(MessageText, APathStaysOnOneLineAtEveryWidthWhileTheWordsAroundItWrap)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QString plain = c.text;
        const qsizetype plainAt = plain.indexOf(c.path);
        ASSERT_GE(plainAt, 0);
        // The path goes through the same function on its own, and its changed form is searched for
        // in the changed text, because added characters shift the offsets, so plainAt cannot be
        // used for the changed text.
        const QString shown = KeepPathsOnOneLine(plain);
        const QString shownPath = KeepPathsOnOneLine(c.path);
        const qsizetype shownAt = shown.indexOf(shownPath);
        ASSERT_GE(shownAt, 0);

        bool plainBreaksSomewhere = false;
        // Widths run from 40 to 700 pixels in steps of 3.
        for (int width = 40; width <= 700; width += 3) {
            // The untouched path must break at some width; otherwise the case would not show that
            // the changed text is doing anything.
            plainBreaksSomewhere = plainBreaksSomewhere || !onOneLine(plain, plainAt, plainAt + c.path.size(), width);
            EXPECT_TRUE(onOneLine(shown, shownAt, shownAt + shownPath.size(), width)) << "width " << width;
        }
        EXPECT_TRUE(plainBreaksSomewhere) << "without the joiners the path would break";
        // At 150 pixels the changed text must still take more lines than at 2000, so only the path
        // was joined and the rest of the text can still wrap.
        EXPECT_GT(linesOf(shown, 150).size(), linesOf(shown, 2000).size()) << "the other words still wrap";
    }
}

TEST(MessageText, OnlyInvisibleJoinersAndNoBreakSpacesAreAdded)
{
    // U+2060 is the word joiner and U+00A0 the no-break space; taking out the first and turning
    // the second back into a blank must give back the given text exactly.
    const auto plain = [](QString shown) {
        shown.remove(QChar(0x2060));
        return shown.replace(QChar(0x00A0), u' ');
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(KeepPathsOnOneLine(c.text)), c.text);
    }
    // A text with no path, even one with an empty line and brackets, comes back unchanged.
    const QString noPath = QStringLiteral("Invalid input value(s)!\n\nGive values not equal zero (X<>0).");
    EXPECT_EQ(KeepPathsOnOneLine(noPath), noPath);
}
