#include "platform/db/LatestReader.h"

#include <sqlite3.h>

#include "platform/db/Connection.h"
#include "platform/db/Session.h"

namespace db {

LatestReader::LatestReader(std::string alias) : alias_(std::move(alias)) {}

LatestReader::~LatestReader() = default;

bool LatestReader::SameFile() const {
    const FileId now = Identify(Session::AliasPath(alias_));
    return now == FileId{path_, device_, inode_};
}

bool LatestReader::Unchanged() { return connection_ && SameFile() && connection_->DataVersion() == version_; }

void LatestReader::Read(const std::function<void()>& read) {
    if (!connection_ || !SameFile()) {
        connection_.reset();
        const FileId file = Identify(Session::AliasPath(alias_));
        connection_ = std::make_shared<Connection>(file.path);
        path_ = file.path;
        device_ = file.device;
        inode_ = file.inode;
    }
    connection_->Exec("BEGIN");
    try {
        // The first statement of the transaction takes its snapshot, so the version names what is read.
        version_ = connection_->DataVersion();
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

}  // namespace db
