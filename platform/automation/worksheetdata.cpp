/*
 * Checks cell addresses and values, then stores each one as an 8-byte cell in a per-column vector
 * and its text in a shared pool. It also turns stored cells back into Variants. set grows a column
 * only as far as the highest non-empty row written to it, so value and cellAt treat anything
 * beyond a column's end as an empty cell. The row count is the highest row ever written across all
 * columns.
 */
#include "platform/automation/worksheetdata.h"

#include <cmath>

namespace talvex::automation {

// A one-byte kind plus a four-byte union padded to four-byte alignment; this size is what keeps a
// million-row sheet small.
static_assert(sizeof(WorksheetData::Cell) == 8);

// Addresses are 1-based and inclusive: row 1 through 1048576 and column 1 through 16384 pass,
// while 0 or negatives fail.
bool WorksheetData::validAddress(std::int32_t row, std::int32_t column)
{
    return row >= 1 && row <= MaxSheetRows && column >= 1 && column <= MaxSheetColumns;
}

QString WorksheetData::set(std::int32_t row, std::int32_t column, const Variant &value)
{
    if (!validAddress(row, column))
        return QStringLiteral("There is no cell at row %1, column %2").arg(row).arg(column);

    Cell cell;
    switch (value.type()) {
    case Variant::Type::Empty:
        break;
    case Variant::Type::Int32:
        cell.kind = Cell::Kind::Int32;
        // Dereferencing is sound because the case already matched the type.
        cell.int32 = *value.asInt32();
        break;
    case Variant::Type::Single: {
        const float number = *value.asSingle();
        // The file format has no way to hold an infinity or a NaN as a number; refusing
        // it here tells the caller at once instead of writing a file no program reads.
        if (!std::isfinite(number))
            return QStringLiteral("A cell cannot hold the value %1").arg(static_cast<double>(number));
        cell.kind = Cell::Kind::Single;
        cell.single = number;
        break;
    }
    case Variant::Type::Boolean:
        cell.kind = Cell::Kind::Boolean;
        cell.boolean = *value.asBoolean();
        break;
    case Variant::Type::Text: {
        QString text = *value.asText();
        // The length is counted in QString units, so 32767 passes and 32768 is refused before the
        // pool changes.
        if (text.size() > MaxCellTextLength)
            return QStringLiteral("A cell holds at most %1 characters; the text has %2")
                .arg(MaxCellTextLength)
                .arg(text.size());
        cell.kind = Cell::Kind::Text;
        // The index is the pool's size before the push; the pool only ever grows, so the indices
        // held by other cells stay valid.
        cell.textIndex = static_cast<std::uint32_t>(m_texts.size());
        m_texts.push_back(std::move(text));
        break;
    }
    case Variant::Type::Object:
        // Refused before any storage changes, like the other errors.
        return QStringLiteral("A cell cannot hold an object");
    }

    // Safe to subtract because the address was validated above; row 3, column 2 lands in
    // m_columns[1][2].
    const auto columnIndex = static_cast<std::size_t>(column - 1);
    const auto rowIndex = static_cast<std::size_t>(row - 1);
    if (columnIndex >= m_columns.size()) {
        // An empty value beyond the filled area needs no storage, since cellAt already reports an
        // empty cell there.
        if (cell.kind == Cell::Kind::Empty)
            return {};
        m_columns.resize(columnIndex + 1);
    }
    auto &cells = m_columns[columnIndex];
    if (rowIndex >= cells.size()) {
        if (cell.kind == Cell::Kind::Empty)
            return {};
        // The padding cells are default-constructed, so they are Empty.
        cells.resize(rowIndex + 1);
    }
    cells[rowIndex] = cell;
    // Never lowered, even when a cell is later set to empty.
    if (rowIndex + 1 > m_rowCount)
        m_rowCount = rowIndex + 1;
    return {};
}

Variant WorksheetData::value(std::int32_t row, std::int32_t column) const
{
    // An invalid address reads the same as an empty cell.
    if (!validAddress(row, column))
        return {};
    const Cell &cell = cellAt(static_cast<std::size_t>(row - 1), static_cast<std::size_t>(column - 1));
    switch (cell.kind) {
    case Cell::Kind::Empty:
        return {};
    case Cell::Kind::Text:
        return Variant::text(text(cell));
    case Cell::Kind::Int32:
        return Variant::int32(cell.int32);
    case Cell::Kind::Single:
        return Variant::single(cell.single);
    case Cell::Kind::Boolean:
        return Variant::boolean(cell.boolean);
    }
    return {};
}

// The static empty cell lives for the whole program, so returning a reference to it is valid for
// any caller.
const WorksheetData::Cell &WorksheetData::cellAt(std::size_t row, std::size_t column) const
{
    static const Cell empty;
    if (column >= m_columns.size() || row >= m_columns[column].size())
        return empty;
    return m_columns[column][row];
}

} // namespace talvex::automation
