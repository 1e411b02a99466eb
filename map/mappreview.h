#pragma once

// The map's preview: the picture scaled to a size that fits the window, made from the
// picture's rows as they are painted, so the full-size picture never has to be held.

#include <QImage>
#include <QSize>

#include <vector>

namespace talvex::map {

// Size of the preview for a picture of the given size in a scroll box scrollWidth wide:
// q = W div S, w2 = W div q, h2 = w2 / (W / H) truncated, then doubled. A picture
// narrower than the scroll box (q = 0) is shown at twice its size, as one wider than the
// box but narrower than twice it is (q = 1): every preview is at least the picture's own
// size scaled by an integer of two or, for wider pictures, shrunk so that it spans two to
// four widths of the box.
QSize PreviewSize(QSize picture, int scrollWidth);

// Scales a picture to the preview's size from its rows, given in order from the top in
// bands of any height. A preview at least as wide as the picture enlarges it pixel for
// pixel (each preview pixel takes the picture pixel it lies on), so no colour is mixed; a
// smaller one averages, each preview pixel taking the mean of the picture's area it
// covers, so thin lines and small marks stay visible.
class PreviewScaler
{
public:
    PreviewScaler(QSize picture, QSize preview);

    // Adds the band of picture rows [firstRow, firstRow + band.height()); bands must come
    // in order, each starting where the last one ended. band is Format_RGB32, as wide as
    // the picture.
    void addRows(const QImage &band, int firstRow);

    // The preview, complete once every row of the picture was added.
    const QImage &preview() const { return m_preview; }

private:
    void enlargeRow(const QRgb *row, int pictureRow);
    void averageRow(const QRgb *row, int pictureRow);
    void finishPreviewRow(int previewRow);

    QSize m_picture;
    QImage m_preview;
    bool m_enlarging;
    int m_nextRow = 0;
    // Enlarging: the picture column and row of each preview column and row.
    std::vector<int> m_sourceColumn;
    // Averaging: where each picture column's area goes (one or two preview columns with
    // their shares), the row sums of the preview rows still open, and scratch.
    struct ColumnShare
    {
        int first = 0;
        double firstShare = 0;
        double secondShare = 0; // to column first + 1
    };
    std::vector<ColumnShare> m_columnShares;
    std::vector<double> m_reducedRow;        // one picture row reduced to the preview's width, 3 channels
    std::vector<std::vector<double>> m_sums; // open preview rows, from m_firstOpenRow
    int m_firstOpenRow = 0;
};

} // namespace talvex::map
