#pragma once
// Libraries loaded by name. There is no dynamic loading: a library is a set of named entries that the
// program registers in-process (the real security provider at program start, fakes in tests). Loads
// are counted per library; a library replaced or removed while loaded stays usable until released.
#include <map>
#include <string>

namespace auth {

struct LibraryModule;
using HMODULE = LibraryModule*;
using FARPROC = void (*)();

// Makes a library loadable under the name (matched without regard to ASCII case), replacing any
// earlier one of that name.
void RegisterLibrary(const std::string& name, std::map<std::string, FARPROC> entries);
void UnregisterLibrary(const std::string& name);

// A handle holding one reference, or null when no library of that name is registered.
HMODULE LoadLibraryA(const char* name);
// The entry, or null.
FARPROC GetProcAddress(HMODULE module, const char* entry);
// Releases one reference; false for a handle that holds none.
bool FreeLibrary(HMODULE module);

// References held on the library currently registered under the name (0 when there is none).
int LibraryReferences(const std::string& name);

}  // namespace auth
