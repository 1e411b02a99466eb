#pragma once

// A picture shown at its own size, top-left aligned, that reports double clicks. The
// graph window's two image controls are made of it: Image1 stays hidden and empty (the
// full-size map is painted only where it is saved), Image2 shows the preview.

#include <QImage>
#include <QWidget>

namespace talvex {

class PictureView : public QWidget
{
    Q_OBJECT

public:
    explicit PictureView(QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    // For painting in place; call update() when done if the view is visible.
    QImage &image() { return m_image; }
    void setImage(QImage image);

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};

} // namespace talvex
