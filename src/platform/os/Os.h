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

// Lets the process open as many descriptors as the system allows it (the soft limit raised to the hard
// one): every connection of the web server takes one. Left as it is where the system refuses.
void RaiseOpenFileLimit();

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

// Whole-file access. Only regular files are read or written in place: a FIFO, a device or a folder
// where a file is expected fails (EINVAL, EISDIR) without waiting on it. Symbolic links are followed.
// A file the database engine holds, by whatever name, link or hard link, fails with EBUSY before any
// descriptor that could drop the engine's locks is opened.
//
// ReadFile returns false (errno set) when the file cannot be read.
bool ReadFile(const std::string& path, std::string& content);
// Saves the content as the whole file through a TempFile, so a reader or a crash never sees half a file
// and no crash leaves another. Returns false (errno set) on failure; the target is then unchanged.
bool WriteFileAtomic(const std::string& path, std::string_view content);

// The lock of a save: taken on the folder of the file that a path leads to (links followed), by every
// program that saves files there through it, so that a save which reads a file, changes it and writes
// it back never undoes another's. A reader takes it shared, so a file rewritten in place is never read
// half done. Where the file system offers no folder locks, the file is used without one.
class FileLock {
public:
    enum Mode { Shared, Exclusive };
    FileLock(const std::string& path, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False (errno set) when the file's folder could not be opened for an exclusive lock.
    bool Taken() const { return taken_; }
    // ReadFile of the locked file.
    bool Read(std::string& content) const;
    // ReplaceFile of the locked file; only under an exclusive lock.
    bool Replace(std::string_view content) const;

private:
    std::string target_;  // native name, links followed
    int folder_ = -1;
    bool taken_ = false;
};

// Saves the content as the whole file, for a file that must never be lost or left half written, under
// its FileLock. A link is followed: the file it leads to is replaced and the link stays. The content goes
// to a TempFile made in that file's folder, is flushed to disk and moved over the file, which keeps its
// permission bits and, where the process may set them, its owner and group; the folder is flushed after. A file with no write bit at all, for root as for
// anyone, or one the process may not write, is not replaced. Where the folder takes no new file but the
// file itself is writable, the file is rewritten in place once room for the new length is reserved.
// Returns false (errno set) on failure; the file is then as it was, but for a rewrite in place that the
// system broke off after the room was reserved.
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
