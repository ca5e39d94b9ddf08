#pragma once
// The settings dialog: access type, database alias, web server port and switches, start-up options.
// Every control writes its setting the moment it changes; only "Закрыть" closes the dialog. The form
// also carries the hidden text stores of the static web pages and the settings template.
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "settings/SettingsStore.h"
#include "web/HtmlStorage.h"

class Tconfig : public ui::Form, public HtmlStorage {
public:
    Tconfig();

    // The template of a new settings file.
    static const std::vector<std::string>& DefaultIniStorage() { return SettingsStore::DefaultIniStorage(); }

    ui::GroupBox GroupBox1{*this};
    ui::RadioButton RadioButton1{GroupBox1};
    ui::RadioButton RadioButton2{GroupBox1};
    ui::SpeedButton SpeedButton1{GroupBox1};
    ui::RadioButton RadioButton3{GroupBox1};
    ui::SpeedButton SpeedButton2{GroupBox1};
    ui::GroupBox GroupBox2{*this};
    ui::Label Label1{GroupBox2};
    ui::ComboBox ComboBox1{GroupBox2, ui::ComboBox::Style::DropDownList};
    ui::SpeedButton SpeedButton4{GroupBox2};
    ui::Label Label2{GroupBox2};
    ui::Edit Edit1{GroupBox2};
    ui::SpeedButton SpeedButton3{GroupBox2};
    ui::GroupBox GroupBox3{*this};
    ui::Label Label3{GroupBox3};
    ui::Edit Edit2{GroupBox3};
    ui::SpeedButton SpeedButton5{GroupBox3};
    ui::CheckBox CheckBox1{GroupBox3};
    ui::Label Label4{GroupBox3};
    ui::CheckBox CheckBox2{GroupBox3};
    ui::CheckBox CheckBox3{*this};
    ui::CheckBox CheckBox4{*this};
    ui::Button Button1{*this};

    void FormShow();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void Label4Click();
    void Button1Click();

private:
    void ShowPortCaption();
};

extern Tconfig* config;
