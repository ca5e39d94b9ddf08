/*
 * Tests the data-aware controls: a grid fed either by a plain GridSource or by a DataSource over a
 * dataset, a navigator of ten tool buttons, and a picture control bound to a binary field. Each
 * test builds a Form and its controls, then reaches the Qt widgets behind them through
 * ui::test::WidgetOf: the table view's model and header, and the navigator's QToolButtons in
 * button order. It drives them directly or with simulated keys, and checks the widget, the dataset
 * and the database together. The grid and the dataset's current record follow each other both
 * ways, and an edit stays in the dataset until its row is left or Post is pressed. EditedTable and
 * KeyedTable share a seeded STORAGE table and a DialogRecorder that answers and records each
 * confirmation box.
 */
#include "platform/ui/DataControls.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPointer>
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
#include "support/Keys.h"

namespace {

// An in-memory source of two columns; because CanEdit returns true, the grid's model accepts
// setData and hands the text to SetCell, which writes straight into rows so the test can read it
// back.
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
    // The same model pointer is used after SetRow, Refresh and SetSource(nullptr), so the test
    // relies on the view keeping one model and changing only its contents.
    QAbstractItemModel* model = static_cast<QTableView*>(ui::test::WidgetOf(grid))->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), ui::detail::Q("R_name"));
    EXPECT_EQ(model->index(0, 1).data().toString(), ui::detail::Q("Хлорид натрия"));

    std::vector<int> moves;
    // OnRowChange is given the new zero-based row; SetRow(1) must report exactly one move, to 1.
    grid.OnRowChange = [&](int row) { moves.push_back(row); };
    grid.SetRow(1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(moves, std::vector<int>{1});

    // Editing row 1, column 1 reaches SetCell at once, with no Refresh, so rows.rows[1][1] already
    // holds the new text.
    EXPECT_TRUE(model->setData(model->index(1, 1), ui::detail::Q("Вода дистиллированная")));
    EXPECT_EQ(rows.rows[1][1], "Вода дистиллированная");

    // The source has no way to announce new rows; the third row shows only after Refresh.
    rows.rows.push_back({"3", "Спирт"});
    grid.Refresh();
    EXPECT_EQ(model->rowCount(), 3);
    // A null source leaves the model with no rows.
    grid.SetSource(nullptr);
    EXPECT_EQ(model->rowCount(), 0);
}

// The view's row header keeps room for every row it once held; the grid of a closed table of
// millions of rows must not keep it.
TEST(DBGrid, LetsTheRowHeaderOfManyRowsGoOnceTheRowsAreGone) {
    // A million rows with empty cells, so the view's vertical header gets one section per row
    // while no cell text is produced.
    struct Many : ui::GridSource {
        int rows = 1000000;
        int ColumnCount() const override { return 1; }
        std::string ColumnTitle(int) const override { return "BS_code"; }
        int RowCount() const override { return rows; }
        std::string Cell(int, int) const override { return {}; }
    } many;
    ui::Form form;
    ui::DBGrid grid{form};
    form.Show();
    auto* view = static_cast<QTableView*>(ui::test::WidgetOf(grid));
    grid.SetSource(&many);
    // QPointer turns null once the header object is deleted, which is how the test sees whether
    // the grid replaced it.
    const QPointer<QHeaderView> held = view->verticalHeader();
    ASSERT_EQ(held->count(), many.rows);

    // 1,000,000 − 1,000 leaves 999,000 rows; a shrink this small must keep the same header object.
    many.rows -= 1000;
    grid.Refresh();
    EXPECT_EQ(view->verticalHeader(), held) << "a few rows less keep the header";

    // Unbinding must delete the old header, so held becomes null, while the view gets a fresh
    // header that is visible and has a default section size of 18.
    grid.SetSource(nullptr);
    EXPECT_TRUE(held.isNull());
    EXPECT_TRUE(view->verticalHeader()->isVisible());
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 18);
}

TEST(DBGrid, ShowsADataSourcesDatasetAndMovesWithItsCurrentRecord) {
    CatalogueDb db;
    // Three records with quantities 2.5, 0 and 7; the first is used below to check how a decimal
    // is shown.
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
    // A closed dataset gives neither rows nor column headers.
    EXPECT_EQ(model->rowCount(), 0) << "closed";
    EXPECT_EQ(model->columnCount(), 0);

    // Only the query is opened here, with no call on the grid: the DataSource carries the change
    // to it.
    query.Open();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), ui::detail::Q("R_current_quant"));
    EXPECT_EQ(model->index(0, 1).data().toString(), ui::detail::Q("Вода"));
    // The quantity 2.5 is expected as "2,5", with a comma as the decimal separator.
    EXPECT_EQ(model->index(0, 2).data().toString(), ui::detail::Q("2,5"));
    // Query rows are read-only in the grid.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid.Row(), 0);
    // RecNo counts from 1 while grid rows count from 0, so record 1 is row 0; reading every row to
    // fill the grid must leave the cursor back on record 1.
    EXPECT_EQ(query.RecNo(), 1) << "reading the rows puts the current record back";

    // Record 3 maps to row 2; in the other direction grid row 1 maps to record 2, "Спирт".
    query.SetRecNo(3);
    EXPECT_EQ(grid.Row(), 2) << "the grid follows the record";
    grid.SetRow(1);
    EXPECT_EQ(query.RecNo(), 2) << "the record follows the grid";
    EXPECT_EQ(query.FieldByName("R_name").AsString(), "Спирт");

    // Close, new SQL and Open give a different column set; the grid must drop from 3 columns to 1
    // and return to row 0.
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
    // findChildren lists the buttons in creation order; index 2 is Next and index 5 is Delete,
    // matching the order of the hints below.
    auto buttons = ui::test::WidgetOf(navigator)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 10);
    buttons[2]->click();
    // Once Delete is disabled its click is not reported, so only the earlier Next is recorded.
    navigator.SetButtonEnabled(ui::DBNavigator::Button::Delete, false);
    buttons[5]->click();
    EXPECT_EQ(pressed, std::vector<ui::DBNavigator::Button>{ui::DBNavigator::Button::Next});
}

TEST(DBNavigator, ButtonsShowPicturesWithRussianHints) {
    ui::Form form;
    ui::DBNavigator navigator{form};
    const auto buttons = ui::test::WidgetOf(navigator)->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 10);
    // One hint per button, in the same order as the buttons.
    const QStringList hints = {
        QStringLiteral("Первая запись"),      QStringLiteral("Предыдущая запись"), QStringLiteral("Следующая запись"),
        QStringLiteral("Последняя запись"),   QStringLiteral("Вставить запись"),   QStringLiteral("Удалить запись"),
        QStringLiteral("Изменить запись"),    QStringLiteral("Сохранить изменения"),
        QStringLiteral("Отменить изменения"), QStringLiteral("Обновить данные")};
    std::vector<QImage> pictures;
    for (int i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->toolTip(), hints[i]);
        // Buttons carry only a picture; their text is empty.
        EXPECT_TRUE(buttons[i]->text().isEmpty());
        const QImage picture = buttons[i]->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(picture.isNull());
        // The bottom-left pixel of each 16×16 picture must be fully transparent.
        EXPECT_EQ(picture.pixelColor(0, 15).alpha(), 0) << "the background shows through";
        // Each picture is compared with every earlier one, so no two buttons share a picture.
        for (const QImage& other : pictures) EXPECT_NE(picture, other) << "each button has a picture of its own";
        pictures.push_back(picture);
    }
}

// What the picture control shows, as an image (null when it shows nothing).
QImage Shown(const ui::DBImage& image) {
    return static_cast<QLabel*>(ui::test::WidgetOf(image))->pixmap().toImage();
}

// Decodes stored bytes as Qt reads them and converts them through a QPixmap, the same way the
// label's picture is turned back into an image in Shown, so the two can be compared for equality.
QImage Decoded(const std::string& bytes) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    return QPixmap::fromImage(image).toImage();
}

TEST(DBImage, FollowsTheCurrentRecordOfItsSourceAndShowsNothingWithoutAPicture) {
    CatalogueDb catalogue(CatalogueDb::DefaultDatabase);
    // One record's W_ico becomes a single byte that the control must treat as no picture.
    catalogue.Exec("UPDATE WARNCLASS SET W_ico=X'00' WHERE rowid=3");
    ui::Form form;
    ui::DBImage image{form};
    db::Table table;
    table.SetDatabaseName(catalogue.Alias());
    table.SetTableName("WARNCLASS.DB");
    db::DataSource source;
    source.SetDataSet(&table);
    image.SetDataSource(&source);
    // The field name is given in different letter case from the column; the control must still
    // find it.
    image.SetDataField("w_ICO");
    EXPECT_FALSE(image.HasPicture()) << "closed";

    table.Open();
    ASSERT_TRUE(image.HasPicture());
    const QImage first = Decoded(table.FieldByName("W_ico").AsBytes());
    EXPECT_EQ(Shown(image), first);
    // Moving the table's record changes the picture without any call on the control.
    table.SetRecNo(16);
    EXPECT_EQ(Shown(image), Decoded(table.FieldByName("W_ico").AsBytes()));
    table.SetRecNo(3);
    EXPECT_FALSE(image.HasPicture()) << "bytes that are no picture";
    table.SetRecNo(1);
    EXPECT_EQ(Shown(image), first);

    // A value set in Edit state shows before it is posted; Cancel brings back the stored picture.
    table.Edit();
    table.FieldByName("W_ico").SetAsBytes("none");
    EXPECT_FALSE(image.HasPicture()) << "a value set in the record";
    table.Cancel();
    EXPECT_EQ(Shown(image), first);

    table.Close();
    EXPECT_FALSE(image.HasPicture());
    table.Open();
    EXPECT_TRUE(image.HasPicture());
    // After unbinding, moving the table must not reach the control.
    image.SetDataSource(nullptr);
    EXPECT_FALSE(image.HasPicture());
    table.SetRecNo(2);
    EXPECT_FALSE(image.HasPicture()) << "the source no longer reaches the control";
}

// A table's records in a grid and a navigator, as the table editor has them.
class EditedTable : public testing::Test {
protected:
    using Button = ui::DBNavigator::Button;

    // Seeds STORAGE with three records and binds the table, grid and navigator to one source, but
    // leaves the table closed so a test can check the closed state first.
    void SetUp() override {
        db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф 1'),(2,'Шкаф 2'),(3,'Сейф')");
        table.SetDatabaseName(db.Alias());
        table.SetTableName("STORAGE.DB");
        source.SetDataSet(&table);
        form.Show();
        navigator.SetBounds(1, 1, 460, 41);
        grid.SetDataSource(&source);
        navigator.SetDataSource(&source);
    }
    void TearDown() override { navigator.SetDataSource(nullptr); }

    QAbstractItemModel* Model() { return static_cast<QTableView*>(ui::test::WidgetOf(grid))->model(); }
    QString At(int row, int column) { return Model()->index(row, column).data().toString(); }
    // Indexes the navigator's tool buttons by the Button value, which relies on the buttons being
    // created in the enum's order.
    QToolButton* ButtonOf(Button button) {
        return ui::test::WidgetOf(navigator)->findChildren<QToolButton*>()[static_cast<int>(button)];
    }
    void Press(Button button) { ButtonOf(button)->click(); }
    bool Usable(Button button) { return ButtonOf(button)->isEnabled(); }

    // Members are built in this order: the database before the table that names it, the table and
    // source before the controls, and the form before the grid and navigator that take it.
    CatalogueDb db;
    db::Table table;
    db::DataSource source;
    ui::test::DialogRecorder dialogs;
    ui::Form form;
    ui::DBGrid grid{form};
    ui::DBNavigator navigator{form};
};

TEST_F(EditedTable, AnEditIsWrittenWhenTheRowIsLeftOrPosted) {
    table.Open();
    EXPECT_TRUE(Model()->flags(Model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Usable(Button::Post));
    // Editing grid row 1 puts the table in Edit on record 2, but nothing reaches the database yet.
    ASSERT_TRUE(Model()->setData(Model()->index(1, 1), ui::detail::Q("Холодильник")));
    EXPECT_EQ(table.State(), db::DataSetState::Edit);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(At(1, 1), ui::detail::Q("Холодильник"));
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=2"), "Шкаф 2") << "not written yet";
    // While a record is being edited Post is usable and Edit is not.
    EXPECT_TRUE(Usable(Button::Post));
    EXPECT_FALSE(Usable(Button::Edit));

    // Leaving the row posts the pending edit before moving to record 3.
    grid.SetRow(2);
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=2"), "Холодильник");
    EXPECT_EQ(table.RecNo(), 3);

    // Column 2 is S_place, as the query below reads it.
    ASSERT_TRUE(Model()->setData(Model()->index(2, 2), ui::detail::Q("подвал")));
    Press(Button::Post);
    EXPECT_EQ(db.Scalar("SELECT S_place FROM STORAGE WHERE S_code=3"), "подвал");
    EXPECT_EQ(table.State(), db::DataSetState::Browse);

    // Editing row 0 first moves the table to record 1; Cancel then discards the change from the
    // grid and the database.
    ASSERT_TRUE(Model()->setData(Model()->index(0, 1), ui::detail::Q("ошибка")));
    EXPECT_EQ(table.RecNo(), 1);
    Press(Button::Cancel);
    EXPECT_EQ(At(0, 1), ui::detail::Q("Шкаф 1"));
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE WHERE S_name='ошибка'"), "0");
}

TEST_F(EditedTable, DownFromAnEditedCellPostsItAndStaysInItsColumn) {
    table.Open();
    ui::test::Activate(form);
    grid.SetFocus();
    auto* view = static_cast<QTableView*>(ui::test::WidgetOf(grid));
    ASSERT_EQ(view->currentIndex(), Model()->index(0, 0));
    // Right moves to the name column, F2 opens its editor, Ctrl+A selects the old text and typing
    // replaces it.
    keys::Stroke(Qt::Key_Right);
    keys::Stroke(Qt::Key_F2);
    keys::Stroke(Qt::Key_A, Qt::ControlModifier);
    keys::Type("Lab");
    // Down from the open editor commits the cell, posts the record and moves down in the same
    // column, 1.
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=1"), "Lab") << "leaving the row wrote it";
    EXPECT_EQ(view->currentIndex(), Model()->index(1, 1));
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(view->currentIndex(), Model()->index(2, 1));
}

TEST_F(EditedTable, InsertedRecordShowsBeforeTheCurrentRowUntilPosted) {
    table.Open();
    grid.SetRow(1);
    // Insert from row 1 places the new row at index 1 and shifts "Шкаф 2" to row 2, so there are 4
    // rows.
    Press(Button::Insert);
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(At(0, 1), ui::detail::Q("Шкаф 1"));
    EXPECT_EQ(At(2, 1), ui::detail::Q("Шкаф 2"));
    ASSERT_TRUE(Model()->setData(Model()->index(1, 0), "4"));
    ASSERT_TRUE(Model()->setData(Model()->index(1, 1), ui::detail::Q("Полка")));
    EXPECT_EQ(At(1, 1), ui::detail::Q("Полка"));
    EXPECT_EQ(At(3, 1), ui::detail::Q("Сейф"));
    // After Post the record moves to where the table stores it, the end, and the grid follows it
    // to row 3.
    Press(Button::Post);
    EXPECT_EQ(db.Scalar("SELECT group_concat(S_name,'|') FROM STORAGE"), "Шкаф 1|Шкаф 2|Сейф|Полка")
        << "a posted record stands where the table keeps it";
    EXPECT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);

    // Insert then Cancel drops the new row and returns to row 3.
    Press(Button::Insert);
    Press(Button::Cancel);
    EXPECT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
    // Moving away from an untouched inserted record discards it, so the count stays 4.
    Press(Button::Insert);
    Press(Button::First);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE"), "4") << "an untouched new record is not written";
    EXPECT_EQ(Model()->rowCount(), 4);
}

// The keys of the class library's grid, typed where the grid has the focus.
class KeyedTable : public EditedTable {
protected:
    // Opens the table, activates the form and focuses the grid so simulated keys reach it.
    void SetUp() override {
        EditedTable::SetUp();
        table.Open();
        ui::test::Activate(form);
        grid.SetFocus();
    }
    QModelIndex Current() { return static_cast<QTableView*>(ui::test::WidgetOf(grid))->currentIndex(); }
    // Joins every record as code:name separated by "|"; a null name shows as empty, as in "4:".
    std::string Stored() { return db.Scalar("SELECT group_concat(S_code||':'||ifnull(S_name,''),'|') FROM STORAGE"); }
    // Enter closes the open cell; the cell's text reaches the record once the events are delivered.
    static void Enter() {
        keys::Stroke(Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};

TEST_F(KeyedTable, InsertAddsARecordBeforeTheCurrentOneAndTypingFillsOnlyIt) {
    keys::Stroke(Qt::Key_Down);
    // Insert after moving to row 1 opens a new record at row 1, column 0, in Insert state.
    keys::Stroke(Qt::Key_Insert);
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(Current(), Model()->index(1, 0));
    EXPECT_EQ(table.State(), db::DataSetState::Insert);
    // "77" goes into the code column, Tab moves to the name, and Down posts the record.
    keys::Type("77");
    keys::Stroke(Qt::Key_Tab);
    keys::Type("NEWROW");
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(Stored(), "1:Шкаф 1|2:Шкаф 2|3:Сейф|77:NEWROW") << "the new record written, no other changed";
    // The new record is stored last, and the cursor returns to record 2, now at grid row 1.
    EXPECT_EQ(table.RecNo(), 2) << "on the record that was current";
    EXPECT_EQ(Current(), Model()->index(1, 1));

    // Moving off an untouched new record drops it.
    keys::Stroke(Qt::Key_Insert);
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(table.State(), db::DataSetState::Browse);
    EXPECT_EQ(table.RecNo(), 2);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE"), "4");
}

// Down from the last row appends an empty record as row 3 in Insert state; a second Down on that
// untouched record adds nothing.
TEST_F(KeyedTable, DownOnTheLastRowAppendsARecordOnlyAfterATouchedOne) {
    grid.SetRow(2);
    keys::Stroke(Qt::Key_Down);
    ASSERT_EQ(Model()->rowCount(), 4);
    EXPECT_EQ(Current(), Model()->index(3, 0));
    EXPECT_EQ(table.State(), db::DataSetState::Insert);
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(Model()->rowCount(), 4) << "no second empty record";

    // Typing only a code touches the record, so Down writes "4:" with a null name and appends
    // another empty row.
    keys::Type("4");
    keys::Stroke(Qt::Key_Down);  // from the open cell: writes it and appends the next
    EXPECT_EQ(Stored(), "1:Шкаф 1|2:Шкаф 2|3:Сейф|4:");
    ASSERT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(Current(), Model()->index(4, 0));
    // Up from the untouched fifth row drops it and lands on record 4.
    keys::Stroke(Qt::Key_Up);
    EXPECT_EQ(Model()->rowCount(), 4) << "leaving the untouched record drops it";
    EXPECT_EQ(table.RecNo(), 4);
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM STORAGE"), "4");
}

TEST_F(KeyedTable, EscapeCancelsTheRecordsEditOrInsert) {
    keys::Stroke(Qt::Key_Right);
    keys::Stroke(Qt::Key_F2);
    keys::Stroke(Qt::Key_A, Qt::ControlModifier);
    keys::Type("Lab");
    // Enter commits the cell, which puts the table in Edit.
    Enter();
    ASSERT_EQ(table.State(), db::DataSetState::Edit);
    // Escape with no editor open cancels the record's edit, restoring "Шкаф 1".
    keys::Stroke(Qt::Key_Escape);
    EXPECT_EQ(table.State(), db::DataSetState::Browse);
    EXPECT_EQ(At(0, 1), ui::detail::Q("Шкаф 1"));
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(Stored(), "1:Шкаф 1|2:Шкаф 2|3:Сейф") << "the next move writes nothing";

    // Insert from row 1, then "Lab" into the code column; Tab commits the cell so the record
    // counts as touched.
    keys::Stroke(Qt::Key_Insert);
    keys::Type("Lab");
    keys::Stroke(Qt::Key_Tab);
    ASSERT_EQ(table.State(), db::DataSetState::Insert);
    keys::Stroke(Qt::Key_Escape);  // closes the open cell
    // The second Escape cancels the insert: back to 3 rows on record 2.
    keys::Stroke(Qt::Key_Escape);
    EXPECT_EQ(table.State(), db::DataSetState::Browse);
    EXPECT_EQ(Model()->rowCount(), 3);
    EXPECT_EQ(table.RecNo(), 2);
    keys::Stroke(Qt::Key_Down);
    EXPECT_EQ(Stored(), "1:Шкаф 1|2:Шкаф 2|3:Сейф");
}

TEST_F(KeyedTable, CtrlDeleteDeletesTheCurrentRecordOnlyWhenConfirmed) {
    keys::Stroke(Qt::Key_Down);
    // Plain Delete, Ctrl+N and Ctrl+Insert must neither change the state nor show a box.
    for (int key : {Qt::Key_Delete, Qt::Key_N, Qt::Key_Insert}) {
        keys::Stroke(key, key == Qt::Key_Delete ? Qt::NoModifier : Qt::ControlModifier);
        EXPECT_EQ(table.State(), db::DataSetState::Browse) << key;
    }
    EXPECT_TRUE(dialogs.boxes.empty());
    // Answers are used in order: Cancel keeps record 2, then OK deletes it.
    dialogs.answers = {ui::IDCANCEL, ui::IDOK};
    keys::Stroke(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Stored(), "1:Шкаф 1|2:Шкаф 2|3:Сейф");
    keys::Stroke(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Stored(), "1:Шкаф 1|3:Сейф");
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[1].text, "Удалить запись?");
    EXPECT_EQ(dialogs.boxes[1].buttons, ui::test::BoxButtons::OkCancel);
    EXPECT_EQ(Model()->rowCount(), 2);

    // From an open cell too: the grid takes the key, and the cell's text goes with its record.
    dialogs.answers = {ui::IDOK};
    // Text typed into the open name editor of the current record must be dropped with that record.
    keys::Stroke(Qt::Key_Right);
    keys::Stroke(Qt::Key_F2);
    keys::Type("x");
    keys::Stroke(Qt::Key_Delete, Qt::ControlModifier);
    // Pending events are delivered before the box and the deletion are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.boxes.size(), 3u);
    EXPECT_EQ(Stored(), "1:Шкаф 1");
    EXPECT_EQ(Model()->rowCount(), 1);
}

// With a query bound, appending, inserting and deleting by key all do nothing and ask nothing.
TEST_F(KeyedTable, ARecordsKeysLeaveTheRowsOfAQueryAsTheyAre) {
    db::Query query;
    query.SetDatabaseName(db.Alias());
    query.SQL.Add("SELECT * FROM STORAGE");
    source.SetDataSet(&query);
    query.Open();
    grid.SetRow(2);
    keys::Stroke(Qt::Key_Down);
    keys::Stroke(Qt::Key_Insert);
    keys::Stroke(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Model()->rowCount(), 3);
    EXPECT_TRUE(dialogs.boxes.empty());
    // The source is given back the table before the local query is destroyed at the end of the
    // test.
    source.SetDataSet(&table);
}

TEST_F(EditedTable, NavigatorMovesAndDeletesOnlyWhenConfirmed) {
    // Before the table opens, movement, Insert and Refresh are all disabled.
    for (Button b : {Button::First, Button::Next, Button::Insert, Button::Refresh})
        EXPECT_FALSE(Usable(b)) << "nothing to act on while closed";
    table.Open();
    // On the first record First is disabled; on the last, Next is.
    EXPECT_FALSE(Usable(Button::First));
    EXPECT_TRUE(Usable(Button::Next));
    Press(Button::Last);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_FALSE(Usable(Button::Next));
    EXPECT_TRUE(Usable(Button::Prior));
    Press(Button::Prior);
    EXPECT_EQ(table.RecNo(), 2);

    // Delete asks "Удалить запись?" with OK and Cancel; Cancel keeps all 3 records.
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

    // A record added directly to the database shows only after Refresh: 2 + 1 = 3 rows.
    db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (9,'Новое место')");
    Press(Button::Refresh);
    EXPECT_EQ(Model()->rowCount(), 3);

    db::Query query;
    query.SetDatabaseName(db.Alias());
    query.SQL.Add("SELECT * FROM STORAGE");
    // With a query bound, Insert and Delete are disabled while movement stays usable.
    source.SetDataSet(&query);
    query.Open();
    EXPECT_FALSE(Usable(Button::Insert)) << "a query's rows cannot be changed";
    EXPECT_FALSE(Usable(Button::Delete));
    EXPECT_TRUE(Usable(Button::Next));
    source.SetDataSet(&table);
}

TEST_F(EditedTable, BinaryFieldShowsOnlyWhetherItHoldsBytesAndPicturesOnlyWithAutomaticDisplay) {
    CatalogueDb pictures(CatalogueDb::DefaultDatabase);
    // The same table and source are pointed at WARNCLASS in the default catalogue.
    table.SetDatabaseName(pictures.Alias());
    table.SetTableName("WARNCLASS.DB");
    table.Open();
    // One record's W_ico is set to NULL in the database, and Refresh brings that into the open
    // table.
    pictures.Exec("UPDATE WARNCLASS SET W_ico=NULL WHERE rowid=2");
    table.Refresh();
    // A non-null binary field is shown as "(GRAPHIC)", a null one as "(Graphic)"; picture bytes
    // never appear in the grid.
    EXPECT_EQ(At(0, 2), "(GRAPHIC)") << "a grid shows no picture bytes";
    EXPECT_EQ(At(1, 2), "(Graphic)");

    ui::DBImage image{form};
    image.SetDataSource(&source);
    image.SetDataField("W_ico");
    EXPECT_TRUE(image.HasPicture());
    // With automatic display off the control shows nothing even though the record holds a picture.
    image.SetAutoDisplay(false);
    EXPECT_FALSE(image.HasPicture());
    image.SetAutoDisplay(true);
    EXPECT_TRUE(image.HasPicture());
    // The local control is unbound before it is destroyed, while the source lives on.
    image.SetDataSource(nullptr);
}

}  // namespace
