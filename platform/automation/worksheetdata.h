#pragma once

// The cells of one worksheet, kept compact because an export can fill a million rows:
// eight bytes a cell, stored column by column, with the texts in a pool beside them.

#include "platform/automation/variant.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace talvex::automation {

// The largest row and column a sheet has, as in the common spreadsheet format.
inline constexpr std::int32_t MaxSheetRows = 1'048'576;
inline constexpr std::int32_t MaxSheetColumns = 16'384;

// The longest text a cell holds in that format.
inline constexpr qsizetype MaxCellTextLength = 32'767;

class WorksheetData
{
public:
    struct Cell
    {
        enum class Kind : std::uint8_t {
            Empty,
            Text,
            Int32,
            Single,
            Boolean,
        };
        Kind kind = Kind::Empty;
        union {
            std::int32_t int32;
            float single;
            bool boolean;
            std::uint32_t textIndex; // into texts()
        };
        Cell()
            : int32(0)
        {
        }
    };

    static bool validAddress(std::int32_t row, std::int32_t column);

    // Stores `value` at the 1-based row and column. Returns an empty text on success,
    // otherwise why the value cannot be stored (bad address, object, non-finite number,
    // text too long); the cell is then unchanged.
    QString set(std::int32_t row, std::int32_t column, const Variant &value);
    Variant value(std::int32_t row, std::int32_t column) const;

    // The cell at 0-based row and column; an empty cell outside the filled area.
    const Cell &cellAt(std::size_t row, std::size_t column) const;
    const QString &text(const Cell &cell) const { return m_texts[cell.textIndex]; }

    std::size_t columnCount() const { return m_columns.size(); }
    std::size_t rowCount() const { return m_rowCount; } // rows up to the last one touched
    std::size_t filledRows(std::size_t column) const { return m_columns[column].size(); }

private:
    std::vector<std::vector<Cell>> m_columns;
    std::vector<QString> m_texts;
    std::size_t m_rowCount = 0;
};

} // namespace talvex::automation
