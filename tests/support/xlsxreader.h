#pragma once

// Reads a workbook back with an independent reader (Debian's python3-openpyxl).

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace talvex::testing {

struct ReadCell
{
    QString type; // "str", "int", "float", "bool"
    QString text; // the value; numbers in their shortest form
};

struct ReadWorkbook
{
    QStringList sheets;
    std::map<std::pair<int, int>, ReadCell> cells; // (row, column), 1-based; non-empty cells only
};

// nullopt, with the reason in `error`, when the reader cannot run or rejects the file.
std::optional<ReadWorkbook> readXlsx(const QString &path, QString &error);

// The numeric value of a read cell ("int" or "float"); nullopt for other types.
std::optional<double> numberOf(const ReadCell &cell);

} // namespace talvex::testing
