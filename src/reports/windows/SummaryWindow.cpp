/*
 * Builds the report chosen in the tree 总树 for the chosen period into the scratch file, and 表格1
 * shows it through model_ over table_. Export writes the scratch file to a spreadsheet file and
 * opens it. While a build or an export runs, setBusy disables both buttons. Before a rebuild,
 * table_ is unbound from the scratch file and is bound again at session tempDbPath once the build
 * returns. The period starts as the first of the current month through today.
 */
#include "reports/windows/SummaryWindow.h"

#include "ui_SummaryWindow.h"

#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Files.h"
#include "platform/store/Services.h"
#include "platform/ui/DataSourceModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ProgressPacer.h"
#include "reports/books/SpreadsheetFile.h"
#include "reports/books/SummaryReports.h"

#include <QFileInfo>
#include <QHeaderView>

namespace orv {

namespace {
// Pre-order number of a tree item (the root is 0).
int TreeNumber(QTreeWidgetItem *item)
{
    // With nothing selected the number is -1, which the range check in RunSummary rejects.
    if (!item) return -1;
    const QTreeWidgetItem *parent = item->parent();
    // A top-level item has no parent and gives 0. A child at index i gives i + 1, so the third
    // child of the root gives 3.
    return parent ? parent->indexOfChild(item) + 1 : 0;
}
} // namespace

SummaryWindow::SummaryWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("报表输出"), ModuleId::Summary, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::SummaryWindow>())
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QPushButton#按钮3 { font-weight: bold; }"));

    table_ = new DataSource(this);
    table_->setObjectName(QStringLiteral("数据表"));
    model_ = new DataSourceModel(table_, this);
    ui->表格1->setModel(model_);
    ui->表格1->verticalHeader()->setDefaultSectionSize(22);
    ui->表格1->horizontalHeader()->setDefaultSectionSize(90);
    ui->表格1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->总树->expandAll();

    const QDate today = Today();
    ui->日期框1->setDate(QDate(today.year(), today.month(), 1));
    ui->日期框2->setDate(today);

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->按钮3, &QPushButton::clicked, this, &SummaryWindow::RunSummary);
    connect(ui->按钮2, &QPushButton::clicked, this, &SummaryWindow::ExportSummary);
}

SummaryWindow::~SummaryWindow() = default;

void SummaryWindow::setBusy(bool busy)
{
    // No second report or export starts while one runs on the scratch file.
    ui->按钮3->setEnabled(!busy);
    ui->按钮2->setEnabled(!busy);
}

void SummaryWindow::RunSummary()
{
    // value(0) yields null when no item is selected.
    const int number = TreeNumber(ui->总树->selectedItems().value(0));
    // Numbers outside the Stock..StockOutDetails range, including 0 for the top item and -1 for no
    // selection, return before anything is unbound or disabled.
    if (number < int(SummaryReport::Stock) || number > int(SummaryReport::StockOutDetails)) return;
    const Period period{ui->日期框1->date(), ui->日期框2->date()};

    setBusy(true);
    table_->bind(QString()); // the grid lets the scratch file go while it is rebuilt
    QString error;
    ProgressPacer pacer(ui->进度条1); // the build lets no events through: the pacer paints on the spot
    // The grid's reading of the scratch file is the last step.
    const bool built = BuildSummaryReport(SummaryReport(number), period, [&pacer](int p) { pacer.set(p * 95 / 100); }, &error);
    // The grid is bound again even when the build failed, so it shows whatever the scratch file
    // then holds.
    table_->bind(G().session.tempDbPath);
    pacer.set(100);
    ui->表格1->resizeColumnsToContents(); // measured over the first rows only
    ui->表格1->scrollToTop();
    ui->进度条1->setValue(0);
    setBusy(false);
    // The failure message comes only after the buttons are enabled again and the grid is rebound.
    if (!built) MessageBox(QStringLiteral("报表未能写入临时库！\n") + error);
}

void SummaryWindow::ExportSummary()
{
    // With no rows in the grid there is nothing to export and no dialog opens.
    if (table_->rowCount() == 0) return;
    QString path = Ui().saveFileName(this, QStringLiteral("导出 Excel"), lastExportPath_,
                                     QStringLiteral("EXCEL文件 (*.xls)"));
    if (path.isEmpty()) return;
    // A name without a suffix gets .xls, so "report" becomes "report.xls". Any given suffix, such
    // as ".txt", is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xls");
    // Remembered as the dialog's starting path for the next export.
    lastExportPath_ = path;

    setBusy(true);
    ProgressPacer pacer(ui->进度条1);
    QString error;
    // The source is the scratch file itself, not the grid's rows.
    const ExportResult result = WriteSpreadsheetFile(ScratchFilePath(), path, &error, [&pacer](int p) { pacer.set(p); });
    ui->进度条1->setValue(0);
    setBusy(false);
    // ExportResult::Nothing produces no message at all. Any other non-written result reports the
    // target path as not written.
    if (result == ExportResult::Written) {
        if (!Ui().openDocument(path))
            MessageBox(QStringLiteral("报表已导出，但系统未能打开该文件。文件保存在：\n") + path);
    } else if (result != ExportResult::Nothing) {
        MessageBox(QStringLiteral("导出失败，文件未能写入！\n") + path);
    }
}

} // namespace orv
