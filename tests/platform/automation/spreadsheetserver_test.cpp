// The spreadsheet server that comes with the program: cells, workbooks, and the save
// prompt with the .xlsx file it writes, read back by an independent reader.
#include "platform/automation/classregistry.h"
#include "platform/automation/spreadsheetserver.h"
#include "platform/automation/xlsxfile.h"
#include "platform/dialogs/dialogs.h"
#include "tests/support/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

using namespace talvex::automation;
namespace dialogs = talvex::dialogs;
using talvex::testing::numberOf;
using talvex::testing::readXlsx;

namespace {

// Each test gets a fresh server from the class registry and an empty temporary folder; the dialog
// stub is reset before and after, so queued answers and recorded boxes do not leak from one test
// into the next.
class SpreadsheetServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialogs::testing::reset();
        ASSERT_TRUE(ClassRegistry::instance().create(QStringLiteral("Excel.Application"), m_server).isOk());
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { dialogs::testing::reset(); }

    // Gets the Workbooks collection, looks up Add by name and invokes it as a method; the new
    // workbook is returned, and the tests then reach its cells through the server's Cells
    // property.
    DispatchPtr addWorkbook()
    {
        Variant workbooks;
        EXPECT_TRUE(m_server->get(QStringLiteral("Workbooks"), workbooks).isOk());
        Variant workbook;
        EXPECT_EQ(workbooks.asObject()
                      ->invoke(*workbooks.asObject()->memberId(QStringLiteral("Add")), Method, {}, &workbook)
                      .code,
                  Status::Code::Ok);
        return workbook.asObject();
    }

    // Fetches the cell object with an indexed get on Cells using row and column, then puts Value
    // on it; the first failing status is returned, so a bad address or a missing workbook fails
    // before the put.
    Status setCell(std::int32_t row, std::int32_t column, const Variant &value)
    {
        Variant cell;
        const Status status =
            m_server->getIndexed(QStringLiteral("Cells"), {Variant::int32(row), Variant::int32(column)}, cell);
        if (!status.isOk())
            return status;
        return cell.asObject()->put(QStringLiteral("Value"), value);
    }

    // Reads a cell back through the same two steps; failures are recorded as test failures instead
    // of being returned.
    Variant cellValue(std::int32_t row, std::int32_t column)
    {
        Variant cell;
        EXPECT_TRUE(
            m_server->getIndexed(QStringLiteral("Cells"), {Variant::int32(row), Variant::int32(column)}, cell).isOk());
        Variant value;
        EXPECT_TRUE(cell.asObject()->get(QStringLiteral("Value"), value).isOk());
        return value;
    }

    // Closes whichever workbook is active; in the tests below, closing a changed workbook is what
    // brings up the save question.
    Status closeActive()
    {
        Variant workbook;
        EXPECT_TRUE(m_server->get(QStringLiteral("ActiveWorkbook"), workbook).isOk());
        return workbook.asObject()->call(QStringLiteral("close"));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Reduces the recorded dialogs to their kinds, so a whole sequence can be compared in one
    // expectation.
    static std::vector<dialogs::testing::ShownBox::Kind> shownKinds()
    {
        std::vector<dialogs::testing::ShownBox::Kind> kinds;
        for (const auto &box : dialogs::testing::shown())
            kinds.push_back(box.kind);
        return kinds;
    }

    DispatchPtr m_server;
    QTemporaryDir m_dir;
};

using Kind = dialogs::testing::ShownBox::Kind;

// The single as the shortest decimal that reads back as itself.
QString shortest(float value)
{
    // 32 characters leave room for any float; to_chars with no format argument gives the shortest
    // text that reads back as the same value.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, end - digits);
}

} // namespace

TEST_F(SpreadsheetServer, CellsHoldWhatTheClientSendsAndRefuseWhatNoCellHolds)
{
    // Cells exist only inside a workbook, so the put fails before the first Add.
    EXPECT_EQ(setCell(1, 1, Variant::text(QStringLiteral("x"))).code, Status::Code::Failed) << "no workbook yet";
    addWorkbook();

    struct Case
    {
        Variant value;
        bool accepted;
    };
    // Accepted values must read back with the same type and value; NaN, infinities, objects and
    // text longer than MaxCellTextLength are refused.
    const Case cases[] = {
        {Variant::text(QStringLiteral("Höhe <&> \"x\"")), true},
        {Variant::int32(std::numeric_limits<std::int32_t>::min()), true},
        {Variant::single(0.3f), true},
        {Variant::boolean(true), true},
        {Variant(), true},
        {Variant::single(std::numeric_limits<float>::quiet_NaN()), false},
        {Variant::single(-std::numeric_limits<float>::infinity()), false},
        {Variant::object(m_server), false},
        {Variant::text(QString(MaxCellTextLength + 1, QLatin1Char('a'))), false},
    };
    for (const Case &c : cases) {
        // Putting 99 before each case lets a refused put be told apart from one that went through.
        ASSERT_TRUE(setCell(2, 2, Variant::int32(99)).isOk());
        const Status status = setCell(2, 2, c.value);
        if (c.accepted) {
            EXPECT_TRUE(status.isOk()) << status.text.toStdString();
            EXPECT_EQ(cellValue(2, 2), c.value);
        } else {
            EXPECT_EQ(status.code, Status::Code::Failed) << Variant::typeName(c.value.type());
            EXPECT_FALSE(status.text.isEmpty());
            EXPECT_EQ(cellValue(2, 2), Variant::int32(99)) << "a refused value leaves the cell as it was";
        }
    }

    // Rows and columns count from 1; zero, negative numbers and one past either maximum are
    // refused, while the maximum pair itself is accepted.
    const std::pair<std::int32_t, std::int32_t> addresses[] = {
        {0, 1}, {1, 0}, {MaxSheetRows + 1, 1}, {1, MaxSheetColumns + 1}, {-5, -5}};
    for (const auto &[row, column] : addresses)
        EXPECT_EQ(setCell(row, column, Variant::int32(1)).code, Status::Code::Failed) << row << "," << column;
    EXPECT_TRUE(setCell(MaxSheetRows, MaxSheetColumns, Variant::int32(1)).isOk());

    Variant cell;
    // Indices given as singles are refused even when they hold whole numbers, because the variant
    // does not convert between types.
    EXPECT_EQ(m_server->getIndexed(QStringLiteral("cells"), {Variant::single(1), Variant::single(1)}, cell).code,
              Status::Code::Failed)
        << "row and column are integers";
    // Workbooks can be read but not assigned.
    EXPECT_EQ(m_server->put(QStringLiteral("Workbooks"), Variant()).code, Status::Code::Failed);
    // Cell does not match Cells as a prefix.
    EXPECT_EQ(m_server->call(QStringLiteral("Cell")).code, Status::Code::UnknownName);
}

TEST_F(SpreadsheetServer, ClosingAnUnchangedWorkbookAsksNothing)
{
    addWorkbook();
    // Nothing was changed, so close succeeds without a dialog and leaves no active workbook.
    ASSERT_TRUE(closeActive().isOk());
    EXPECT_TRUE(dialogs::testing::shown().empty());
    Variant active;
    ASSERT_TRUE(m_server->get(QStringLiteral("activeworkbook"), active).isOk());
    EXPECT_TRUE(active.isEmpty());
}

TEST_F(SpreadsheetServer, SavesAChangedWorkbookOnlyWhenTheUserSaysSo)
{
    const QString target = path(QStringLiteral("out.xlsx"));
    struct Case
    {
        const char *name;
        std::vector<dialogs::Answer> answers;
        std::vector<std::optional<QString>> files; // nullopt: save dialog cancelled
        std::vector<Kind> expectedBoxes;
        bool written;
    };
    // Answers and save choices are queued in the order the server asks for them; each case checks
    // the boxes shown, whether the file appeared, and that no queued answer was left unused.
    const Case cases[] = {
        {"No", {dialogs::Answer::No}, {}, {Kind::Confirm}, false},
        {"box dismissed", {dialogs::Answer::Closed}, {}, {Kind::Confirm}, false},
        {"Yes, file chosen", {dialogs::Answer::Yes}, {target}, {Kind::Confirm, Kind::SaveFile}, true},
        // A cancelled save dialog brings the question back: the changes go only on No.
        {"Yes, cancelled, then No",
         {dialogs::Answer::Yes, dialogs::Answer::No},
         {std::nullopt},
         {Kind::Confirm, Kind::SaveFile, Kind::Confirm},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file and adds a new workbook, so the book numbers keep
        // rising from one case to the next.
        QFile::remove(target);
        dialogs::testing::reset();
        addWorkbook();
        ASSERT_TRUE(setCell(1, 1, Variant::int32(1)).isOk());
        for (auto answer : c.answers)
            dialogs::testing::queueAnswer(answer);
        for (const auto &file : c.files)
            dialogs::testing::queueSaveFile(file ? std::optional(dialogs::SaveFileChoice{*file, 1}) : std::nullopt);
        ASSERT_TRUE(closeActive().isOk());
        EXPECT_EQ(shownKinds(), c.expectedBoxes);
        EXPECT_EQ(QFile::exists(target), c.written);
        EXPECT_EQ(dialogs::testing::pendingAnswers(), 0u);
    }
    // After the reset, shown() holds only the last case's boxes; that case added the fourth
    // workbook of this test, so its question names Book4.
    const auto &question = dialogs::testing::shown().front();
    EXPECT_TRUE(question.text.contains(QStringLiteral("Book4"))) << question.text.toStdString();
}

TEST_F(SpreadsheetServer, ProposesBook1AndWritesEveryCellSoAnotherReaderSeesTheSameValues)
{
    addWorkbook();
    // The title mixes a non-ASCII letter, XML special characters, quotes and an en dash, so
    // escaping and encoding in the file are tested.
    const QString title = QStringLiteral("Höhe <&> \"Schornstein\" – 1");
    // The singles include the largest finite float, the smallest normal one and the smallest
    // subnormal one, along with values that have no exact binary form, such as 0.3.
    const float singles[] = {0.3f,   0.1f, 20.0f,   -2.5f,  1.17576553e-6f, 123456.789f, 3.4028235e38f, 1.17549435e-38f,
                             1e-45f, 0.0f, 2269.0f, 7.0e-5f};
    const std::int32_t integers[] = {1, 0, -1, std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::min()};
    ASSERT_TRUE(setCell(1, 1, Variant::text(title)).isOk());
    for (std::size_t i = 0; i < std::size(singles); ++i)
        ASSERT_TRUE(setCell(static_cast<std::int32_t>(i) + 3, 2, Variant::single(singles[i])).isOk());
    for (std::size_t i = 0; i < std::size(integers); ++i)
        ASSERT_TRUE(setCell(static_cast<std::int32_t>(i) + 3, 1, Variant::int32(integers[i])).isOk());
    ASSERT_TRUE(setCell(20, 3, Variant::boolean(true)).isOk());
    ASSERT_TRUE(setCell(21, 3, Variant::text(QStringLiteral("later cleared"))).isOk());
    // Putting an empty variant clears the cell, so row 21 is absent from the file and not counted
    // below.
    ASSERT_TRUE(setCell(21, 3, Variant()).isOk());

    const QString target = path(QStringLiteral("book.xlsx"));
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
    ASSERT_TRUE(closeActive().isOk());
    // Box 0 is the save question and box 1 the save dialog, whose request proposes the name of the
    // first workbook.
    const auto &save = dialogs::testing::shown().at(1);
    ASSERT_EQ(save.kind, Kind::SaveFile);
    EXPECT_EQ(save.saveRequest.proposedName, QStringLiteral("Book1.xlsx"));
    EXPECT_EQ(save.saveRequest.defaultSuffix, QStringLiteral("xlsx"));

    QString error;
    const auto book = readXlsx(target, error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->sheets, QStringList{QStringLiteral("Sheet1")});
    // The title, twelve singles, five integers and the boolean make 1 + 12 + 5 + 1 = 19 cells; the
    // cleared cell adds none.
    std::size_t expectedCells = 1 + std::size(singles) + std::size(integers) + 1;
    EXPECT_EQ(book->cells.size(), expectedCells);

    const auto &titleCell = book->cells.at({1, 1});
    EXPECT_EQ(titleCell.type, QStringLiteral("str"));
    EXPECT_EQ(titleCell.text, title);
    for (std::size_t i = 0; i < std::size(singles); ++i) {
        const auto &cell = book->cells.at({static_cast<int>(i) + 3, 2});
        const auto number = numberOf(cell);
        ASSERT_TRUE(number) << cell.type.toStdString();
        // The same single when read back, and no digits beyond the ones it has.
        EXPECT_EQ(static_cast<float>(*number), singles[i]) << cell.text.toStdString();
        // For 0.3f the file must hold 0.3 rather than the longer digits of its double expansion,
        // so the parsed number equals stod of the shortest form.
        EXPECT_EQ(*number, std::stod(shortest(singles[i]).toStdString())) << shortest(singles[i]).toStdString();
    }
    EXPECT_EQ(book->cells.at({3, 2}).text, QStringLiteral("0.3"));
    for (std::size_t i = 0; i < std::size(integers); ++i) {
        // Integers are written as int cells with their exact decimal text, both int32 limits
        // included.
        const auto &cell = book->cells.at({static_cast<int>(i) + 3, 1});
        EXPECT_EQ(cell.type, QStringLiteral("int"));
        EXPECT_EQ(cell.text, QString::number(integers[i]));
    }
    EXPECT_EQ(book->cells.at({20, 3}).type, QStringLiteral("bool"));
    // Hidden files are listed too, so a staging file left next to the target would show up.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("book.xlsx")})
        << "no temporary file left beside it";
}

TEST_F(SpreadsheetServer, AFailedWriteIsSaidAndAnotherNameCanBeTried)
{
    const QString good = path(QStringLiteral("good.xlsx"));
    // A folder under the chosen name makes the final rename fail after a complete write.
    const QString folderAsTarget = path(QStringLiteral("taken"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("taken")));
    const QString keep = path(QStringLiteral("keep.xlsx"));
    // keep.xlsx exists beforehand; only the last block picks it, to test the replace question.
    const QByteArray keepBefore("an existing file that must stay as it is\n");
    {
        QFile file(keep);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(keepBefore), keepBefore.size());
    }

    struct Case
    {
        const char *name;
        QString badTarget;
        bool asksToReplace;
    };
    const Case cases[] = {
        {"folder missing", path(QStringLiteral("missing/out.xlsx")), false},
        // Written completely, then the rename onto a folder fails: the finished
        // temporary file must not stay behind.
        {"target is a folder", folderAsTarget, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(good);
        dialogs::testing::reset();
        addWorkbook();
        ASSERT_TRUE(setCell(1, 1, Variant::single(1.5f)).isOk());
        dialogs::testing::queueAnswer(dialogs::Answer::Yes); // save the changes?
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{c.badTarget, 1});
        // An existing target, here the folder, brings up the replace question first; Yes lets the
        // write go ahead and fail.
        if (c.asksToReplace)
            dialogs::testing::queueAnswer(dialogs::Answer::Yes);
        dialogs::testing::queueAnswer(dialogs::Answer::Yes); // try another name?
        dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{good, 1});
        ASSERT_TRUE(closeActive().isOk());

        const auto &boxes = dialogs::testing::shown();
        // The failure box is found by its text rather than its position, because the two cases
        // show different numbers of boxes before it.
        const auto failure = std::find_if(boxes.begin(), boxes.end(), [](const auto &box) {
            return box.text.contains(QStringLiteral("could not be saved"));
        });
        ASSERT_NE(failure, boxes.end());
        EXPECT_TRUE(failure->text.contains(QDir::toNativeSeparators(c.badTarget))) << failure->text.toStdString();
        EXPECT_TRUE(failure->text.contains(QStringLiteral("another name")));
        QString error;
        const auto book = readXlsx(good, error);
        ASSERT_TRUE(book) << error.toStdString();
        EXPECT_EQ(book->cells.at({1, 1}).text, QStringLiteral("1.5"));
        const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Only the good file and the untouched keep.xlsx remain, with no staging file from either
        // failed attempt.
        EXPECT_EQ(left, (QStringList{QStringLiteral("good.xlsx"), QStringLiteral("keep.xlsx")}));
        // The folder in the way stays empty, so nothing was moved into it.
        EXPECT_EQ(QDir(folderAsTarget).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{});
    }

    // Replacing is asked for; No leaves the existing file alone and asks for a name again.
    dialogs::testing::reset();
    addWorkbook();
    ASSERT_TRUE(setCell(1, 1, Variant::int32(2)).isOk());
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{keep, 1});
    dialogs::testing::queueAnswer(dialogs::Answer::No); // replace keep.xlsx?
    // The cancelled save dialog leads back to the save question, which No then answers, dropping
    // the changes.
    dialogs::testing::queueSaveFile(std::nullopt);
    dialogs::testing::queueAnswer(dialogs::Answer::No); // save the changes? (asked again)
    ASSERT_TRUE(closeActive().isOk());
    EXPECT_EQ(shownKinds(),
              (std::vector<Kind>{Kind::Confirm, Kind::SaveFile, Kind::Confirm, Kind::SaveFile, Kind::Confirm}));
    QFile file(keep);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // keep.xlsx still holds its original bytes.
    EXPECT_EQ(file.readAll(), keepBefore);
}

TEST_F(SpreadsheetServer, ServesEventsWithTheWaitCursorWhileTheFileIsWritten)
{
    addWorkbook();
    ASSERT_TRUE(setCell(1, 1, Variant::int32(1)).isOk());
    const QString target = path(QStringLiteral("served.xlsx"));
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
    std::optional<Qt::CursorShape> cursorWhileServed;
    // A zero-timeout timer fires only when the event loop runs, so it records a cursor only if
    // events are served during the save; BitmapCursor marks that no override cursor was set at
    // that moment.
    QTimer::singleShot(0, [&] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        cursorWhileServed = cursor ? cursor->shape() : Qt::BitmapCursor;
    });
    ASSERT_TRUE(closeActive().isOk());
    EXPECT_EQ(cursorWhileServed, Qt::WaitCursor) << "the window was not served during the write";
    // The override cursor is removed once the write is done.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(QFile::exists(target));
}

TEST_F(SpreadsheetServer, QuitAsksForEveryChangedWorkbookAndEndsTheServer)
{
    // Book1 and Book3 get changes and Book2 does not, so two questions are expected.
    addWorkbook();
    ASSERT_TRUE(setCell(1, 1, Variant::int32(1)).isOk());
    addWorkbook();
    addWorkbook();
    ASSERT_TRUE(setCell(1, 1, Variant::int32(3)).isOk());
    dialogs::testing::queueAnswer(dialogs::Answer::No);
    dialogs::testing::queueAnswer(dialogs::Answer::No);
    // QUIT is found despite its case; the changed workbooks are asked about newest first, Book3
    // and then Book1, and the unchanged Book2 brings no question.
    ASSERT_TRUE(m_server->call(QStringLiteral("QUIT")).isOk());
    const auto &boxes = dialogs::testing::shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Book3")));
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("Book1")));
    Variant visible;
    // After Quit the server refuses property reads.
    EXPECT_EQ(m_server->get(QStringLiteral("visible"), visible).code, Status::Code::Failed);
}

// libxlsxwriter prints numbers with the C library, which follows the locale a Qt program
// takes from the user; with a decimal comma the file would hold "0,3".
TEST_F(SpreadsheetServer, WritesNumbersWithAPointUnderADecimalCommaLocale)
{
    // Builds a German locale in a private folder, since the system may not have one; setting
    // LOCPATH below makes setlocale look there.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                     locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    // The test is skipped when localedef is missing, fails, or does not finish within 60 seconds.
    if (!localedef.waitForFinished(60'000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "cannot build a decimal-comma locale here (Debian package locales)";
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(locales.path()));
    // The current numeric locale is copied so it can be restored after the save.
    const std::string oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16];
    // Probes the C library directly: under a decimal-comma locale 0.5 prints as 0,5.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    const bool comma = switched && std::string(probe) == "0,5";

    addWorkbook();
    ASSERT_TRUE(setCell(1, 1, Variant::single(0.3f)).isOk());
    ASSERT_TRUE(setCell(2, 1, Variant::single(-1234.5f)).isOk());
    const QString target = path(QStringLiteral("comma.xlsx"));
    dialogs::testing::queueAnswer(dialogs::Answer::Yes);
    dialogs::testing::queueSaveFile(dialogs::SaveFileChoice{target, 1});
    // The status is kept and checked only after the locale and LOCPATH are restored, so a failed
    // assertion cannot leave the process in the comma locale.
    const Status closed = closeActive();

    std::setlocale(LC_NUMERIC, oldNumeric.c_str());
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
    ASSERT_TRUE(comma) << "the test locale did not switch to a decimal comma";
    ASSERT_TRUE(closed.isOk());

    QString error;
    const auto book = readXlsx(target, error);
    ASSERT_TRUE(book) << error.toStdString();
    // The file must use a decimal point whatever the locale of the process.
    EXPECT_EQ(book->cells.at({1, 1}).text, QStringLiteral("0.3"));
    EXPECT_EQ(book->cells.at({2, 1}).text, QStringLiteral("-1234.5"));
}
