#include "platform/automation/xlsxfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstring>
#include <locale.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Creates an empty file with a fresh name beside `target` and returns its path; the
// name starts with a dot so that a file manager does not show the half-written file.
QString createTemporaryBeside(const QString &target, QString &error)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = folder + QLatin1Char('/') + QLatin1Char('.') + info.fileName() + QLatin1Char('.')
                                  + QString::number(QRandomGenerator::global()->generate(), 36)
                                  + QStringLiteral(".tmp");
        const QByteArray native = QFile::encodeName(candidate);
        // 0666 filtered by the umask: the same rights a newly saved file gets.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            error = systemError(errno);
            return {};
        }
    }
    error = QStringLiteral("No temporary file name was free");
    return {};
}

bool syncPath(const QByteArray &native, int flags)
{
    const int fd = ::open(native.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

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

} // namespace

double xlsxNumberOfSingle(float value)
{
    // Up to 9 significant digits; the double nearest to them prints back as the same
    // digits with the library's 16-digit format, since any decimal of at most 15
    // significant digits survives a round trip through a double.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    double number = 0;
    std::from_chars(digits, written.ptr, number);
    return number;
}

QString writeXlsxFile(const WorksheetData &sheet, const QString &sheetName, const QString &path)
{
    QString error;
    const QString temporary = createTemporaryBeside(path, error);
    if (temporary.isEmpty())
        return error;
    const QByteArray temporaryNative = QFile::encodeName(temporary);
    const QByteArray targetNative = QFile::encodeName(path);
    auto discardTemporary = [&] { ::unlink(temporaryNative.constData()); };

    {
        CNumericLocale cLocale;
        if (!cLocale.active()) {
            discardTemporary();
            return QStringLiteral("The C locale is not available to write numbers with");
        }
        lxw_workbook_options options{};
        // Rows go to disk as they are written, so a million rows do not need their
        // second copy in memory.
        options.constant_memory = LXW_TRUE;
        lxw_workbook *workbook = workbook_new_opt(temporaryNative.constData(), &options);
        if (!workbook) {
            discardTemporary();
            return QStringLiteral("The workbook writer could not start");
        }
        const QByteArray name = sheetName.toUtf8();
        lxw_worksheet *worksheet = workbook_add_worksheet(workbook, name.constData());
        lxw_error written = worksheet ? writeCells(worksheet, sheet) : LXW_ERROR_MEMORY_MALLOC_FAILED;
        // Closing writes the file and frees the workbook, also after a failed write.
        const lxw_error closed = workbook_close(workbook);
        if (written == LXW_NO_ERROR)
            written = closed;
        if (written != LXW_NO_ERROR) {
            discardTemporary();
            return libraryError(written);
        }
    }

    // A file that is replaced keeps its access rights.
    struct stat existing
    {
    };
    if (::stat(targetNative.constData(), &existing) == 0)
        ::chmod(temporaryNative.constData(), existing.st_mode & 07777);

    if (!syncPath(temporaryNative, O_RDONLY)) {
        const int syncError = errno;
        discardTemporary();
        return systemError(syncError);
    }
    if (::rename(temporaryNative.constData(), targetNative.constData()) != 0) {
        const int renameError = errno;
        discardTemporary();
        return systemError(renameError);
    }
    // The rename itself is durable only once the folder is on disk too.
    syncPath(QFile::encodeName(QFileInfo(path).absolutePath()), O_RDONLY | O_DIRECTORY);
    return {};
}

} // namespace talvex::automation
