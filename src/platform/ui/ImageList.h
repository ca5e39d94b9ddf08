#pragma once
// A list of pictures of one size for list views, menus and image controls.
#include <memory>
#include <string_view>

namespace ui {

class Image;

class ImageList {
public:
    ImageList(int width = 16, int height = 16);
    ~ImageList();
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Adds a picture (BMP bytes; its bottom-left pixel colour is transparent); returns its index,
    // or -1 when the bytes are no picture.
    int Add(std::string_view bmp);
    int Count() const;
    // Puts picture `index` into an image control; false for an index out of range.
    bool GetBitmap(int index, Image& image) const;

    struct Impl;
    Impl& impl() const { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace ui
