#pragma once
// A grid showing a memory data source with its sheet formats: column widths, row heights,
// merges, colours, borders, alignment and fonts. The print sheet's 表格1 and the grids the
// query and statistics windows print from are SheetViews.
#include <QPointer>
#include <QTableView>

namespace orv {

class DataSource;
class DataSourceModel;

class SheetView : public QTableView {
    Q_OBJECT
public:
    explicit SheetView(QWidget *parent = nullptr);
    void setSource(DataSource *source);
    DataSource *source() const;

    // Re-reads widths, heights and merges from the sheet (done on every reset of the source).
    void applySheetGeometry();

private:
    DataSourceModel *model_ = nullptr;
    QPointer<DataSource> source_;
};

// The font a cell of a sheet is drawn in (sheet family and size, cell size and weight).
struct SheetFormat;
struct CellFormat;
QFont SheetCellFont(const SheetFormat &sheet, const CellFormat &cell);
// The sheet's default font family: the layout's, else a CJK font of the system.
QString SheetFontFamily(const SheetFormat &sheet);

} // namespace orv
