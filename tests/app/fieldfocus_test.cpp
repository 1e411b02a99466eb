// How the input and result fields take the focus: keyboard and program focus select the
// whole text, so typing replaces it; a click places the caret; results show their start.
#include "tests/support/mainwindowfixture.h"

namespace talvex::testing {
namespace {

using FieldFocusTest = MainWindowTest;

QLineEdit *focusedField()
{
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

TEST_F(FieldFocusTest, TypingAtStartUpReplacesTheFirstFieldsZero)
{
    ASSERT_EQ(focusedField(), edit("Edit1"));
    QTest::keyClicks(focusedField(), QStringLiteral("5"));
    EXPECT_EQ(edit("Edit1")->text(), u"5");
}

TEST_F(FieldFocusTest, TypingAfterAValidationMessageReplacesTheFirstField)
{
    typeFirstExample();
    edit("Edit2")->clear(); // no number: the message, then the focus back in the first field
    clickCalculate();
    ASSERT_EQ(dialogs::testing::shown().size(), 1u);
    ASSERT_EQ(focusedField(), edit("Edit1"));
    QTest::keyClicks(focusedField(), localNumber("0.07"));
    EXPECT_EQ(edit("Edit1")->text(), localNumber("0.07"));
}

TEST_F(FieldFocusTest, KeyboardFocusSelectsTheWholeTextAndAClickPlacesTheCaret)
{
    typeFirstExample();
    const struct
    {
        const char *how;
        const char *from;
        std::function<void(QLineEdit *)> move;
        const char *to;
        const char *typed;
        const char *expected;
    } cases[] = {
        {"Tab", "Edit3", [](QLineEdit *f) { QTest::keyClick(f, Qt::Key_Tab); }, "Edit4", "7", "7"},
        {"Shift+Tab", "Edit4", [](QLineEdit *f) { QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier); }, "Edit3",
         "7", "7"},
        {"Enter", "Edit5", [](QLineEdit *f) { QTest::keyClick(f, Qt::Key_Return); }, "Edit6", "7", "7"},
        {"program", "Edit7", [this](QLineEdit *) { edit("Edit8")->setFocus(); }, "Edit8", "7", "7"},
        {"click at the end", "Edit1",
         [this](QLineEdit *) {
             QLineEdit *target = edit("Edit5");
             QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() - 4, target->height() / 2));
         },
         "Edit5", "7", "207"},
        {"click at the start", "Edit1",
         [this](QLineEdit *) {
             QLineEdit *target = edit("Edit9");
             QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, target->height() / 2));
         },
         "Edit9", "7", "71"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        edit(c.from)->setFocus();
        c.move(edit(c.from));
        QCoreApplication::processEvents(); // Enter moves the focus once the key is handled
        ASSERT_EQ(focusedField(), edit(c.to));
        QTest::keyClicks(edit(c.to), QString::fromLatin1(c.typed));
        EXPECT_EQ(edit(c.to)->text(), QString::fromLatin1(c.expected));
    }
}

TEST_F(FieldFocusTest, ResultFieldsShowTheStartOfTheirText)
{
    // MAC 10^30 makes Hm a long number in scientific notation.
    typeFirstExample();
    edit("Edit1")->setText(QStringLiteral("1000000000000000000000000000000"));
    clickCalculate();
    ASSERT_TRUE(dialogs::testing::shown().empty());
    QLineEdit *hm = edit("Edit16");
    // Longer than the room inside the field's frame and margins.
    ASSERT_GT(hm->fontMetrics().horizontalAdvance(hm->text()), hm->width() - 8) << hm->text().toStdString();

    const auto startShown = [](QLineEdit *field) {
        field->repaint(); // the field scrolls its text as it paints
        // The caret stands before the first character, at the field's left edge.
        return field->cursorPosition() == 0
               && field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() < field->width() / 4;
    };
    for (const char *name : {"Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit15", "Edit16", "Edit20", "Edit21",
                             "Edit22", "Edit23", "Edit24"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(startShown(edit(name))) << edit(name)->text().toStdString();
    }
    // Reached by the keyboard, a result is selected whole for copying, its start still shown.
    edit("Edit15")->setFocus();
    QTest::keyClick(edit("Edit15"), Qt::Key_Tab);
    ASSERT_EQ(focusedField(), hm);
    EXPECT_EQ(hm->selectedText(), hm->text());
    EXPECT_TRUE(startShown(hm));
}

} // namespace
} // namespace talvex::testing
