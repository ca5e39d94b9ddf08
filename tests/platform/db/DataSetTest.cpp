/*
 * Tests how a data source passes a dataset's events on to its listeners, and how a table or query
 * reads any record by number without moving the current one. The fixture fills STORAGE with three
 * rows and points a table and a query at the same catalogue database. It records every event the
 * source reports. Take returns the events heard so far and empties the list, so each check sees
 * only what happened since the one before it.
 */
#include "platform/db/DataSet.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "support/CatalogueDb.h"

namespace {

using db::DataEvent;

// What a grid and a navigator following a data source would hear.
class DataSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_.Exec("INSERT INTO STORAGE (S_code,S_name) VALUES (1,'A'),(2,'B'),(3,'C')");
        table_.SetDatabaseName(db_.Alias());
        table_.SetTableName("STORAGE.DB");
        query_.SetDatabaseName(db_.Alias());
        source_.AddListener([this](DataEvent e) { events_.push_back(e); });
    }
    // std::exchange hands back the collected events and leaves an empty vector, so a later Take
    // never reports an event twice.
    std::vector<DataEvent> Take() { return std::exchange(events_, {}); }

    CatalogueDb db_;
    db::Table table_;
    db::Query query_;
    db::DataSource source_;
    std::vector<DataEvent> events_;
};

TEST_F(DataSourceTest, FollowsTheDatasetItIsPointedAt) {
    source_.SetDataSet(&table_);
    EXPECT_EQ(Take(), std::vector<DataEvent>{DataEvent::DataSetChange});
    table_.Open();
    table_.SetRecNo(3);
    table_.SetRecNo(7);  // refused: nothing moves, nothing is told
    // SetDataSet gave one DataSetChange, Open gives another, and the move to record 3 gives one
    // DataSetScroll; the refused move to 7 adds nothing.
    EXPECT_EQ(Take(), (std::vector<DataEvent>{DataEvent::DataSetChange, DataEvent::DataSetScroll}));
    table_.Edit();
    table_.FieldByName("S_name").SetAsString("D");
    table_.Post();
    EXPECT_EQ(Take(), (std::vector<DataEvent>{DataEvent::UpdateState, DataEvent::RecordChange, DataEvent::UpdateState,
                                              DataEvent::DataSetChange}));
    // The console points the source at its query and back; the table's events no longer arrive.
    source_.SetDataSet(&query_);
    // This move must produce no event, since the source now listens only to the query.
    table_.SetRecNo(1);
    EXPECT_EQ(source_.GetDataSet(), &query_);
    EXPECT_EQ(Take(), std::vector<DataEvent>{DataEvent::DataSetChange});
    query_.SQL.Add("SELECT * FROM STORAGE");
    query_.Open();
    query_.Next();
    EXPECT_EQ(Take(), (std::vector<DataEvent>{DataEvent::DataSetChange, DataEvent::DataSetScroll}));
}

TEST_F(DataSourceTest, ForgetsADatasetThatIsDestroyed) {
    auto temporary = std::make_unique<db::Query>();
    source_.SetDataSet(temporary.get());
    Take();
    // Destroying the query must clear the source's pointer and announce DataSetChange, so no
    // listener keeps a dataset that no longer exists.
    temporary.reset();
    EXPECT_EQ(source_.GetDataSet(), nullptr);
    EXPECT_EQ(Take(), std::vector<DataEvent>{DataEvent::DataSetChange});
}

TEST_F(DataSourceTest, AnyRecordIsReadWithoutMovingTheCurrentOne) {
    // A grid reads the rows around the current record; the record being edited must stay where it is.
    table_.Open();
    table_.SetRecNo(2);
    table_.Edit();
    table_.FieldByName("S_name").SetAsString("Б");
    EXPECT_EQ(table_.RecordText(1, 1), "A");
    EXPECT_EQ(table_.RecordText(2, 1), "Б") << "the current record shows its edit";
    EXPECT_EQ(table_.RecordText(3, 0), "3");
    // Record 4 lies past the three rows and reads as empty text instead of failing.
    EXPECT_EQ(table_.RecordText(4, 1), "");
    EXPECT_EQ(table_.RecNo(), 2);
    table_.Post();
    EXPECT_EQ(db_.Scalar("SELECT S_name FROM STORAGE WHERE S_code=2"), "Б") << "the edit went to its own row";

    query_.SQL.Add("SELECT S_code,S_name FROM STORAGE ORDER BY S_code DESC");
    query_.Open();
    // With descending order record 3 holds the smallest code, so RecordText follows the result's
    // order, not S_code.
    EXPECT_EQ(query_.RecordText(3, 1), "A");
    EXPECT_EQ(query_.RecordText(2, 1), "Б");
    EXPECT_EQ(query_.RecNo(), 1);
    EXPECT_EQ(query_.Fields(1).AsString(), "C");
}

}  // namespace
