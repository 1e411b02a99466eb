#include "graph/pictureview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

namespace talvex {

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
}

void PictureView::setImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void PictureView::paintEvent(QPaintEvent *event)
{
    if (m_image.isNull())
        return;
    // Only the exposed part: the picture may be far larger than the screen.
    QPainter painter(this);
    const QRect exposed = event->rect() & m_image.rect();
    painter.drawImage(exposed.topLeft(), m_image, exposed);
}

void PictureView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace talvex
