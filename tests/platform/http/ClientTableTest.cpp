#include "platform/http/ClientTable.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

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

// A table of `workers` workers, one of them reserved, and the requests queued on it by address.
struct TurnsTable {
    explicit TurnsTable(size_t workers) : table([workers] {
        http::ClientLimits limits;
        limits.connectionsPerAddress = limits.connections = 100;
        limits.workers = workers;
        limits.reservedWorkers = 1;
        limits.queue = limits.waitingPerAddress = 16;
        limits.runningPerAddress = 4;
        return limits;
    }()) {}
    // A request from `from`, let in and waiting for a worker.
    Conn* Request(const char* from) {
        auto c = conns.emplace_back(std::make_shared<Conn>(from));
        Conn* yields = nullptr;
        EXPECT_TRUE(table.Admit(c->address, *c, yields));
        table.Busy(*c);
        std::vector<std::shared_ptr<Conn>> refused;
        table.Enqueue(c, refused);
        EXPECT_TRUE(refused.empty());
        return c.get();
    }
    // The address of the request that a free worker runs next.
    std::string Next() {
        const std::shared_ptr<Conn> c = table.Next();
        return c ? c->address.to_string() : std::string("none");
    }

    http::ClientTable<Conn> table;
    std::vector<std::shared_ptr<Conn>> conns;
};

// The last free workers (as many as are reserved) run only a request of an address that runs nothing
// and waits for no other: the flood gets the others in turn, a quiet address gets one at once even ahead
// of the flood's turn, and an address with two requests waiting is no quiet one.
TEST(ClientTableTurnsTest, ReservedWorkersRunOnlyAnAddressAskingForOneRequest) {
    TurnsTable turns(2);
    for (int i = 0; i < 4; ++i) turns.Request("10.0.0.1");
    EXPECT_EQ(turns.Next(), "10.0.0.1");
    EXPECT_EQ(turns.Next(), "10.0.0.1");
    EXPECT_EQ(turns.Next(), "none") << "the flood runs on the regular workers only";

    turns.Request("10.0.0.2");
    EXPECT_EQ(turns.Next(), "10.0.0.2");
    turns.Request("10.0.0.4");
    turns.Request("10.0.0.4");
    turns.Request("10.0.0.3");
    EXPECT_EQ(turns.Next(), "none") << "every worker is busy";

    turns.table.Finished(*turns.conns[0]);
    EXPECT_EQ(turns.Next(), "10.0.0.3") << "with one worker free, a quiet address goes ahead of the flood's turn";
    turns.table.Finished(*turns.conns[4]);
    EXPECT_EQ(turns.Next(), "none") << "the flood and an address with two waiting leave the last worker free";
    turns.table.Finished(*turns.conns[1]);
    EXPECT_EQ(turns.Next(), "10.0.0.1") << "beyond the reserve, workers go by turn";
    EXPECT_EQ(turns.Next(), "none");
}

// Spooled answers are charged to the server's total and to their address's share, as bodies are, on
// an account of their own.
TEST_F(ClientTableTest, SpoolBytesStayWithinTheTotalAndTheAddressShare) {
    http::ClientLimits limits = ThreePerAddress();
    limits.spools = 10;
    limits.spoolsPerAddress = 6;
    limits.bodies = limits.bodiesPerAddress = 100;
    http::ClientTable<Conn> spools(limits);
    Conn& a = New("10.0.0.1");
    Conn& b = New("10.0.0.2");
    Conn& c = New("10.0.0.3");
    for (Conn* conn : {&a, &b, &c}) {
        Conn* yields = nullptr;
        ASSERT_TRUE(spools.Admit(conn->address, *conn, yields));
    }
    EXPECT_TRUE(spools.ChargeSpool(a, 4));
    EXPECT_FALSE(spools.ChargeSpool(a, 3)) << "past the address's share";
    EXPECT_TRUE(spools.ChargeSpool(b, 4));
    EXPECT_FALSE(spools.ChargeSpool(c, 3)) << "past the total";
    EXPECT_TRUE(spools.ChargeSpool(c, 2));
    EXPECT_TRUE(spools.Charge(c, 50)) << "bodies have their own budget";
    spools.ReleaseSpool(a, 4);
    EXPECT_TRUE(spools.ChargeSpool(c, 4));
    EXPECT_FALSE(spools.ChargeSpool(a, 1));
}

// An address whose answer still goes out (its client taking it slowly, its worker long free) is no quiet
// one: it waits for a regular worker, and a quiet address goes ahead of it on the reserved one.
TEST(ClientTableTurnsTest, AnAddressWithAnAnswerGoingOutGetsNoReservedWorker) {
    TurnsTable turns(1);
    turns.Request("10.0.0.9");
    EXPECT_EQ(turns.Next(), "10.0.0.9") << "the regular worker, held from here on";
    Conn* page = turns.Request("10.0.0.1");
    EXPECT_EQ(turns.Next(), "10.0.0.1") << "a quiet address on the reserved worker";
    turns.table.GoingOut(*page);
    turns.table.Finished(*page);
    turns.Request("10.0.0.1");
    EXPECT_EQ(turns.Next(), "none") << "its page still goes out";
    Conn* quiet = turns.Request("10.0.0.2");
    EXPECT_EQ(turns.Next(), "10.0.0.2");
    turns.table.Finished(*quiet);
    EXPECT_EQ(turns.Next(), "none");
    turns.table.WentOut(*page);
    EXPECT_EQ(turns.Next(), "10.0.0.1") << "all of it taken: quiet again";
}

}  // namespace
