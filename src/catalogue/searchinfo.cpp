#include "catalogue/searchinfo.h"

#include <string>

#include "access/Services.h"
#include "catalogue/ApplyTables.h"
#include "catalogue/CatalogueTables.h"
#include "catalogue/Pictures.h"
#include "catalogue/searchreactiv.h"
#include "platform/text/Regional.h"
#include "platform/ui/Layout.h"

Tinfoform* infoform = nullptr;
uint8_t PickMode = 0;
bool InfoIsEquipment = false;

namespace {

constexpr char NeutralCaption[] = "Поиск и просмотр информации о реактиве/оборудовании";

// Closes the query and opens it on a new statement.
void Reopen(db::Query& query, const std::string& sql) {
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(sql);
    query.Open();
}

void ReadOnlyBox(ui::Edit& box, int left, int top, int width) {
    box.SetBounds(left, top, width, 21);
    box.SetReadOnly(true);
    box.SetTabStop(false);
    box.SetColor(ui::cl3DLight);
}

}  // namespace

Tinfoform::Tinfoform() {
    SetCaption(NeutralCaption);
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetPosition(ui::Position::MainFormCenter);
    SetBounds(Left(), Top(), 435, 430);

    N3.SetShortCut("Ctrl+S");
    N3.OnClick = [this] { N3Click(); };
    SaveDialog1.SetDefaultExt("doc");
    SaveDialog1.SetFilter("MSO HTML document (*.doc)|*.doc|MSO HTML document (*.htm)|*.htm");
    SaveDialog1.SetFilterIndex(1);
    N2.SetShortCut("Alt+X");
    N2.OnClick = [this] { N2Click(); };
    N6.SetShortCut("F1");
    N6.OnClick = [this] { N6Click(); };
    N7.OnClick = [this] { N7Click(); };

    DataSource1.SetDataSet(&Query1);
    DataSource2.SetDataSet(&Query2);
    DataSource3.SetDataSet(&Query3);
    DataSource4.SetDataSet(&Query4);
    ImageList1.Add(pictures::NotFound);

    Panel1.SetAlign(ui::Align::Client);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    const int width = Panel1.Width();
    const int height = Panel1.Height();
    const int right = 216;  // the right column
    const int rightWidth = width - right - 8;

    ui::Place(Label1, {8, 8, 100, 13}, "Код предмета:");
    Edit1.SetBounds(8, 24, 97, 21);
    Edit1.SetMaxLength(6);
    Edit1.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit1KeyUp(key, shift); };
    ui::Place(Button1, {112, 22, 75, 25}, "Обзор...");
    Button1.OnClick = [this] { Button1Click(); };
    WarnICO.SetBounds(width - 68, 4, 60, 60);
    WarnICO.SetStretch(true);
    WarnICO.SetDataSource(&DataSource2);
    WarnICO.SetDataField(catalogue::field::W_ico);
    WarnICO.SetAnchors(ui::akTop | ui::akRight);

    ui::Place(Label3, {8, 47, 100, 13}, "Название:");
    ReadOnlyBox(Edit2, 8, 63, width - 84);
    Edit2.SetAnchors(ui::akLeft | ui::akTop | ui::akRight);

    ui::Place(Label2, {8, 87, 100, 13}, "Формула:");
    ReadOnlyBox(Edit3, 8, 103, 200);
    ui::Place(Label5, {right, 87, 100, 13}, "Примечание:");
    ReadOnlyBox(Edit4, right, 103, rightWidth);

    ui::Place(Label6, {8, 127, 100, 13}, "Расход/год:");
    ReadOnlyBox(Edit5, 8, 143, 200);
    ui::Place(Label8, {right, 127, 100, 13}, "Вид опасности:");
    ReadOnlyBox(Edit7, right, 143, rightWidth);

    ui::Place(Label7, {8, 167, 100, 13}, "Количество:");
    ReadOnlyBox(Edit6, 8, 183, 200);
    ui::Place(Label9, {right, 167, 100, 13}, "Место хранения:");
    ReadOnlyBox(Edit8, right, 183, rightWidth);

    ui::Place(Label10, {8, 207, 100, 13}, "Имя места:");
    ReadOnlyBox(Edit9, 8, 223, 200);
    ui::Place(Label11, {right, 207, 100, 13}, "Расположение:");
    ReadOnlyBox(Edit10, right, 223, rightWidth);
    for (ui::Edit* box : {&Edit4, &Edit7, &Edit8, &Edit10}) box->SetAnchors(ui::akLeft | ui::akTop | ui::akRight);

    ui::Place(Label4, {8, 248, 100, 13}, "Операции прихода/расхода");
    DBGrid2.SetBounds(8, 264, width - 16, height - 272);
    DBGrid2.SetDataSource(&DataSource4);
    DBGrid2.SetAnchors(ui::akLeft | ui::akTop | ui::akRight | ui::akBottom);
    ui::Place(Button2, {width - 83, height - 33, 75, 25}, "OK");
    Button2.OnClick = [this] { Button2Click(); };
    Button2.SetAnchors(ui::akRight | ui::akBottom);
    Button2.Hide();

    OnShow = [this] { FormShow(); };
    OnClose = [this](ui::CloseAction& action) { FormClose(action); };
    FormCreate();
}

void Tinfoform::FormCreate() { PickMode = 0; }

void Tinfoform::ReactDataFromCodeInteract() {
    const int32_t code = Edit1.Text().empty() ? 0 : text::StrToInt(Edit1.Text());

    Reopen(Query1, "SELECT * FROM REACTIV");
    CodeWrapLength = static_cast<uint8_t>(text::IntToStr(Query1.RecordCount()).size() + 1);

    Reopen(Query1, "SELECT * FROM REACTIV WHERE R_code=" + catalogue::IntCondition(code));
    if (Query1.RecordCount() == 0) {
        Label2.SetCaption("Формула:");
        Edit3.Show();
        SetCaption(NeutralCaption);
        Label3.SetCaption("Название:");
        for (ui::Edit* box : {&Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7, &Edit8, &Edit9, &Edit10}) box->Clear();
        ImageList1.GetBitmap(0, WarnICO);
        return;
    }

    Edit2.SetText(Query1.FieldByName(catalogue::field::R_name).AsString());
    Edit3.SetText(Query1.FieldByName(catalogue::field::R_formul).AsString());
    Edit4.SetText(Query1.FieldByName(catalogue::field::R_comment).AsString());
    Edit5.SetText(text::QuantToStr(Query1.FieldByName(catalogue::field::R_year_quant).AsCurrency()));
    Edit6.SetText(text::QuantToStr(Query1.FieldByName(catalogue::field::R_current_quant).AsCurrency()));
    InfoIsEquipment = Query1.FieldByName(catalogue::field::is_equipment).AsBoolean();

    Reopen(Query2, "SELECT * FROM WARNCLASS WHERE R_class=" +
                       catalogue::IntCondition(Query1.FieldByName(catalogue::field::R_class).AsInteger()));
    Edit7.SetText(Query2.FieldByName(catalogue::field::W_text).AsString());

    Reopen(Query3, "SELECT * FROM STORAGE WHERE S_code =" +
                       catalogue::IntCondition(Query1.FieldByName(catalogue::field::S_code).AsInteger()));
    Edit8.SetText(Query3.FieldByName(catalogue::field::S_comment).AsString());
    Edit9.SetText(Query3.FieldByName(catalogue::field::S_name).AsString());
    Edit10.SetText(Query3.FieldByName(catalogue::field::S_place).AsString());

    Reopen(Query4, "SELECT BS_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE WHERE R_code =" +
                       catalogue::IntCondition(code));

    if (InfoIsEquipment) {
        Label2.SetCaption("Предмет является оборудованием.");
        Edit3.Hide();
        SetCaption("Поиск и просмотр информации об оборудовании");
        Label3.SetCaption("Оборудов-е:");
    } else {
        Label2.SetCaption("Формула:");
        Edit3.Show();
        SetCaption("Поиск и просмотр информации о реактиве");
        Label3.SetCaption("Реактив:");
    }
}

void Tinfoform::Edit1KeyUp(uint16_t& Key, ui::ShiftState) {
    ReactDataFromCodeInteract();
    if (Key == ui::VK_ESCAPE) Edit1.Clear();
    const std::string typed = Edit1.Text();
    if (typed.size() == CodeWrapLength) {
        Edit1.SetText(typed.substr(typed.size() - 1));
        Edit1.SetSelStart(1);
        ReactDataFromCodeInteract();
    }
}

void Tinfoform::Button1Click() {
    SearchCaller = 0;
    searchim->Edit1.SetText(Edit2.Text());
    searchim->ShowModal();
}

void Tinfoform::FormShow() {
    CodeWrapLength = 4;
    ApplyTables();
    if (PickMode != 0) ReactDataFromCodeInteract();
}

void Tinfoform::FormClose(ui::CloseAction&) {
    if (PickMode != 0 && OnCodePicked) OnCodePicked(Edit1.Text());
    Label4.Show();
    DBGrid2.Show();
    Button2.Hide();
    PickMode = 0;
}

void Tinfoform::Button2Click() { Close(); }
void Tinfoform::N2Click() { Close(); }
void Tinfoform::N6Click() { StartFormServices::HelpExec(); }
void Tinfoform::N7Click() { StartFormServices::AboutBox(); }

void Tinfoform::ApplyTables() { catalogue::ApplyTables(*this, {1, 2, 3}, Panel1, {&Query1, &Query2, &Query3, &Query4}); }
