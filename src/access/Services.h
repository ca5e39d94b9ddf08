#pragma once
// The services that the main window offers every other window: the access warning, the about box, the
// help file, the alias services, the settings dialog and its access-type marks, the exit routine.
// Declared here, below the windows, so that a window reaches them without the main window's header;
// the main window inherits them and defines them (shell/Launcher.cpp). Main thread only, but for
// AppCls.
#include <cstdint>

class StartFormServices {
public:
    // The access warning, owned by the main window: the current login result and the level needed
    // (2 read and write, 3 full access, any other value read).
    static void eaccs(uint8_t AccessLevel);
    static void AboutBox();
    // Opens the help file.
    static void HelpExec();
    // True when no database alias is set.
    static bool nilbd();
    // Forgets the alias, in the settings and in the settings dialog's alias box.
    static void ResetBDName();
    // Shows the settings dialog modally.
    static void ShwCfg();
    // Checks the settings dialog's mark of access type 1..3, which runs its handler as a click would.
    static void MarkAccessType(uint8_t type);
    // Whether the settings dialog's mark of access type 1..3 is checked, as it stands.
    static bool AccessTypeMarked(uint8_t type);
    // The exit routine: once, on the main thread; from any thread; before the main window exists it
    // only ends the message loop.
    static void AppCls();
};
