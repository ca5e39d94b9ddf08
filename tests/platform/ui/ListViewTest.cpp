/*
 * Tests for ui::ListView backed by a Qt list widget. A fixture builds a shown form with a 300 by
 * 200 list of three captioned items and logs every OnSelectItem and OnChange call as text in
 * events. Each test drives the list from code, through the test hooks' simulated clicks, or
 * through the underlying QListWidget, then compares the logged sequence with the expected order.
 * The tests cover selection events, deletion, in-place caption editing and icons taken from small
 * images.
 */
#include "platform/ui/ListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include <string>
#include <vector>

#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"

namespace {

struct ListFixture : testing::Test {
    ui::Form form;
    ui::ListView list{form};
    // Each entry is a caption followed by + when selected or - when deselected, or the word
    // change; the tests assert the exact order of entries.
    std::vector<std::string> events;

    void SetUp() override {
        form.SetClientSize(300, 200);
        list.SetBounds(0, 0, 300, 200);
        for (const char* caption : {"x", "y", "Пользователи домена"}) list.Add().SetCaption(caption);
        list.OnSelectItem = [this](ui::ListItem& item, bool selected) {
            events.push_back(item.Caption() + (selected ? "+" : "-"));
        };
        list.OnChange = [this] { events.push_back("change"); };
        form.Show();
    }
};

TEST_F(ListFixture, SelectionFromCodeRaisesTheEventForTheLoserAndTheGainer) {
    list.SetItemIndex(0);
    list.SetItemIndex(2);
    // Going from item 0 to item 2 logs the loser's - before the gainer's + and one change per
    // SetItemIndex call, so two calls give five entries.
    EXPECT_EQ(events, (std::vector<std::string>{"x+", "change", "x-", "Пользователи домена+", "change"}));
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(list.Selected(), &list.Item(2));
    events.clear();
    list.SetItemIndex(-1);
    EXPECT_EQ(events, (std::vector<std::string>{"Пользователи домена-", "change"}));
    EXPECT_EQ(list.Selected(), nullptr);
}

TEST_F(ListFixture, SelectionByTheUserRaisesTheSameEvents) {
    list.SetItemIndex(0);
    events.clear();
    int clicks = 0, viewClicks = 0;
    list.OnClick = [&] { ++clicks; };
    // WidgetOf exposes the native widget, and the cast relies on a ListView being a QListWidget
    // underneath.
    auto* widget = static_cast<QListWidget*>(ui::test::WidgetOf(list));
    QObject::connect(widget, &QListWidget::itemClicked, [&] { ++viewClicks; });
    ui::test::ClickItem(list, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"x-", "y+", "change"}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(viewClicks, 1) << "the view itself still gets the release";
}

TEST_F(ListFixture, DeletingEntriesRaisesNoSelectionEvents) {
    list.SetItemIndex(1);
    events.clear();
    // Deleting the selected item 1 raises nothing, and the former item 2 moves down to index 1
    // with its Index() following, as the next checks show.
    list.Delete(1);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1).Caption(), "Пользователи домена");
    EXPECT_EQ(list.Item(1).Index(), 1);
    // Only a + and a change are logged here, with no -, so nothing stays selected after the
    // delete.
    list.SetItemIndex(1);
    EXPECT_EQ(events, (std::vector<std::string>{"Пользователи домена+", "change"}));
    events.clear();
    list.Clear();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(list.ItemIndex(), -1);
}

TEST_F(ListFixture, CaptionsAreEditableInPlaceOnlyWhenNotReadOnly) {
    ui::ListItem& item = list.Add();
    item.SetCaption("User");
    QWidget* view = ui::test::WidgetOf(list);
    item.EditCaption();
    // The list has not been made editable yet, so EditCaption opens no QLineEdit in the view.
    EXPECT_EQ(view->findChild<QLineEdit*>(), nullptr);
    list.SetReadOnly(false);
    item.EditCaption();
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("ivanov"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QApplication::processEvents();  // the view commits the edit from its queue
    EXPECT_EQ(item.Caption(), "ivanov");
}

TEST_F(ListFixture, PicturesComeFromTheSmallImages) {
    ui::ImageList images(18, 18);
    ui::ListItem& item = list.Item(0);
    item.SetImageIndex(0);
    list.SetSmallImages(&images);
    auto* widget = static_cast<QListWidget*>(ui::test::WidgetOf(list));
    // The image index is set while the image list is still empty, so the item gets no icon.
    EXPECT_TRUE(widget->item(0)->icon().isNull());
    QImage image(18, 18, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "BMP");
    // The image is passed as BMP file bytes and gets the new index 0, while bytes that are no
    // picture give -1.
    EXPECT_EQ(images.Add(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))), 0);
    EXPECT_EQ(images.Add("no picture"), -1);
    // Setting the same index again, now that image 0 exists, is what makes the icon appear.
    item.SetImageIndex(0);
    EXPECT_FALSE(widget->item(0)->icon().isNull());
    // Detaches the images before the local ImageList goes out of scope.
    list.SetSmallImages(nullptr);
}

}  // namespace
