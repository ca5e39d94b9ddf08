/*
 * Builds the item information window and fills it from four queries each time the code box
 * changes. First comes the item by its code, then its danger class and storage place by the item's
 * own keys, then its movements for the grid. The lookup also counts the items to decide when
 * typing in the code box starts over, and it relabels the window for equipment or reagent. The
 * name search dialog and pick mode both feed codes into the same lookup. When the window closes,
 * pick mode is dropped and the code is handed on.
 */
#include "catalogue/searchinfo.h"

#include <string>

#include "access/Services.h"
#include "catalogue/ApplyTables.h"
#include "catalogue/CatalogueTables.h"
#include "catalogue/Pictures.h"
#include "catalogue/searchreactiv.h"
#include "platform/text/Regional.h"
#include "platform/ui/Layout.h"

// The search dialog writes chosen codes into this window's code box through this pointer.
Tinfoform* infoform = nullptr;
// Cleared at creation and at every close, so pick mode lasts for one showing only.
uint8_t PickMode = 0;
// Read by the sheet writer, so a saved sheet labels the item as the last successful lookup found
// it. A lookup that finds nothing leaves it as it was.
bool InfoIsEquipment = false;

namespace {

// Shown at creation and whenever a lookup finds no item, when the window cannot tell which kind of
// item it shows.
constexpr char NeutralCaption[] = "Поиск и просмотр информации о реактиве/оборудовании";

// Closes the query and opens it on a new statement.
void Reopen(db::Query& query, const std::string& sql) {
    // Closing first drops the previous result, and Open then runs the new statement, so afterwards
    // the query holds only the new rows.
    query.Close();
    query.SQL.Clear();
    query.SQL.Add(sql);
    query.Open();
}

}  // namespace

Tinfoform::Tinfoform() {
    SetCaption(NeutralCaption);
    SetBorderStyle(ui::BorderStyle::Sizeable);
    SetPosition(ui::Position::MainFormCenter);
    SetBounds(Left(), Top(), 435, 430);

    N3.SetShortCut("Ctrl+S");
    N3.OnClick = [this] { N3Click(); };
    // Filter index 1 selects the first filter, .doc, which matches the default extension.
    SaveDialog1.SetDefaultExt("doc");
    SaveDialog1.SetFilter("MSO HTML document (*.doc)|*.doc|MSO HTML document (*.htm)|*.htm");
    SaveDialog1.SetFilterIndex(1);
    N2.SetShortCut("Alt+X");
    N2.OnClick = [this] { N2Click(); };
    N6.SetShortCut("F1");
    N6.OnClick = [this] { N6Click(); };
    N7.OnClick = [this] { N7Click(); };

    // Each data source shows one query. Below, the picture is bound to DataSource2 and the
    // movements grid to DataSource4.
    DataSource1.SetDataSet(&Query1);
    DataSource2.SetDataSet(&Query2);
    DataSource3.SetDataSet(&Query3);
    DataSource4.SetDataSet(&Query4);
    // Image 0 is put into the picture box when a code matches no item.
    ImageList1.Add(pictures::NotFound);

    Panel1.SetAlign(ui::Align::Client);
    Panel1.SetBevelOuter(ui::Panel::Bevel::None);
    // These are read once the panel fills the 435-wide window; every position below is computed
    // from them, and anchors take over on later resizes.
    const int width = Panel1.Width();
    const int height = Panel1.Height();
    const int right = 216;  // the right column
    // For example, a panel 427 wide gives the right column's boxes 427 - 216 - 8 = 203, leaving an
    // 8-pixel margin.
    const int rightWidth = width - right - 8;

    ui::Place(Label1, {8, 8, 100, 13}, "Код предмета:");
    Edit1.SetBounds(8, 24, 97, 21);
    // Six characters at most, though Edit1KeyUp restarts the text once it reaches CodeWrapLength.
    Edit1.SetMaxLength(6);
    Edit1.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit1KeyUp(key, shift); };
    ui::Place(Button1, {112, 22, 75, 25}, "Обзор...");
    Button1.OnClick = [this] { Button1Click(); };
    // Sits in the top right corner and moves with the right edge; stretching makes any icon fill
    // 60 by 60.
    WarnICO.SetBounds(width - 68, 4, 60, 60);
    WarnICO.SetStretch(true);
    WarnICO.SetDataSource(&DataSource2);
    WarnICO.SetDataField(catalogue::field::W_ico);
    WarnICO.SetAnchors(ui::akTop | ui::akRight);

    // What the catalogue holds: read-only boxes, each under its caption; the name and the right column
    // widen with the window.
    struct Field {
        ui::Label& label;
        const char* caption;
        ui::Edit& box;
        int left;
        int top;
        int width;
        bool widens;
    };
    const Field fields[] = {
        {Label3, "Название:", Edit2, 8, 47, width - 84, true},
        {Label2, "Формула:", Edit3, 8, 87, 200, false},
        {Label5, "Примечание:", Edit4, right, 87, rightWidth, true},
        {Label6, "Расход/год:", Edit5, 8, 127, 200, false},
        {Label8, "Вид опасности:", Edit7, right, 127, rightWidth, true},
        {Label7, "Количество:", Edit6, 8, 167, 200, false},
        {Label9, "Место хранения:", Edit8, right, 167, rightWidth, true},
        {Label10, "Имя места:", Edit9, 8, 207, 200, false},
        {Label11, "Расположение:", Edit10, right, 207, rightWidth, true},
    };
    // Each caption sits at its field's top and its box 16 pixels below. The boxes are read-only
    // and skipped by Tab, since only lookups fill them.
    for (const Field& field : fields) {
        ui::Place(field.label, {field.left, field.top, 100, 13}, field.caption);
        field.box.SetBounds(field.left, field.top + 16, field.width, 21);
        field.box.SetReadOnly(true);
        field.box.SetTabStop(false);
        field.box.SetColor(ui::cl3DLight);
        if (field.widens) field.box.SetAnchors(ui::akLeft | ui::akTop | ui::akRight);
    }

    ui::Place(Label4, {8, 248, 100, 13}, "Операции прихода/расхода");
    // The grid takes the rest of the panel under its caption, ending 8 pixels above the bottom,
    // and grows in both directions.
    DBGrid2.SetBounds(8, 264, width - 16, height - 272);
    DBGrid2.SetDataSource(&DataSource4);
    DBGrid2.SetAnchors(ui::akLeft | ui::akTop | ui::akRight | ui::akBottom);
    // Hidden here and again at each close; its only action is closing the window.
    ui::Place(Button2, {width - 83, height - 33, 75, 25}, "OK");
    Button2.OnClick = [this] { Button2Click(); };
    Button2.SetAnchors(ui::akRight | ui::akBottom);
    Button2.Hide();
    // Wide enough for the whole caption in a window manager's title bar; the anchored boxes follow.
    SetBounds(Left(), Top(), 500, Height());

    OnShow = [this] { FormShow(); };
    OnClose = [this](ui::CloseAction& action) { FormClose(action); };
    // Clears PickMode as the window is built.
    FormCreate();
}

void Tinfoform::FormCreate() { PickMode = 0; }

void Tinfoform::ReactDataFromCodeInteract() {
    // An empty box looks up code 0 instead of being parsed.
    const int32_t code = Edit1.Text().empty() ? 0 : text::StrToInt(Edit1.Text());

    // The engine counts the items; no row of them is read.
    Reopen(Query1, "SELECT count(*) FROM REACTIV");
    // For example, 250 items give "250", three digits, so the code box starts over at its fourth
    // character; 9 items give 2.
    CodeWrapLength = static_cast<uint8_t>(text::IntToStr(Query1.Fields(0).AsInteger()).size() + 1);

    // Every later query depends on this lookup; no row means no item has the code.
    Reopen(Query1, "SELECT * FROM REACTIV WHERE R_code=" + catalogue::IntCondition(code));
    // When no item matches, the window goes back to the neutral labels, every box is emptied and
    // the not-found picture is shown. Query2 to Query4 stay as the last lookup opened them.
    if (Query1.RecordCount() == 0) {
        Label2.SetCaption("Формула:");
        Edit3.Show();
        SetCaption(NeutralCaption);
        Label3.SetCaption("Название:");
        for (ui::Edit* box : {&Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7, &Edit8, &Edit9, &Edit10}) box->Clear();
        ImageList1.GetBitmap(0, WarnICO);
        return;
    }

    // Filled from the item's row. The quantities are currency values turned into text by
    // QuantToStr.
    Edit2.SetText(Query1.FieldByName(catalogue::field::R_name).AsString());
    Edit3.SetText(Query1.FieldByName(catalogue::field::R_formul).AsString());
    Edit4.SetText(Query1.FieldByName(catalogue::field::R_comment).AsString());
    Edit5.SetText(text::QuantToStr(Query1.FieldByName(catalogue::field::R_year_quant).AsCurrency()));
    Edit6.SetText(text::QuantToStr(Query1.FieldByName(catalogue::field::R_current_quant).AsCurrency()));
    InfoIsEquipment = Query1.FieldByName(catalogue::field::is_equipment).AsBoolean();

    // The danger class is found through the item's R_class, so Query1's row must be read first.
    // Its W_ico field feeds the picture through DataSource2.
    Reopen(Query2, "SELECT * FROM WARNCLASS WHERE R_class=" +
                       catalogue::IntCondition(Query1.FieldByName(catalogue::field::R_class).AsInteger()));
    Edit7.SetText(Query2.FieldByName(catalogue::field::W_text).AsString());

    // The storage place is found by the item's S_code; its comment, name and location fill the
    // right and lower boxes.
    Reopen(Query3, "SELECT * FROM STORAGE WHERE S_code =" +
                       catalogue::IntCondition(Query1.FieldByName(catalogue::field::S_code).AsInteger()));
    Edit8.SetText(Query3.FieldByName(catalogue::field::S_comment).AsString());
    Edit9.SetText(Query3.FieldByName(catalogue::field::S_name).AsString());
    Edit10.SetText(Query3.FieldByName(catalogue::field::S_place).AsString());

    // Movements of the typed code, shown in the grid through DataSource4. The saved sheet does not
    // use them.
    Reopen(Query4, "SELECT BS_code,BS_isinput,BS_ioquant,BS_date,BS_comment FROM BALANSE WHERE R_code =" +
                       catalogue::IntCondition(code));

    // The labels follow the item's kind once every box is filled. Equipment has no formula, so its
    // box is hidden.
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
    // Every key release triggers a lookup. The lookup runs before Escape clears the box, so after
    // Escape the window still shows the old item until the next key.
    ReactDataFromCodeInteract();
    if (Key == ui::VK_ESCAPE) Edit1.Clear();
    const std::string typed = Edit1.Text();
    // Reaching the wrap length starts a new code from the last key typed. With a wrap of 4, typing
    // 1234 leaves 4 with the caret after it, and 4 is looked up.
    if (typed.size() == CodeWrapLength) {
        Edit1.SetText(typed.substr(typed.size() - 1));
        Edit1.SetSelStart(1);
        ReactDataFromCodeInteract();
    }
}

void Tinfoform::Button1Click() {
    // 0 tells the dialog to hand its choice back to this window, and the current name seeds its
    // search text.
    SearchCaller = 0;
    searchim->Edit1.SetText(Edit2.Text());
    searchim->ShowModal();
}

void Tinfoform::FormShow() {
    // Each showing starts from a wrap of 4 until a lookup measures the item count.
    CodeWrapLength = 4;
    ApplyTables();
    // In pick mode the code already in the box is looked up at once; otherwise the window waits
    // for typing.
    if (PickMode != 0) ReactDataFromCodeInteract();
}

void Tinfoform::FormClose(ui::CloseAction&) {
    // The handler gets the code as typed, even when it matched no item.
    if (PickMode != 0 && OnCodePicked) OnCodePicked(Edit1.Text());
    // Shows the movements caption and grid and hides OK, the layout used outside pick mode.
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
