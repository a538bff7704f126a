/*
 * Runs the combined query window: the type box, the date range and the word box feed RunQueryScan,
 * whose rows fill the tree list. The current row's number then drives a detail sheet, loaded from
 * one of two layouts and filled by FillItemDetail or FillSlipDetail. listedType_ keeps the type
 * the list was built with, so deletion acts on the file of the list shown even after the type box
 * changes. A focus-loss hook on the word box reruns the query, and the destructor deletes that
 * hook first. Copy, print and delete all act on the current row's first column.
 */
#include "reports/windows/QueryWindow.h"

#include "ui_QueryWindow.h"

#include "core/frame/Frame.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "core/frame/Printout.h"
#include "core/state/Globals.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "reports/books/Query.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>

#include <algorithm>

namespace orv {

namespace {

const QString kItemLayout = QStringLiteral("lib\\库存查询表.grd");
const QString kSlipLayout = QStringLiteral("lib\\查询表.grd");
// Floor for the end date: its minimum is the later of this date and the start date.
const QDate kEarliestEnd(1999, 12, 30);

// List pictures: 0 a slip, 1 a stock item.
QIcon Picture(int number)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (number == 0) {
        p.setPen(QColor(70, 90, 120));
        p.setBrush(QColor(250, 250, 240));
        // The half-pixel offsets put one-pixel pen lines on pixel centres, so they stay sharp with
        // antialiasing.
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        for (int y : {5, 8, 11}) p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
    } else {
        p.setPen(QColor(90, 70, 40));
        p.setBrush(QColor(214, 170, 90));
        p.drawRect(QRectF(2.5, 5.5, 11, 9));
        p.drawLine(QPointF(2.5, 8.5), QPointF(13.5, 8.5));
    }
    return QIcon(pm);
}

} // namespace

QueryWindow::QueryWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("综合查询"), ModuleId::Query, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::QueryWindow>())
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮1 { color: white; background: #c03030; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮1:hover { background: #e04040; }"
        "QLineEdit#编辑框1 { background: #ffffe0; }"
        "QPushButton#按钮2 { font-weight: bold; }"
        "QPushButton#按钮1 { color: #b22222; }"));

    // sheet_ is a child of the window and is shown by the grid 表格2.
    sheet_ = new DataSource(this);
    sheet_->setObjectName(QStringLiteral("数据"));
    ui->表格2->setSource(sheet_);

    // The type box starts on Stock and the list captions match it, but the list stays empty until
    // the first RunQuery.
    ui->组合框1->setCurrentIndex(int(QueryType::Stock));
    ui->日期框1->setDate(Today());
    ui->日期框2->setDate(Today());
    // The end of the period is never before its start.
    ui->日期框2->setMinimumDate(std::max(kEarliestEnd, ui->日期框1->date()));
    connect(ui->日期框1, &QDateEdit::dateChanged, this,
            [this](QDate start) { ui->日期框2->setMinimumDate(std::max(kEarliestEnd, start)); });

    QTreeWidget *list = ui->框;
    list->setColumnCount(5);
    list->setHeaderLabels(QueryCaptions(QueryType::Stock));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the first four of the five columns get fixed widths; the fifth keeps its default.
    const int widths[] = {130, 140, 170, 130};
    for (int c = 0; c < 4; ++c) list->setColumnWidth(c, widths[c]);
    ConnectColumnSort(list, &Globals::SortStates::querySortStates);

    hooks_ = new UnitHooks(this);
    // Leaving the word box reruns the query, so typing a word and moving focus away refreshes the
    // list.
    hooks_->onLostFocus(ui->编辑框1, [this] { RunQuery(); });

    connect(ui->图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->按钮2, &QPushButton::clicked, this, &QueryWindow::RunQuery);
    connect(ui->按钮5, &QPushButton::clicked, this, &QueryWindow::CopySlipNumber);
    connect(ui->按钮1, &QPushButton::clicked, this, &QueryWindow::DeleteSlip);
    connect(ui->按钮3, &QPushButton::clicked, this, &QueryWindow::PrintSlipDetail);
    // Each change of current row reloads the detail sheet; a change to no row clears it.
    connect(list, &QTreeWidget::currentItemChanged, this, &QueryWindow::ShowSlipDetail);
    connect(list, &QTreeWidget::itemDoubleClicked, this, &QueryWindow::ShowQueryItemDetail);
}

QueryWindow::~QueryWindow()
{
    // No query from focus changes while the children are torn down.
    delete hooks_;
}

QString QueryWindow::currentNumber() const
{
    const QTreeWidgetItem *item = ui->框->currentItem();
    // With no current row the number is empty, and copy, delete and the detail views receive it as
    // such.
    return item ? item->text(0) : QString();
}

void QueryWindow::RunQuery()
{
    QTreeWidget *list = ui->框;
    list->clear();
    const int index = ui->组合框1->currentIndex();
    // listedType_ is stored before the range check, so an out-of-range index also makes DeleteSlip
    // do nothing.
    listedType_ = index;
    if (index < 0 || index >= kQueryTypes) return;
    const auto type = QueryType(index);
    list->setHeaderLabels(QueryCaptions(type));

    QueryFilter filter;
    filter.from = ui->日期框1->date();
    filter.to = ui->日期框2->date();
    filter.word = ui->编辑框1->text();
    // Confidential rows are included only when confidentialRight is exactly 1.
    filter.confidential = G().session.currentUser.confidentialRight == 1;
    const QVector<QueryRow> rows = RunQueryScan(type, filter);

    // One icon is drawn per query and shared by every row.
    const QIcon picture = Picture(IsSlipQuery(type) ? 0 : 1);
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const QueryRow &row : rows) {
        auto *item = new QTreeWidgetItem(QStringList(row.begin(), row.end()));
        item->setIcon(0, picture);
        items.push_back(item);
    }
    // Items are built first and added in one call, not one by one.
    list->addTopLevelItems(items);
}

void QueryWindow::ShowSlipDetail()
{
    if (!ui->框->currentItem()) {
        sheet_->clear();
        return;
    }
    const QString number = currentNumber();
    const QString typeText = ui->组合框1->currentText();
    // StockAlarm stays when QueryTypeOfText does not set a type; the detail follows the box's
    // current text, not listedType_.
    QueryType type = QueryType::StockAlarm;
    QueryTypeOfText(typeText, &type);
    if (type == QueryType::Stock) {
        LoadLayout(sheet_, kItemLayout);
        FillItemDetail(sheet_, number);
    } else {
        LoadLayout(sheet_, kSlipLayout);
        // Types that are not slip queries pass an empty path.
        FillSlipDetail(sheet_, IsSlipQuery(type) ? QuerySlipPath(type) : QString(), typeText, number);
    }
    // The grid takes the sheet's geometry only after the layout is loaded and filled.
    ui->表格2->applySheetGeometry();
}

void QueryWindow::ShowQueryItemDetail()
{
    // A double-click opens the item detail only while the box shows the stock type and a row is
    // current.
    if (ui->组合框1->currentText() != QueryTypeText(QueryType::Stock) || !ui->框->currentItem()) return;
    OpenItemDetail(currentNumber());
}

void QueryWindow::CopySlipNumber() { QGuiApplication::clipboard()->setText(currentNumber()); }

void QueryWindow::PrintSlipDetail()
{
    ApplyPrintSettings(sheet_);
    ShowPrintPreview(ui->表格2);
}

void QueryWindow::DeleteSlip()
{
    // The slip comes from the file of the list shown, whatever the type box shows now.
    if (listedType_ < 0 || listedType_ >= kQueryTypes) return;
    const auto type = QueryType(listedType_);
    const QString number = currentNumber();
    // The list is rebuilt only when DeleteQuerySlip returns zero or more, for a slip type and a
    // non-empty number.
    if (DeleteQuerySlip(type, number) >= 0 && IsSlipQuery(type) && !number.isEmpty()) RunQuery();
}

} // namespace orv
