#pragma once
// The operating-system services the program uses: its folder and arguments, process id, last-error
// texts, ending the process, sleeping, clocks and whole-file reads and writes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text/Regional.h"

namespace os {

// Command line as the program received it; ParamStr(0) is the executable.
void SetArgs(int argc, char** argv);
int ParamCount();
std::string ParamStr(int index);

// Paths inside the program are Windows-1251, as every other text; the file system names files in UTF-8.
std::string NativePath(const std::string& path);

// Folder of the executable, with a trailing "/". Tests point it at a folder of their own.
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);

uint32_t GetCurrentProcessId();

// The calling thread's last error code (errno) and the system's text for a code.
int GetLastError();
void SetLastError(int code);
// The system's text for a code, in Russian; in the user's own language where no Russian locale is installed.
std::string SysErrorMessage(int code);
// The same in the named locale's language, falling back to the user's locale. Leaves errno as it was.
std::string SysErrorMessageIn(const char* localeName, int code);
std::string LastErrorText();

// Ends the process at once: no destructors, no exit routine.
[[noreturn]] void ExitProcess(uint32_t code);

// Waits on the monotonic clock until the time is up (an absolute deadline, so interruptions and
// resumptions add nothing), unless a test has put a hook in its place.
void Sleep(uint32_t milliseconds);
// A high-resolution monotonic counter (nanoseconds).
uint64_t QueryPerformanceCounter();

// Local date and time now. Tests may fix it.
text::TDateTime Now();
void SetFixedNow(const text::TDateTime* fixed);

// Whole-file access. ReadFile returns false (errno set) when the file cannot be read.
bool ReadFile(const std::string& path, std::string& content);
// Writes a temporary file beside the target and renames it over, so a reader or a crash never sees
// half a file. Returns false (errno set) on failure; the target is then unchanged.
bool WriteFileAtomic(const std::string& path, std::string_view content);
// Saves the content as the whole file, for a file that must never be lost or left half written. The
// content goes to one fixed temporary file beside it (path + ".tmp", replacing a stale one), is flushed
// to disk and renamed over the file, which keeps its permission bits and, where the process may set
// them, its owner and group; the folder is flushed after. A file with no write bit at all, for root as
// for anyone, or one the process may not write, is not replaced. Where the folder takes no new file but
// the file itself is writable, the file is rewritten in place. Savers in other processes take turns on
// the folder. Returns false (errno set) on failure; the file is then as it was, but for a rewrite in
// place that failed midway.
bool ReplaceFile(const std::string& path, std::string_view content);
bool FileExists(const std::string& path);
// Creates a file that must not exist yet, holding the content; on failure (errno set) no file is left.
bool CreateNewFile(const std::string& path, std::string_view content);
// Appends to an existing file, starting on a line of its own (CR LF first when the file's last byte ends
// no line). On failure (errno set) the file is cut back to its former length, so a retry never writes
// anything twice.
bool AppendLinesToFile(const std::string& path, std::string_view lines);

namespace test {
// From this call on, Sleep hands its milliseconds to the hook and returns instead of waiting; an empty
// hook makes it wait again. Returns the hook it replaces. Sleep may run on any thread meanwhile.
std::function<void(uint32_t milliseconds)> SetSleepHook(std::function<void(uint32_t milliseconds)> hook);
}  // namespace test

}  // namespace os
