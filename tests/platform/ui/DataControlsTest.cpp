#include "platform/ui/DataControls.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/Form.h"
#include "platform/ui/QtAccess.h"
#include "platform/ui/TestHooks.h"
#include "support/CatalogueDb.h"

namespace {

struct Rows : ui::GridSource {
    std::vector<std::vector<std::string>> rows{{"1", "Хлорид натрия"}, {"2", "Вода"}};
    int ColumnCount() const override { return 2; }
    std::string ColumnTitle(int column) const override { return column == 0 ? "R_code" : "R_name"; }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string Cell(int row, int column) const override { return rows[row][column]; }
    bool CanEdit() const override { return true; }
    void SetCell(int row, int column, const std::string& text) override { rows[row][column] = text; }
};

TEST(DBGrid, ShowsItsSourceAndWritesEditsBack) {
    ui::Form form;
    ui::DBGrid grid{form};
    Rows rows;
    grid.SetSource(&rows);
    QAbstractItemModel* model = static_cast<QTableView*>(ui::test::WidgetOf(grid))->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), ui::detail::Q("R_name"));
    EXPECT_EQ(model->index(0, 1).data().toString(), ui::detail::Q("Хлорид натрия"));

    std::vector<int> moves;
    grid.OnRowChange = [&](int row) { moves.push_back(row); };
    grid.SetRow(1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(moves, std::vector<int>{1});

    EXPECT_TRUE(model->setData(model->index(1, 1), ui::detail::Q("Вода дистиллированная")));
    EXPECT_EQ(rows.rows[1][1], "Вода дистиллированная");

    rows.rows.push_back({"3", "Спирт"});
    grid.Refresh();
    EXPECT_EQ(model->rowCount(), 3);
    grid.SetSource(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(DBGrid, ShowsADataSourcesDatasetAndMovesWithItsCurrentRecord) {
    CatalogueDb db;
    db.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant) VALUES (1,'Вода',2.5),(2,'Спирт',0),(3,'Ацетон',7)");
    db::Query query;
    query.SetDatabaseName(db.Alias());
    query.SQL.Add("SELECT R_code,R_name,R_current_quant FROM REACTIV");
    db::DataSource source;
    source.SetDataSet(&query);

    ui::Form form;
    ui::DBGrid grid{form};
    grid.SetDataSource(&source);
    QAbstractItemModel* model = static_cast<QTableView*>(ui::test::WidgetOf(grid))->model();
    EXPECT_EQ(model->rowCount(), 0) << "closed";
    EXPECT_EQ(model->columnCount(), 0);

    query.Open();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), ui::detail::Q("R_current_quant"));
    EXPECT_EQ(model->index(0, 1).data().toString(), ui::detail::Q("Вода"));
    EXPECT_EQ(model->index(0, 2).data().toString(), ui::detail::Q("2,5"));
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(query.RecNo(), 1) << "reading the rows puts the current record back";

    query.SetRecNo(3);
    EXPECT_EQ(grid.Row(), 2) << "the grid follows the record";
    grid.SetRow(1);
    EXPECT_EQ(query.RecNo(), 2) << "the record follows the grid";
    EXPECT_EQ(query.FieldByName("R_name").AsString(), "Спирт");

    query.Close();
    query.SQL.Clear();
    query.SQL.Add("SELECT R_name FROM REACTIV WHERE R_code>2");
    query.Open();
    EXPECT_EQ(model->rowCount(), 1) << "a reopened query is read anew";
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_EQ(grid.Row(), 0);

    grid.SetDataSource(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(DBNavigator, ReportsTheButtonPressed) {
    ui::Form form;
    form.Show();
    ui::DBNavigator navigator{form};
    navigator.SetBounds(1, 1, 460, 41);
    std::vector<ui::DBNavigator::Button> pressed;
    navigator.OnNavigate = [&](ui::DBNavigator::Button b) { pressed.push_back(b); };
    auto buttons = ui::test::WidgetOf(navigator)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 10);
    buttons[2]->click();
    navigator.SetButtonEnabled(ui::DBNavigator::Button::Delete, false);
    buttons[5]->click();
    EXPECT_EQ(pressed, std::vector<ui::DBNavigator::Button>{ui::DBNavigator::Button::Next});
}

// What the picture control shows, as an image (null when it shows nothing).
QImage Shown(const ui::DBImage& image) {
    return static_cast<QLabel*>(ui::test::WidgetOf(image))->pixmap().toImage();
}

QImage Decoded(const std::string& bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return QPixmap::fromImage(image).toImage();
}

TEST(DBImage, FollowsTheCurrentRecordOfItsSourceAndShowsNothingWithoutAPicture) {
    CatalogueDb catalogue(CatalogueDb::DefaultDatabase);
    catalogue.Exec("UPDATE WARNCLASS SET W_ico=X'00' WHERE rowid=3");
    ui::Form form;
    ui::DBImage image{form};
    db::Table table;
    table.SetDatabaseName(catalogue.Alias());
    table.SetTableName("WARNCLASS.DB");
    db::DataSource source;
    source.SetDataSet(&table);
    image.SetDataSource(&source);
    image.SetDataField("w_ICO");
    EXPECT_FALSE(image.HasPicture()) << "closed";

    table.Open();
    ASSERT_TRUE(image.HasPicture());
    const QImage first = Decoded(table.FieldByName("W_ico").AsBytes());
    EXPECT_EQ(Shown(image), first);
    table.SetRecNo(16);
    EXPECT_EQ(Shown(image), Decoded(table.FieldByName("W_ico").AsBytes()));
    table.SetRecNo(3);
    EXPECT_FALSE(image.HasPicture()) << "bytes that are no picture";
    table.SetRecNo(1);
    EXPECT_EQ(Shown(image), first);

    table.Edit();
    table.FieldByName("W_ico").SetAsBytes("none");
    EXPECT_FALSE(image.HasPicture()) << "a value set in the record";
    table.Cancel();
    EXPECT_EQ(Shown(image), first);

    table.Close();
    EXPECT_FALSE(image.HasPicture());
    table.Open();
    EXPECT_TRUE(image.HasPicture());
    image.SetDataSource(nullptr);
    EXPECT_FALSE(image.HasPicture());
    table.SetRecNo(2);
    EXPECT_FALSE(image.HasPicture()) << "the source no longer reaches the control";
}

}  // namespace
