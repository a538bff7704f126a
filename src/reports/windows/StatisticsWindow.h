#pragma once
// The statistics window (统计查询): sums of a period under four cascading filters (category,
// series, item, batch), shown in the table of lib\统计表模板.grd and printable.
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui {
class StatisticsWindow;
}

namespace orv {

class DataSource;

class StatisticsWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit StatisticsWindow(QWidget *parent = nullptr);
    ~StatisticsWindow() override;

    void FillStatisticsFilters();
    void FillSeriesFilter(const QString &category); // 分类框 choice confirmed
    void FillItemFilter(const QString &series);     // 系列框 choice confirmed
    void FillBatchFilter(const QString &item);      // 品种框 choice confirmed
    void RunStatistics();                           // 按钮1 "开始汇总"
    void PrintStatistics();                         // 按钮2 "打印汇总"

private:
    std::unique_ptr<Ui::StatisticsWindow> ui;
    DataSource *sheet_ = nullptr; // 数据, the window's own memory table
};

} // namespace orv
