/*
 * Runs an external Python script on a workbook and turns what it prints into a ReadWorkbook, then
 * gives numeric cells back as doubles. The script is run under /usr/bin/python3 with the workbook
 * path, and its standard output is read as one JSON object per line. The first non-blank line
 * lists the sheet names. Every later line describes one cell: its row, column, type and value
 * text.
 */
#include "tests/support/xlsxreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <charconv>

namespace talvex::testing {

std::optional<ReadWorkbook> readXlsx(const QString &path, QString &error)
{
    QProcess reader;
    // Debian's interpreter: it is the one that sees python3-openpyxl.
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TALVEX_XLSX_READER), path});
    // Waits at most 120 s. A timeout, a crash or a non-zero exit code each returns nullopt, with
    // the script's standard error followed by QProcess's error string in `error`.
    if (!reader.waitForFinished(120'000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        error = QString::fromUtf8(reader.readAllStandardError()) + reader.errorString();
        return std::nullopt;
    }
    ReadWorkbook workbook;
    const QList<QByteArray> lines = reader.readAllStandardOutput().split('\n');
    // Blank lines are skipped, so only the first line that has text is taken as the header.
    bool first = true;
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (first) {
            for (const auto &sheet : object.value(QStringLiteral("sheets")).toArray())
                workbook.sheets.push_back(sheet.toString());
            first = false;
            continue;
        }
        const int row = object.value(QStringLiteral("r")).toInt();
        const int column = object.value(QStringLiteral("c")).toInt();
        // A later line for the same (row, column) replaces the earlier cell.
        workbook.cells[{row, column}] = {object.value(QStringLiteral("t")).toString(),
                                         object.value(QStringLiteral("v")).toString()};
    }
    return workbook;
}

std::optional<double> numberOf(const ReadCell &cell)
{
    // "str" and "bool" cells give nullopt even when their text looks like a number.
    if (cell.type != QLatin1String("int") && cell.type != QLatin1String("float"))
        return std::nullopt;
    const QByteArray text = cell.text.toLatin1();
    double value = 0;
    const auto parsed = std::from_chars(text.constData(), text.constData() + text.size(), value);
    // The whole text must be consumed, so "1.5x" gives nullopt. An out-of-range value also gives
    // nullopt, through a non-zero ec.
    if (parsed.ec != std::errc() || parsed.ptr != text.constData() + text.size())
        return std::nullopt;
    return value;
}

} // namespace talvex::testing
