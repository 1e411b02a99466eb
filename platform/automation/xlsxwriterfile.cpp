// The workbook writer: everything that needs libxlsxwriter, built as the module
// talvex-workbook so that only the export loads it.
#include "platform/automation/xlsxfile.h"
#include "platform/automation/xlsxfilemodule.h"

#include "platform/atomicfile/atomicfile.h"

#include <QByteArray>
#include <QFile>

#include <xlsxwriter.h>

#include <clocale>
#include <locale.h>

namespace talvex::automation {
namespace {

// libxlsxwriter formats numbers with snprintf, which follows LC_NUMERIC; a program that
// takes the user's locale (as every Qt program does) would otherwise write "0,3" into
// the file in a locale with a decimal comma and the file could not be read. The C locale
// is set for this thread only while the library runs.
class CNumericLocale
{
public:
    CNumericLocale()
    {
        m_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~CNumericLocale()
    {
        if (m_c) {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;
    bool active() const { return m_c != static_cast<locale_t>(nullptr); }

private:
    locale_t m_c = static_cast<locale_t>(nullptr);
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

QString libraryError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Fills the workbook row by row, the order the constant-memory mode asks for.
lxw_error writeCells(lxw_worksheet *worksheet, const WorksheetData &sheet)
{
    const std::size_t columns = sheet.columnCount();
    for (std::size_t row = 0; row < sheet.rowCount(); ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            if (row >= sheet.filledRows(column))
                continue;
            const WorksheetData::Cell &cell = sheet.cellAt(row, column);
            const auto r = static_cast<lxw_row_t>(row);
            const auto c = static_cast<lxw_col_t>(column);
            lxw_error error = LXW_NO_ERROR;
            switch (cell.kind) {
            case WorksheetData::Cell::Kind::Empty:
                break;
            case WorksheetData::Cell::Kind::Text:
                error = worksheet_write_string(worksheet, r, c, sheet.text(cell).toUtf8().constData(), nullptr);
                break;
            case WorksheetData::Cell::Kind::Int32:
                error = worksheet_write_number(worksheet, r, c, static_cast<double>(cell.int32), nullptr);
                break;
            case WorksheetData::Cell::Kind::Single:
                error = worksheet_write_number(worksheet, r, c, xlsxNumberOfSingle(cell.single), nullptr);
                break;
            case WorksheetData::Cell::Kind::Boolean:
                error = worksheet_write_boolean(worksheet, r, c, cell.boolean ? 1 : 0, nullptr);
                break;
            }
            if (error != LXW_NO_ERROR)
                return error;
        }
    }
    return LXW_NO_ERROR;
}

QString writeWithLibrary(const WorksheetData &sheet, const QString &sheetName, const QString &path)
{
    // The library writes to a path of its own choosing, so it gets one in a private
    // folder beside the target; the finished workbook then replaces the target.
    atomicfile::FileError error;
    const auto staged = atomicfile::StagedFile::start(QFile::encodeName(path).toStdString(), {}, error);
    if (!staged)
        return QString::fromLocal8Bit(error.reason);
    const std::string folder = staged->path().substr(0, staged->path().find_last_of('/'));

    CNumericLocale cLocale;
    if (!cLocale.active())
        return QStringLiteral("The C locale is not available to write numbers with");
    lxw_workbook_options options{};
    // Rows go to disk as they are written, so a million rows do not need their second
    // copy in memory; the library's own temporary files stay in the private folder.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(folder.c_str());
    lxw_workbook *workbook = workbook_new_opt(staged->path().c_str(), &options);
    if (!workbook)
        return QStringLiteral("The workbook writer could not start");
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook, name.constData());
    lxw_error written = worksheet ? writeCells(worksheet, sheet) : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // Closing writes the file and frees the workbook, also after a failed write.
    const lxw_error closed = workbook_close(workbook);
    if (written == LXW_NO_ERROR)
        written = closed;
    if (written != LXW_NO_ERROR)
        return libraryError(written);
    if ((error = staged->commit()))
        return QString::fromLocal8Bit(error.reason);
    return {};
}

} // namespace

} // namespace talvex::automation

extern "C" TALVEX_MODULE_ENTRY const talvex::automation::WorkbookModule *talvex_workbook_module()
{
    using namespace talvex::automation;
    static const WorkbookModule table{WorkbookModule::InterfaceVersion,
                                      [](const WorksheetData &sheet, const QString &sheetName, const QString &path) {
                                          // Nothing thrown leaves the module: the program gets the message.
                                          try {
                                              return writeWithLibrary(sheet, sheetName, path);
                                          } catch (const std::exception &failure) {
                                              return QString::fromLocal8Bit(failure.what());
                                          }
                                      }};
    return &table;
}
