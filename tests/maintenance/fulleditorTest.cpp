/*
 * Drives the maintenance table editor through MaintenanceFixture on a catalogue database. It
 * covers the 300 ms access and connection check after each showing, alias errors and alias
 * changes, the layout each table gets, and editing through the grid, keys and navigator. It also
 * covers the picture loader, the bulk corrections, the random movement fill, and the file and help
 * items. Each test queues its dialog answers and file names in dialogs before the step that needs
 * them, and afterwards checks the boxes and file dialogs recorded there. Database contents are
 * read with separate queries or db.Scalar, apart from the editor's own data sets.
 */
#include "maintenance/fulleditor.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QBuffer>
#include <QImage>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MaintenanceFixture.h"
#include "support/Keys.h"
#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "platform/text/Regional.h"

namespace {

using Button = ui::DBNavigator::Button;
using testing::ElementsAre;
using testing::EndsWith;

// Caption that both connection error boxes must carry.
constexpr char kConnectCaption[] = "Ошибка подключения к базе данных";

// Encodes a plain 8 by 8 image of one colour as the bytes of a BMP file. The picture test writes
// these bytes to disk and later expects the stored field to hold them unchanged.
std::string Bmp(QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "BMP");
    return bytes.toStdString();
}

class TableEditor : public MaintenanceFixture {
protected:
    // "code:stock" of every item by code; several rows of one code give several entries.
    std::string Stocks(const std::string& where = "") {
        // The query is separate from the editor's, so reading stocks does not move or reopen the
        // editor's data sets.
        db::Query q;
        q.SetDatabaseName(db.Alias());
        q.SQL.Add("SELECT R_code,R_current_quant FROM REACTIV " + where + " ORDER BY R_code,rowid");
        q.Open();
        std::string stocks;
        for (; !q.Eof(); q.Next())
            stocks += (stocks.empty() ? "" : " ") + q.Fields(0).AsString() + ":" + q.Fields(1).AsString();
        return stocks;
    }
};

TEST_F(TableEditor, ChecksAccessAndConnectsAfter300msAndShowsTheLastTableAtOnce) {
    // The script is assigned directly instead of through InEditor, so it can stop the virtual
    // clock at 299 ms and see that nothing has connected yet.
    inEditor = [this] {
        EXPECT_EQ(fulledit->DataSource1.GetDataSet(), &fulledit->Table1);
        ui::test::Advance(299);
        EXPECT_EQ(fulledit->Table1.DatabaseName(), "") << "not before 300 ms";
        ui::test::Advance(1);
        EXPECT_EQ(fulledit->Table1.DatabaseName(), db.Alias());
        EXPECT_EQ(fulledit->Query1.DatabaseName(), db.Alias());
        // No table has been chosen yet on this first showing.
        EXPECT_EQ(fulledit->Label2.Caption(), "нет");
        EXPECT_EQ(fulledit->ModalResult(), ui::mrNone) << "full access: the window stays";
        ui::test::ClickMenu(fulledit->REACTIV1);
        EXPECT_EQ(fulledit->Label2.Caption(), "REACTIV.DB");
    };
    fulledit->ShowModal();

    // On the second showing of the same form, the table chosen before is displayed before the
    // re-check. The re-check then resets the label but reopens the table.
    inEditor = [this] {
        EXPECT_EQ(Header(0), "R_code") << "the table of the last showing, at once";
        EXPECT_EQ(fulledit->Label2.Caption(), "REACTIV.DB");
        ui::test::Advance(300);
        EXPECT_EQ(fulledit->Label2.Caption(), "нет");
        EXPECT_TRUE(fulledit->Table1.Active());
        // The timer that made the re-check is off afterwards, so advancing the clock further would
        // not repeat it.
        EXPECT_FALSE(fulledit->Timer1.Enabled()) << "once per showing";
    };
    fulledit->ShowModal();
    EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(TableEditor, WithoutFullAccessAtTheReCheckItClosesWarnsAndStillConnects) {
    // Rights below full access: the editor is shown anyway, and it is the re-check at 300 ms that
    // closes it.
    AuthECode = 2;
    InEditor([this] {
        EXPECT_EQ(fulledit->ModalResult(), ui::mrCancel) << "closed by the re-check";
        EXPECT_EQ(fulledit->Table1.DatabaseName(), db.Alias());
        EXPECT_EQ(fulledit->Label2.Caption(), "нет");
    });
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    // The warning is owned by the start form, not by the editor that has just closed.
    EXPECT_EQ(dialogs.boxes[0].owner, StartForm);
    EXPECT_THAT(dialogs.boxes[0].text, EndsWith("полный доступ."));
}

TEST_F(TableEditor, NoAliasOrAnUnknownOneIsReported) {
    struct Case {
        std::string alias;
        std::string text;
    };
    // An empty alias and one unknown to the alias list give different texts. Both are error boxes
    // owned by the editor, and both leave the alias empty.
    const std::vector<Case> cases = {
        {"", "Имя базы данных не задано."},
        {"NOPE",
         "Не удалось корректно подключиться и получить данные из базы данных \"NOPE\". Имя базы данных сброшено."},
    };
    for (const Case& c : cases) {
        SettingsStore::SetBDName(c.alias);
        dialogs.boxes.clear();
        // The script is empty: the 300 ms wait inside InEditor alone triggers the connection
        // attempt.
        InEditor([] {});
        ASSERT_EQ(dialogs.boxes.size(), 1u) << c.alias;
        EXPECT_EQ(dialogs.boxes[0].text, c.text);
        EXPECT_EQ(dialogs.boxes[0].caption, kConnectCaption);
        EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Error);
        EXPECT_EQ(dialogs.boxes[0].owner, fulledit);
        EXPECT_EQ(SettingsStore::GetBDName(), "") << "an unknown alias is reset";
        // When the connection fails, the table is given no database name.
        EXPECT_EQ(fulledit->Table1.DatabaseName(), "");
    }
}

TEST_F(TableEditor, AChangedAliasTakesEffectAtTheNextShowing) {
    // The alias file gets a second entry for a copy of the catalogue. The row is inserted after
    // copying, so only the copy has it.
    os::WriteFileAtomic(db.Folder().file("velmor.aliases"), "TEST=catalogue.sqlite\nOTHER=other.sqlite\n");
    std::filesystem::copy_file(db.Folder().file("catalogue.sqlite"), db.Folder().file("other.sqlite"));
    db::Query other;
    other.SetDatabaseName("OTHER");
    other.SQL.Add("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Другая база')");
    other.ExecSQL();

    InEditor([] { ui::test::ClickMenu(fulledit->STORAGE1); });
    EXPECT_EQ(Grid()->rowCount(), 0);
    SettingsStore::SetBDName("OTHER");
    InEditor([this] {
        // After a change of alias, the re-check closes the old table instead of reopening it,
        // unlike a showing with an unchanged alias.
        EXPECT_FALSE(fulledit->Table1.Active()) << "the table of the old database is closed";
        ui::test::ClickMenu(fulledit->STORAGE1);
        EXPECT_EQ(Cell(0, 1), "Другая база");
    });
    EXPECT_TRUE(dialogs.boxes.empty());
    // A known alias is kept, not reset.
    EXPECT_EQ(SettingsStore::GetBDName(), "OTHER");
}

TEST_F(TableEditor, EachTableWithItsLayout) {
    db.Exec("INSERT INTO WARNCLASS (R_class,W_text) VALUES (1,'Взрывчатые вещества')");
    struct Case {
        ui::MenuItem& item;
        std::string file;
        std::string firstColumn;
        bool picture;
    };
    // WARNCLASS appears twice, first and again after the plain tables, so both entering the
    // picture layout and returning to it are checked.
    const std::vector<Case> cases = {
        {fulledit->WARNCLASS1, "WARNCLASS.DB", "R_class", true},
        {fulledit->BALANSEBD1, "BALANSE.DB", "BS_code", false},
        {fulledit->REACTIV1, "REACTIV.DB", "R_code", false},
        {fulledit->WARNCLASS1, "WARNCLASS.DB", "R_class", true},
        {fulledit->STORAGE1, "STORAGE.DB", "S_code", false},
    };
    InEditor([&] {
        for (const Case& c : cases) {
            ui::test::ClickMenu(c.item);
            EXPECT_EQ(fulledit->Label2.Caption(), c.file);
            EXPECT_EQ(fulledit->Table1.TableName(), c.file);
            EXPECT_TRUE(fulledit->Table1.Active());
            EXPECT_EQ(Header(0), c.firstColumn);
            // Picture tables get the taller panel with the load button and the image. The others
            // get the short panel, with both labels moved to the right.
            EXPECT_EQ(fulledit->Panel1.Height(), c.picture ? 94 : 41) << c.file;
            EXPECT_EQ(fulledit->SpeedButton1.Visible(), c.picture);
            EXPECT_EQ(fulledit->DBImage1.Visible(), c.picture);
            EXPECT_EQ(fulledit->Label1.Left(), c.picture ? 8 : 480);
            EXPECT_EQ(fulledit->Label1.Top(), c.picture ? 56 : 16);
            // The table name where designed, or further right so that the two labels never run together.
            EXPECT_GE(fulledit->Label2.Left(), c.picture ? 104 : 576);
            // This check keeps the table name at least 4 pixels past Label1's right edge, whatever
            // width Label1 has.
            EXPECT_GE(fulledit->Label2.Left(), fulledit->Label1.Left() + fulledit->Label1.Width() + 4);
            EXPECT_EQ(fulledit->Label2.Top(), fulledit->Label1.Top());
            // The image is bound to W_ico only while a picture table is shown, and is unbound
            // otherwise.
            EXPECT_EQ(fulledit->DBImage1.DataSource(), c.picture ? &fulledit->DataSource1 : nullptr);
            EXPECT_EQ(fulledit->DBImage1.DataField(), c.picture ? "W_ico" : "");
            EXPECT_EQ(fulledit->DBImage1.AutoDisplay(), c.picture);
        }
    });
}

TEST_F(TableEditor, GridAndNavigatorEditInsertAndDeleteRows) {
    // As the first checks below expect, column 5 shows the stock with a decimal comma and column 6
    // shows the equipment flag as True or False.
    db.Exec("INSERT INTO REACTIV (R_code,R_name,R_current_quant,is_equipment) VALUES (1,'Вода',2.5,0),(2,'Колба',3,1)");
    InEditor([this] {
        ui::test::ClickMenu(fulledit->REACTIV1);
        ASSERT_EQ(Grid()->rowCount(), 2);
        EXPECT_EQ(Cell(0, 5), "2,5");
        EXPECT_EQ(Cell(1, 6), "True");

        // The name edit is posted with the navigator before the insert, so it is written
        // separately from the new row.
        ASSERT_TRUE(Grid()->setData(Grid()->index(0, 1), ui::detail::Q("Вода дистиллированная")));
        Press(Button::Post);
        // The new row takes index 0, so its cells are set at row 0. The rows are then code 3, code
        // 1 and code 2.
        Press(Button::Insert);  // before the current first row
        ASSERT_TRUE(Grid()->setData(Grid()->index(0, 0), "3"));
        ASSERT_TRUE(Grid()->setData(Grid()->index(0, 1), ui::detail::Q("Спирт")));
        ASSERT_TRUE(Grid()->setData(Grid()->index(0, 5), "12,5"));
        ASSERT_TRUE(Grid()->setData(Grid()->index(0, 6), "False"));
        // Moving to row 2 posts the inserted row and makes the code 2 row current, so the delete
        // below removes code 2.
        fulledit->DBGrid1.SetRow(2);  // leaving the inserted row for the second item writes it
        EXPECT_EQ(Grid()->rowCount(), 3);

        // The confirmation box is answered OK so the delete goes through; its text is checked
        // after the editor closes.
        dialogs.answers = {ui::IDOK};
        Press(Button::Delete);
    });
    EXPECT_EQ(db.Scalar("SELECT R_name FROM REACTIV WHERE R_code=1"), "Вода дистиллированная");
    EXPECT_EQ(db.Scalar("SELECT R_current_quant FROM REACTIV WHERE R_code=3"), "12,5");
    EXPECT_EQ(db.Scalar("SELECT R_name FROM REACTIV WHERE R_code=3"), "Спирт");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM REACTIV WHERE R_code=2"), "0") << "the row deleted was current";
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Удалить запись?");
}

TEST_F(TableEditor, GridKeysInsertCancelAndDeleteOnlyTheRowsMeant) {
    db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф'),(2,'Сейф'),(3,'Полка'),(4,'Стеллаж')");
    // Lists every row as code:name in table order, so an appended row shows up last.
    const auto stored = [this] { return db.Scalar("SELECT group_concat(S_code||':'||S_name,'|') FROM STORAGE"); };
    InEditor([&] {
        ui::test::ClickMenu(fulledit->STORAGE1);
        // Activating the window gives the grid the keyboard focus that the key strokes below
        // depend on.
        ui::test::Activate(*fulledit);
        ASSERT_TRUE(fulledit->DBGrid1.Focused()) << "the grid takes the keys";
        // Row 3 is the last of the four rows; the Insert key adds the new row there, and Down
        // after typing posts it.
        fulledit->DBGrid1.SetRow(3);
        keys::Stroke(Qt::Key_Insert);
        keys::Type("77");
        keys::Stroke(Qt::Key_Tab);
        keys::Type("NEWROW");
        keys::Stroke(Qt::Key_Down);
        EXPECT_EQ(stored(), "1:Шкаф|2:Сейф|3:Полка|4:Стеллаж|77:NEWROW");

        keys::Stroke(Qt::Key_F2);
        keys::Type("X");
        keys::Stroke(Qt::Key_Return);
        // Once events are processed the record is in Edit state, as the assertion confirms. Escape
        // then has an edit to cancel, and the stored rows stay as they were.
        QCoreApplication::processEvents();  // the cell's text reaches the record
        ASSERT_EQ(fulledit->Table1.State(), db::DataSetState::Edit);
        keys::Stroke(Qt::Key_Escape);
        keys::Stroke(Qt::Key_Down);
        EXPECT_EQ(stored(), "1:Шкаф|2:Сейф|3:Полка|4:Стеллаж|77:NEWROW") << "the edit was cancelled";

        dialogs.answers = {ui::IDOK};
        // Ctrl+Delete asks for the same confirmation as the navigator's delete. With OK it removes
        // the current row, which the check after closing shows was the inserted 77 row.
        keys::Stroke(Qt::Key_Delete, Qt::ControlModifier);
    });
    EXPECT_EQ(stored(), "1:Шкаф|2:Сейф|3:Полка|4:Стеллаж") << "the current row deleted";
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Удалить запись?");
}

TEST_F(TableEditor, TheTablesCloseWithTheWindowAndTheLastOneOpensAgainWithIt) {
    db.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'Шкаф'),(2,'Сейф')");
    InEditor([this] {
        ui::test::ClickMenu(fulledit->STORAGE1);
        // The edit below is left unposted, so closing the window has to write it.
        fulledit->DBGrid1.SetRow(1);
        // An edit the grid holds when the window closes is written, not dropped.
        ASSERT_TRUE(Grid()->setData(Grid()->index(1, 1), ui::detail::Q("Сейф несгораемый")));
        EXPECT_EQ(fulledit->Table1.State(), db::DataSetState::Edit);
    });
    // Closing the window closes both the table and the query, and the held edit was written first.
    EXPECT_FALSE(fulledit->Table1.Active()) << "a closed window holds no rows";
    EXPECT_FALSE(fulledit->Query1.Active());
    EXPECT_EQ(db.Scalar("SELECT S_name FROM STORAGE WHERE S_code=2"), "Сейф несгораемый");

    InEditor([this] {
        EXPECT_TRUE(fulledit->Table1.Active());
        EXPECT_EQ(fulledit->Table1.TableName(), "STORAGE.DB");
        ASSERT_EQ(Grid()->rowCount(), 2);
        EXPECT_EQ(Cell(1, 1), "Сейф несгораемый");
        // A console statement with rows leaves the query open only while the window is.
        fulledit->Query1.SQL.Clear();
        fulledit->Query1.SQL.Add("SELECT * FROM STORAGE");
        fulledit->Query1.Open();
    });
    // Closing again closes both data sets, including the query opened during this showing.
    EXPECT_FALSE(fulledit->Table1.Active());
    EXPECT_FALSE(fulledit->Query1.Active());
}

TEST_F(TableEditor, PictureLoadedFromAFileIntoTheCurrentDangerClass) {
    db.Exec("INSERT INTO WARNCLASS (R_class,W_text) VALUES (1,'Взрывчатые вещества'),(2,'Газы')");
    // Only the second class gets a picture, loaded from a real file whose bytes are known.
    const std::string picture = Bmp(Qt::red);
    os::WriteFileAtomic(db.Folder().file("class2.bmp"), picture);
    InEditor([&] {
        ui::test::ClickMenu(fulledit->WARNCLASS1);
        fulledit->DBGrid1.SetRow(1);
        EXPECT_FALSE(fulledit->DBImage1.HasPicture());

        // No file is queued in dialogs, so the file dialog counts as cancelled and the table stays
        // in Browse.
        ui::test::Click(fulledit->SpeedButton1);  // cancelled: nothing happens
        EXPECT_EQ(fulledit->Table1.State(), db::DataSetState::Browse);

        dialogs.files = {db.Folder().file("class2.bmp")};
        // With a file chosen, the picture is loaded and posted. The table returns to Browse, and
        // the grid cell shows the (GRAPHIC) marker.
        ui::test::Click(fulledit->SpeedButton1);
        EXPECT_EQ(fulledit->Table1.State(), db::DataSetState::Browse);
        EXPECT_TRUE(fulledit->DBImage1.HasPicture());
        EXPECT_EQ(Cell(1, 2), "(GRAPHIC)");

        dialogs.files = {db.Folder().file("missing.bmp")};
        // A file that does not exist raises an error box naming it and leaves the record in Edit.
        // Cancel then drops that edit, so the picture from the earlier load stays.
        ui::test::Click(fulledit->SpeedButton1);
        EXPECT_EQ(fulledit->Table1.State(), db::DataSetState::Edit) << "left for the navigator to post or cancel";
        Press(Button::Cancel);
    });
    // Three presses opened three file dialogs, the cancelled one included.
    ASSERT_EQ(dialogs.fileDialogs.size(), 3u);
    EXPECT_EQ(dialogs.fileDialogs[0].defaultExt, "bmp");
    EXPECT_EQ(dialogs.fileDialogs[0].filter, "Bitmaps (*.bmp)|*.bmp|All files (*.*)|*.*");
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_THAT(dialogs.boxes[0].text, testing::HasSubstr("missing.bmp"));

    db::Query q;
    q.SetDatabaseName(db.Alias());
    q.SQL.Add("SELECT R_class,W_ico FROM WARNCLASS ORDER BY rowid");
    q.Open();
    // The first class never got a picture. The second still holds the file's bytes, which also
    // shows that the cancelled edit did not overwrite them.
    EXPECT_TRUE(q.FieldByName("W_ico").IsNull());
    q.Next();
    EXPECT_EQ(q.FieldByName("W_ico").AsBytes(), picture) << "the file's bytes unchanged";
}

TEST_F(TableEditor, BulkCorrectionsChangeOnlyPositiveCodes) {
    struct Case {
        ui::MenuItem& item;
        std::string caption;
        std::string stocks;     // R_code:stock after the correction
        std::string movements;  // BS_code of the movements left
    };
    // Codes 0 and -1 never change, and BALANSE keeps only BS_code 0 after its clean-up. In the
    // second case, item 1 takes its year quantity of 100 and item 2 takes 7.
    const std::vector<Case> cases = {
        {fulledit->REACTIV2, "Обнуление количеств реактивов", "-1:4 0:9 1:0 2:0", "0 1 2"},
        {fulledit->REACTIV3, "Максимальное заполнение количеств реактивов", "-1:4 0:9 1:100 2:7", "0 1 2"},
        {fulledit->BALANSE1, "Очистка таблицы баланса", "-1:4 0:9 1:5,5 2:3", "0"},
    };
    // The tables are refilled for every case, so each correction starts from the same rows.
    for (const Case& c : cases) {
        db.Exec("DELETE FROM REACTIV");
        db.Exec("DELETE FROM BALANSE");
        db.Exec("INSERT INTO REACTIV (R_code,R_year_quant,R_current_quant,is_equipment) VALUES "
                "(1,100,5.5,0),(2,7,3,1),(0,50,9,0),(-1,60,4,0)");
        db.Exec("INSERT INTO BALANSE (BS_code,R_code) VALUES (1,1),(2,2),(0,1)");
        dialogs.boxes.clear();
        // REACTIV is opened first, so the correction runs while a table is shown; afterwards the
        // query is left closed.
        InEditor([&] {
            ui::test::ClickMenu(fulledit->REACTIV1);
            ui::test::ClickMenu(c.item);
            EXPECT_FALSE(fulledit->Query1.Active());
        });
        EXPECT_EQ(Stocks(), c.stocks) << c.caption;
        EXPECT_EQ(db.Scalar("SELECT group_concat(BS_code, ' ') FROM (SELECT * FROM BALANSE ORDER BY BS_code)"),
                  c.movements);
        ASSERT_EQ(dialogs.boxes.size(), 1u);
        // All three corrections report the same text and differ only in caption.
        EXPECT_EQ(dialogs.boxes[0].text, "Осуществлена попытка выполнения запроса.");
        EXPECT_EQ(dialogs.boxes[0].caption, c.caption);
        EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Information);
        EXPECT_EQ(dialogs.boxes[0].owner, fulledit);
    }
}

TEST_F(TableEditor, RandomTestFillWritesMovementsConsistentWithTheStock) {
    // A fixed now makes today known, so the movement dates can be bounded; it is reset once the
    // fill is done.
    const text::TDateTime now = text::EncodeDateTime({2026, 12, 17, 15, 45, 0, 0});
    os::SetFixedNow(&now);
    // Four rows: codes 1 to 4 are drawn; 3 and 4 have no item, code 2 has two rows, code 5 is never drawn.
    db.Exec("INSERT INTO REACTIV (R_code,R_current_quant) VALUES (1,3),(2,1),(2,4),(5,12.5)");
    // The fill makes 500 passes, as the box text below states.
    InEditor([] { ui::test::ClickMenu(fulledit->N11); });
    os::SetFixedNow(nullptr);

    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].text, "Осуществлена попытка выполнения запроса (500 раз).");
    EXPECT_EQ(dialogs.boxes[0].caption, "Случайное заполнение таблицы баланса");
    EXPECT_EQ(dialogs.boxes[0].icon, ui::test::BoxIcon::Information);
    EXPECT_FALSE(fulledit->Query1.Active());

    db::Query movements;
    movements.SetDatabaseName(db.Alias());
    movements.SQL.Add("SELECT * FROM BALANSE ORDER BY rowid");
    movements.Open();
    // There are fewer than 500 rows because passes that draw code 3 or 4 find no item. Code 5 is
    // never drawn, so its stock stays at 12,5.
    const int count = movements.RecordCount();
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 500) << "passes that draw a code without an item write nothing";
    // Expected stock per code, in QuantScale units. Code 1 starts at 3, and code 2 at 4, the stock
    // of its second row, not 1 and not their sum of 5.
    std::map<int, int64_t> stock = {{1, 3 * text::QuantScale}, {2, 4 * text::QuantScale}};
    std::set<int> codesSeen;
    int lastPass = 0;
    const text::TDateTime today = text::DateOf(now);
    // Rows are walked in insertion order, and BS_code must number them 1, 2, 3 with no gaps.
    for (int number = 1; number <= count; ++number, movements.Next()) {
        SCOPED_TRACE(number);
        EXPECT_EQ(movements.FieldByName("BS_code").AsInteger(), number);
        const int code = movements.FieldByName("R_code").AsInteger();
        ASSERT_TRUE(stock.count(code)) << code;
        codesSeen.insert(code);
        // Quantities are whole units from 1 to 10, stored in QuantScale units.
        const int64_t quantity = movements.FieldByName("BS_ioquant").AsCurrency();
        EXPECT_EQ(quantity % text::QuantScale, 0);
        EXPECT_GE(quantity, 1 * text::QuantScale);
        EXPECT_LE(quantity, 10 * text::QuantScale);
        const bool incoming = movements.FieldByName("BS_isinput").AsBoolean();
        // A movement is incoming exactly when it exceeds the current stock, so the stock never
        // goes negative. For example, with stock 3 a draw of 5 is incoming and leaves 8; a draw of
        // 2 after that is outgoing and leaves 6.
        EXPECT_EQ(incoming, quantity > stock[code]);
        stock[code] += incoming ? quantity : -quantity;
        EXPECT_GE(stock[code], 0);
        // Dates are whole days within the 365 days up to and including today.
        const text::TDateTime date = movements.FieldByName("BS_date").AsDateTime();
        EXPECT_EQ(date, std::floor(date)) << "a date without time of day";
        EXPECT_LE(date, today);
        EXPECT_GE(date, today - 365);
        const std::string note = movements.FieldByName("BS_comment").AsString();
        const std::string prefix = "Debug function result. Test count #";
        // The note is the fixed prefix followed by the pass number; std::stoi stops at the final
        // period. Pass numbers rise strictly and stay within 500, and passes that wrote nothing
        // leave gaps.
        ASSERT_EQ(note.rfind(prefix, 0), 0u) << note;
        ASSERT_EQ(note.back(), '.');
        const int pass = std::stoi(note.substr(prefix.size()));
        EXPECT_GT(pass, lastPass);
        EXPECT_LE(pass, 500);
        lastPass = pass;
    }
    // Only codes that have an item are drawn and written.
    EXPECT_EQ(codesSeen, (std::set<int>{1, 2}));
    // Code 2 appears twice in Stocks because both of its rows end with the same final stock.
    const std::string code2 = "2:" + text::QuantToStr(stock[2]);
    EXPECT_EQ(Stocks(), "1:" + text::QuantToStr(stock[1]) + " " + code2 + " " + code2 + " 5:12,5")
        << "every row of a code takes the new stock";
}

TEST_F(TableEditor, FileAndHelpItems) {
    // The four items are checked by their effects: the console opens modally over the editor, one
    // shell call goes to the help file, and one box with the about caption appears. ModalResult
    // stays mrNone until the last click, which leaves it at mrCancel.
    InEditor([this] {
        ui::test::ClickMenu(fulledit->N7);
        EXPECT_THAT(modals, ElementsAre(fulledit, RunSQL));
        ui::test::ClickMenu(fulledit->N5);
        ui::test::ClickMenu(fulledit->N6);
        EXPECT_EQ(fulledit->ModalResult(), ui::mrNone);
        ui::test::ClickMenu(fulledit->N2);
        EXPECT_EQ(fulledit->ModalResult(), ui::mrCancel);
    });
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_THAT(shell.calls[0].target, EndsWith("velmor.chm"));
    ASSERT_EQ(dialogs.boxes.size(), 1u);
    EXPECT_EQ(dialogs.boxes[0].caption, "О программе");
}

}  // namespace
