#pragma once
// The application object: title, help file, main form, the message loop, calls handed to the main
// thread, and the guard that shows an escaping exception in the default error box.
#include <functional>
#include <string>
#include <string_view>

namespace ui {

class Form;

class Application {
public:
    // Creates the windowing application once per process (on the thread that becomes the main
    // thread); Finalize destroys it after every form is gone.
    static void Initialize(int& argc, char** argv);
    static void Finalize();

    static void SetTitle(const std::string& title);
    static std::string Title();
    static void SetHelpFile(const std::string& file);
    static std::string HelpFile();
    // The program's icon (a bitmap whose bottom-left colour is transparent): every form without an
    // icon of its own, and its tray icon, show it.
    static void SetIcon(std::string_view bmp);

    // The first form created; shown when the message loop starts.
    static Form* MainForm();

    // Shows the main form and runs the message loop until Terminate; returns at once when
    // Terminate came first.
    static void Run();
    // Ends every open modal loop and then the message loop. Main thread only.
    static void Terminate();
    static bool Terminated();

    // Hands a call to the main thread; it runs there later, inside the guard. Any thread.
    static void Queue(std::function<void()> call);
    // Runs a call on the main thread and waits for it; on the main thread it runs at once.
    static void Synchronize(const std::function<void()>& call);
    static bool IsMainThread();

    // Delivers pending events (the queued calls included) without waiting.
    static void ProcessMessages();

    // The default error box: caption the title, error icon, the text as given.
    static void ShowException(const std::string& message);
};

// Runs a handler; an exception escaping it goes to the default error box and the program carries
// on. Returns false when an exception was shown.
bool Guard(const std::function<void()>& handler) noexcept;

}  // namespace ui
