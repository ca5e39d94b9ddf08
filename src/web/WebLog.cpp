#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"
#include "web/WebInterface.h"

LogBuffer WebInterface::WebLogBuffer;

namespace {

std::mutex g_seamLock;
WebInterface::FailureSeam g_failureSeam;
std::function<void()> g_armTimer3;

std::string LogPath() { return os::ProgramFolder() + "velmor.log"; }

}  // namespace

std::string WebInterface::TSTMP() {
    const text::TDateTime now = os::Now();
    const int msec = text::DecodeDateTime(now).msec;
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
    if (!os::FileExists(path) && !os::CreateNewFile(path, "LogStart[" + TSTMP() + "]\r\n")) {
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
    std::vector<std::string> lines = WebLogBuffer.TakeAll();
    if (!lines.empty() && !os::AppendLinesToFile(path, text::LinesText(lines))) WebLogBuffer.PutBack(std::move(lines));
}
