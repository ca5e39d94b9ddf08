/*
 * Runs the window that records one stock movement at a time. The constructor lays out and wires
 * the controls. FormShow connects the four tables, and only after that can lookups and storing
 * work. Every key or click in the code box and every kind switch goes through
 * ReactDataFromCodeInteract. That method reads the matching REACTIV row and moves WARNCLASS and
 * STORAGE to it, which changes the picture and the storage text. The store button checks the
 * inputs and hands one movement to IOInput, which logs it and then resets the inputs through
 * InitNewRec. CodeWrapLength and the search dialog's globals are shared with other windows.
 */
#include "catalogue/prihrash.h"

#include <exception>
#include <initializer_list>
#include <optional>

#include "access/Services.h"
#include "catalogue/ApplyTables.h"
#include "catalogue/CatalogueTables.h"
#include "catalogue/searchreactiv.h"
#include "platform/os/Os.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Layout.h"

Tpriras* priras = nullptr;

namespace {

// Background colours of the quantity box, which mark the direction: SetDirection picks one of
// them, and the window starts in outgoing mode.
constexpr ui::Color IncomingColor = ui::RGB(0xC7, 0xF1, 0xCC);
constexpr ui::Color OutgoingColor = ui::RGB(0xF2, 0xC6, 0xC9);

}  // namespace

Tpriras::Tpriras() {
    SetCaption("Ввод сведений о приходе или расходе");
    SetPosition(ui::Position::ScreenCenter);
    SetBounds(Left(), Top(), 473, 504);

    N2.SetShortCut("Alt+X");
    // Both direction items share radio group 1, and auto-check checks whichever one is clicked.
    // IOInput takes the direction from N4.Checked(). N5 starts checked and disabled because
    // outgoing is the starting mode, and SetDirection keeps the active mode's item disabled.
    for (ui::MenuItem* item : {&N5, &N4}) {
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
        item->SetAutoCheck(true);
    }
    N5.SetShortCut("Ctrl+O");
    N5.SetChecked(true);
    N5.SetEnabled(false);
    N4.SetShortCut("Ctrl+I");
    N7.SetShortCut("F1");

    // The working area fills the window down to a margin, and the log takes what the frame leaves.
    ui::Place(GroupBox1, {8, 4, 449, ClientHeight() - 12}, "Сведения о расходе");
    // Anchored at the bottom, the box grows with the window, and so does the log anchored the same
    // way inside it.
    GroupBox1.SetAnchors(ui::akLeft | ui::akTop | ui::akBottom);
    // FormShow shows it again after the tables are connected.
    GroupBox1.Hide();

    ui::Place(Label12, 12, 22, "*Тип предмета:").SetFontStyle(ui::fsBold);
    ui::Place(RadioButton1, {112, 20, 130, 17}, "химический реактив");
    RadioButton1.SetChecked(true);
    ui::Place(RadioButton2, {248, 20, 130, 17}, "лаб. оборудование");
    ui::Place(Label6, 390, 22, "№").SetFontStyle(ui::fsItalic);
    ui::Place(Label7, 404, 22, "0").SetFontStyle(ui::fsItalic);

    ui::Place(Label2, 12, 48, "*Код реактива").SetFontStyle(ui::fsBold);
    ComboBox1.SetBounds(12, 64, 97, 21);
    // Caps a pasted code at six characters; while typing, CodeWrapLength restarts the text sooner.
    ComboBox1.SetMaxLength(6);
    ComboBox1.SetText("0");
    ui::Place(Label1, 120, 48, "Поиск кода по названию...");
    Edit1.SetBounds(120, 64, 289, 21);
    Edit1.SetMaxLength(31);
    Edit1.SetReadOnly(true);
    Edit1.SetColor(ui::cl3DLight);
    ui::Place(SpeedButton1, {414, 64, 23, 21}, "...");
    SpeedButton1.SetHint("Обзор списка реактивов");

    ui::Place(Label3, 12, 92, "Описание/примечание к реактиву");
    Memo1.SetBounds(12, 108, 359, 60);
    Memo1.SetReadOnly(true);
    Memo1.SetScrollBars(ui::Memo::ScrollBars::Vertical);
    Memo1.SetColor(ui::cl3DLight);
    // The picture shows the W_ico field of Table4's current record through DataSource4, so each
    // Table4.SetRecNo changes the picture.
    WarnICO.SetBounds(377, 108, 60, 60);
    WarnICO.SetStretch(true);
    DataSource4.SetDataSet(&Table4);
    WarnICO.SetDataSource(&DataSource4);
    WarnICO.SetDataField(catalogue::field::W_ico);

    ui::Place(Label9, 12, 174, "Место для хранения этого реактива");
    Edit4.SetBounds(12, 190, 425, 21);
    Edit4.SetReadOnly(true);
    Edit4.SetColor(ui::cl3DLight);

    ui::Place(Label4, 12, 218, "*Количество, грамм").SetFontStyle(ui::fsBold);
    Edit3.SetBounds(12, 234, 121, 21);
    Edit3.SetMaxLength(6);
    Edit3.SetColor(OutgoingColor);
    ui::Place(Label5, 144, 218, "*Дата").SetFontStyle(ui::fsBold);
    DateTimePicker1.SetBounds(144, 234, 121, 21);
    ui::Place(Button1, {312, 230, 125, 27}, "Расход !");

    ui::Place(Label10, 12, 262, "Описание операции, примечания");
    Edit2.SetBounds(12, 278, 425, 21);
    Edit2.SetMaxLength(63);
    ui::Place(Label11, 12, 304, "* - обязательное поле");
    Label11.SetFontColor(ui::clGray);

    ui::Place(Label8, 12, 324, "Лог текущих операций");
    Label8.SetFontColor(ui::clGray);
    // Leaves 12 pixels under the log. For example, a box height of 440 gives a log 88 high,
    // running from 340 to 428.
    Memo2.SetBounds(12, 340, 425, GroupBox1.Height() - 352);
    Memo2.SetAnchors(ui::akLeft | ui::akTop | ui::akBottom);
    Memo2.SetReadOnly(true);
    Memo2.SetWordWrap(false);
    Memo2.SetScrollBars(ui::Memo::ScrollBars::Vertical);
    Memo2.SetColor(ui::cl3DLight);

    // The code box first: the window opens ready for a code to be typed.
    int order = 0;
    for (ui::Control* control : std::initializer_list<ui::Control*>{&ComboBox1, &Edit1, &SpeedButton1, &Edit4, &Edit3,
                                                                   &DateTimePicker1, &Button1, &Edit2, &RadioButton1,
                                                                   &RadioButton2})
        control->SetTabOrder(order++);

    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    ComboBox1.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { ComboBox1KeyUp(key, shift); };
    ComboBox1.OnClick = [this] { ComboBox1Click(); };
    RadioButton1.OnClick = [this] { RadioButton1Click(); };
    RadioButton2.OnClick = [this] { RadioButton2Click(); };
    N4.OnClick = [this] { N4Click(); };
    N5.OnClick = [this] { N5Click(); };
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    Edit1.OnKeyUp = [this](uint16_t& key, ui::ShiftState shift) { Edit1KeyUp(key, shift); };
    N2.OnClick = [this] { N2Click(); };
    N7.OnClick = [this] { N7Click(); };
    N8.OnClick = [this] { N8Click(); };
}

void Tpriras::FormShow() {
    // Four holds until the first lookup works out the real wrap length from the item count.
    CodeWrapLength = 4;
    GroupBox1.Show();
    ApplyTables();
    const text::TDateTime now = os::Now();
    DateTimePicker1.SetDate(text::DateOf(now));
    // Every movement stored during this showing keeps this time of day.
    DateTimePicker1.SetTime(now - text::DateOf(now));
}

void Tpriras::ApplyTables() {
    // The four tables must be named and opened before InitNewRec runs, because it counts Table1
    // and moves Table4.
    catalogue::ApplyTables(*this, {2, 3}, GroupBox1, {&Table1, &Table2, &Table3, &Table4}, [this] {
        Table1.SetTableName(catalogue::BALANSE_DB);
        Table2.SetTableName(catalogue::REACTIV_DB);
        Table3.SetTableName(catalogue::STORAGE_DB);
        Table4.SetTableName(catalogue::WARNCLASS_DB);
        Table1.Open();
        Table2.Open();
        Table3.Open();
        Table4.Open();
        InitNewRec();
    });
}

void Tpriras::InitNewRec() {
    // Shows the number the next movement would get: with 41 BALANSE records it shows 42.
    // StoreMovement counts the stored number itself.
    Label7.SetCaption(text::IntToStr(Table1.RecordCount() + 1));
    // Puts the current code at the top of the history unless it is already there. The first call
    // finds the starting "0" and adds it too.
    if (ComboBox1.Items().IndexOf(ComboBox1.Text()) < 0) ComboBox1.Items().Insert(0, ComboBox1.Text());
    ComboBox1.SetText("0");
    Edit1.Clear();
    Edit3.Clear();
    Edit2.Clear();
    Edit4.Clear();
    Edit4.SetHint("");
    Memo1.Clear();
    Memo1.SetHint("");
    WarnICO.SetHint("");
    // Shows the no-item picture until a lookup finds an item.
    Table4.SetRecNo(catalogue::NoItemClass);
}

Tpriras::ReactivData Tpriras::ReactivFromCode(int32_t code, bool isEquipment) {
    namespace field = catalogue::field;
    ReactivData item;
    const int count = Table2.RecordCount();
    // One more than the item count's digit count: 250 items give "250", and the wrap length
    // becomes 4, so codes stay within three digits.
    CodeWrapLength = static_cast<uint8_t>(1 + text::IntToStr(count).size());
    // A text that cannot be read leaves what the item had.
    const auto readText = [this](const char* name, std::string& into) {
        try {
            into = Table2.FieldByName(name).AsString();
        } catch (...) {
        }
    };
    // The last row whose code and kind match; the engine finds it through the code's index instead of
    // a walk over every record. A row without a code or kind reads as 0 or false, as a field does.
    const std::string condition = (code == 0 ? "(R_code=0 OR R_code IS NULL)" : "R_code=" + catalogue::IntCondition(code)) +
                                  " AND IFNULL(is_equipment,0)=" + catalogue::BoolCondition(isEquipment);
    // A record number of 0 or less means no match, and the item keeps its "not found" defaults.
    // The numeric fields are read outside any try, so a failure there reaches the caller.
    if (const int recNo = Table2.FindLastRecNo(condition); recNo > 0) {
        Table2.SetRecNo(recNo);
        item.R_class = Table2.FieldByName(field::R_class).AsInteger();
        item.R_current_quant = Table2.FieldByName(field::R_current_quant).AsCurrency();
        item.R_year_quant = Table2.FieldByName(field::R_year_quant).AsCurrency();
        item.S_code = Table2.FieldByName(field::S_code).AsInteger();
        item.RecNo = Table2.RecNo();
        readText(field::R_name, item.R_name);
        readText(field::R_formul, item.R_formul);
        readText(field::R_comment, item.R_comment);
    }
    // The table ends on its last record, where a walk over it would have left it.
    Table2.SetRecNo(count);
    return item;
}

void Tpriras::ReactDataFromCodeInteract() {
    const bool isEquipment = RadioButton2.Checked();
    // An empty box is read as code 0, so StrToInt always gets digits.
    if (ComboBox1.Text().empty()) ComboBox1.SetText("0");
    const ReactivData item = ReactivFromCode(text::StrToInt(ComboBox1.Text()), isEquipment);
    Memo1.SetText(item.R_comment);
    Memo1.SetHint(item.R_formul);
    Edit1.SetText(item.R_name);
    // Moves WARNCLASS even when nothing is found, so the default class brings back the no-item
    // picture.
    Table4.SetRecNo(item.R_class);
    if (item.S_code != 0) {
        WarnICO.SetHint(Table4.FieldByName(catalogue::field::W_text).AsString());
        // STORAGE is positioned by record number, taking the item's S_code as that number. With
        // S_code 0 the storage text and the picture hint are cleared instead.
        Table3.SetRecNo(item.S_code);
        Edit4.SetText(Table3.FieldByName(catalogue::field::S_name).AsString());
        Edit4.SetHint(Table3.FieldByName(catalogue::field::S_place).AsString());
    } else {
        Edit4.Clear();
        Edit4.SetHint("");
        WarnICO.SetHint("");
    }
}

void Tpriras::ComboBox1KeyUp(uint16_t& Key, ui::ShiftState) {
    // The lookup uses the text as it stands after the key. Escape empties the box only after that,
    // so the next lookup reads it as code 0.
    ReactDataFromCodeInteract();
    if (Key == ui::VK_ESCAPE) ComboBox1.SetText("");
    // A code never gets more digits than the item count has: typing starts over at its last key.
    const std::string typed = ComboBox1.Text();
    // The wrap triggers only at exactly the wrap length. With length 4, typing "1234" leaves "4"
    // with the caret after it, and the item is looked up again.
    if (typed.size() == CodeWrapLength) {
        ComboBox1.SetText(typed.substr(typed.size() - 1));
        ComboBox1.SetSelStart(1);
        ReactDataFromCodeInteract();
    }
}

void Tpriras::ComboBox1Click() { ReactDataFromCodeInteract(); }

void Tpriras::SetKindCaptions(bool isReagent) {
    Label2.SetCaption(isReagent ? "*Код реактива" : "*Код оборуд-я");
    Label3.SetCaption(isReagent ? "Описание/примечание к реактиву" : "Описание/примечание к оборудованию");
    Label9.SetCaption(isReagent ? "Место для хранения этого реактива" : "Место для хранения этого оборудования");
    Label4.SetCaption(isReagent ? "*Количество, грамм" : "*Количество, штук");
}

void Tpriras::RadioButton1Click() {
    // Does nothing unless reagent is the checked kind.
    if (!RadioButton1.Checked()) return;
    SetKindCaptions(true);
    ReactDataFromCodeInteract();
}

void Tpriras::RadioButton2Click() {
    SetKindCaptions(false);
    ReactDataFromCodeInteract();
}

void Tpriras::SetDirection(bool isInput) {
    // Disables the menu item for the mode now active, so only the other mode can be picked.
    N4.SetEnabled(!isInput);
    N5.SetEnabled(isInput);
    GroupBox1.SetCaption(isInput ? "Сведения о приходе" : "Сведения о расходе");
    Button1.SetCaption(isInput ? "Приход !" : "Расход !");
    Edit3.SetColor(isInput ? IncomingColor : OutgoingColor);
}

void Tpriras::N4Click() { SetDirection(true); }
void Tpriras::N5Click() { SetDirection(false); }

void Tpriras::OpenSearch() {
    // Sets SearchCaller to 1 and copies the name into the search dialog's box. The dialog writes a
    // picked code back into ComboBox1 and runs ReactDataFromCodeInteract.
    SearchCaller = 1;
    searchim->Edit1.SetText(Edit1.Text());
}

void Tpriras::SpeedButton1Click() {
    OpenSearch();
    searchim->ShowModal();
}

void Tpriras::Edit1KeyUp(uint16_t& Key, ui::ShiftState) {
    OpenSearch();
    // Every key syncs the dialog's text, but only Enter opens the dialog.
    if (Key == ui::VK_RETURN) searchim->ShowModal();
}

void Tpriras::Button1Click() {
    constexpr char NotFound[] = "Запись с подобным кодом не найдена. Попробуйте уточнить введенные данные.";
    // An empty name means the last lookup found nothing, so this check comes before the
    // required-field check.
    if (Edit1.Text().empty()) {
        ui::MessageBox(this, NotFound, "Внимание", ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    if (ComboBox1.Text() == "0" || Edit3.Text().empty()) {
        ui::MessageBox(this, "Не заполнены обязательные поля, ввод невозможен!", "Внимание",
                       ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    try {
        const int32_t code = text::StrToInt(ComboBox1.Text());
        const bool isReagent = RadioButton1.Checked();
        // Reagent grams parse as a quantity. Equipment pieces parse as an integer and are scaled
        // by QuantScale, so both kinds are stored in the same fixed-point units; for example, "3"
        // pieces become 3 × QuantScale.
        const int64_t quant =
            isReagent ? text::StrToQuant(Edit3.Text()) : int64_t{text::StrToInt(Edit3.Text())} * text::QuantScale;
        // When nothing is stored, the inputs stay as typed so the user can correct them. Only a
        // stored movement resets them through InitNewRec.
        if (!IOInput(N4.Checked(), code, quant, DateTimePicker1.DateTime(), Edit2.Text(), isReagent)) {
            ui::MessageBox(this, NotFound, "Внимание", ui::MB_OK | ui::MB_ICONWARNING);
            return;
        }
        InitNewRec();
    } catch (const std::exception& e) {
        // The failure at hand, not whatever some earlier system call left in errno.
        ui::MessageBox(this, std::string("Ошибка добавления записи: ") + e.what(), "Ошибка",
                       ui::MB_OK | ui::MB_ICONERROR);
    }
}

bool Tpriras::IOInput(bool isInput, int32_t code, int64_t quant, text::TDateTime date, const std::string& note,
                      bool isReagent) {
    catalogue::Movement movement;
    // The store finds its item by the same rule as ReactivFromCode: the last row with a matching
    // code and kind.
    movement.rule = catalogue::ItemRule::CodeAndKindLastRow;
    movement.code = code;
    movement.isEquipment = !isReagent;
    movement.isInput = isInput;
    movement.quantity = quant;
    movement.date = date;
    movement.comment = note;
    // The movement and the stock change in one transaction, its number counted inside it.
    const std::optional<catalogue::StoredMovement> stored = catalogue::StoreMovement(Table1.DatabaseName(), movement);
    // No stored result means no matching item: nothing goes to the log and the caller shows the
    // not-found message.
    if (!stored) return false;
    const std::string unit = isReagent ? "гр" : "шт";
    // Inserting at index 0 keeps the newest line on top. Each line gives the direction, the stored
    // number, the quantity with its unit, the name, the code and the new stock.
    Memo2.Lines().Insert(0, std::string(isInput ? "Приход" : "Расход") + " (" + text::IntToStr(stored->number) +
                                "): " + text::QuantToStr(quant) + unit + " " + stored->name +
                                " (код:" + text::IntToStr(code) + "), (всего стало " +
                                text::QuantToStr(stored->newStock) + unit + ")");
    return true;
}

void Tpriras::N2Click() { Close(); }
void Tpriras::N7Click() { StartFormServices::HelpExec(); }
void Tpriras::N8Click() { StartFormServices::AboutBox(); }
