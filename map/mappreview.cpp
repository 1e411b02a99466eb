/*
 * Builds the scaled preview from bands of picture rows that arrive in order. PreviewSize chooses
 * the preview size. The PreviewScaler constructor precomputes a per-column mapping, and addRows
 * hands each row to one of two paths. enlargeRow copies the nearest pixels into every preview row
 * whose centre lies on that row. averageRow adds area-weighted channel sums into the preview rows
 * still open, and finishPreviewRow rounds a row once no later picture row can reach it. m_nextRow
 * enforces that rows come without gaps or repeats.
 */
#include "map/mappreview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace talvex::map {

QSize PreviewSize(QSize picture, int scrollWidth)
{
    const int w1 = picture.width();
    const int h1 = picture.height();
    if (w1 <= 0 || h1 <= 0)
        return {0, 0};
    // Example: a picture of 1000 x 500 in a box 300 wide gives q = 3 and w2 = 333. Then h2 = 333 /
    // 2 truncated = 166, so the preview is 666 x 332.
    const int q = std::max(1, scrollWidth > 0 ? w1 / scrollWidth : 1);
    const int w2 = w1 / q;
    const auto h2 =
        static_cast<int>(static_cast<long double>(w2) / (static_cast<long double>(w1) / static_cast<long double>(h1)));
    return {2 * w2, 2 * h2};
}

namespace {

// The picture pixel a preview pixel's centre lies on, along one side.
int SourceOf(int previewIndex, int pictureLength, int previewLength)
{
    // Maps the centre of preview pixel i, (2i + 1) / 2, back into picture pixels and truncates.
    // Example: a picture length of 3 and a preview length of 6 send preview pixel 0 to picture
    // pixel 0 (3 / 12) and preview pixel 3 to picture pixel 1 (21 / 12).
    return static_cast<int>((2 * std::int64_t{previewIndex} + 1) * pictureLength / (2 * std::int64_t{previewLength}));
}

} // namespace

PreviewScaler::PreviewScaler(QSize picture, QSize preview)
    : m_picture(picture)
    , m_preview(preview, QImage::Format_RGB32)
    , m_enlarging(preview.width() >= picture.width())
{
    // With an empty size no tables are built. addRows then adds no rows, either because m_preview
    // is null or because the picture has no rows.
    if (preview.isEmpty() || picture.isEmpty())
        return;
    // A null image despite a non-empty size means the pixels could not be allocated.
    if (m_preview.isNull())
        throw std::bad_alloc();
    const std::int64_t w = picture.width();
    const std::int64_t wp = preview.width();
    if (m_enlarging) {
        m_sourceColumn.resize(static_cast<std::size_t>(wp));
        for (int x = 0; x < wp; ++x)
            m_sourceColumn[static_cast<std::size_t>(x)] = SourceOf(x, picture.width(), preview.width());
        return;
    }
    // Picture column x spans [x wp / w, (x + 1) wp / w) in preview columns: less than one
    // preview column, so it shares itself between at most two. Exact in integers.
    m_columnShares.resize(static_cast<std::size_t>(w));
    for (std::int64_t x = 0; x < w; ++x) {
        ColumnShare &share = m_columnShares[static_cast<std::size_t>(x)];
        const std::int64_t begin = x * wp;
        const std::int64_t end = begin + wp;
        // Example with w = 5 and wp = 3: column 1 spans [3, 6) in units of 1/5 preview column. It
        // gives 2/5 to preview column 0 and 1/5 to preview column 1. The shares of any column sum
        // to wp / w, and the shares reaching one preview column sum to 1.
        share.first = static_cast<int>(begin / w);
        const std::int64_t boundary = (share.first + std::int64_t{1}) * w;
        if (end <= boundary) {
            share.firstShare = double(wp) / double(w);
        } else {
            share.firstShare = double(boundary - begin) / double(w);
            share.secondShare = double(end - boundary) / double(w);
        }
    }
    // Three doubles per preview column, for red, green and blue.
    m_reducedRow.resize(static_cast<std::size_t>(wp) * 3);
}

void PreviewScaler::addRows(const QImage &band, int firstRow)
{
    if (firstRow != m_nextRow || band.width() != m_picture.width() || band.format() != QImage::Format_RGB32)
        throw std::logic_error("PreviewScaler: rows out of order or of another picture");
    for (int i = 0; i < band.height() && m_nextRow < m_picture.height(); ++i, ++m_nextRow) {
        if (m_preview.isNull())
            continue;
        const auto *row = reinterpret_cast<const QRgb *>(band.constScanLine(i));
        if (m_enlarging)
            enlargeRow(row, m_nextRow);
        else
            averageRow(row, m_nextRow);
    }
}

void PreviewScaler::enlargeRow(const QRgb *row, int pictureRow)
{
    const int h = m_picture.height();
    const int hp = m_preview.height();
    // The preview rows whose centre lies on this picture row.
    int previewRow = static_cast<int>(std::int64_t{pictureRow} * hp / h);
    while (previewRow > 0 && SourceOf(previewRow - 1, h, hp) >= pictureRow)
        --previewRow;
    for (; previewRow < hp && SourceOf(previewRow, h, hp) == pictureRow; ++previewRow) {
        auto *out = reinterpret_cast<QRgb *>(m_preview.scanLine(previewRow));
        for (std::size_t x = 0; x < m_sourceColumn.size(); ++x)
            out[x] = row[m_sourceColumn[x]];
    }
}

void PreviewScaler::averageRow(const QRgb *row, int pictureRow)
{
    std::fill(m_reducedRow.begin(), m_reducedRow.end(), 0.0);
    const std::size_t lastColumn = m_reducedRow.size() / 3 - 1;
    for (std::size_t x = 0; x < m_columnShares.size(); ++x) {
        const ColumnShare &share = m_columnShares[x];
        const QRgb pixel = row[x];
        const double channels[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
        double *first = &m_reducedRow[std::size_t(share.first) * 3];
        for (int c = 0; c < 3; ++c)
            first[c] += share.firstShare * channels[c];
        if (share.secondShare > 0 && std::size_t(share.first) < lastColumn) {
            for (int c = 0; c < 3; ++c)
                first[3 + c] += share.secondShare * channels[c];
        }
    }

    // Picture row y spans [y hp / h, (y + 1) hp / h) in preview rows: it adds its reduced
    // row to every preview row it overlaps, weighted by the overlap.
    const std::int64_t h = m_picture.height();
    const std::int64_t hp = m_preview.height();
    const std::int64_t begin = pictureRow * hp;
    const std::int64_t end = begin + hp;
    // Example with h = 5 and hp = 3: picture row 1 spans [3, 6). It adds 2/5 of its reduced row to
    // preview row 0 and 1/5 to preview row 1, so each finished row is an area mean.
    for (std::int64_t p = begin / h; p < hp && p * h < end; ++p) {
        const double overlap = double(std::min(end, (p + 1) * h) - std::max(begin, p * h)) / double(h);
        // Sum rows are created lazily; m_sums[i] belongs to preview row m_firstOpenRow + i.
        while (m_firstOpenRow + static_cast<std::int64_t>(m_sums.size()) <= p)
            m_sums.emplace_back(m_reducedRow.size(), 0.0);
        std::vector<double> &sums = m_sums[static_cast<std::size_t>(p - m_firstOpenRow)];
        for (std::size_t i = 0; i < sums.size(); ++i)
            sums[i] += overlap * m_reducedRow[i];
    }
    // Preview rows that no later picture row reaches are complete.
    const std::int64_t complete = std::min(hp, end / h);
    while (m_firstOpenRow < complete) {
        if (m_sums.empty())
            m_sums.emplace_back(m_reducedRow.size(), 0.0);
        finishPreviewRow(m_firstOpenRow);
        // finishPreviewRow reads the front of m_sums, so the front is erased only afterwards.
        m_sums.erase(m_sums.begin());
        ++m_firstOpenRow;
    }
}

void PreviewScaler::finishPreviewRow(int previewRow)
{
    const std::vector<double> &sums = m_sums.front();
    auto *out = reinterpret_cast<QRgb *>(m_preview.scanLine(previewRow));
    // Rounds half up and clamps to 0..255, which absorbs floating-point drift in the summed
    // shares.
    const auto level = [](double value) { return std::clamp(static_cast<int>(std::floor(value + 0.5)), 0, 255); };
    for (int x = 0; x < m_preview.width(); ++x) {
        const double *pixel = &sums[std::size_t(x) * 3];
        out[x] = qRgb(level(pixel[0]), level(pixel[1]), level(pixel[2]));
    }
}

} // namespace talvex::map
