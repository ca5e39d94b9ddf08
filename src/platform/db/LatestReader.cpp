#include "platform/db/LatestReader.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Session.h"

namespace db {

// For one database file: a connection that only watches for commits, and the span of its versions whose
// states differ from one another by quiet writes alone. A connection's version changes when another
// connection has committed since its last look, once however many did, and never for its own commits;
// so equal versions of one connection mean that nobody else committed in between.
struct QuietRun {
    std::mutex lock;
    std::unique_ptr<Connection> watcher;  // guarded by lock; never writes
    uint64_t first = 0;                   // guarded by lock
    uint64_t last = 0;                    // guarded by lock

    // The run of the file that the connection has open, made when there is none; null when the file
    // cannot be told apart from one put under its name.
    static std::shared_ptr<QuietRun> Of(const Connection& reader);
    // The run of the file, while some reader keeps one.
    static std::shared_ptr<QuietRun> Kept(const FileId& file);
};

namespace {

struct Runs {
    std::mutex lock;
    std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<QuietRun>> byFile;  // guarded by lock
};

Runs& TheRuns() {
    static Runs runs;
    return runs;
}

}  // namespace

std::shared_ptr<QuietRun> QuietRun::Of(const Connection& reader) {
    const FileId& file = reader.File();
    if (file.inode == 0) return nullptr;
    Runs& runs = TheRuns();
    std::lock_guard lk(runs.lock);
    std::erase_if(runs.byFile, [](const auto& entry) { return entry.second.expired(); });
    if (auto run = runs.byFile[{file.device, file.inode}].lock()) return run;
    auto run = std::make_shared<QuietRun>();
    run->watcher = std::make_unique<Connection>(file.path);
    if (run->watcher->File() != file) return nullptr;
    run->first = run->last = run->watcher->DataVersion();
    runs.byFile[{file.device, file.inode}] = run;
    return run;
}

std::shared_ptr<QuietRun> QuietRun::Kept(const FileId& file) {
    if (file.inode == 0) return nullptr;
    Runs& runs = TheRuns();
    std::lock_guard lk(runs.lock);
    const auto it = runs.byFile.find({file.device, file.inode});
    return it == runs.byFile.end() ? nullptr : it->second.lock();
}

LatestReader::LatestReader(std::string alias) : alias_(std::move(alias)) {}

LatestReader::~LatestReader() = default;

bool LatestReader::SameFile() const {
    const FileId now = Identify(Session::AliasPath(alias_));
    return now == FileId{path_, device_, inode_};
}

bool LatestReader::Unchanged() {
    if (!connection_ || !SameFile()) return false;
    if (connection_->DataVersion() == version_) return true;
    if (!run_ || !mark_) return false;
    try {
        std::lock_guard lk(run_->lock);
        const uint64_t now = run_->watcher->DataVersion();
        return run_->first <= *mark_ && now <= run_->last;
    } catch (const EDatabaseError&) {
        return false;
    }
}

void LatestReader::Read(const std::function<void()>& read) {
    if (!connection_ || !SameFile()) {
        connection_.reset();
        run_.reset();
        const FileId file = Identify(Session::AliasPath(alias_));
        connection_ = std::make_shared<Connection>(file.path);
        path_ = file.path;
        device_ = file.device;
        inode_ = file.inode;
        try {
            run_ = QuietRun::Of(*connection_);
        } catch (const EDatabaseError&) {
            // Without a watcher every commit counts as a change.
        }
    }
    mark_.reset();
    connection_->Exec("BEGIN");
    try {
        {
            // The watcher looks just before and just after the snapshot is taken: when it saw no
            // commit between, the snapshot is the state it saw.
            std::unique_lock<std::mutex> lk;
            std::optional<uint64_t> before;
            if (run_) {
                lk = std::unique_lock(run_->lock);
                try {
                    before = run_->watcher->DataVersion();
                } catch (const EDatabaseError&) {
                }
            }
            // The first statement of the transaction takes its snapshot, so the version names what is read.
            version_ = connection_->DataVersion();
            try {
                if (before && run_->watcher->DataVersion() == *before) {
                    mark_ = before;
                    // A later state than the run's last: something else was committed since.
                    if (*before != run_->last) run_->first = run_->last = *before;
                }
            } catch (const EDatabaseError&) {
            }
        }
        {
            const UseConnection use(alias_, connection_);
            read();
        }
        connection_->Exec("COMMIT");
    } catch (...) {
        if (sqlite3_get_autocommit(connection_->Handle()) == 0) connection_->Exec("ROLLBACK");
        throw;
    }
}

QuietWrite::QuietWrite(const std::string& alias) noexcept {
    try {
        connection_ = Connection::ForAlias(alias);
        run_ = QuietRun::Kept(connection_->File());
        if (!run_) return;
        std::lock_guard lk(run_->lock);
        before_ = run_->watcher->DataVersion();
        own_ = connection_->DataVersion();
        told_ = connection_->Told();
    } catch (...) {
        run_.reset();
    }
}

QuietWrite::~QuietWrite() = default;

void QuietWrite::Committed(int64_t rows) noexcept {
    if (!run_) return;
    try {
        std::lock_guard lk(run_->lock);
        // The watcher looks first; the connection's own version, still the one from inside the
        // transaction, then shows that no other commit came before that look.
        const uint64_t after = run_->watcher->DataVersion();
        if (connection_->DataVersion() != own_ || connection_->Told() - told_ != static_cast<uint64_t>(rows)) return;
        // The state the transaction began from ends the run, or the run begins there anew.
        if (before_ != run_->last) run_->first = before_;
        run_->last = after;
    } catch (...) {
        // Unaccounted, the commit counts as a change.
    }
}

}  // namespace db
