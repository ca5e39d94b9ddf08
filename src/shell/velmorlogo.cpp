/*
 * The splash window's code: the constructor lays out the labels and corner pictures, hides three
 * labels, wires both timers and runs FormCreate, which acts on the first command-line option.
 * Timer2 ticks every 25 ms and counts in the shared SplashTicks. It reveals a label at ticks 10,
 * 25 and 40, fades the title, and from tick 71 shows the main window. Timer1's tick at 2.4 s hides
 * the splash and stops the animation.
 */
#include "shell/velmorlogo.h"

#include "platform/os/Os.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layout.h"
#include "shell/Launcher.h"
#include "shell/Pictures.h"

Tsplash* splash = nullptr;
// At 25 ms a tick, the 2.4 s before Timer2 stops give about 96 ticks, well within a uint8_t.
uint8_t SplashTicks = 0;

namespace {

constexpr ui::Color kInk = ui::RGB(0, 0, 64);

}  // namespace

Tsplash::Tsplash() {
    SetCaption("Загрузка VELMOR...");
    SetBorderStyle(ui::BorderStyle::None);
    SetStayOnTop(true);
    SetPosition(ui::Position::ScreenCenter);
    SetClientSize(502, 245);
    SetColor(ui::RGB(221, 221, 255));
    // Yellow becomes see-through, which cuts the borderless window's corners round.
    SetTransparentColor(ui::RGB(255, 255, 0));
    SetIcon(pictures::Velmor16);

    struct Line {
        ui::Label& label;
        ui::Bounds bounds;
        const char* caption;
        int fontHeight;
        ui::Color color;
    };
    for (const Line& line : {Line{Label1, {288, 48, 200, 58}, "VELMOR", 48, ui::RGB(210, 0, 64)},
                             Line{Label2, {356, 112, 58, 45}, "1.1", 37, kInk},
                             Line{Label3, {6, 190, 486, 32}, "Каталог реактивов и оборудования", 27, kInk},
                             Line{Label4, {278, 222, 190, 18}, "учет, поиск, отчетность", 13, kInk}}) {
        ui::Place(line.label, line.bounds, line.caption).SetFont("Bookman Old Style", line.fontHeight);
        line.label.SetFontColor(line.color);
    }
    Label2.Hide();
    Label3.Hide();
    Label4.Hide();
    Image1.SetBounds(8, 8, 258, 175);
    Image1.SetPicture(pictures::SplashFlask);
    Image2.SetBounds(-1, -2, 27, 25);
    Image2.SetPicture(pictures::CornerTopLeft);
    Image3.SetBounds(-1, 222, 26, 23);
    Image3.SetPicture(pictures::CornerBottomLeft);
    Image4.SetBounds(476, -1, 26, 25);
    Image4.SetPicture(pictures::CornerTopRight);
    Image5.SetBounds(476, 220, 26, 25);
    Image5.SetPicture(pictures::CornerBottomRight);

    Timer1.OnTimer = [this] { Timer1Timer(); };
    Timer2.OnTimer = [this] { Timer2Timer(); };
    ui::Guard([this] { FormCreate(); });
}

void Tsplash::FormCreate() {
    SplashTicks = 0;
    const std::string option = os::ParamStr(1);
    if (option == "-showhelp") {
        TStartForm::HelpExec();
        // The process ends here, before any other window is created, with the process id as its
        // exit code.
        os::ExitProcess(os::GetCurrentProcessId());
    } else if (option == "-setautohide") {
        TStartForm::SetAutoHideState(true);
    }
}

void Tsplash::Timer2Timer() {
    ++SplashTicks;
    if (SplashTicks == 10) Label2.Show();
    if (SplashTicks == 25) Label3.Show();
    if (SplashTicks == 40) Label4.Show();
    // The colour as one number: after red reaches 0 the subtraction borrows from green and blue.
    Label1.SetFontColor(Label1.FontColor() - 3);
    // StartForm is checked because the main window is created after the splash; past tick 70 the
    // main window is shown and raised on every tick.
    if (SplashTicks > 70 && StartForm) {
        StartForm->Show();
        StartForm->BringToFront();
    }
}

void Tsplash::Timer1Timer() {
    // Timer1 repeats: only its first tick, while Timer2 still runs, shows the main window; later
    // ticks only hide the splash again.
    if (Timer2.Enabled() && StartForm) StartForm->Show();
    Hide();
    Timer2.SetEnabled(false);
}
