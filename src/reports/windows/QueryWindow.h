#pragma once
// The combined query (综合查询): slips of the four slip files and the stock items by type,
// period and word; the detail of the selected slip or item on a printable grid; copying a slip
// number and deleting a whole slip.
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui {
class QueryWindow;
}

namespace orv {

class DataSource;
class UnitHooks;

class QueryWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit QueryWindow(QWidget *parent = nullptr);
    ~QueryWindow() override;

    void RunQuery();            // 按钮2, 编辑框1 lost the focus
    void ShowSlipDetail();      // 框 current row changed
    void ShowQueryItemDetail(); // 框 double-click
    void CopySlipNumber();      // 按钮5
    void PrintSlipDetail();     // 按钮3
    void DeleteSlip();          // 按钮1

private:
    QString currentNumber() const;

    std::unique_ptr<Ui::QueryWindow> ui;
    DataSource *sheet_ = nullptr;  // 数据: the detail grid's memory table
    UnitHooks *hooks_ = nullptr;
    int listedType_ = -1;          // the type of the rows the list holds
};

} // namespace orv
