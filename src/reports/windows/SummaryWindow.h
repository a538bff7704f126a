#pragma once
// The summaries window (报表输出): builds one of nine reports into the scratch file 临时库,
// shows it in its grid and exports it as a spreadsheet file.
#include "core/frame/ModuleWindow.h"


#include <memory>

namespace Ui {
class SummaryWindow;
}

namespace orv {

class DataSource;
class DataSourceModel;

class SummaryWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit SummaryWindow(QWidget *parent = nullptr);
    ~SummaryWindow() override;

    void RunSummary();    // 按钮3 "开始汇总"
    void ExportSummary(); // 按钮2 "导出 Excel"

private:
    void setBusy(bool busy);

    std::unique_ptr<Ui::SummaryWindow> ui;
    DataSource *table_ = nullptr; // 数据表, bound to the file 数据库1 names
    DataSourceModel *model_ = nullptr;
    QString lastExportPath_;
};

} // namespace orv
