#pragma once
// This computer's name and the network resources of the networking interface. There is no
// network browsing here: the top of the network cannot be enumerated (ERROR_NO_NETWORK), as on a
// computer without a network. Tests put a network of their own in its place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace auth {

// Fills name with the zero-terminated computer name; 0 on success.
int gethostname(char* name, int namelen);

constexpr uint32_t NO_ERROR = 0;
constexpr uint32_t ERROR_MORE_DATA = 234;
constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NO_NETWORK = 1222;

constexpr uint32_t RESOURCE_GLOBALNET = 2;
constexpr uint32_t RESOURCETYPE_ANY = 0;
constexpr uint32_t RESOURCEUSAGE_CONTAINER = 2;
constexpr uint32_t RESOURCEDISPLAYTYPE_GENERIC = 0;
constexpr uint32_t RESOURCEDISPLAYTYPE_DOMAIN = 1;
constexpr uint32_t RESOURCEDISPLAYTYPE_SERVER = 2;

// A resource record; the texts are Windows-1251.
struct NETRESOURCEA {
    uint32_t dwScope = RESOURCE_GLOBALNET;
    uint32_t dwType = RESOURCETYPE_ANY;
    uint32_t dwDisplayType = RESOURCEDISPLAYTYPE_GENERIC;
    uint32_t dwUsage = 0;
    std::string lpLocalName;
    std::string lpRemoteName;
    std::string lpComment;
    std::string lpProvider;
};

// The bytes a record takes in an enumeration buffer: 32 for the record and its texts with their
// terminating zeros.
uint32_t RecordSize(const NETRESOURCEA& resource);

struct NetEnum;
using HANDLE_ENUM = NetEnum*;

// Opens the enumeration beneath a container record (nullptr: the top of the network).
uint32_t WNetOpenEnumA(uint32_t scope, uint32_t type, uint32_t usage, const NETRESOURCEA* resource,
                       HANDLE_ENUM* handle);
// The next records that fit into bufferSize bytes, at most count (0xFFFFFFFF: as many as fit);
// count becomes the number given. When not even the next record fits: ERROR_MORE_DATA, with
// bufferSize set to what it needs. After the last record: ERROR_NO_MORE_ITEMS.
uint32_t WNetEnumResourceA(HANDLE_ENUM handle, uint32_t& count, std::vector<NETRESOURCEA>& buffer,
                           uint32_t& bufferSize);
uint32_t WNetCloseEnum(HANDLE_ENUM handle);

// Tests: a network in place of none.
struct NetworkNode {
    NETRESOURCEA resource;
    std::vector<NetworkNode> children;
    bool opens = true;    // whether an enumeration beneath it may be opened
    bool raises = false;  // reading beneath it raises std::bad_alloc, as exhausted memory would
};
// The top-level records; nullopt restores "no network". Opening beneath a record finds its node
// by remote name.
void SetNetworkSeam(std::optional<std::vector<NetworkNode>> top);
// Tests: the enumerations opened and not yet closed.
int OpenNetEnums();

}  // namespace auth
