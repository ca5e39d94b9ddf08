/*
 * Tests the network enumeration over a node list set through a seam. With no seam the global top
 * cannot be opened. With the seam, WNetEnumResourceA hands out as many records as fit in the byte
 * size given. When the next record does not fit, it returns ERROR_MORE_DATA with the size needed,
 * and ERROR_NO_MORE_ITEMS at the end.
 */
#include "platform/auth/Network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Only the name, display type and usage are set; every other field keeps its default.
auth::NETRESOURCEA Record(const std::string& remoteName, uint32_t displayType = auth::RESOURCEDISPLAYTYPE_DOMAIN,
                          uint32_t usage = 0) {
    auth::NETRESOURCEA r;
    r.lpRemoteName = remoteName;
    r.dwDisplayType = displayType;
    r.dwUsage = usage;
    return r;
}

TEST(Network, WithoutANetworkTheTopCannotBeOpened) {
    // Set to a non-null value first, to show that a failed open resets the handle.
    auth::HANDLE_ENUM handle = reinterpret_cast<auth::HANDLE_ENUM>(1);
    EXPECT_EQ(auth::WNetOpenEnumA(auth::RESOURCE_GLOBALNET, auth::RESOURCETYPE_ANY, 0, nullptr, &handle),
              auth::ERROR_NO_NETWORK);
    EXPECT_EQ(handle, nullptr);
}

TEST(Network, BatchesFitTheBufferAndAskForMoreWhenTheNextRecordDoesNot) {
    const std::string longName(2000, 'L');
    // The 2000-character name forces a batch boundary, because it cannot share the 80 bytes with A
    // or B.
    auth::SetNetworkSeam(std::vector<auth::NetworkNode>{{Record("A"), {}}, {Record("B"), {}}, {Record(longName), {}}, {Record("C"), {}}});
    auth::HANDLE_ENUM handle = nullptr;
    ASSERT_EQ(auth::WNetOpenEnumA(auth::RESOURCE_GLOBALNET, auth::RESOURCETYPE_ANY, 0, nullptr, &handle), auth::NO_ERROR);
    EXPECT_EQ(auth::OpenNetEnums(), 1);

    std::vector<auth::NETRESOURCEA> buffer;
    uint32_t size = 80;  // room for two small records (32 + 2 bytes each)
    // Set to the largest value before each call to ask for every record that fits; the call
    // overwrites it with the number it delivered.
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(auth::WNetEnumResourceA(handle, count, buffer, size), auth::NO_ERROR);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(buffer[1].lpRemoteName, "B");

    count = 0xFFFFFFFF;
    ASSERT_EQ(auth::WNetEnumResourceA(handle, count, buffer, size), auth::ERROR_MORE_DATA);
    // The size needed is 32 fixed bytes plus 2000 characters plus a terminator, 2033 in all, and
    // size is updated to it so the next call can succeed.
    EXPECT_EQ(size, 32u + 2001u);
    count = 0xFFFFFFFF;
    ASSERT_EQ(auth::WNetEnumResourceA(handle, count, buffer, size), auth::NO_ERROR);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(buffer[0].lpRemoteName, longName);
    count = 0xFFFFFFFF;
    ASSERT_EQ(auth::WNetEnumResourceA(handle, count, buffer, size), auth::NO_ERROR);
    // C is at index 0, so each call replaces the buffer rather than appending to it.
    EXPECT_EQ(buffer.at(0).lpRemoteName, "C");
    count = 0xFFFFFFFF;
    EXPECT_EQ(auth::WNetEnumResourceA(handle, count, buffer, size), auth::ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(auth::WNetCloseEnum(handle), auth::NO_ERROR);
    // Closing the enumeration brings the count of open ones back to zero.
    EXPECT_EQ(auth::OpenNetEnums(), 0);
    // nullopt removes the seam, so later tests see no network.
    auth::SetNetworkSeam(std::nullopt);
}

TEST(Network, ComputerNameIsTheSystems) {
    char ours[255] = {}, system[256] = {};
    ASSERT_EQ(auth::gethostname(ours, 255), 0);
    ASSERT_EQ(::gethostname(system, sizeof system - 1), 0);
    EXPECT_STREQ(ours, system);
}

}  // namespace
