#pragma once
// The splash window: the application's main form, shown while the program starts. It acts on the
// command-line options "-showhelp" and "-setautohide", animates its labels, then shows the main
// window and hides itself.
#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

class Tsplash : public ui::Form {
public:
    Tsplash();

    ui::Image Image1{*this};
    ui::Label Label1{*this};
    ui::Label Label2{*this};
    ui::Label Label3{*this};
    ui::Label Label4{*this};
    ui::Image Image2{*this};
    ui::Image Image3{*this};
    ui::Image Image4{*this};
    ui::Image Image5{*this};
    ui::Timer Timer1{2400, true};  // the end of the splash
    ui::Timer Timer2{25, true};    // the animation

    void FormCreate();
    void Timer2Timer();
    void Timer1Timer();
};

extern Tsplash* splash;

// Animation ticks delivered since the splash was created.
extern uint8_t SplashTicks;
