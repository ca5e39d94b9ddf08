#include "platform/os/HeldFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "platform/os/Os.h"

namespace os {
namespace {

using FileId = std::pair<uint64_t, uint64_t>;

constexpr std::string_view kCompanions[] = {"-wal", "-shm", "-journal"};

// A held database: how many holds it has and the names the engine may derive its companions from
// (the name it was given and the name its links lead to).
struct Held {
    int holds = 0;
    std::set<std::string> names;
};

std::mutex g_lock;
std::map<FileId, Held> g_held;

bool IdOfNative(const std::string& native, FileId& id) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool IdOf(const std::string& path, FileId& id) { return IdOfNative(NativePath(path), id); }

bool HeldById(const std::string& path) {
    FileId id;
    return IdOf(path, id) && IsHeldFileId(id.first, id.second);
}

}  // namespace

FileHold::FileHold(const std::string& path) {
    FileId id;
    if (!IdOf(path, id)) return;
    const std::string native = NativePath(path);
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(native, ec);
    std::lock_guard lock(g_lock);
    Held& held = g_held[id];
    ++held.holds;
    held.names.insert(native);
    if (!ec) held.names.insert(resolved.string());
    held_ = true;
    device_ = id.first;
    inode_ = id.second;
}

FileHold::~FileHold() {
    if (!held_) return;
    std::lock_guard lock(g_lock);
    auto it = g_held.find({device_, inode_});
    if (it != g_held.end() && --it->second.holds == 0) g_held.erase(it);
}

bool IsHeldFile(const std::string& path) {
    if (HeldById(path)) return true;
    const std::string_view name(path);
    for (std::string_view suffix : kCompanions) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
            HeldById(path.substr(0, path.size() - suffix.size())))
            return true;
    }
    return false;
}

bool IsHeldFileId(uint64_t device, uint64_t inode) {
    const FileId wanted{device, inode};
    std::lock_guard lock(g_lock);
    for (const auto& [id, held] : g_held) {
        if (id == wanted) return true;
        // The companions come and go while the engine works, so they are looked up anew each time.
        for (const std::string& name : held.names)
            for (std::string_view suffix : kCompanions) {
                FileId companion;
                if (IdOfNative(name + std::string(suffix), companion) && companion == wanted) return true;
            }
    }
    return false;
}

}  // namespace os
