#include "platform/http/ClientTable.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

namespace {

struct Conn {
    explicit Conn(std::string from) : address(boost::asio::ip::make_address(from)) {}
    boost::asio::ip::address address;
    http::ClientTable<Conn>::Place place;
};

class ClientTableTest : public testing::Test {
protected:
    // A connection from `from`: whether it was let in, and which one it made room by closing.
    struct Admitted {
        bool in;
        Conn* yielded;
    };
    Admitted Open(Conn& c) {
        Conn* yields = nullptr;
        const bool in = table.Admit(c.address, c, yields);
        return {in, yields};
    }
    Conn& New(const char* from) { return conns.emplace_back(from); }

    static http::ClientLimits ThreePerAddress() {
        http::ClientLimits limits;
        limits.connectionsPerAddress = 3;
        limits.connections = 100;
        return limits;
    }

    http::ClientTable<Conn> table{ThreePerAddress()};
    std::list<Conn> conns;
};

// At its cap an address gives up its connection that has sent nothing for longest; one that is sending
// its head or has a request never yields, and a connection given up is not counted again.
TEST_F(ClientTableTest, AtItsCapAnAddressGivesUpItsLongestIdleConnection) {
    Conn& sending = New("10.0.0.1");
    Conn& older = New("10.0.0.1");
    Conn& newer = New("10.0.0.1");
    for (Conn* c : {&sending, &older, &newer}) ASSERT_TRUE(Open(*c).in);
    table.Sending(sending);

    Conn& first = New("10.0.0.1");
    EXPECT_EQ(Open(first).yielded, &older);
    Conn& second = New("10.0.0.1");
    EXPECT_EQ(Open(second).yielded, &newer);
    table.Busy(first);
    table.Busy(second);
    Conn& third = New("10.0.0.1");
    EXPECT_FALSE(Open(third).in) << "all three are sending or have a request";
    EXPECT_TRUE(Open(New("10.0.0.2")).in) << "another address has its own cap";

    // The closed ones end: their places count no more, and the address's cap holds as before.
    table.Ended(older);
    table.Ended(newer);
    EXPECT_EQ(table.Open(), 4u);
    EXPECT_FALSE(Open(New("10.0.0.1")).in);
    table.Ended(sending);
    EXPECT_TRUE(Open(New("10.0.0.1")).in);
}

}  // namespace
