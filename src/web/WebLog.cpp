/*
 * Collects web log lines in the shared WebLogBuffer and appends them to velmor.log in the program
 * folder. Timer2Timer does this on each tick while logging is on, and FlushAtExit does it once
 * more at exit. Both create the file with a timestamped start line when it is missing. Lines whose
 * append fails go back into the buffer. The failure box, the exit routine and the exit timer are
 * callbacks set through the seam setters, guarded by one mutex.
 */
#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

LogBuffer WebInterface::WebLogBuffer;

namespace {

// Guards the three callbacks below. Readers copy a callback under the lock and call the copy after
// unlocking, so a callback can set a seam itself without deadlocking on this non-recursive mutex.
std::mutex g_seamLock;
WebInterface::FailureSeam g_failureSeam;
std::function<void()> g_armTimer3;

std::string LogPath() { return os::ProgramFolder() + "velmor.log"; }

// Creates the log with its start line when it is missing; false when that fails.
bool LogFileReady(const std::string& path) {
    return os::FileExists(path) || os::CreateNewFile(path, "LogStart[" + WebInterface::TSTMP() + "]\r\n");
}

// Appends the waiting lines; lines that cannot be written go back to wait for the next flush.
void WriteWaitingLines(const std::string& path) {
    // An empty batch never touches the file. When the append fails, the whole batch is put back,
    // so no line is dropped.
    std::vector<std::string> lines = WebInterface::WebLogBuffer.TakeAll();
    if (!lines.empty() && !os::AppendLinesToFile(path, text::LinesText(lines)))
        WebInterface::WebLogBuffer.PutBack(std::move(lines));
}

// The logging switch read without the settings store's failure box and exit routine: the program is
// ending already, often because that very file failed.
bool LoggingOnQuietly() {
    std::string raw;
    if (!os::ReadFile(SettingsStore::IniPath(), raw)) return false;
    const std::optional<std::string> plain = SettingsStore::Decipher(text::LinesText(text::SplitLines(raw)));
    if (!plain) return false;
    const std::vector<std::string> lines = text::SplitLines(*plain);
    try {
        // The size check keeps the index in range. If StrToBool cannot read the switch line, it
        // throws, and that counts as logging off, the same as an unreadable or undecipherable
        // settings file.
        return lines.size() > SettingsStore::WSLogState && text::StrToBool(lines[SettingsStore::WSLogState]);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string WebInterface::TSTMP() {
    const text::TDateTime now = os::Now();
    const int msec = text::DecodeDateTime(now).msec;
    // Only milliseconds below 10 get a leading zero: 5 gives ".05", 45 gives ".45" and 123 gives
    // ".123".
    return text::FormatDateTime("HH:mm:ss", now) + "." + (msec < 10 ? "0" : "") + std::to_string(msec);
}

void WebInterface::SetFailureSeam(FailureSeam seam) {
    std::lock_guard l(g_seamLock);
    g_failureSeam = std::move(seam);
}

void WebInterface::SetExitTimerSeam(std::function<void()> armTimer3) {
    std::lock_guard l(g_seamLock);
    g_armTimer3 = std::move(armTimer3);
}

void WebInterface::RequestExitTimer() {
    std::function<void()> arm;
    {
        std::lock_guard l(g_seamLock);
        arm = g_armTimer3;
    }
    if (arm) arm();
}

void WebInterface::Timer2Timer() {
    if (!SettingsStore::GetWSLogState()) return;
    const std::string path = LogPath();
    if (!LogFileReady(path)) {
        const std::string text = "Ошибка создания файла лога (" + os::LastErrorText() + "). Программа завершает работу.";
        FailureSeam seam;
        {
            std::lock_guard l(g_seamLock);
            seam = g_failureSeam;
        }
        if (seam.ErrorBox) seam.ErrorBox(text);
        else std::fprintf(stderr, "%s\n", text.c_str());
        if (seam.AppCls) seam.AppCls();
    }
    // This runs even when creating the file failed and the box and exit routine have returned. A
    // failed append leaves the lines buffered.
    WriteWaitingLines(path);
}

void WebInterface::FlushAtExit() {
    if (!LoggingOnQuietly()) return;
    const std::string path = LogPath();
    // There is no failure box here: if the file cannot be made, the waiting lines are simply not
    // written.
    if (LogFileReady(path)) WriteWaitingLines(path);
}
