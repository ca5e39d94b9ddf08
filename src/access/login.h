#pragma once
// The login dialog: shown modally by the main window at start-up, on re-login and on every restore
// from the tray. It lays itself out by the access type, hands the name and password to the login
// decision when the user confirms, keeps the result in AuthECode and reports it in a box; an error
// result keeps it open for another attempt. Every attempt to close it enables the main window's
// three groups.
#include <cstdint>
#include <functional>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"
#include "platform/ui/Types.h"

class Tformlogin : public ui::Form {
public:
    Tformlogin();

    ui::Image Image1{*this};
    ui::Label Label3{*this};
    ui::Label Label1{*this};
    ui::Panel Panel1{*this};
    ui::Image Image2{Panel1};
    // The user name; kept from one login to the next (the information sheet names the requester by it).
    ui::Edit Edit1{*this};
    ui::Panel Panel2{*this};
    ui::Panel Panel3{*this};
    ui::Panel Panel4{*this};
    ui::Panel Panel5{*this};
    ui::Panel Panel6{*this};
    ui::Label Label2{*this};
    ui::Edit Edit2{*this};
    ui::Button Button1{*this};
    ui::Button Button2{*this};
    ui::Timer Timer1{300, false};  // the auto-accept tick of the layout without authorization

    // True once the user confirmed (OK, Enter) or the tick fired; only then does closing ask the
    // login decision. False at every show.
    bool LoginConfirmed = false;

    // What the main window gives the dialog as the windows are created: the state of its re-login
    // button, set at every showing (off in the layout without authorization), and the enabling of its
    // three groups, at every attempt to close.
    std::function<void(bool enabled)> OnReloginEnabled;
    std::function<void()> OnCloseAttempt;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Edit1KeyUp(uint16_t& Key, ui::ShiftState Shift);
    void Timer1Timer();
    void FormCloseQuery(bool& CanClose);

private:
    void ShowNoAuthMode();
    void ShowPasswordMode();
    void ShowDomainMode();
};

extern Tformlogin* formlogin;
