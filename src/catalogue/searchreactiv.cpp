/*
 * Runs the name search dialog: each key release reruns one parameterised query whose pattern comes
 * from the typed text, and the grid lists its rows. OK takes the selected row's code, or the first
 * row's, writes it into the code box of the window SearchCaller names, and asks that window to
 * look it up. The query gets its database alias only on a showing that finds it unset.
 */
#include "catalogue/searchreactiv.h"

#include <exception>
#include <string>

#include "catalogue/ApplyTables.h"
#include "catalogue/CatalogueTables.h"
#include "catalogue/prihrash.h"
#include "catalogue/searchinfo.h"
#include "platform/text/Regional.h"
#include "platform/ui/Layout.h"
#include "settings/SettingsStore.h"

Tsearchim* searchim = nullptr;
uint8_t SearchCaller = 0;

Tsearchim::Tsearchim() {
    SetCaption("Поиск кода предмета");
    SetBorderStyle(ui::BorderStyle::Dialog);
    SetPosition(ui::Position::MainFormCenter);
    SetClientSize(639, 349);

    ui::Place(Label1, {16, 16, 250, 13}, "Название реактива/оборудования (автопоиск)");
    Edit1.SetBounds(16, 32, 609, 21);
    Edit1.SetMaxLength(31);
    Edit1.SetHint("Очистить - `Esc`");
    Edit1.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit1KeyUp(key, shift); };
    ui::Place(Label2, {16, 64, 70, 13}, "Совпадения");
    DataSource1.SetDataSet(&Query1);
    DBGrid1.SetBounds(16, 80, 609, 217);
    DBGrid1.SetDataSource(&DataSource1);
    ui::Place(Button2, {283, 312, 75, 25}, "ОК");
    Button2.OnClick = [this] { Button2Click(); };

    OnShow = [this] { FormShow(); };
}

void Tsearchim::SearchReq() {
    Query1.Close();
    Query1.SQL.Clear();
    Query1.SQL.Add(catalogue::NameSearchSQL);
    // The typed text is bound as a parameter, not spliced into the statement.
    Query1.ParamByName("Pattern").SetAsString(catalogue::NameSearchPattern(Edit1.Text()));
    Query1.Open();
}

void Tsearchim::FormShow() {
    // Any failure to set the alias or to run the search goes to ConnectFailed instead of escaping
    // the showing.
    try {
        if (Query1.DatabaseName().empty()) Query1.SetDatabaseName(SettingsStore::GetBDName());
        SearchReq();
    } catch (const std::exception&) {
        catalogue::ConnectFailed(*this);
    }
}

void Tsearchim::Edit1KeyUp(uint16_t& Key, ui::ShiftState) {
    SearchReq();
    // Enter acts as OK after the list is refreshed, so the code comes from the text as typed.
    if (Key == ui::VK_RETURN) Button2.Click();
    if (Key == ui::VK_ESCAPE) Edit1.Clear();
}

void Tsearchim::Button2Click() {
    if (Query1.RecordCount() > 0) {
        // When no row is selected yet, the first row is used.
        if (Query1.RecNo() < 1) Query1.SetRecNo(1);
        const std::string code = text::IntToStr(Query1.FieldByName(catalogue::field::R_code).AsInteger());
        if (SearchCaller != 0) {
            priras->ComboBox1.SetText(code);
            priras->ReactDataFromCodeInteract();
        } else {
            infoform->Edit1.SetText(code);
            infoform->ReactDataFromCodeInteract();
        }
    }
    // Closes even when nothing matched, leaving the caller's box untouched.
    Close();
}
