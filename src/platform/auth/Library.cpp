/*
 * Keeps an in-process table of named entry sets that stand in for loadable libraries, all of its
 * state behind g_lock. RegisterLibrary replaces the module stored under the lower-case name.
 * LoadLibraryA counts a reference and also keeps the shared module in g_loaded. A module replaced
 * or unregistered therefore lives on until FreeLibrary brings its count to zero.
 */
#include "platform/auth/Library.h"

#include <memory>
#include <mutex>

namespace auth {

struct LibraryModule {
    std::map<std::string, FARPROC> entries;
    int references = 0;
};

namespace {

std::mutex g_lock;
std::map<std::string, std::shared_ptr<LibraryModule>> g_registered;  // by lower-case name
// Keyed by raw pointer: a handle counts as loaded only while it is a key here, and the shared_ptr
// keeps its module alive.
std::map<LibraryModule*, std::shared_ptr<LibraryModule>> g_loaded;   // those with references

std::string Key(const std::string& name) {
    std::string k = name;
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return k;
}

}  // namespace

void RegisterLibrary(const std::string& name, std::map<std::string, FARPROC> entries) {
    auto module = std::make_shared<LibraryModule>();
    module->entries = std::move(entries);
    std::lock_guard lock(g_lock);
    g_registered[Key(name)] = std::move(module);
}

void UnregisterLibrary(const std::string& name) {
    std::lock_guard lock(g_lock);
    g_registered.erase(Key(name));
}

HMODULE LoadLibraryA(const char* name) {
    if (!name) return nullptr;
    std::lock_guard lock(g_lock);
    auto it = g_registered.find(Key(name));
    if (it == g_registered.end()) return nullptr;
    ++it->second->references;
    // Repeated loads of one module rewrite the same key, so it has one entry however many
    // references it holds.
    g_loaded[it->second.get()] = it->second;
    return it->second.get();
}

FARPROC GetProcAddress(HMODULE module, const char* entry) {
    if (!entry) return nullptr;
    std::lock_guard lock(g_lock);
    if (!g_loaded.contains(module)) return nullptr;
    // Entry names are matched with their case, unlike library names.
    auto it = module->entries.find(entry);
    return it == module->entries.end() ? nullptr : it->second;
}

bool FreeLibrary(HMODULE module) {
    std::lock_guard lock(g_lock);
    auto it = g_loaded.find(module);
    if (it == g_loaded.end()) return false;
    // Loaded twice and freed twice, the count goes 2 to 1 and keeps the entry, then 1 to 0 and
    // erases it.
    if (--module->references == 0) g_loaded.erase(it);
    return true;
}

int LibraryReferences(const std::string& name) {
    std::lock_guard lock(g_lock);
    auto it = g_registered.find(Key(name));
    // References held on a module that has since been replaced are not counted under the name.
    return it == g_registered.end() ? 0 : it->second->references;
}

}  // namespace auth
