/*
 * Keeps the settings as enciphered text. Every read and write loads the whole file under the
 * process-wide FairLock and a file lock, then deciphers it into lines; a write also enciphers and
 * replaces the whole file. Access runs each such use: a store failure becomes a box followed by
 * the exit routine, and a text that cannot be deciphered ends the process at once. The failure
 * seam is swapped under its own mutex and decides where the boxes go.
 */
#include "settings/SettingsStore.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>

#include "platform/os/Os.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/FairLock.h"

namespace {

// Serialises every load, decipher, encipher and save. Never destroyed: a request's TurnKey may end after
// the program's statics.
FairLock& g_storeLock = *new FairLock;
std::mutex g_seamLock;
SettingsStore::FailureSeam g_seam;
std::mt19937 g_random;       // used under g_storeLock only

struct ScramblerError {};

class StoreFailure {
public:
    explicit StoreFailure(int code) : code(code) {}
    int code;
};

int Draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(g_random); }

// Reseeded from the performance counter at each CrCf call, so every enciphering draws a different
// key and padding.
void Reseed() { g_random.seed(static_cast<std::mt19937::result_type>(os::QueryPerformanceCounter())); }

void Wait() { os::Sleep(static_cast<uint32_t>(Draw(5, 15))); }

// Every read deciphers the whole file, so its digits are looked up in a table.
constexpr std::array<int8_t, 256> kHexDigit = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<int8_t>(i);
    for (int i = 0; i < 6; ++i) table['A' + i] = table['a' + i] = static_cast<int8_t>(10 + i);
    return table;
}();

int HexDigit(char c) { return kHexDigit[static_cast<unsigned char>(c)]; }

// The seam is copied out under its mutex and called after the mutex is released, so a slow box
// never blocks SetFailureSeam.
void ShowBox(const std::string& prefix, const std::string& tail, int code) {
    std::string text = prefix + os::SysErrorMessage(code) + tail;
    SettingsStore::FailureSeam seam;
    {
        std::lock_guard lock(g_seamLock);
        seam = g_seam;
    }
    if (seam.ErrorBox) seam.ErrorBox(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

void RunAppCls() {
    std::function<void()> appCls;
    {
        std::lock_guard lock(g_seamLock);
        appCls = g_seam.AppCls;
    }
    if (appCls) appCls();
}

[[noreturn]] void ScramblerFailure(int code) {
    ShowBox("Ошибка шифрования (", "). Программа аварийно завершает работу.", code);
    os::ExitProcess(os::GetCurrentProcessId());
}

// Loads and deciphers the file into its plain lines, under the file's lock. Caller holds the store lock.
std::vector<std::string> LoadPlainLines(const os::FileLock& file) {
    std::string raw;
    // errno is whatever the failed take or read left, and it is carried to the box that Access
    // shows.
    if (!file.Taken() || !file.Read(raw)) throw StoreFailure(errno);
    std::string stored = text::LinesText(text::SplitLines(raw));
    return text::SplitLines(SettingsStore::CrCf(stored, 0));
}

std::string& Line(std::vector<std::string>& lines, uint8_t index) {
    // An index past the deciphered lines counts as a store failure, not a crash.
    if (index >= lines.size()) throw StoreFailure(errno);
    return lines[index];
}

// One access to the file under the store's lock. A failure of the store shows the box that begins with
// `box` once the locks are released, then runs the exit routine; a damaged file ends the process through
// the scrambler box. False after a failure.
template <class Use>
bool Access(const char* box, Use use) {
    std::optional<int> failure;
    {
        std::unique_lock lock(g_storeLock);
        try {
            use();
        } catch (const StoreFailure& f) {
            failure = f.code;
        } catch (const ScramblerError&) {
            // errno is read before anything else can change it, and the store lock is released
            // before the box so other threads are not left blocked while the process ends.
            const int code = errno;
            lock.unlock();
            ScramblerFailure(code);
        }
    }
    // A StoreFailure's box and exit routine run only after both locks are released, so no caller
    // waits on the lock while the box is up.
    if (!failure) return true;
    ShowBox(box, "). Программа завершает работу.", *failure);
    RunAppCls();
    return false;
}

}  // namespace

std::string SettingsStore::IniPath() { return os::ProgramFolder() + "velmor.ini"; }

size_t SettingsStore::Waiting() { return g_storeLock.Waiting(); }

void SettingsStore::SetFailureSeam(FailureSeam seam) {
    std::lock_guard lock(g_seamLock);
    g_seam = std::move(seam);
}

std::string SettingsStore::XorEncode(const std::string& s, unsigned char key) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
    return r;
}

std::string SettingsStore::XorDecode(const std::string& s, unsigned char key) { return XorEncode(s, key); }

std::string SettingsStore::CrCf(const std::string& source, int mode) {
    static const char* hex = "0123456789ABCDEF";
    Reseed();
    Wait();
    // Enciphered layout: two hex digits of the key; then eight hex digits for each source byte
    // (the byte XORed with the key, followed by three random bytes); last, two random decimal
    // digits. Example: a 2-byte source gives 2 + 16 + 2 = 20 characters, matching the reserve of 8
    // * 2 + 4.
    if (mode == 1) {
        const auto key = static_cast<unsigned char>(Draw(1, 255));
        Wait();
        const std::string xored = XorEncode(source, key);
        std::string out;
        out.reserve(8 * source.size() + 4);
        auto put = [&](int byte) {
            out += hex[(byte >> 4) & 15];
            out += hex[byte & 15];
        };
        put(key);
        for (char c : xored) {
            put(static_cast<unsigned char>(c));
            put(Draw(0, 255));
            put(Draw(32, 159));
            put(Draw(64, 127));
        }
        Wait();
        out += static_cast<char>('0' + Draw(0, 9));
        out += static_cast<char>('0' + Draw(0, 9));
        return out;
    }

    std::optional<std::string> plain = Decipher(source);
    if (!plain) throw ScramblerError{};
    return *std::move(plain);
}

std::optional<std::string> SettingsStore::Decipher(const std::string& stored) {
    std::string_view s = stored;
    // A trailing CR LF, as WriteCf appends, is dropped; the check looks only at the second-last
    // character.
    if (s.size() >= 2 && s[s.size() - 2] == '\r') s.remove_suffix(2);
    if (s.empty()) return std::nullopt;
    // Each pair of hex digits makes one byte, and an odd last digit makes a byte of its own value.
    std::string bytes((s.size() + 1) / 2, '\0');
    for (size_t i = 0; i < s.size(); i += 2) {
        const int hi = HexDigit(s[i]);
        if (hi < 0) return std::nullopt;
        if (i + 1 == s.size()) {
            bytes[i / 2] = static_cast<char>(hi);
            break;
        }
        const int lo = HexDigit(s[i + 1]);
        if (lo < 0) return std::nullopt;
        bytes[i / 2] = static_cast<char>(hi * 16 + lo);
    }
    const auto key = static_cast<unsigned char>(bytes[0]);
    std::string plain;
    const size_t count = bytes.size();
    plain.reserve(count / 4);
    // Source bytes sit at positions 1, 5, 9 and so on, and a position is taken only if a byte
    // follows it. Example: a 2-byte source gives 10 bytes (the key, two groups of four, and the
    // trailing digits as one byte), so pos 2 and pos 6 take bytes 1 and 5, and pos 10 stops.
    for (size_t pos = 2; pos + 1 < count; pos += 4) plain += bytes[pos - 1];
    return XorDecode(plain, key);
}

std::string SettingsStore::ReadCf(uint8_t index) {
    std::string value;
    const bool read = Access("Ошибка чтения файла настроек (", [&] {
        std::vector<std::string> lines = LoadPlainLines(os::FileLock(IniPath(), os::FileLock::Shared));
        value = Line(lines, index);
        // With -showconf as the first program argument, each read also writes the deciphered lines
        // to a file beside the settings file; failing to write it counts as a store failure.
        if (os::ParamStr(1) == "-showconf" &&
            !os::ReplaceFile(os::ProgramFolder() + "velmor.ini.show", text::LinesText(lines)))
            throw StoreFailure(errno);
    });
    // After a failure the result is an empty string, not a value from a partly finished read.
    return read ? value : std::string();
}

// Other programs save this file too: their saves wait on the file's lock from this one's load to its
// save, so neither writes back a copy the other has changed meanwhile.
void SettingsStore::WriteCf(uint8_t index, const std::string& value) {
    Access("Ошибка чтения-записи файла настроек (", [&] {
        const os::FileLock file(IniPath(), os::FileLock::Exclusive);
        std::vector<std::string> lines = LoadPlainLines(file);
        Line(lines, index) = value;
        // The whole file is re-enciphered with a fresh key and saved with a trailing CR LF, which
        // Decipher strips.
        if (!file.Replace(CrCf(text::LinesText(lines), 1) + "\r\n")) throw StoreFailure(errno);
    });
}

std::string SettingsStore::GetBDName() { return ReadCf(BDName); }
void SettingsStore::SetBDName(const std::string& name) { WriteCf(BDName, name); }
int32_t SettingsStore::GetWSPort() { return text::StrToInt(ReadCf(WSPort)); }
void SettingsStore::SetWSPort(uint32_t port) { WriteCf(WSPort, std::to_string(port)); }
bool SettingsStore::GetWSLogState() { return text::StrToBool(ReadCf(WSLogState)); }
// Booleans are stored as -1 for true and 0 for false.
void SettingsStore::SetWSLogState(bool b) { WriteCf(WSLogState, b ? "-1" : "0"); }
bool SettingsStore::GetWSState() { return text::StrToBool(ReadCf(WSState)); }
void SettingsStore::SetWSState(bool b) { WriteCf(WSState, b ? "-1" : "0"); }
bool SettingsStore::GetFullShowState() { return text::StrToBool(ReadCf(FullShowState)); }
void SettingsStore::SetFullShowState(bool b) { WriteCf(FullShowState, b ? "-1" : "0"); }
bool SettingsStore::GetAutoHideState() { return text::StrToBool(ReadCf(AutoHideState)); }
void SettingsStore::SetAutoHideState(bool b) { WriteCf(AutoHideState, b ? "-1" : "0"); }

const std::vector<std::string>& SettingsStore::DefaultIniStorage() {
    // Line 9 is the digest of the initial system password "velmor" with the password salt.
    static const std::vector<std::string> lines = [] {
        // Holds 55 lines, so every index in the enum fits. Each value line follows its heading
        // line, and lines given no text stay empty.
        std::vector<std::string> l(55);
        l[0] = "> Тип доступа";
        l[2] = ">> Полный доступ для всех, без ввода пароля:";
        l[3] = "True";
        l[5] = ">> Доступ (только полный) и только по паролю:";
        l[6] = "False";
        l[8] = ">>> Уникальный хэш пароля:";
        l[9] = "FCDF8BADFA3279B334CE0D1B5A07A68";
        l[11] = ">> Использование авторизации в домене Windows:";
        l[12] = "False";
        l[14] = ">>> Домен Windows:";
        l[15] = "localhost";
        l[17] = ">>> Пользователи read (user1;user2;):";
        l[20] = ">>> Пользователи read&write (user3;user4;):";
        l[23] = ">>> Пользователи с полным доступом (user5;user6;):";
        l[27] = "> Выбор базы данных";
        l[29] = ">> Используемая база данных:";
        l[30] = "VELMOR";
        l[33] = "> Веб-интерфейс";
        l[35] = ">> Порт:";
        l[36] = "31313";
        l[38] = ">> Вести лог веб-сервера:";
        l[39] = "False";
        l[41] = ">> Веб-сервер включен:";
        l[42] = "False";
        l[45] = "> Интерфейс приложения";
        l[47] = ">> Зарезервировано:";
        l[48] = "0";
        l[50] = ">> Показывать всегда развернуто:";
        l[51] = "False";
        l[53] = ">> При старте сворачиваться в трей:";
        l[54] = "False";
        return l;
    }();
    return lines;
}
