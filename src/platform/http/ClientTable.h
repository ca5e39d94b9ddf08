#pragma once
// What each client address holds of the web server and asks of it: its connections, the bytes of its
// request bodies and of its answers' spools, its requests waiting and running, its answers going out,
// and its turn at the workers. Rules only, no sockets
// and no threads: the server calls it under one lock, and a test drives it alone.
//
// Session is the server's connection; it carries its place in the table as the member `place`. The
// table keeps plain pointers to connections that are open and shared ones to requests that wait.
#include <boost/asio/ip/address.hpp>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace http {

// The server's settings of the same names say what each one is.
struct ClientLimits {
    size_t connectionsPerAddress = 0;
    size_t connections = 0;
    size_t workers = 0;
    size_t reservedWorkers = 0;
    size_t queue = 0;
    size_t runningPerAddress = 0;
    size_t waitingPerAddress = 0;
    uint64_t bodies = 0;
    uint64_t bodiesPerAddress = 0;
    uint64_t spools = 0;
    uint64_t spoolsPerAddress = 0;
};

template <class Session>
class ClientTable {
public:
    using Address = boost::asio::ip::address;

    struct Client {
        size_t connections = 0;  // until they end, the yielded ones included
        size_t yielded = 0;
        std::list<Session*> idle;  // in order of admission
        uint64_t bodyBytes = 0;
        uint64_t spoolBytes = 0;
        size_t running = 0;
        size_t goingOut = 0;  // answers whose client has not taken them all
        std::deque<std::shared_ptr<Session>> waiting;
        bool inTurns = false;
    };

    // Where a connection stands, from its admission to its end.
    struct Place {
        // Idle: nothing of a request has come (a connection opened ahead of need). Head: its head is
        // arriving. Busy: its body is arriving, or its request waits, runs or is answered. Yielded: closed
        // to make room, not yet ended.
        enum class Stage { Idle, Head, Busy, Yielded };
        Client* client = nullptr;  // null until admitted
        typename std::map<Address, Client>::iterator entry;
        Stage stage = Stage::Idle;
        bool goingOut = false;
        typename std::list<Session*>::iterator idleAt, headAt;
    };

    explicit ClientTable(const ClientLimits& limits)
        : limits_(limits), idleWorkers_(limits.workers + limits.reservedWorkers) {}

    // A connection just accepted from `address`. False: it is to be closed at once, unanswered. Else
    // `yields` names the connection to close to make room for it, or stays null. At its own cap an
    // address gives up its connection that has sent nothing for longest, as browsers open connections
    // ahead of need; a connection that is sending or being answered never yields. When all connections
    // are taken, the one that has spent longest sending its head (or nothing) yields.
    bool Admit(const Address& address, Session& session, Session*& yields) {
        yields = nullptr;
        const auto entry = clients_.try_emplace(address).first;
        Client& client = entry->second;
        if (client.connections - client.yielded >= limits_.connectionsPerAddress) {
            if (!client.idle.empty()) yields = client.idle.front();
        } else if (open_ - yielded_ >= limits_.connections) {
            if (!heads_.empty()) yields = heads_.front();
        } else {
            Enter(entry, session);
            return true;
        }
        if (!yields) {
            if (client.connections == 0) clients_.erase(entry);
            return false;
        }
        Yield(*yields);
        Enter(entry, session);
        return true;
    }

    // The first bytes of its request have come.
    void Sending(Session& session) {
        Place& place = session.place;
        if (place.stage != Place::Stage::Idle) return;
        place.client->idle.erase(place.idleAt);
        place.stage = Place::Stage::Head;
    }

    // Its head is whole, or it is being answered at once: it no longer yields.
    void Busy(Session& session) {
        Sending(session);
        Place& place = session.place;
        if (place.stage != Place::Stage::Head) return;
        heads_.erase(place.headAt);
        place.stage = Place::Stage::Busy;
    }

    // The connection is gone; every charge it held has been released.
    void Ended(Session& session) {
        Place& place = session.place;
        if (!place.client) return;
        Busy(session);
        WentOut(session);
        if (place.stage == Place::Stage::Yielded) {
            --place.client->yielded;
            --yielded_;
        }
        if (--place.client->connections == 0) clients_.erase(place.entry);
        place.client = nullptr;
        --open_;
    }

    size_t Open() const { return open_; }

    // Body bytes as they arrive: false when the server's budget or the address's share has no room.
    bool Charge(Session& session, uint64_t bytes) {
        return Take(bodies_, limits_.bodies, session.place.client->bodyBytes, limits_.bodiesPerAddress, bytes);
    }

    void Release(Session& session, uint64_t bytes) {
        bodies_ -= bytes;
        session.place.client->bodyBytes -= bytes;
    }

    // Bytes of an answer waiting in its spool for the client, under a budget and a share of their own.
    bool ChargeSpool(Session& session, uint64_t bytes) {
        return Take(spools_, limits_.spools, session.place.client->spoolBytes, limits_.spoolsPerAddress, bytes);
    }

    void ReleaseSpool(Session& session, uint64_t bytes) {
        spools_ -= bytes;
        session.place.client->spoolBytes -= bytes;
    }

    // An answer begins to go out, and all of it has been taken (or the connection has ended). While one
    // goes out, its address is no quiet one.
    void GoingOut(Session& session) {
        Place& place = session.place;
        if (place.goingOut) return;
        place.goingOut = true;
        ++place.client->goingOut;
    }

    void WentOut(Session& session) {
        Place& place = session.place;
        if (!place.goingOut) return;
        place.goingOut = false;
        --place.client->goingOut;
    }

    // A whole request waits for its turn, unless its address already has as many waiting as it may. When
    // the queue is full, the address with the most waiting gives up its newest, so a few busy addresses
    // together can never fill the queue against a quiet one. What cannot wait is put in `refused`.
    void Enqueue(std::shared_ptr<Session> session, std::vector<std::shared_ptr<Session>>& refused) {
        Client& client = *session->place.client;
        if (client.waiting.size() < limits_.waitingPerAddress && waiting_ >= limits_.queue) {
            Client* busiest = &client;
            for (auto& [address, other] : clients_)
                if (other.waiting.size() > busiest->waiting.size()) busiest = &other;
            if (busiest->waiting.size() > client.waiting.size() + 1) {
                refused.push_back(std::move(busiest->waiting.back()));
                busiest->waiting.pop_back();
                --waiting_;
            }
        }
        if (client.waiting.size() >= limits_.waitingPerAddress || waiting_ >= limits_.queue) {
            refused.push_back(std::move(session));
            return;
        }
        client.waiting.push_back(std::move(session));
        ++waiting_;
        Offer(client);
    }

    // The next request to run on a free worker, taken by address in turn (one of each address that waits,
    // then the next of each), so a busy address costs the others one request's turn, never their place;
    // null when no worker is free or nothing may run. The reserved workers go only to an address that
    // runs nothing and waits for one request: requests held up at a shared lock finish in bursts, and a
    // person's next click would otherwise wait for the next burst before its turn at the lock began. An
    // address whose answer still goes out is no quiet one: a slow reader's worker is free long before.
    std::shared_ptr<Session> Next() {
        auto turn = turns_.begin();
        if (idleWorkers_ <= limits_.reservedWorkers)
            turn = std::find_if(turns_.begin(), turns_.end(), [](const Client* c) {
                return c->running == 0 && c->goingOut == 0 && c->waiting.size() == 1;
            });
        if (idleWorkers_ == 0 || turn == turns_.end()) return nullptr;
        Client& client = **turn;
        turns_.erase(turn);
        client.inTurns = false;
        std::shared_ptr<Session> session = std::move(client.waiting.front());
        client.waiting.pop_front();
        --waiting_;
        ++client.running;
        --idleWorkers_;
        Offer(client);
        return session;
    }

    // A request taken by Next has run (or was dropped unrun): its worker is free again.
    void Finished(Session& session) {
        Client& client = *session.place.client;
        --client.running;
        ++idleWorkers_;
        Offer(client);
    }

    // Every waiting request, taken out of the queue (the server is being switched off).
    std::vector<std::shared_ptr<Session>> TakeWaiting() {
        std::vector<std::shared_ptr<Session>> all;
        for (auto& [address, client] : clients_) {
            for (auto& s : client.waiting) all.push_back(std::move(s));
            client.waiting.clear();
            client.inTurns = false;
        }
        turns_.clear();
        waiting_ = 0;
        return all;
    }

private:
    // Charges `bytes` to a server-wide total and one address's share when both have room.
    static bool Take(uint64_t& total, uint64_t totalLimit, uint64_t& share, uint64_t shareLimit, uint64_t bytes) {
        if (bytes > totalLimit - std::min(totalLimit, total) || bytes > shareLimit - std::min(shareLimit, share))
            return false;
        total += bytes;
        share += bytes;
        return true;
    }

    void Enter(typename std::map<Address, Client>::iterator entry, Session& session) {
        Client& client = entry->second;
        Place& place = session.place;
        place.client = &client;
        place.entry = entry;
        place.stage = Place::Stage::Idle;
        place.idleAt = client.idle.insert(client.idle.end(), &session);
        place.headAt = heads_.insert(heads_.end(), &session);
        ++client.connections;
        ++open_;
    }

    void Yield(Session& session) {
        Busy(session);
        Place& place = session.place;
        place.stage = Place::Stage::Yielded;
        ++place.client->yielded;
        ++yielded_;
    }

    // An address with a request waiting and fewer than its share running takes its place at the end of
    // the turns.
    void Offer(Client& client) {
        if (client.inTurns || client.waiting.empty() || client.running >= limits_.runningPerAddress) return;
        turns_.push_back(&client);
        client.inTurns = true;
    }

    ClientLimits limits_;
    std::map<Address, Client> clients_;
    std::list<Session*> heads_;  // connections whose head has not all come, in order of admission
    std::deque<Client*> turns_;
    size_t open_ = 0;
    size_t yielded_ = 0;
    size_t waiting_ = 0;
    size_t idleWorkers_;
    uint64_t bodies_ = 0;
    uint64_t spools_ = 0;
};

}  // namespace http
