#pragma once
// The item information window: looks an item up by its code while the user types it and shows what
// the catalogue holds about it, its danger class and place and its stock movements. The consumption
// report window also opens it as a code picker.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/Query.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/Menus.h"

// 1 while the window serves the consumption report window as a code picker (set by that window
// before it shows this one), else 0; the window's closing sets it back to 0.
extern uint8_t PickMode;
// is_equipment of the item the last successful lookup found.
extern bool InfoIsEquipment;

class Tinfoform : public ui::Form {
public:
    Tinfoform();

    // The code length at which typing in the code box starts over: 4 from each showing, then one more
    // than the number of digits of the item count. One per program; the entry window keeps its own.
    static inline uint8_t CodeWrapLength = 0;

    db::Query Query1;  // items
    db::Query Query2;  // the item's danger class
    db::Query Query3;  // the item's storage place
    db::Query Query4;  // the item's movements
    db::DataSource DataSource1;
    db::DataSource DataSource2;
    db::DataSource DataSource3;
    db::DataSource DataSource4;
    // Image 0: the picture shown while no item has the code.
    ui::ImageList ImageList1{60, 60};

    ui::MainMenu MainMenu1{*this};
    ui::MenuItem N1{MainMenu1, "Файл"};
    ui::MenuItem N3{N1, "Сохранить как..."};
    ui::MenuItem N4{N1, "-"};
    ui::MenuItem N2{N1, "Закрыть"};
    ui::MenuItem N5{MainMenu1, "Справка"};
    ui::MenuItem N6{N5, "Помощь"};
    ui::MenuItem N7{N5, "О программе..."};

    // The working area: every control below; hidden while the catalogue cannot be reached.
    ui::Panel Panel1{*this};
    ui::Label Label1{Panel1};
    ui::Edit Edit1{Panel1};
    ui::Button Button1{Panel1};
    ui::DBImage WarnICO{Panel1};
    ui::Label Label3{Panel1};
    ui::Edit Edit2{Panel1};
    ui::Label Label2{Panel1};
    ui::Edit Edit3{Panel1};
    ui::Label Label5{Panel1};
    ui::Edit Edit4{Panel1};
    ui::Label Label6{Panel1};
    ui::Edit Edit5{Panel1};
    ui::Label Label8{Panel1};
    ui::Edit Edit7{Panel1};
    ui::Label Label7{Panel1};
    ui::Edit Edit6{Panel1};
    ui::Label Label9{Panel1};
    ui::Edit Edit8{Panel1};
    ui::Label Label10{Panel1};
    ui::Edit Edit9{Panel1};
    ui::Label Label11{Panel1};
    ui::Edit Edit10{Panel1};
    ui::Label Label4{Panel1};
    ui::DBGrid DBGrid2{Panel1};
    ui::Button Button2{Panel1};

    // Where the information sheet goes; keeps the name chosen last in the run.
    ui::SaveDialog SaveDialog1;

    // Takes the code box's text when the window closes in pick mode: the consumption report window's
    // code box, given as the windows are created.
    std::function<void(const std::string& code)> OnCodePicked;

    // Looks up the code in Edit1 and fills the window.
    void ReactDataFromCodeInteract();
    // The connect step: gives the queries the alias, or hides the working area with its box.
    void ApplyTables();

    void FormCreate();
    void FormShow();
    void FormClose(ui::CloseAction& Action);
    void Edit1KeyUp(uint16_t& Key, ui::ShiftState Shift);
    void Button1Click();
    void Button2Click();
    void N2Click();
    // "Сохранить как...": the information sheet of the item shown (searchinfoSheet.cpp).
    void N3Click();
    // Writes the sheet of what the boxes show to the file, replacing it, and reports the save.
    void SaveRInfo(const std::string& FileName);
    void N6Click();
    void N7Click();
};

extern Tinfoform* infoform;
