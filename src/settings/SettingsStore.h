#pragma once
// The enciphered settings file velmor.ini: 55 plain lines addressed by number, scrambled into one
// line of hexadecimal text. Nothing is cached: every call loads and deciphers the whole file under
// one process-wide lock, which waiting callers are granted in turn by their TurnKey (a web request's
// client address; see FairLock), and under the file's own lock (os::FileLock), shared by every program
// that saves it; a write holds that lock from its load to its save of the whole file. The main window
// inherits these members; they work before it exists.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SettingsStore {
public:
    // Setting line numbers.
    enum : uint8_t {
        FullAccessForAll = 3,
        PasswordOnly = 6,
        SysPasswordHash = 9,
        WinAuth = 12,
        WinAuthDomain = 15,
        WinAuthUsers1 = 18,
        WinAuthUsers2 = 21,
        WinAuthUsers3 = 24,
        BDName = 30,
        WSPort = 36,
        WSLogState = 39,
        WSState = 42,
        FullShowState = 51,
        AutoHideState = 54,
    };

    static std::string ReadCf(uint8_t index);
    static void WriteCf(uint8_t index, const std::string& value);
    // mode 1 enciphers a plain text into the stored line, mode 0 deciphers a stored text.
    static std::string CrCf(const std::string& source, int mode);
    // CrCf's deciphering alone, without its reseed and waits; nothing when the text is no stored
    // line (CrCf then fails through the scrambler box).
    static std::optional<std::string> Decipher(const std::string& stored);

    static std::string GetBDName();
    static void SetBDName(const std::string& name);
    static int32_t GetWSPort();
    static void SetWSPort(uint32_t port);
    static bool GetWSLogState();
    static void SetWSLogState(bool b);
    static bool GetWSState();
    static void SetWSState(bool b);
    static bool GetFullShowState();
    static void SetFullShowState(bool b);
    static bool GetAutoHideState();
    static void SetAutoHideState(bool b);

    // The template of a new settings file (the settings dialog's hidden store).
    static const std::vector<std::string>& DefaultIniStorage();

    static std::string IniPath();  // velmor.ini in the program's folder

    // Callers waiting for the store's lock now.
    static size_t Waiting();

    // Who shows the failure boxes (caption "Ошибка", error icon) and runs the exit routine; the
    // main window wires them. Until then a box goes to standard error and nothing ends.
    struct FailureSeam {
        std::function<void(const std::string& text)> ErrorBox;
        std::function<void()> AppCls;
    };
    static void SetFailureSeam(FailureSeam seam);

private:
    static std::string XorEncode(const std::string& s, unsigned char key);
    static std::string XorDecode(const std::string& s, unsigned char key);
};
