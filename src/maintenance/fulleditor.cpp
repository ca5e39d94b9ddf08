/*
 * Builds the table editor: one grid and navigator over DataSource1, bound to Table1 for browsing
 * any catalogue table and switched to Query1 by the SQL console. Showing reopens the last table
 * and starts a 300 ms one-shot timer that checks access and sets the database alias on both
 * datasets; closing posts and closes them. The bottom panel switches between a thin layout and a
 * taller one with the danger-class picture and its load button, kept in step with the chosen
 * table. Query1 also runs the bulk corrections and the item count for the random movement fill.
 */
#include "maintenance/fulleditor.h"

#include <algorithm>
#include <random>
#include <string>

#include "access/AccessControl.h"
#include "access/Services.h"
#include "catalogue/ApplyTables.h"
#include "catalogue/CatalogueTables.h"
#include "maintenance/RawRunSQL.h"
#include "platform/Exception.h"
#include "platform/db/Session.h"
#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/ui/Layout.h"
#include "settings/SettingsStore.h"

Tfulledit* fulledit = nullptr;

namespace {

// Caption of every connection error box in this window.
constexpr char kConnectCaption[] = "Ошибка подключения к базе данных";
// Reported after each bulk correction, whether or not any rows changed.
constexpr char kAttempted[] = "Осуществлена попытка выполнения запроса.";
// Number of random movements stored by one fill.
constexpr int kFillPasses = 500;

}  // namespace

Tfulledit::Tfulledit() {
    SetCaption("Редактор таблиц");
    SetPosition(ui::Position::MainFormCenter);
    SetBounds(Left(), Top(), 694, 480);

    N7.SetShortCut("F9");
    N2.SetShortCut("Alt+X");
    BALANSEBD1.SetShortCut("Ctrl+B");
    REACTIV1.SetShortCut("Ctrl+R");
    WARNCLASS1.SetShortCut("Ctrl+W");
    STORAGE1.SetShortCut("Ctrl+S");
    N5.SetShortCut("F1");

    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    Panel1.SetHeight(41);
    Panel1.SetAlign(ui::Align::Bottom);
    DBGrid1.SetAlign(ui::Align::Client);
    DBGrid1.SetDataSource(&DataSource1);
    DBNavigator1.SetDataSource(&DataSource1);
    DBNavigator1.SetBounds(1, 1, 460, 41);
    Label1.SetCaption("Выбрана таблица:");
    Label2.SetCaption("нет");
    ui::Place(SpeedButton1, {461, 1, 46, 41}, "Icon...");
    SpeedButton1.Hide();
    DBImage1.SetBounds(560, 8, 80, 80);
    DBImage1.Hide();
    // Starts in the thin layout with no picture bound.
    NormalPanel();

    OpenPictureDialog1.SetDefaultExt("bmp");
    OpenPictureDialog1.SetFilter("Bitmaps (*.bmp)|*.bmp|All files (*.*)|*.*");

    OnShow = [this] { FormShow(); };
    // Closing posts a pending edit and closes both datasets.
    OnClose = [this](ui::CloseAction&) { CloseTables(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
    REACTIV2.OnClick = [this] { REACTIV2Click(); };
    REACTIV3.OnClick = [this] { REACTIV3Click(); };
    BALANSE1.OnClick = [this] { BALANSE1Click(); };
    N11.OnClick = [this] { N11Click(); };
    N7.OnClick = [this] { N7Click(); };
    N2.OnClick = [this] { N2Click(); };
    BALANSEBD1.OnClick = [this] { BALANSEBD1Click(); };
    REACTIV1.OnClick = [this] { REACTIV1Click(); };
    WARNCLASS1.OnClick = [this] { WARNCLASS1Click(); };
    STORAGE1.OnClick = [this] { STORAGE1Click(); };
    N5.OnClick = [this] { N5Click(); };
    N6.OnClick = [this] { N6Click(); };
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
}

// The table name starts where designed, or further right where our font draws "Выбрана таблица:" wider.
void Tfulledit::PlaceAfterLabel1(int left, int top) {
    // For example, Label1 at 480 and 100 wide puts the name at 586, right of the designed 576.
    Label2.SetBounds(std::max(left, Label1.Left() + Label1.Width() + 6), top, Label2.Width(), Label2.Height());
}

// In the thin panel the picture is hidden and unbound, so tables without W_ico can be shown.
void Tfulledit::NormalPanel() {
    Panel1.SetHeight(41);
    Label1.SetBounds(480, 16, Label1.Width(), Label1.Height());
    PlaceAfterLabel1(576, 16);
    DBImage1.Hide();
    SpeedButton1.Hide();
    DBImage1.SetAutoDisplay(false);
    DBImage1.SetDataSource(nullptr);
    DBImage1.SetDataField("");
}

// In the taller panel the picture is bound to W_ico. This is called only after WARNCLASS is open,
// so the field exists when it is bound.
void Tfulledit::ImagePanel() {
    Panel1.SetHeight(94);
    Label1.SetBounds(8, 56, Label1.Width(), Label1.Height());
    PlaceAfterLabel1(104, 56);
    DBImage1.Show();
    SpeedButton1.Show();
    DBImage1.SetDataSource(&DataSource1);
    DBImage1.SetDataField(catalogue::field::W_ico);
    DBImage1.SetAutoDisplay(true);
}

void Tfulledit::FormShow() {
    // The console may have left the grid on Query1, so each showing points it at the table again.
    DataSource1.SetDataSet(&Table1);
    // The table of the last showing, at once, while it is of the database still chosen.
    if (!Table1.TableName().empty() && !Table1.DatabaseName().empty() &&
        Table1.DatabaseName() == SettingsStore::GetBDName())
        Table1.Open();
    // The access check and alias setup run once, 300 ms after the showing.
    Timer1.SetEnabled(true);
}

void Tfulledit::CloseTables() {
    // A closed window holds none of its tables' rows. An edit the grid has not written yet is written
    // first; a refused write keeps the table open with it.
    if (Table1.Active()) Table1.Post();
    Table1.Close();
    Query1.Close();
}

void Tfulledit::Timer1Timer() {
    // Disabled first, so the check runs once per showing.
    Timer1.SetEnabled(false);
    // Any access code other than 3 closes the editor and reports through eaccs; the alias setup
    // still follows.
    if (AuthECode != 3) {
        Close();
        StartFormServices::eaccs(3);
    }
    ApplyTables();
    // The name label goes back to none, even if FormShow reopened a table.
    Label2.SetCaption("нет");
}

void Tfulledit::ApplyTables() {
    // With no database name set, the error is reported and both datasets are left as they are.
    if (StartFormServices::nilbd()) {
        ui::MessageBox(this, "Имя базы данных не задано.", kConnectCaption, ui::MB_OK | ui::MB_ICONERROR);
        return;
    }
    // Any exception from the alias check or from the datasets lands in ConnectFailed.
    try {
        // The alias must be listed. An open dataset keeps its alias, so after the alias was changed in
        // the settings it is closed, and the new database is used rather than refused.
        const std::string tableAlias = SettingsStore::GetBDName();
        db::Session::AliasPath(tableAlias);
        if (Table1.DatabaseName() != tableAlias) Table1.Close();
        Table1.SetDatabaseName(tableAlias);
        const std::string queryAlias = SettingsStore::GetBDName();
        db::Session::AliasPath(queryAlias);
        if (Query1.DatabaseName() != queryAlias) Query1.Close();
        Query1.SetDatabaseName(queryAlias);
    } catch (...) {
        catalogue::ConnectFailed(*this);
    }
}

void Tfulledit::ChooseTable(const char* fileName) {
    // Closed before the name changes. If Open throws, the label already shows the new name and the
    // table stays closed.
    Table1.Close();
    Table1.SetTableName(fileName);
    Label2.SetCaption(fileName);
    Table1.Open();
}

void Tfulledit::BALANSEBD1Click() {
    NormalPanel();
    ChooseTable(catalogue::BALANSE_DB);
}

void Tfulledit::REACTIV1Click() {
    NormalPanel();
    ChooseTable(catalogue::REACTIV_DB);
}

void Tfulledit::STORAGE1Click() {
    NormalPanel();
    ChooseTable(catalogue::STORAGE_DB);
}

void Tfulledit::WARNCLASS1Click() {
    // WARNCLASS is opened before the picture is bound; the other tables unbind the picture first.
    ChooseTable(catalogue::WARNCLASS_DB);
    ImagePanel();
}

void Tfulledit::SpeedButton1Click() {
    // Cancelling the dialog leaves the row untouched.
    if (!OpenPictureDialog1.Execute()) return;
    // Puts the current row into edit, loads the file into W_ico and posts at once. A field that is
    // not a blob throws before anything loads, and the row is left in edit.
    Table1.Edit();
    db::Field& field = Table1.FieldByName(catalogue::field::W_ico);
    auto* picture = dynamic_cast<db::BlobField*>(&field);
    if (!picture) throw EDatabaseError("Field '" + field.FieldName() + "' is not a graphic field");
    picture->LoadFromFile(OpenPictureDialog1.FileName());
    Table1.Post();
}

void Tfulledit::RunBulkCorrection(const char* statement, const char* caption) {
    Query1.Close();
    Query1.SQL.Clear();
    Query1.SQL.Add(statement);
    Query1.ExecSQL();
    // Shown only when ExecSQL returned; an error throws past it.
    ui::MessageBox(this, kAttempted, caption, ui::MB_OK | ui::MB_ICONINFORMATION);
}

void Tfulledit::REACTIV2Click() {
    RunBulkCorrection("UPDATE REACTIV SET R_current_quant='0' WHERE R_code>0", "Обнуление количеств реактивов");
}

void Tfulledit::REACTIV3Click() {
    RunBulkCorrection("UPDATE REACTIV SET R_current_quant=R_year_quant WHERE R_code>0",
                      "Максимальное заполнение количеств реактивов");
}

void Tfulledit::BALANSE1Click() {
    RunBulkCorrection("DELETE FROM BALANSE WHERE BS_code>0", "Очистка таблицы баланса");
}

void Tfulledit::N11Click() {
    Query1.Close();
    Query1.SQL.Clear();
    Query1.SQL.Add("SELECT count(*) FROM REACTIV");
    Query1.Open();
    // The item count bounds the random codes. The count query is closed before the passes reuse
    // its alias.
    const int n = Query1.Fields(0).AsInteger();
    Query1.Close();

    std::mt19937 random{std::random_device{}()};
    // Returns a uniform integer in 0..bound-1.
    auto below = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    const text::TDateTime today = text::DateOf(os::Now());
    for (int k = 1; k <= kFillPasses; ++k) {
        catalogue::Movement movement;
        movement.rule = catalogue::ItemRule::CodeLastRow;
        // For example, n = 40 gives codes 1 to 40; an empty REACTIV gives code 1 every time.
        movement.code = n > 0 ? below(n) + 1 : 1;
        // Between 0 and 365 days back from today.
        const int dayOffset = below(366);
        // One to ten whole units, scaled to the stored form: a draw of 3 stores 4 × QuantScale.
        movement.quantity = static_cast<int64_t>(below(10) + 1) * text::QuantScale;
        movement.date = today - dayOffset;
        movement.comment = "Debug function result. Test count #" + text::IntToStr(k) + ".";
        // Incoming when the quantity exceeds the stock, so a stock never goes below zero.
        catalogue::StoreMovement(Query1.DatabaseName(), movement);
    }
    ui::MessageBox(this, "Осуществлена попытка выполнения запроса (500 раз).", "Случайное заполнение таблицы баланса",
                   ui::MB_OK | ui::MB_ICONINFORMATION);
}

// The console is modal, so its switch of the grid to Query1 is undone before the editor is used
// again.
void Tfulledit::N7Click() { RunSQL->ShowModal(); }

void Tfulledit::N2Click() { Close(); }

void Tfulledit::N5Click() { StartFormServices::HelpExec(); }

void Tfulledit::N6Click() { StartFormServices::AboutBox(); }
