#pragma once
// The twenty shared record files of a main window and their binding.
#include "platform/store/DataSource.h"

#include <QObject>
#include <array>

namespace orv {

class SheetView;

// The units a main window holds for the data: providers/data sources 数据1..数据20 and
// the print data source 打印数据源 shown by the grid 表格1.
class SharedSources : public QObject {
    Q_OBJECT
public:
    explicit SharedSources(QObject *parent = nullptr);
    DataSource *source(int n) const { return n >= 1 && n <= 20 ? sources_[size_t(n - 1)] : nullptr; } // 数据N
    DataSource *printSource() const { return printSource_; }                                           // 打印数据源
    SheetView *printGrid = nullptr;                                                                      // 表格1

private:
    std::array<DataSource *, 20> sources_{};
    DataSource *printSource_ = nullptr;
};

// Names of the twenty shared files in binding order (1-based).
QString SharedFileName(int n);

// Sets workFolder, tempDbPath and the twenty paths from dataFolder, binds the sources and
// publishes the handles (printSource, printGrid, customerSource ... orderRecordSource). Files that
// cannot be opened are named in one message.
void BindDataFiles(SharedSources &units);

} // namespace orv
