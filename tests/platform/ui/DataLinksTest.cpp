/*
 * Tests the link objects GridLink, NavigatorLink and ImageLink, which bind a grid, navigator or
 * picture control to a DataSource from outside the control. The fixture builds the grid and
 * navigator links as members, so both controls are bound from construction and each test only
 * opens, moves or switches the datasets and reads the Qt widgets. The checks largely match those
 * for controls bound directly, but an inserted record here shows as the last row.
 */
#include "platform/ui/DataLinks.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBuffer>
#include <QImage>
#include <QTableView>
#include <QToolButton>

#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "support/CatalogueDb.h"

namespace {

using Button = ui::DBNavigator::Button;

// Encodes an 8×8 red image as BMP bytes, giving a field a value that decodes as a picture.
std::string Bmp() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

class DataLinks : public testing::Test {
protected:
    // The table is left closed and the query is given only its database; each test chooses what to
    // open.
    void SetUp() override {
        db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф 1'),(2,'Шкаф 2'),(3,'Сейф')");
        table.SetDatabaseName(db.Alias());
        table.SetTableName("STORAGE.DB");
        query.SetDatabaseName(db.Alias());
        source.SetDataSet(&table);
        form.Show();
        navigator.SetBounds(1, 1, 460, 41);
    }

    QAbstractItemModel* Model() { return static_cast<QTableView*>(ui::test::WidgetOf(grid))->model(); }
    QString At(int row, int column) { return Model()->index(row, column).data().toString(); }
    void Press(Button button) {
        ui::test::WidgetOf(navigator)->findChildren<QToolButton*>()[static_cast<int>(button)]->click();
    }
    bool Usable(Button button) {
        return ui::test::WidgetOf(navigator)->findChildren<QToolButton*>()[static_cast<int>(button)]->isEnabled();
    }

    CatalogueDb db;
    db::Table table;
    db::Query query;
    db::DataSource source;
    ui::test::DialogRecorder dialogs;
    ui::Form form;
    ui::DBGrid grid{form};
    ui::DBNavigator navigator{form};
    // Declared after the grid, navigator and source, so the links are built after them and
    // destroyed before them.
    ui::GridLink gridLink{grid, &source};
    ui::NavigatorLink navigatorLink{navigator, &source};
};

TEST_F(DataLinks, GridShowsTheRecordsAndFollowsTheCurrentRecordBothWays) {
    EXPECT_EQ(Model()->columnCount(), 0) << "a closed dataset shows nothing";
    table.Open();
    ASSERT_EQ(Model()->rowCount(), 3);
    // STORAGE yields four columns, and column 1 is S_name.
    ASSERT_EQ(Model()->columnCount(), 4);
    EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString(), ui::detail::Q("S_name"));
    EXPECT_EQ(At(2, 1), ui::detail::Q("Сейф"));
    EXPECT_EQ(grid.Row(), 0);

    table.Last();
    EXPECT_EQ(grid.Row(), 2);
    grid.SetRow(1);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(table.FieldByName("S_name").AsString(), "Шкаф 2");

    // Switching the source to the still-closed query empties the grid; once opened, it shows the 2
    // records with code above 1.
    source.SetDataSet(&query);
    EXPECT_EQ(Model()->rowCount(), 0);
    query.SQL.Add("SELECT S_name FROM STORAGE WHERE S_code>1");
    query.Open();
    EXPECT_EQ(Model()->rowCount(), 2);
    EXPECT_FALSE(Model()->flags(Model()->index(0, 0)) & Qt::ItemIsEditable) << "query rows cannot be edited";
}

TEST_F(DataLinks, AnEditIsWrittenWhenTheRowIsLeftOrPosted) {
    table.Open();
    EXPECT_FALSE(Usable(Button::Post));
    // Editing row 1 opens record 2 for Edit without writing to the database until the row is left
    // or posted.
    ASSERT_TRUE(Model()->setData(Model()->index(1, 1), ui::detail::Q("Холодильник")));
    EXPECT_EQ(table.State(), db::DataSetState::Edit);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(At(1, 1), ui::detail::Q("Холодильник"));
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=2"), "Шкаф 2") << "not written yet";
    EXPECT_TRUE(Usable(Button::Post));
    EXPECT_FALSE(Usable(Button::Edit));

    grid.SetRow(2);
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=2"), "Холодильник");
    EXPECT_EQ(table.RecNo(), 3);

    ASSERT_TRUE(Model()->setData(Model()->index(2, 2), ui::detail::Q("подвал")));
    Press(Button::Post);
    EXPECT_EQ(db.Scalar("SELECT S_place FROM STORAGE WHERE S_code=3"), "подвал");
    EXPECT_EQ(table.State(), db::DataSetState::Browse);

    ASSERT_TRUE(Model()->setData(Model()->index(0, 1), ui::detail::Q("ошибка")));
    Press(Button::Cancel);
    EXPECT_EQ(At(0, 1), ui::detail::Q("Шкаф 1"));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE WHERE S_name='ошибка'"), "0");
}

TEST_F(DataLinks, InsertedRecordShowsAsTheLastRowUntilPosted) {
    table.Open();
    // Through the link, Insert adds the new record as row 3, after the 3 existing ones.
    Press(Button::Insert);
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
    ASSERT_TRUE(Model()->setData(Model()->index(3, 0), "4"));
    ASSERT_TRUE(Model()->setData(Model()->index(3, 1), ui::detail::Q("Полка")));
    EXPECT_EQ(At(3, 1), ui::detail::Q("Полка"));
    Press(Button::Post);
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=4"), "Полка");
    EXPECT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);

    // Insert then Cancel removes the new row again.
    Press(Button::Insert);
    Press(Button::Cancel);
    EXPECT_EQ(Model()->rowCount(), 4);
}

TEST_F(DataLinks, NavigatorMovesAndDeletesOnlyWhenConfirmed) {
    // Before the table opens, movement, Insert and Refresh are disabled.
    for (Button b : {Button::First, Button::Next, Button::Insert, Button::Refresh})
        EXPECT_FALSE(Usable(b)) << "nothing to act on while closed";
    table.Open();
    EXPECT_FALSE(Usable(Button::First));
    EXPECT_TRUE(Usable(Button::Next));
    Press(Button::Last);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_FALSE(Usable(Button::Next));
    EXPECT_TRUE(Usable(Button::Prior));
    Press(Button::Prior);
    EXPECT_EQ(table.RecNo(), 2);

    // Cancel on the confirmation keeps the record; OK deletes record 2.
    dialogs.answers = {ui::IDCANCEL};
    Press(Button::Delete);
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Удалить запись?");
    EXPECT_EQ(dialogs.boxes[0].buttons, ui::test::BoxButtons::OkCancel);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE"), "3");
    dialogs.answers = {ui::IDOK};
    Press(Button::Delete);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE WHERE S_code=2"), "0");
    EXPECT_EQ(Model()->rowCount(), 2);

    // A record added behind the table shows after Refresh.
    db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (9,'Новое место')");
    Press(Button::Refresh);
    EXPECT_EQ(Model()->rowCount(), 3);

    source.SetDataSet(&query);
    query.SQL.Add("SELECT * FROM STORAGE");
    query.Open();
    // A query bound through the link allows movement but not Insert or Delete.
    EXPECT_FALSE(Usable(Button::Insert));
    EXPECT_FALSE(Usable(Button::Delete));
    EXPECT_TRUE(Usable(Button::Next));
}

TEST_F(DataLinks, PictureOfTheCurrentRecordWhileBoundWithAutomaticDisplay) {
    table.Close();
    table.SetTableName("WARNCLASS.DB");
    table.Open();
    // Appends two WARNCLASS records, the first with a BMP picture and the second without one, then
    // returns to the first.
    table.Append();
    table.FieldByName("R_class").SetAsInteger(1);
    table.FieldByName("W_ico").SetAsBytes(Bmp());
    table.Post();
    table.Append();
    table.FieldByName("R_class").SetAsInteger(2);
    table.Post();
    table.First();
    EXPECT_EQ(At(0, 2), "(GRAPHIC)") << "a grid shows no picture bytes";
    EXPECT_EQ(At(1, 2), "(Graphic)");

    ui::DBImage image{form};
    // The control is bound through the link, so its source, field and display setting are set on
    // imageLink.
    ui::ImageLink imageLink{image};
    imageLink.SetDataSource(&source);
    imageLink.SetDataField("W_ico");
    EXPECT_TRUE(image.HasPicture());
    // The second record has no picture, so the control goes empty; First shows the picture again.
    table.Next();
    EXPECT_FALSE(image.HasPicture()) << "the second class has no picture";
    table.First();
    EXPECT_TRUE(image.HasPicture());
    imageLink.SetAutoDisplay(false);
    EXPECT_FALSE(image.HasPicture());
    imageLink.SetAutoDisplay(true);
    // Unbinding through the link empties the control.
    imageLink.SetDataSource(nullptr);
    EXPECT_FALSE(image.HasPicture());
}

}  // namespace
