// The settings reader: a file's bytes as the load step sees them, deciphered and read as settings.
#include <optional>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/Exception.h"
#include "platform/text/Regional.h"
#include "platform/text/StringList.h"
#include "settings/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    // The file as a line list and back: its single line followed by CR LF.
    const std::string stored = text::LinesText(text::SplitLines(raw));
    const std::optional<std::string> plain = SettingsStore::Decipher(stored);
    if (!plain) return 0;
    // Four characters per plain byte after the key byte.
    FUZZ_CHECK(plain->size() <= stored.size() / 8 + 1);
    const std::vector<std::string> lines = text::SplitLines(*plain);
    for (uint8_t index : {SettingsStore::FullAccessForAll, SettingsStore::PasswordOnly, SettingsStore::WinAuth,
                          SettingsStore::WSLogState, SettingsStore::WSState, SettingsStore::FullShowState,
                          SettingsStore::AutoHideState}) {
        if (index >= lines.size()) continue;
        try {
            text::StrToBool(lines[index]);
        } catch (const EConvertError&) {
        }
    }
    if (SettingsStore::WSPort < lines.size()) {
        try {
            text::StrToInt(lines[SettingsStore::WSPort]);
        } catch (const EConvertError&) {
        }
    }
    return 0;
}
