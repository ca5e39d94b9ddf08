#include "platform/os/HeldFiles.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/os/Os.h"

namespace os {
namespace {

using FileId = std::pair<uint64_t, uint64_t>;

std::mutex g_lock;
std::map<FileId, int> g_held;

bool IdOf(const std::string& path, FileId& id) {
    struct stat st {};
    if (::stat(NativePath(path).c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

bool HeldById(const std::string& path) {
    FileId id;
    if (!IdOf(path, id)) return false;
    std::lock_guard lock(g_lock);
    return g_held.count(id) > 0;
}

}  // namespace

FileHold::FileHold(const std::string& path) {
    FileId id;
    if (!IdOf(path, id)) return;
    std::lock_guard lock(g_lock);
    ++g_held[id];
    held_ = true;
    device_ = id.first;
    inode_ = id.second;
}

FileHold::~FileHold() {
    if (!held_) return;
    std::lock_guard lock(g_lock);
    auto it = g_held.find({device_, inode_});
    if (it != g_held.end() && --it->second == 0) g_held.erase(it);
}

bool IsHeldFile(const std::string& path) {
    if (HeldById(path)) return true;
    const std::string_view name(path);
    for (std::string_view suffix : {"-wal", "-shm", "-journal"}) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
            HeldById(path.substr(0, path.size() - suffix.size())))
            return true;
    }
    return false;
}

}  // namespace os
