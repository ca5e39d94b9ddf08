/*
 * Keeps pictures of one size. Each added BMP is read with its bottom-left colour made transparent
 * and scaled to the list's size when it differs. It is then stored twice at the same index: as its
 * original bytes and as the scaled pixmap. List views draw the pixmaps through PixmapOf, while
 * GetBitmap gives an image control the original bytes.
 */
#include "platform/ui/ImageList.h"

#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Internal.h"

namespace ui {

struct ImageList::Impl {
    int width = 16;
    int height = 16;
    // Grows together with pixmaps, so one index names the same picture in both; these unscaled
    // bytes are what GetBitmap passes on.
    std::vector<std::string> bytes;
    std::vector<QPixmap> pixmaps;
};

QPixmap detail::PixmapOf(const ImageList& list, int index) {
    const ImageList::Impl& d = list.impl();
    if (index < 0 || index >= static_cast<int>(d.pixmaps.size())) return {};
    return d.pixmaps[static_cast<size_t>(index)];
}

ImageList::ImageList(int width, int height) : d_(std::make_unique<Impl>()) {
    d_->width = width;
    d_->height = height;
}

ImageList::~ImageList() = default;

int ImageList::Add(std::string_view bmp) {
    QPixmap pixmap = detail::PixmapFrom(bmp, true);
    // Bytes that are no picture leave both vectors unchanged.
    if (pixmap.isNull()) return -1;
    if (pixmap.width() != d_->width || pixmap.height() != d_->height)
        pixmap = pixmap.scaled(d_->width, d_->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    d_->bytes.emplace_back(bmp);
    d_->pixmaps.push_back(pixmap);
    return static_cast<int>(d_->pixmaps.size()) - 1;
}

int ImageList::Count() const { return static_cast<int>(d_->pixmaps.size()); }

bool ImageList::GetBitmap(int index, Image& image) const {
    if (index < 0 || index >= Count()) return false;
    return image.SetPicture(d_->bytes[static_cast<size_t>(index)]);
}

}  // namespace ui
