/*
 * Runs the console: the memo's text becomes the statement of the table editor's Query1. When the
 * box is checked the statement is opened and its rows go into the editor's grid; otherwise it is
 * executed without a result. A run that returns keeps the text for one recall and empties the
 * memo. Closing hands the editor's grid back to its table. The popup menu edits the memo and
 * appends sample statements on STORAGE.
 */
#include "maintenance/RawRunSQL.h"

#include "maintenance/fulleditor.h"
#include "platform/ui/Layout.h"

TRunSQL* RunSQL = nullptr;
std::string LastSQL;

TRunSQL::TRunSQL() {
    SetCaption("Выполнить SQL запрос");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(424, 191);

    Memo1.SetBounds(8, 8, 409, 137);
    Memo1.SetScrollBars(ui::Memo::ScrollBars::Both);
    Memo1.SetWordWrap(false);
    Memo1.SetFont("Courier New", 13);
    Memo1.SetPopupMenu(&PopupMenu1);
    ui::Place(Button1, {8, 156, 57, 25}, "<-----");
    Button1.SetHint("Вернуть текст предыдущего запроса в форму");
    // Off until a statement has run, since there is nothing to recall before then.
    Button1.SetEnabled(false);
    ui::Place(CheckBox1, {80, 160, 129, 17}, "вывести результат");
    CheckBox1.SetHint("Выводит результат запроса в родительскую форму. Работает только для SELECT запроса.");
    ui::Place(Button2, {256, 156, 75, 25}, "Выполнить");
    ui::Place(Button3, {342, 156, 75, 25}, "Закрыть");

    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    N1.OnClick = [this] { N1Click(); };
    N2.OnClick = [this] { N2Click(); };
    N3.OnClick = [this] { N3Click(); };
    N4.OnClick = [this] { N4Click(); };
    N6.OnClick = [this] { N6Click(); };
    N7.OnClick = [this] { N7Click(); };
    SELECT1.OnClick = [this] { SELECT1Click(); };
    INSERT1.OnClick = [this] { INSERT1Click(); };
    UPDATE1.OnClick = [this] { UPDATE1Click(); };
    DELETE1.OnClick = [this] { DELETE1Click(); };
}

void TRunSQL::Button2Click() {
    // From here on the editor's grid and navigator follow the query, also while it stays closed.
    fulledit->DataSource1.SetDataSet(&fulledit->Query1);
    db::Query& query = fulledit->Query1;
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(Memo1.Text());
    // Open fetches rows into the grid, and ExecSQL serves statements that return none. If either
    // throws, the lines below are skipped, so the memo keeps its text and the previous recall
    // stays.
    if (CheckBox1.Checked()) query.Open();
    else query.ExecSQL();
    Button1.SetEnabled(true);
    LastSQL = Memo1.Text();
    Memo1.Clear();
}

void TRunSQL::Button1Click() {
    // Allows one recall per run: the button stays off until Button2 runs another statement.
    Memo1.SetText(LastSQL);
    Button1.SetEnabled(false);
}

void TRunSQL::Button3Click() { Close(); }

void TRunSQL::FormCloseQuery(bool& CanClose) {
    // Closing always succeeds and points the editor's grid back at its table, undoing Button2's
    // switch.
    fulledit->DataSource1.SetDataSet(&fulledit->Table1);
    CanClose = true;
}

void TRunSQL::N1Click() { Memo1.CutToClipboard(); }
void TRunSQL::N2Click() { Memo1.CopyToClipboard(); }
void TRunSQL::N3Click() { Memo1.PasteFromClipboard(); }
void TRunSQL::N4Click() { Memo1.ClearSelection(); }
void TRunSQL::N6Click() { Memo1.SelectAll(); }
void TRunSQL::N7Click() { Memo1.Undo(); }

// Sample statements are appended after the memo's lines, not run. All four samples use storage
// code 13.
void TRunSQL::SELECT1Click() {
    Memo1.Lines().Add("SELECT S_code,S_name FROM STORAGE");
    Memo1.Lines().Add("WHERE S_code>'11'");
}

void TRunSQL::INSERT1Click() {
    Memo1.Lines().Add(
        "INSERT INTO STORAGE (S_code,S_name,S_place,S_comment) VALUES ('13','testname','testplace','testcomment')");
}

void TRunSQL::UPDATE1Click() { Memo1.Lines().Add("UPDATE STORAGE SET S_name = 'newtestname' WHERE S_code=13"); }

void TRunSQL::DELETE1Click() { Memo1.Lines().Add("DELETE FROM STORAGE WHERE S_code=13"); }
