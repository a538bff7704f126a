/*
 * Lists 领料申请 one line per run of a production batch and hands the picked batch back through
 * G().handoff.pickedRequisition, marking picked_ before closing. The list is filled once, when the
 * window is built.
 */
#include "movements/windows/PickerWindow.h"

#include "ui_PickerWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"

namespace orv {

PickerWindow::PickerWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("领料单"), std::nullopt, Placement::None, QSize(580, 382)}, parent),
      ui(std::make_unique<Ui::PickerWindow>())
{
    ui->setupUi(this);
    move(50, 50);
    setStyleSheet(QStringLiteral("QToolButton#图形按钮1 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
                                 "QToolButton#图形按钮1:hover { background: #c04040; }"
                                 "QPushButton#按钮1 { font-weight: bold; }"));
    const int widths[] = {130, 110, 90, 90, 120};
    for (int c = 0; c < 5; ++c) ui->框->setColumnWidth(c, widths[c]);
    // One line at a time, so currentItem is the only pick.
    ui->框->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(ui->按钮1, &QPushButton::clicked, this, &PickerWindow::PickRequisition);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &PickerWindow::PickRequisition);
    connect(ui->图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    CloseOnEscape(this);
    ListRequisitions();
}

PickerWindow::~PickerWindow() = default;

void PickerWindow::ListRequisitions()
{
    QTreeWidget *list = ui->框;
    list->clear();
    DataSource *requisitions = G().data.requisitionSource;
    // Only consecutive rows are compared: a batch that returns after another batch starts a new
    // line. Each line shows the columns of its run's first row.
    QString last; // production batch of the last line listed
    for (int r = 1, n = requisitions->rowCount(); r <= n; ++r) {
        const QString batch = requisitions->cell(r, RequisitionCol::productionBatch);
        if (batch == last) continue;
        last = batch;
        new QTreeWidgetItem(list, {batch, requisitions->cell(r, RequisitionCol::productNumber),
                                   requisitions->cell(r, RequisitionCol::requisitionState),
                                   requisitions->cell(r, RequisitionCol::applicant),
                                   requisitions->cell(r, RequisitionCol::applicationDate)});
    }
}

void PickerWindow::PickRequisition()
{
    const QTreeWidgetItem *line = ui->框->currentItem();
    // Without a selected current line the window stays open and nothing is handed back.
    if (!line || !line->isSelected()) return;
    // Column 0 holds the production batch.
    G().handoff.pickedRequisition = line->text(0);
    // Set before close so the opener can tell a pick from a plain close.
    picked_ = true;
    close();
}

} // namespace orv
