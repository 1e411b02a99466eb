// The pictures of the buttons and tabs are the same whether they were drawn in the
// background while the window was being built or on the spot when asked for.
#include "app/pictures.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace talvex {
namespace {

std::vector<QImage> imagesOf(Picture picture)
{
    std::vector<QImage> images;
    const QIcon icon = PictureIcon(picture);
    for (int size : {16, 32})
        images.push_back(icon.pixmap(QSize(size, size)).toImage());
    return images;
}

TEST(PicturesTest, DrawnInTheBackgroundTheyAreThoseDrawnOnTheSpot)
{
    const Picture pictures[] = {Picture::OpenProject, Picture::Calculate, Picture::Graph,
                                Picture::Close,       Picture::Export,    Picture::Tab};
    std::vector<std::vector<QImage>> onTheSpot;
    for (Picture picture : pictures)
        onTheSpot.push_back(imagesOf(picture));

    StartDrawingPictures();
    for (std::size_t i = 0; i < std::size(pictures); ++i) {
        const std::vector<QImage> background = imagesOf(pictures[i]);
        for (std::size_t size = 0; size < background.size(); ++size) {
            EXPECT_EQ(background[size].size(), QSize(16, 16) * static_cast<int>(size + 1)) << i;
            EXPECT_EQ(background[size], onTheSpot[i][size]) << "picture " << i << " size " << size;
        }
    }
    // Each picture is a drawing of its own, not one picture six times.
    for (std::size_t i = 1; i < std::size(pictures); ++i)
        EXPECT_NE(onTheSpot[i][0], onTheSpot[i - 1][0]) << i;
}

} // namespace
} // namespace talvex
