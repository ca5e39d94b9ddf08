#pragma once
// A list of entries, each with a caption, a picture and a state picture; one entry at a time is
// selected. A change of selection raises OnSelectItem for the entry that loses the selection and
// then for the entry that gains it, whether the user or the code changed it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace ui {

class ListView;

class ListItem {
public:
    ~ListItem();
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Index into the list view's small images; -1 for none.
    int ImageIndex() const;
    void SetImageIndex(int index);
    int StateIndex() const;
    void SetStateIndex(int index);
    int Index() const;
    bool Selected() const;
    void SetSelected(bool selected);
    void SetFocused(bool focused);
    // Starts the user's in-place editing of the caption (only while the captions are editable).
    void EditCaption();

    struct Impl;
    Impl& impl() const { return *d_; }

private:
    friend class ListView;
    explicit ListItem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};

class ListView : public Control {
public:
    explicit ListView(WinControl& parent);
    ~ListView() override;

    // Adds an entry at the end.
    ListItem& Add();
    // Deleting entries raises no selection events.
    void Clear();
    void Delete(int index);
    int Count() const;
    ListItem& Item(int index);

    // -1 when nothing is selected; setting -1 clears the selection.
    int ItemIndex() const;
    void SetItemIndex(int index);
    ListItem* Selected();

    // Captions editable in place when false (on by default).
    void SetReadOnly(bool readOnly);
    void SetSmallImages(ImageList* images);

    std::function<void(ListItem& item, bool selected)> OnSelectItem;
    // After every change of selection.
    std::function<void()> OnChange;

private:
    std::vector<std::unique_ptr<ListItem>> items_;
};

}  // namespace ui
