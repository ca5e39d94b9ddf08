#pragma once
// A program folder holding an empty catalogue (the schema the build makes) under the alias "TEST",
// or a copy of the default database under "VELMOR".
#include <filesystem>
#include <string>

#include "platform/db/Query.h"
#include "platform/os/Os.h"
#include "support/TempFolder.h"

class CatalogueDb {
public:
    enum Content { Empty, DefaultDatabase };

    explicit CatalogueDb(Content content = Empty) : alias_(content == Empty ? "TEST" : "VELMOR") {
        const std::string source =
            std::string(VELMOR_BINARY_DIR) + (content == Empty ? "/velmor-schema.sqlite" : "/velmor.sqlite");
        std::filesystem::copy_file(source, folder_.file("catalogue.sqlite"));
        os::WriteFileAtomic(folder_.file("velmor.aliases"), alias_ + "=catalogue.sqlite\n");
    }
    CatalogueDb(const CatalogueDb&) = delete;
    CatalogueDb& operator=(const CatalogueDb&) = delete;

    const std::string& Alias() const { return alias_; }

    // Runs a statement through the layer on the calling thread's connection.
    void Exec(const std::string& sql) const {
        db::Query q;
        q.SetDatabaseName(alias_);
        q.SQL.Add(sql);
        q.ExecSQL();
    }
    // The first field of the first row as text ("" without rows).
    std::string Scalar(const std::string& sql) const {
        db::Query q;
        q.SetDatabaseName(alias_);
        q.SQL.Add(sql);
        q.Open();
        return q.Fields(0).AsString();
    }
    const TempFolder& Folder() const { return folder_; }

private:
    std::string alias_;
    TempFolder folder_;
};
