#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "shell/SettingsStore.h"
#include "web/WebInterface.h"

LogBuffer WebInterface::WebLogBuffer;

namespace {

std::mutex g_seamLock;
WebInterface::FailureSeam g_failureSeam;
std::function<void()> g_armTimer3;

std::string LogPath() { return os::ProgramFolder() + "velmor.log"; }

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Creates the file with its start line; false (errno set) on failure, leaving no file behind.
bool CreateLogFile(const std::string& path) {
    const int fd = ::open(os::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, "LogStart[" + WebInterface::TSTMP() + "]\r\n");
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(os::NativePath(path).c_str());
        errno = saved;
    }
    return ok;
}

// Appends the lines, each followed by CR LF, after a line end of its own when the file lacks one. On
// failure the file is cut back to its former length, so a retry never writes a line twice.
bool AppendLines(const std::string& path, const std::vector<std::string>& lines) {
    const int fd = ::open(os::NativePath(path).c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    std::string chunk;
    if (ok && st.st_size > 0) {
        char last = '\n';
        ok = ::pread(fd, &last, 1, st.st_size - 1) == 1;
        if (last != '\n' && last != '\r') chunk = "\r\n";
    }
    for (const std::string& line : lines) chunk.append(line).append("\r\n");
    if (ok && !WriteAll(fd, chunk)) {
        ok = false;
        [[maybe_unused]] const int cut = ::ftruncate(fd, st.st_size);
    }
    ::close(fd);
    return ok;
}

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

void WebInterface::ArmExitTimer() {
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
    if (!os::FileExists(path) && !CreateLogFile(path)) {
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
    if (!lines.empty() && !AppendLines(path, lines)) WebLogBuffer.PutBack(std::move(lines));
}
