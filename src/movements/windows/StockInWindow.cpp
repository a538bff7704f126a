#include "movements/windows/StockInWindow.h"
#include "core/books/PartnerAccounts.h"
#include "core/frame/PartnerTree.h"
#include "core/frame/Printout.h"

#include "ui_StockInWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Globals.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "platform/print/Printing.h"
#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "movements/books/StockIn.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EntryLimit.h"
#include "platform/ui/ProgressPacer.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

const QString kLayout = QStringLiteral("lib\\原料入库表.grd");

const QString kLineIncomplete = QStringLiteral("记录填写不完全！");
const QString kSlipIncomplete = QStringLiteral("记录不全请检查输入记录，注意入库数量不能为 0 !");
const QString kBadReversalNumber = QStringLiteral("所调入库单号输入错误！");
const QString kAlreadyReversed = QStringLiteral("该入库单已经冲红，不能重复冲红！");

// Columns of the line list 框 (0-based), the order of the printed slip's columns.
enum { LineItem, LineName, LineQuantity, LinePrice, LinePackages, LineBatch, LineRemark, LineColumns };

// Packages in a quantity; 0 for an item without a package size.
QString PackageCount(double quantity, const QString &packageSize)
{
    const double size = ToNumber(packageSize);
    if (std::fabs(size) <= kTolerance) return QStringLiteral("0");
    return QString::number(qint64(std::floor(quantity / size + 1e-9)));
}

// Captions of the source tree's root, one per mode; none is a source.
const char16_t *const kSourceCaptions[] = {u"供应商列表", u"车间列表", u"客户列表", u"全部客户列表"};


} // namespace

StockInWindow::StockInWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("综合入库"), ModuleId::StockIn, Placement::OnCreation}, parent),
      ui_(std::make_unique<Ui::StockInWindow>())
{
    ui_->setupUi(this);
    ApplyStyle();
    setAmountsRightUnits({ui_->编辑框4, ui_->单价标签, ui_->金额标签, ui_->标签});

    ui_->框->setColumnWidth(LineItem, 100);
    ui_->框->setColumnWidth(LineName, 170);
    ui_->框->setColumnWidth(LineQuantity, 90);
    ui_->框->setColumnWidth(LinePrice, 80);
    ui_->框->setColumnWidth(LinePackages, 70);
    ui_->框->setColumnWidth(LineBatch, 120);
    ConnectColumnSort(ui_->框, &Globals::SortStates::stockInSortStates);
    ui_->框->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c : {LineQuantity, LinePrice, LinePackages}) ui_->框->headerItem()->setTextAlignment(c, Qt::AlignRight);

    // Quantities and prices are entered as unsigned numbers (half- or full-width digits).
    // Boxes that only show take the focus by a click (to copy from), not by Tab.
    for (QLineEdit *box : findChildren<QLineEdit *>())
        if (box->isReadOnly()) box->setFocusPolicy(Qt::ClickFocus);
    for (QLineEdit *box : {ui_->编辑框2, ui_->编辑框5, ui_->编辑框8, ui_->编辑框12, ui_->编辑框13}) RefuseOutsideGbk(box);
    MakeNumberBox(ui_->编辑框3);
    MakeNumberBox(ui_->编辑框4);
    hooks_ = new UnitHooks(this);
    hooks_->onLostFocus(ui_->编辑框2, [this] { LookUpItem(); });

    ui_->日期框1->setDate(Today());
    ui_->组合框1->setCurrentIndex(-1);
    ui_->标签9->setText(NextSlipNumber(kStockInSlipKind));

    connect(ui_->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui_->组合框1, &QComboBox::activated, this, &StockInWindow::ChooseMode);
    connect(ui_->树, &QTreeWidget::itemSelectionChanged, this, &StockInWindow::ChooseSource);
    // Enter walks the line entry: voucher, item number, batch, price, quantity, remark; Enter in
    // the remark takes the line. A focused button answers Enter too.
    connect(ui_->编辑框13, &QLineEdit::returnPressed, this, [this] { ui_->编辑框2->setFocus(Qt::TabFocusReason); });
    const QList<QLineEdit *> walk{ui_->编辑框2, ui_->编辑框12, ui_->编辑框4, ui_->编辑框3, ui_->编辑框8};
    for (qsizetype i = 0; i + 1 < walk.size(); ++i)
        connect(walk[i], &QLineEdit::returnPressed, this, [walk, i] {
            // The next box of the walk that is shown (the price only with the amounts right).
            for (qsizetype j = i + 1; j < walk.size(); ++j)
                if (walk[j]->isVisible()) return walk[j]->setFocus(Qt::TabFocusReason);
        });
    connect(ui_->编辑框8, &QLineEdit::returnPressed, this, &StockInWindow::AddStockInLine);
    for (QPushButton *button : {ui_->按钮1, ui_->按钮2, ui_->按钮3, ui_->按钮4, ui_->按钮5}) button->setAutoDefault(true);
    connect(ui_->按钮1, &QPushButton::clicked, this, &StockInWindow::PickItem);
    connect(ui_->按钮4, &QPushButton::clicked, this, &StockInWindow::AddStockInLine);
    connect(ui_->按钮3, &QPushButton::clicked, this, &StockInWindow::DeleteLine);
    connect(ui_->按钮2, &QPushButton::clicked, this, &StockInWindow::ProcessSlip);
    connect(ui_->按钮5, &QPushButton::clicked, this, &StockInWindow::LoadReversal);
    connect(ui_->框, &QTreeWidget::itemDoubleClicked, this, &StockInWindow::ShowLineDetail);
}

StockInWindow::~StockInWindow()
{
    // No look-up from focus changes while the children are torn down.
    delete hooks_;
}

void StockInWindow::ApplyStyle()
{
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QGroupBox { font-weight: bold; color: #24507f; border: 1px solid #aab8c8; border-radius: 4px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px; }"
        "QGroupBox QLabel, QGroupBox QLineEdit { font-weight: normal; color: black; }"
        "QLineEdit[readOnly=\"true\"] { background: #f1f1f1; color: #333; }"
        "QLineEdit#编辑框2 { background: #fff7b0; }"
        "QLabel#标签9 { color: #b22222; font-weight: bold; font-size: 14px; }"
        "QFrame#合计框 { background: #f8fafc; }"
        "QLabel#标签23, QLabel#标签15, QLabel#标签 { color: #1f3d66; font-weight: bold; }"
        "QPushButton#按钮2 { font-weight: bold; }"
        "QPushButton#按钮5 { color: #b22222; font-weight: bold; }"));
    ui_->标签9->setAttribute(Qt::WA_StyledBackground);
}

void StockInWindow::gotFocus() { ui_->框->setColumnHidden(LinePrice, G().session.currentUser.priceRight != 1); }

// ---- header and source ---------------------------------------------------------------------

void StockInWindow::ChooseMode(int index)
{
    ui_->编辑框11->setText(ui_->组合框1->itemText(index));
    // A source chosen for another mode is no source of this one.
    ui_->编辑框5->clear();
    FillSourceTree(index);
}

void StockInWindow::FillSourceTree(int modeIndex)
{
    QTreeWidget *tree = ui_->树;
    tree->clear();
    if (modeIndex < 0 || modeIndex > 3) return;
    auto *root = new QTreeWidgetItem(tree, {QString::fromUtf16(kSourceCaptions[modeIndex])});
    root->setIcon(0, QIcon(style()->standardIcon(QStyle::SP_DirOpenIcon)));
    if (modeIndex == 1) {
        AddWorkshopNodes(root);
    } else {
        AddPartnerNodes(root, [modeIndex](const QString &type) {
            return modeIndex == 3 || (modeIndex == 0 ? IsSupplierType(type) : IsCustomerType(type));
        });
    }
    root->setExpanded(true);
}

void StockInWindow::ChooseSource()
{
    const QList<QTreeWidgetItem *> selected = ui_->树->selectedItems();
    if (selected.isEmpty()) return;
    // The root is the list's caption, not a source.
    ui_->编辑框5->setText(selected.first()->parent() ? selected.first()->text(0) : QString());
    UpdateStockInTotals();
}

// ---- line entry ----------------------------------------------------------------------------

void StockInWindow::ShowItemFields()
{
    const StockItemRecord &item = G().items.currentItem;
    ui_->编辑框1->setText(item.itemName);
    ui_->编辑框4->setText(Fixed2(ToNumber(item.unitPrice)));
    ui_->编辑框7->setText(item.packageSize);
    ui_->编辑框9->setText(item.unitOfMeasure);
    ui_->编辑框10->setText(item.packageUnit);
    ui_->编辑框6->setText(item.unitOfMeasure);
}

void StockInWindow::LookUpItem()
{
    const QString number = ui_->编辑框2->text();
    // Passing through the box without changing the number keeps the batch and price typed since.
    if (lookedUp_ && number == *lookedUp_) return;
    lookedUp_ = number;
    G().items.currentItem.itemNumber = number;
    LoadCurrentItem(number);
    ShowItemFields();
    ui_->编辑框12->setText(GetDefaultBatch(number));
}

void StockInWindow::PickItem()
{
    OpenItemPicker();
    const QString number = G().items.currentItem.itemNumber;
    ui_->编辑框2->setText(number);
    lookedUp_ = number;
    ShowItemFields();
    ui_->编辑框12->setText(GetDefaultBatch(number));
    ui_->编辑框12->setFocus(Qt::TabFocusReason);
}

void StockInWindow::AddStockInLine()
{
    const bool prices = G().session.currentUser.priceRight == 1;
    const QString quantityText = HalfWidthNumber(ui_->编辑框3->text());
    const QString priceText = HalfWidthNumber(ui_->编辑框4->text());
    // A plain decimal of at most two decimals, not zero.
    const bool noQuantity = !IsPlainDecimal(quantityText, kNumberDigits, kQuantityDecimals)
                            || std::fabs(ToNumber(quantityText)) <= kTolerance;
    const bool badPrice = prices && !priceText.isEmpty() && !IsPlainDecimal(priceText, kNumberDigits, kPriceDecimals);
    // A number that is not (or no longer) in 库存库 would book a line under another item's number.
    if (ui_->编辑框2->text().isEmpty() || noQuantity || badPrice || ui_->编辑框1->text().isEmpty()
        || LoadCurrentItem(ui_->编辑框2->text()) != 1) {
        MessageBox(kLineIncomplete);
        const bool itemKnown = !ui_->编辑框2->text().isEmpty() && !ui_->编辑框1->text().isEmpty();
        QLineEdit *wrong = !itemKnown ? ui_->编辑框2 : noQuantity ? ui_->编辑框3 : badPrice ? ui_->编辑框4 : ui_->编辑框2;
        wrong->setFocus(Qt::TabFocusReason);
        return;
    }
    endReversal();
    const StockItemRecord &item = G().items.currentItem;
    const double quantity = ToNumber(quantityText);
    auto *line = new QTreeWidgetItem(ui_->框);
    line->setText(LineItem, item.itemNumber);
    line->setText(LineName, item.itemName);
    line->setText(LineQuantity, Fixed2(quantity));
    // Without the amounts right the line is booked at the item's unit price, kept out of sight.
    line->setText(LinePrice, prices ? priceText : Fixed2(ToNumber(item.unitPrice)));
    line->setText(LinePackages, PackageCount(quantity, item.packageSize));
    line->setText(LineBatch, ui_->编辑框12->text());
    line->setText(LineRemark, ui_->编辑框8->text());
    for (int c : {LineQuantity, LinePrice, LinePackages}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ui_->框->scrollToItem(line);
    UpdateStockInTotals();
    // Ready for the next item.
    ui_->编辑框2->setFocus(Qt::TabFocusReason);
}

void StockInWindow::DeleteLine()
{
    if (reversal_) endReversal();
    else if (QTreeWidgetItem *line = ui_->框->currentItem()) delete line;
    UpdateStockInTotals();
}

void StockInWindow::endReversal()
{
    if (!reversal_) return;
    reversal_ = false;
    ui_->框->clear();
    ui_->标签9->setText(NextSlipNumber(kStockInSlipKind));
}

void StockInWindow::UpdateStockInTotals()
{
    const int n = ui_->框->topLevelItemCount();
    double amount = 0, quantity = 0;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *line = ui_->框->topLevelItem(i);
        const double q = ToNumber(line->text(LineQuantity));
        amount += q * ToNumber(line->text(LinePrice));
        quantity += q;
    }
    ui_->标签23->setText(QString::number(n));
    ui_->标签->setText(Fixed2(amount));
    ui_->标签15->setText(Fixed2(quantity));
}

void StockInWindow::ShowLineDetail()
{
    if (const QTreeWidgetItem *line = ui_->框->currentItem()) OpenItemDetail(line->text(LineItem));
}

// ---- processing ----------------------------------------------------------------------------

QVector<StockInLine> StockInWindow::readLines() const
{
    QVector<StockInLine> lines;
    for (int i = 0, n = ui_->框->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *line = ui_->框->topLevelItem(i);
        lines.push_back({line->text(LineItem), line->text(LineQuantity), line->text(LinePrice), line->text(LineBatch),
                         line->text(LineRemark)});
    }
    return lines;
}

StockInSlip StockInWindow::readSlip() const
{
    StockInSlip slip;
    slip.slipNumber = ui_->标签9->text();
    slip.source = ui_->编辑框5->text();
    slip.date = DateText(ui_->日期框1->date());
    slip.reason = ui_->编辑框11->text();
    slip.mode = ui_->组合框1->currentIndex() < 0 ? QString() : ui_->组合框1->currentText();
    slip.voucherNumber = ui_->编辑框13->text();
    slip.lines = readLines();
    return slip;
}

void StockInWindow::ProcessSlip()
{
    const QString source = ui_->编辑框5->text();
    if (source.isEmpty() || IsTreeCaption(source) || ui_->框->topLevelItemCount() == 0
        || ui_->编辑框13->text().isEmpty()) {
        MessageBox(kSlipIncomplete);
        return;
    }
    if (AskOkCancel(QStringLiteral("是否确认全部入库记录?")) != 0) return;

    const Globals &g = G();
    UserAction action({g.data.stockInSource, g.data.stockSource, g.data.batchSource, g.data.customerSource, g.data.settingsSource});
    if (!action.ok()) return;
    if (reversal_) {
        // Another workstation may have reversed, deleted or changed the slip since it was called up.
        switch (CheckCalledUpSlip(g.data.stockInSource, calledUp_)) {
        case CalledUpCheck::Unreadable: return; // said why
        case CalledUpCheck::Reversed: MessageBox(kAlreadyReversed); return;
        case CalledUpCheck::Changed: MessageBox(SlipChangedRefusal(QStringLiteral("入库单"), calledUp_.number)); return;
        case CalledUpCheck::Unchanged: break;
        }
        const QString shortfall = CheckReversalCover(readLines());
        if (!shortfall.isEmpty()) {
            MessageBox(shortfall);
            return;
        }
        // A reversal reuses the number it reverses and still moves the counter on.
        AdvanceSlipCounter(kStockInSlipKind);
    } else {
        // The number is taken from the counter now, not the one shown when the slip was begun.
        const QString number = TakeSlipNumber(kStockInSlipKind);
        if (number.isEmpty()) return; // the counter could not be taken (reported); nothing is booked
        ui_->标签9->setText(number);
    }

    ProgressPacer progress(ui_->进度条1);
    BookStockIn(readSlip(), [&progress](int done, int total) { progress.set(50 * done / total); });
    if (!action.commit()) return;

    DataSource *sheet = g.data.printSource;
    if (sheet && LoadLayout(sheet, kLayout)) {
        ApplyPrintSettings(sheet);
        FillStockInSlip();
        ShowPrintPreview(g.data.printGrid);
    } else {
        // The slip is booked; only its printout is missing.
        MessageBox(QStringLiteral("入库单已处理，但打印格式文件 ") + kLayout + QStringLiteral(" 无法读取，入库单未能打印！"));
    }

    ui_->标签9->setText(NextSlipNumber(kStockInSlipKind));
    ClearStockInForm();
    ui_->进度条1->setValue(0);
    ui_->组合框1->setFocus(Qt::TabFocusReason); // the next slip starts with its mode
}

void StockInWindow::FillStockInSlip()
{
    DataSource *sheet = G().data.printSource;
    const bool prices = G().session.currentUser.priceRight == 1;
    const QString company = G().data.settingsSource ? G().data.settingsSource->cell(1, SettingsCol::companyName) : QString();
    if (!company.isEmpty()) sheet->setCell(1, 1, company);
    sheet->setCell(3, 2, DateText(ui_->日期框1->date()));
    sheet->setCell(3, 4, ui_->标签9->text());
    sheet->setCell(3, 7, ui_->编辑框11->text());
    sheet->setCell(4, 2, ui_->编辑框5->text());
    sheet->setCell(4, 4, ui_->标签15->text());
    sheet->setCell(4, 7, prices ? ui_->标签->text() : QString());
    sheet->setCell(6, 2, G().session.currentUser.userName);

    const int n = ui_->框->topLevelItemCount();
    ProgressPacer progress(ui_->进度条1);
    for (int i = 1; i <= n; ++i) {
        const QTreeWidgetItem *line = ui_->框->topLevelItem(i - 1);
        const int row = i + 5;
        sheet->insertRows(row, 1);
        for (int c = 1; c <= LineColumns; ++c) {
            if (c - 1 != LinePrice || prices) sheet->setCell(row, c, line->text(c - 1));
            CellFormat &f = sheet->sheet().formatRef(row, c);
            f.borders = BorderAll;
            const bool numeric = c - 1 == LineQuantity || c - 1 == LinePrice || c - 1 == LinePackages;
            f.alignment = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        }
        progress.set(50 + 50 * i / n);
    }
}

void StockInWindow::ClearStockInForm()
{
    ui_->框->clear();
    ui_->树->clear();
    for (QLineEdit *box : {ui_->编辑框1, ui_->编辑框2, ui_->编辑框3, ui_->编辑框4, ui_->编辑框5, ui_->编辑框6, ui_->编辑框7,
                           ui_->编辑框8, ui_->编辑框9, ui_->编辑框10, ui_->编辑框11, ui_->编辑框12, ui_->编辑框13})
        box->clear();
    UpdateStockInTotals();
    ui_->组合框1->setCurrentIndex(-1);
    reversal_ = false;
    lookedUp_.reset();
}

// ---- reversal ------------------------------------------------------------------------------

void StockInWindow::LoadReversal()
{
    const std::optional<QString> answer = InputBox(QStringLiteral("请输入欲冲红的入库单号：（注意大小写字母）"));
    if (!answer) return;
    const QString number = *answer;
    DataSource *records = G().data.stockInSource;
    // A file that cannot be read now (said why) leaves the form as it was.
    if (!records->ready()) return;
    // The slip in one read: whether it is there, reversed, and its lines, all as of one moment.
    std::optional<CalledUpSlip> calledUp;
    if (number.startsWith(u'R')) {
        calledUp = ReadCalledUpSlip(records, number);
        if (!calledUp) return;
    }
    ui_->框->clear();
    // The lines of a slip called up before are gone: what is entered next is a new slip,
    // which takes its own number when processed.
    reversal_ = false;
    if (!calledUp || calledUp->rows.isEmpty()) {
        MessageBox(kBadReversalNumber);
        UpdateStockInTotals();
        return;
    }
    if (IsReversed(*calledUp)) {
        MessageBox(kAlreadyReversed);
        UpdateStockInTotals();
        return;
    }

    const StockInSlip slip = StockInSlipOf(*calledUp);
    const QString &source = slip.source;
    const QString &reason = slip.reason;
    ui_->编辑框13->setText(slip.voucherNumber);
    for (const StockInLine &stored : slip.lines) {
        LoadCurrentItem(stored.itemNumber);
        auto *line = new QTreeWidgetItem(ui_->框);
        line->setText(LineItem, stored.itemNumber);
        line->setText(LineName, G().items.currentItem.itemName);
        line->setText(LineQuantity, QStringLiteral("-") + stored.quantity);
        line->setText(LinePrice, stored.unitPrice);
        // The same package count as the line had when it was received.
        line->setText(LinePackages, PackageCount(ToNumber(stored.quantity), G().items.currentItem.packageSize));
        line->setText(LineBatch, stored.batchNumber);
        line->setText(LineRemark, stored.remark);
        for (int c : {LineQuantity, LinePrice, LinePackages}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ui_->标签9->setText(number);
    ui_->编辑框11->setText(reason);

    // The mode box shows the reversed slip's mode, whose partner bookkeeping the reversal undoes.
    const int mode = ui_->组合框1->findText(reason);
    ui_->组合框1->setCurrentIndex(mode);
    {
        const QSignalBlocker block(ui_->树);
        FillSourceTree(mode);
        const QList<QTreeWidgetItem *> hits = ui_->树->findItems(source, Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty()) ui_->树->setCurrentItem(hits.first());
    }
    ui_->编辑框5->setText(source);
    calledUp_ = *calledUp;
    reversal_ = true;
    UpdateStockInTotals();
}

} // namespace orv
