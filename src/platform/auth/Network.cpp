/*
 * Supplies the computer name and a network enumeration that reports ERROR_NO_NETWORK unless a test
 * network is set. WNetOpenEnumA copies the records beneath the top level, or beneath the node
 * found by remote name, into a NetEnum. WNetEnumResourceA hands them out in batches bounded by
 * count and by bufferSize as RecordSize measures them, advancing next. WNetCloseEnum frees the
 * handle, and g_open counts handles still open so tests can see that each was closed.
 */
#include "platform/auth/Network.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

namespace auth {

struct NetEnum {
    std::vector<NETRESOURCEA> records;
    size_t next = 0;
    bool raises = false;
};

namespace {

std::mutex g_lock;
std::optional<std::vector<NetworkNode>> g_network;
std::atomic<int> g_open{0};

const NetworkNode* Find(const std::vector<NetworkNode>& nodes, const std::string& remoteName) {
    for (const NetworkNode& node : nodes) {
        // Depth-first: with duplicate remote names the first one met wins.
        if (node.resource.lpRemoteName == remoteName) return &node;
        if (const NetworkNode* found = Find(node.children, remoteName)) return found;
    }
    return nullptr;
}

// An empty text takes no bytes; any other takes its length plus the terminating zero.
uint32_t TextSize(const std::string& s) { return s.empty() ? 0 : static_cast<uint32_t>(s.size() + 1); }

}  // namespace

int gethostname(char* name, int namelen) {
    if (!name || namelen <= 0) return -1;
    if (::gethostname(name, static_cast<size_t>(namelen)) != 0) return -1;
    // The last byte is forced to zero, so a name truncated at namelen still ends within the
    // buffer.
    name[namelen - 1] = '\0';
    return 0;
}

uint32_t RecordSize(const NETRESOURCEA& r) {
    // A record with only the remote name "\\srv" takes 32 + 6 = 38 bytes.
    return 32 + TextSize(r.lpLocalName) + TextSize(r.lpRemoteName) + TextSize(r.lpComment) +
           TextSize(r.lpProvider);
}

uint32_t WNetOpenEnumA(uint32_t, uint32_t, uint32_t, const NETRESOURCEA* resource, HANDLE_ENUM* handle) {
    if (!handle) return ERROR_INVALID_HANDLE;
    *handle = nullptr;
    std::lock_guard lock(g_lock);
    if (!g_network) return ERROR_NO_NETWORK;
    // Without a resource the enumeration lists the top-level records.
    const std::vector<NetworkNode>* children = &*g_network;
    bool raises = false;
    if (resource) {
        const NetworkNode* node = Find(*g_network, resource->lpRemoteName);
        // A node that does not open fails the same way an unknown name does.
        if (!node || !node->opens) return ERROR_NO_NETWORK;
        children = &node->children;
        raises = node->raises;
    }
    auto* opened = new NetEnum;
    opened->raises = raises;
    // The records are copied now, so a later SetNetworkSeam does not change an enumeration already
    // open.
    for (const NetworkNode& child : *children) opened->records.push_back(child.resource);
    *handle = opened;
    ++g_open;
    return NO_ERROR;
}

uint32_t WNetEnumResourceA(HANDLE_ENUM handle, uint32_t& count, std::vector<NETRESOURCEA>& buffer,
                           uint32_t& bufferSize) {
    if (!handle) return ERROR_INVALID_HANDLE;
    // Throws on every read from such a handle, before the buffer is cleared.
    if (handle->raises) throw std::bad_alloc();
    buffer.clear();
    if (handle->next >= handle->records.size()) {
        count = 0;
        return ERROR_NO_MORE_ITEMS;
    }
    const uint32_t first = RecordSize(handle->records[handle->next]);
    // With a first record of 38 bytes and bufferSize 16, bufferSize becomes 38 and no record is
    // given.
    if (first > bufferSize) {
        bufferSize = first;
        return ERROR_MORE_DATA;
    }
    uint32_t used = 0;
    // With count 0xFFFFFFFF only bufferSize bounds the batch; a count of 0 gives an empty batch
    // with NO_ERROR.
    while (handle->next < handle->records.size() && buffer.size() < count) {
        const uint32_t size = RecordSize(handle->records[handle->next]);
        if (used + size > bufferSize) break;
        used += size;
        buffer.push_back(handle->records[handle->next++]);
    }
    count = static_cast<uint32_t>(buffer.size());
    return NO_ERROR;
}

uint32_t WNetCloseEnum(HANDLE_ENUM handle) {
    if (!handle) return ERROR_INVALID_HANDLE;
    delete handle;
    --g_open;
    return NO_ERROR;
}

void SetNetworkSeam(std::optional<std::vector<NetworkNode>> top) {
    std::lock_guard lock(g_lock);
    g_network = std::move(top);
}

// The counter is atomic, so it is read without g_lock.
int OpenNetEnums() { return g_open; }

}  // namespace auth
