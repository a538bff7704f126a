/*
 * Shows period sums under four cascading filters. Choosing a category refills the series box and
 * clears the item and batch boxes. Choosing a series refills items, and choosing an item refills
 * batches. Each run reloads the bare layout into the memory table sheet_ and hands the dates, the
 * four box texts and a progress callback to orv::RunStatistics, which fills it. 表格1 displays
 * sheet_. Printing applies the print settings to sheet_ before previewing that grid. The period
 * starts as the first of the current month through today.
 */
#include "reports/windows/StatisticsWindow.h"

#include "ui_StatisticsWindow.h"

#include "core/frame/Printout.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "reports/books/Statistics.h"

namespace orv {

namespace {
// Grid layout loaded into sheet_ once at construction and again at the start of every run.
const QString kLayout = QStringLiteral("lib\\统计表模板.grd");

// Clears a filter list down to its all entry, which also stands in the edit field.
void ResetFilter(QComboBox *box, const QString &all, const QStringList &entries = {})
{
    box->clear();
    box->addItem(all);
    box->addItems(entries);
    box->setCurrentIndex(0);
    // Setting the edit text as well as the index makes the box show the all entry, not any text
    // that was left in its edit field.
    box->setEditText(all);
}
} // namespace

StatisticsWindow::StatisticsWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("统计查询"), ModuleId::Statistics, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::StatisticsWindow>())
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮1 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮1:hover { background: #c04040; }"
        "QPushButton#按钮1 { font-weight: bold; }"));

    sheet_ = new DataSource(this);
    sheet_->setObjectName(QStringLiteral("数据"));
    LoadLayout(sheet_, kLayout);
    ui->表格1->setSource(sheet_);

    const QDate today = Today();
    ui->日期框1->setDate(QDate(today.year(), today.month(), 1));
    ui->日期框2->setDate(today);
    FillStatisticsFilters();

    connect(ui->图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    // activated is emitted only on a user's choice, not by the clear/addItems calls in
    // ResetFilter, so refilling a lower box does not set off a further cascade.
    connect(ui->分类框, &QComboBox::activated, this, [this](int i) { FillSeriesFilter(ui->分类框->itemText(i)); });
    connect(ui->系列框, &QComboBox::activated, this, [this](int i) { FillItemFilter(ui->系列框->itemText(i)); });
    connect(ui->品种框, &QComboBox::activated, this, [this](int i) { FillBatchFilter(ui->品种框->itemText(i)); });
    connect(ui->按钮1, &QPushButton::clicked, this, &StatisticsWindow::RunStatistics);
    connect(ui->按钮2, &QPushButton::clicked, this, &StatisticsWindow::PrintStatistics);
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::FillStatisticsFilters()
{
    ResetFilter(ui->分类框, kAllCategories, CategoryNames());
    ResetFilter(ui->系列框, kAllSeries);
    ResetFilter(ui->品种框, kAllItems);
    ResetFilter(ui->批号框, kAllBatches);
}

void StatisticsWindow::FillSeriesFilter(const QString &category)
{
    ResetFilter(ui->系列框, kAllSeries, SeriesOfCategory(category));
    ResetFilter(ui->品种框, kAllItems);
    ResetFilter(ui->批号框, kAllBatches);
}

void StatisticsWindow::FillItemFilter(const QString &series)
{
    // The item list depends on both the category box's current text and the chosen series.
    ResetFilter(ui->品种框, kAllItems, ItemsOfSeries(ui->分类框->currentText(), series));
    ResetFilter(ui->批号框, kAllBatches);
}

void StatisticsWindow::FillBatchFilter(const QString &item) { ResetFilter(ui->批号框, kAllBatches, BatchesOfItem(item)); }

void StatisticsWindow::RunStatistics()
{
    LoadLayout(sheet_, kLayout); // every run starts from the bare layout
    const StatisticsFilters filters{ui->分类框->currentText(), ui->系列框->currentText(), ui->品种框->currentText(),
                                    ui->批号框->currentText()};
    // repaint draws the bar at once instead of waiting for the event loop, so each reported
    // percentage shows while the run is still going.
    orv::RunStatistics(sheet_, {ui->日期框1->date(), ui->日期框2->date()}, filters, [this](int p) {
        ui->进度条1->setValue(p);
        ui->进度条1->repaint();
    });
    // The bar goes back to empty once the run returns.
    ui->进度条1->setValue(0);
}

void StatisticsWindow::PrintStatistics()
{
    // The print settings go onto sheet_ before the preview is built from the grid that shows it.
    ApplyPrintSettings(sheet_);
    ShowPrintPreview(ui->表格1);
}

} // namespace orv
