#pragma once
// The data-aware controls bound to a data source: a link follows the source's dataset and keeps its
// control up to date; the grid and the navigator also act on the dataset. A link is created after
// its control and its data source and goes before them.
//
//   db::DataSource DataSource1;
//   ui::DBGrid DBGrid1{*this};
//   ui::GridLink DBGrid1Link{DBGrid1, &DataSource1};
#include <string>

#include "platform/db/DataSet.h"
#include "platform/ui/DataControls.h"

namespace ui {

// A data source held by a link: the link listens to it while it is set.
class SourceLink {
public:
    virtual ~SourceLink();
    SourceLink(const SourceLink&) = delete;
    SourceLink& operator=(const SourceLink&) = delete;

    db::DataSource* DataSource() const { return source_; }
    void SetDataSource(db::DataSource* source);
    // The dataset of the source while it is open, else nullptr.
    db::DataSet* ActiveDataSet() const;

protected:
    SourceLink() = default;
    virtual void DataChanged(db::DataEvent event) = 0;

private:
    db::DataSource* source_ = nullptr;
    int listener_ = 0;
};

// The grid shows every record of the dataset, one row per record number, and its current row is the
// current record. An edit in the grid puts the record into edit mode; the record is written when the
// user leaves the row or posts it. A record being inserted shows as the last row.
class GridLink : public SourceLink, public GridSource {
public:
    GridLink(DBGrid& grid, db::DataSource* source);
    ~GridLink() override;

    int ColumnCount() const override;
    std::string ColumnTitle(int column) const override;
    int RowCount() const override { return rows_; }
    std::string Cell(int row, int column) const override;
    bool CanEdit() const override;
    void SetCell(int row, int column, const std::string& text) override;

private:
    void DataChanged(db::DataEvent event) override;
    void Reload();
    void ShowCurrentRow();
    void RowChanged(int row);

    DBGrid& grid_;
    int rows_ = 0;  // as the grid was last told
    bool syncing_ = false;
    bool settingCell_ = false;
};

// The navigator's buttons act on the dataset and are enabled as its state allows. Delete asks first.
class NavigatorLink : public SourceLink {
public:
    NavigatorLink(DBNavigator& navigator, db::DataSource* source);
    ~NavigatorLink() override;

private:
    void DataChanged(db::DataEvent event) override;
    void UpdateButtons();
    void Navigate(DBNavigator::Button button);

    DBNavigator& navigator_;
};

// Shows the picture held in a binary field of the current record. Without automatic display the
// control stays empty.
class ImageLink : public SourceLink {
public:
    explicit ImageLink(DBImage& image);
    ~ImageLink() override;

    const std::string& DataField() const { return field_; }
    void SetDataField(const std::string& field);
    bool AutoDisplay() const { return autoDisplay_; }
    void SetAutoDisplay(bool autoDisplay);

private:
    void DataChanged(db::DataEvent event) override;
    void LoadPicture();

    DBImage& image_;
    std::string field_;
    bool autoDisplay_ = true;
};

}  // namespace ui
