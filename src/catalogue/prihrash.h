#pragma once
// The stock movement entry window: records incoming and outgoing movements one at a time. The item is
// looked up by code and kind after every key in the code box; a stored movement and its stock change
// go to the database together, and a line at the top of the on-screen log says what was done.
#include <cstdint>
#include <string>

#include "platform/db/DataSet.h"
#include "platform/db/Table.h"
#include "platform/text/Regional.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menus.h"

class Tpriras : public ui::Form {
public:
    Tpriras();

    // What the item lookup yields; the defaults stand for "not found".
    struct ReactivData {
        int32_t R_class = 16;  // the no-item picture's row of WARNCLASS
        int64_t R_current_quant = 0;
        int64_t R_year_quant = 0;
        int32_t S_code = 0;
        int RecNo = 0;  // of the item in REACTIV
        std::string R_name;
        std::string R_formul;
        std::string R_comment;
    };

    // The length of the code text at which typing in the code box starts over. One per program, not
    // per window instance; the information window keeps its own.
    static inline uint8_t CodeWrapLength = 4;

    // The datasets come first, so the picture control that follows Table4 goes before them.
    db::Table Table1;  // BALANSE
    db::Table Table2;  // REACTIV
    db::Table Table3;  // STORAGE
    db::Table Table4;  // WARNCLASS
    db::DataSource DataSource4;

    ui::MainMenu MainMenu1{*this};
    ui::MenuItem N1{MainMenu1, "Файл"};
    ui::MenuItem N2{N1, "Закрыть"};
    ui::MenuItem N3{MainMenu1, "Операция"};
    ui::MenuItem N5{N3, "Расход"};
    ui::MenuItem N4{N3, "Приход"};
    ui::MenuItem N6{MainMenu1, "Справка"};
    ui::MenuItem N7{N6, "Помощь"};
    ui::MenuItem N8{N6, "О программе..."};

    ui::GroupBox GroupBox1{*this};
    ui::Label Label12{GroupBox1};
    ui::RadioButton RadioButton1{GroupBox1};
    ui::RadioButton RadioButton2{GroupBox1};
    ui::Label Label6{GroupBox1};
    ui::Label Label7{GroupBox1};
    ui::Label Label2{GroupBox1};
    ui::ComboBox ComboBox1{GroupBox1};
    ui::Label Label1{GroupBox1};
    ui::Edit Edit1{GroupBox1};
    ui::SpeedButton SpeedButton1{GroupBox1};
    ui::Label Label3{GroupBox1};
    ui::Memo Memo1{GroupBox1};
    ui::DBImage WarnICO{GroupBox1};
    ui::Label Label9{GroupBox1};
    ui::Edit Edit4{GroupBox1};
    ui::Label Label4{GroupBox1};
    ui::Edit Edit3{GroupBox1};
    ui::Label Label5{GroupBox1};
    ui::DateTimePicker DateTimePicker1{GroupBox1};
    ui::Label Label10{GroupBox1};
    ui::Edit Edit2{GroupBox1};
    ui::Button Button1{GroupBox1};
    ui::Label Label11{GroupBox1};
    ui::Label Label8{GroupBox1};
    ui::Memo Memo2{GroupBox1};

    // The connect step: names and opens the four tables, then prepares the next movement.
    void ApplyTables();
    // The next movement's number, the code history, the inputs cleared, the no-item picture.
    void InitNewRec();
    // The last REACTIV row, by record number, whose code and kind both match.
    ReactivData ReactivFromCode(int32_t code, bool isEquipment);
    // Looks up the code in ComboBox1 under the chosen kind and shows the item. The search dialog
    // calls it after writing the picked code into ComboBox1.
    void ReactDataFromCodeInteract();
    // Stores one movement and its stock change together and logs it; false when no item of the
    // code and kind exists any more (nothing is stored then).
    bool IOInput(bool isInput, int32_t code, int64_t quant, text::TDateTime date, const std::string& note,
                 bool isReagent);

    void FormShow();
    void Button1Click();
    void ComboBox1KeyUp(uint16_t& Key, ui::ShiftState Shift);
    void ComboBox1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void N4Click();
    void N5Click();
    void SpeedButton1Click();
    void Edit1KeyUp(uint16_t& Key, ui::ShiftState Shift);
    void N2Click();
    void N7Click();
    void N8Click();

private:
    void SetKindCaptions(bool isReagent);
    void SetDirection(bool isInput);
    void OpenSearch();
};

extern Tpriras* priras;
