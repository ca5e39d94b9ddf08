#pragma once
// The data-aware controls. A grid shows a GridSource or the dataset of a data source, the navigator
// acts on a data source's dataset and reports its buttons, the picture control shows the picture
// field of a data source's current record.
#include <functional>
#include <string>

#include "platform/ui/Controls.h"

namespace db {
class DataSource;
}

namespace ui {

// Rows and columns as a data grid shows them.
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnTitle(int column) const = 0;
    virtual int RowCount() const = 0;
    virtual std::string Cell(int row, int column) const = 0;
    // A source that takes edits overrides both.
    virtual bool CanEdit() const { return false; }
    virtual void SetCell(int /*row*/, int /*column*/, const std::string& /*text*/) {}
};

class DBGrid : public Control {
public:
    explicit DBGrid(WinControl& parent);
    ~DBGrid() override;
    // nullptr shows nothing. The source must outlive the grid or be replaced first.
    void SetSource(GridSource* source);
    // Shows the records of the source's dataset while it is open, its fields in their order with
    // their names as titles. The grid's row follows the current record, and moving the row makes
    // that record current. A table's records are edited in the grid: the edit puts the record into
    // edit mode, and leaving the row or posting writes it (a record nothing was set in is dropped).
    // Insert inserts a record, shown before the current one; Down on the last row appends one;
    // Ctrl+Delete deletes the current record once the user confirms; Escape cancels the record's edit
    // or insert. A query's rows are read-only. nullptr shows nothing; the source must outlive the
    // grid or be replaced.
    void SetDataSource(db::DataSource* source);
    // Reads the source again after it changed.
    void Refresh();
    int Row() const;
    void SetRow(int row);
    // After the user or the code moved to another row.
    std::function<void(int row)> OnRowChange;
};

class DBNavigator : public Control {
public:
    enum class Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    explicit DBNavigator(WinControl& parent);
    ~DBNavigator() override;
    // The buttons then act on the source's dataset (Delete after the user confirms) and are enabled
    // as its state allows. The source must outlive the navigator, or be unset first.
    void SetDataSource(db::DataSource* source);
    void SetButtonEnabled(Button button, bool enabled);
    // After the button's action, if any.
    std::function<void(Button button)> OnNavigate;

private:
    void Act(Button button);
    void UpdateButtons();

    db::DataSource* source_ = nullptr;
    int listener_ = 0;
};

// The picture of a picture field in the current record of a data source's dataset, shown again
// whenever the source reports another record, dataset or value. Nothing shows while the dataset is
// closed, has no current record or no such field.
class DBImage : public Image {
public:
    explicit DBImage(WinControl& parent);
    ~DBImage() override;
    // The source must outlive the control, or be unset first.
    void SetDataSource(db::DataSource* source);
    // Without regard to letter case.
    void SetDataField(const std::string& field);
    // On by default; while off, the control stays empty.
    void SetAutoDisplay(bool autoDisplay);

    db::DataSource* DataSource() const { return source_; }
    const std::string& DataField() const { return field_; }
    bool AutoDisplay() const { return autoDisplay_; }

private:
    void ShowField();

    db::DataSource* source_ = nullptr;
    int listener_ = 0;
    std::string field_;
    bool autoDisplay_ = true;
};

}  // namespace ui
