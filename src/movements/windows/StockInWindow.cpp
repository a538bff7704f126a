#include "movements/windows/StockInWindow.h"
#include "core/frame/Printout.h"

#include "ui_StockInWindow.h"

#include "core/frame/Frame.h"
#include "core/state/Globals.h"
#include "core/frame/ItemForms.h"
#include "core/frame/ItemPicker.h"
#include "platform/print/Printing.h"
#include "core/books/PartnerAccounts.h"
#include "core/books/SlipNumbers.h"
#include "core/books/Stock.h"
#include "platform/store/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/Text.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>

#include <cmath>

namespace orv {

namespace {

const QString kSlipKind = QStringLiteral("入库");
const QString kLayout = QStringLiteral("lib\\原料入库表.grd");
const QString kModeCaption = QStringLiteral("入库方式选择");
const QString kPurchase = QStringLiteral("原料采购入库");
const QString kProduction = QStringLiteral("生产成品入库");
const QString kReturn = QStringLiteral("成品退货入库");
const QString kOther = QStringLiteral("其他入库");

const QString kLineIncomplete = QStringLiteral("记录填写不完全！");
const QString kSlipIncomplete = QStringLiteral("记录不全请检查输入记录，注意入库数量不能为 0 !");
const QString kBadReversalNumber = QStringLiteral("所调入库单号输入错误！");
const QString kAlreadyReversed = QStringLiteral("该入库单已经冲红，不能重复冲红！");

// 入库记录 columns.
enum { RecSlip = 1, RecSource, RecDate, RecReason, RecItem, RecQuantity, RecPrice, RecBatch, RecVoucher, RecRemark };
// 框 columns.
enum { LineItem, LineName, LineQuantity, LinePrice, LinePackages, LineBatch, LineRemark, LineColumns };
// 库存库 and 供应商 columns used here.
enum { StockNumber = 1, StockQuantity = 3, StockPrice = 5, StockLatestPrice = 16 };
enum { PartnerName = 1, PartnerType = 2, PartnerPayable = 20, PartnerSupplyCount = 23, PartnerSupplyAmount = 24 };

// Tree pictures: 4 workshop, 5 partner, 6 selected partner.
QIcon Picture(int number)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (number == 4) {
        p.setPen(QColor(90, 70, 40));
        p.setBrush(QColor(214, 170, 90));
        p.drawRect(2, 6, 12, 8);
        p.drawRect(4, 2, 3, 4);
        p.drawRect(9, 3, 3, 3);
    } else {
        const QColor c = number == 6 ? QColor(226, 120, 30) : QColor(50, 110, 180);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(5, 1.5, 6, 6));
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 8.5, 11, 6.5), 3, 3);
        p.drawPath(body);
    }
    return QIcon(pm);
}

QIcon TreePicture(int normal, int selected)
{
    QIcon icon = Picture(normal);
    icon.addPixmap(Picture(selected).pixmap(16, 16), QIcon::Selected);
    return icon;
}

// Packages in a quantity; 0 for an item without a package size.
QString PackageCount(double quantity, const QString &packageSize)
{
    const double size = ToNumber(packageSize);
    if (std::fabs(size) <= kTolerance) return QStringLiteral("0");
    return QString::number(qint64(std::floor(quantity / size + 1e-9)));
}

bool IsSupplier(const QString &type) { return type == u"供应商" || type == u"客户/供应"; }
bool IsCustomer(const QString &type) { return type == u"直接客户" || type == u"客户/供应"; }

} // namespace

StockInWindow::StockInWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::StockInWindow>())
{
    ui->setupUi(this);
    SetUpDrawnWindow(this, 800, 570);
    ApplyStyle();

    ui->框->setColumnWidth(LineItem, 100);
    ui->框->setColumnWidth(LineName, 170);
    ui->框->setColumnWidth(LineQuantity, 90);
    ui->框->setColumnWidth(LinePrice, 80);
    ui->框->setColumnWidth(LinePackages, 70);
    ui->框->setColumnWidth(LineBatch, 120);
    ConnectColumnSort(ui->框, &Globals::stockInSortStates);
    ui->框->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c : {LineQuantity, LinePrice, LinePackages}) ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight);

    // Quantities and prices are entered as unsigned numbers (half- or full-width digits).
    const QRegularExpression number(QStringLiteral("[0-9０-９]*[.．]?[0-9０-９]*"));
    ui->编辑框3->setValidator(new QRegularExpressionValidator(number, ui->编辑框3));
    ui->编辑框4->setValidator(new QRegularExpressionValidator(number, ui->编辑框4));
    hooks_ = new UnitHooks(this);
    hooks_->onLostFocus(ui->编辑框2, [this] { LookUpItem(); });

    ui->日期框1->setDate(Today());
    ui->组合框1->setCurrentIndex(-1);
    ui->标签9->setText(NextSlipNumber(kSlipKind));

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    connect(ui->组合框1, &QComboBox::activated, this, &StockInWindow::ChooseMode);
    connect(ui->树, &QTreeWidget::itemSelectionChanged, this, &StockInWindow::ChooseSource);
    // Enter walks the line entry: voucher, item number, batch, price, quantity, remark; Enter in
    // the remark takes the line. A focused button answers Enter too.
    connect(ui->编辑框13, &QLineEdit::returnPressed, this, [this] { ui->编辑框2->setFocus(Qt::TabFocusReason); });
    for (QLineEdit *box : {ui->编辑框2, ui->编辑框12, ui->编辑框4, ui->编辑框3})
        connect(box, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    connect(ui->编辑框8, &QLineEdit::returnPressed, this, &StockInWindow::AddStockInLine);
    for (QPushButton *button : {ui->按钮1, ui->按钮2, ui->按钮3, ui->按钮4, ui->按钮5}) button->setAutoDefault(true);
    connect(ui->按钮1, &QPushButton::clicked, this, &StockInWindow::PickItem);
    connect(ui->按钮4, &QPushButton::clicked, this, &StockInWindow::AddStockInLine);
    connect(ui->按钮3, &QPushButton::clicked, this, &StockInWindow::DeleteLine);
    connect(ui->按钮2, &QPushButton::clicked, this, &StockInWindow::ProcessSlip);
    connect(ui->按钮5, &QPushButton::clicked, this, &StockInWindow::LoadReversal);
    connect(ui->框, &QTreeWidget::itemDoubleClicked, this, &StockInWindow::ShowLineDetail);

    PlaceChildWindow(this);
}

StockInWindow::~StockInWindow()
{
    // No look-up from focus changes while the children are torn down.
    delete hooks_;
}

void StockInWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    PaintDrawnWindow(this, p, QStringLiteral("综合入库"));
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
    ui->标签9->setAttribute(Qt::WA_StyledBackground);
}

// ---- frame events -------------------------------------------------------------------------

void StockInWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ShowModuleTips(3);
    ShowIfAmountsRight(this, ui->编辑框4);
    ShowIfAmountsRight(this, ui->单价标签);
    ShowIfAmountsRight(this, ui->金额标签);
    ShowIfAmountsRight(this, ui->标签);
    ui->框->setColumnHidden(LinePrice, G().currentUser.priceRight != 1);
}

void StockInWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ShowModuleTips(3);
        ShowIfAmountsRight(this, ui->编辑框4);
        ShowIfAmountsRight(this, ui->单价标签);
        ShowIfAmountsRight(this, ui->金额标签);
        ShowIfAmountsRight(this, ui->标签);
    }
}

// ---- header and source ---------------------------------------------------------------------

void StockInWindow::ChooseMode(int index)
{
    ui->编辑框11->setText(ui->组合框1->itemText(index));
    FillSourceTree(index);
}

void StockInWindow::FillSourceTree(int modeIndex)
{
    QTreeWidget *tree = ui->树;
    tree->clear();
    static const char16_t *const captions[] = {u"供应商列表", u"车间列表", u"客户列表", u"全部客户列表"};
    if (modeIndex < 0 || modeIndex > 3) return;
    auto *root = new QTreeWidgetItem(tree, {QString::fromUtf16(captions[modeIndex])});
    root->setIcon(0, QIcon(style()->standardIcon(QStyle::SP_DirOpenIcon)));
    const Globals &g = G();
    if (modeIndex == 1) {
        const QIcon icon = TreePicture(4, 4);
        for (int r = 1, n = g.workshopSource->rowCount(); r <= n; ++r)
            (new QTreeWidgetItem(root, {g.workshopSource->cell(r, 1)}))->setIcon(0, icon);
    } else {
        const QIcon icon = TreePicture(5, 6);
        DataSource *partners = g.customerSource;
        for (int r = 1, n = partners->rowCount(); r <= n; ++r) {
            const QString type = partners->cell(r, PartnerType);
            const bool take = modeIndex == 3 || (modeIndex == 0 ? IsSupplier(type) : IsCustomer(type));
            if (take) (new QTreeWidgetItem(root, {partners->cell(r, PartnerName)}))->setIcon(0, icon);
        }
    }
    root->setExpanded(true);
}

void StockInWindow::ChooseSource()
{
    const QList<QTreeWidgetItem *> selected = ui->树->selectedItems();
    if (selected.isEmpty()) return;
    ui->编辑框5->setText(selected.first()->text(0));
    UpdateStockInTotals();
}

// ---- line entry ----------------------------------------------------------------------------

void StockInWindow::ShowItemFields()
{
    const StockItemRecord &item = G().currentItem;
    ui->编辑框1->setText(item.itemName);
    ui->编辑框4->setText(Fixed2(ToNumber(item.unitPrice)));
    ui->编辑框7->setText(item.packageSize);
    ui->编辑框9->setText(item.unitOfMeasure);
    ui->编辑框10->setText(item.packageUnit);
    ui->编辑框6->setText(item.unitOfMeasure);
}

void StockInWindow::LookUpItem()
{
    const QString number = ui->编辑框2->text();
    // Passing through the box without changing the number keeps the batch and price typed since.
    if (lookedUp_ && number == *lookedUp_) return;
    lookedUp_ = number;
    G().currentItem.itemNumber = number;
    LoadCurrentItem(number);
    ShowItemFields();
    ui->编辑框12->setText(GetDefaultBatch(number));
}

void StockInWindow::PickItem()
{
    OpenItemPicker();
    const QString number = G().currentItem.itemNumber;
    ui->编辑框2->setText(number);
    lookedUp_ = number;
    ShowItemFields();
    ui->编辑框12->setText(GetDefaultBatch(number));
    ui->编辑框12->setFocus(Qt::TabFocusReason);
}

void StockInWindow::AddStockInLine()
{
    const QString quantityText = ui->编辑框3->text();
    const bool noQuantity = quantityText == u"0" || quantityText.isEmpty() || quantityText == u"0.0";
    // A number that is not (or no longer) in 库存库 would book a line under another item's number.
    if (ui->编辑框2->text().isEmpty() || noQuantity || ui->编辑框1->text().isEmpty()
        || LoadCurrentItem(ui->编辑框2->text()) != 1) {
        MessageBox(kLineIncomplete);
        const bool itemKnown = !ui->编辑框2->text().isEmpty() && !ui->编辑框1->text().isEmpty();
        (noQuantity && itemKnown ? ui->编辑框3 : ui->编辑框2)->setFocus(Qt::TabFocusReason);
        return;
    }
    const StockItemRecord &item = G().currentItem;
    const double quantity = ToNumber(quantityText);
    auto *line = new QTreeWidgetItem(ui->框);
    line->setText(LineItem, item.itemNumber);
    line->setText(LineName, item.itemName);
    line->setText(LineQuantity, Fixed2(quantity));
    if (G().currentUser.priceRight == 1) line->setText(LinePrice, ui->编辑框4->text());
    line->setText(LinePackages, PackageCount(quantity, item.packageSize));
    line->setText(LineBatch, ui->编辑框12->text());
    line->setText(LineRemark, ui->编辑框8->text());
    for (int c : {LineQuantity, LinePrice, LinePackages}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ui->框->scrollToItem(line);
    UpdateStockInTotals();
    // Ready for the next item.
    ui->编辑框2->setFocus(Qt::TabFocusReason);
}

void StockInWindow::DeleteLine()
{
    if (QTreeWidgetItem *line = ui->框->currentItem()) delete line;
    UpdateStockInTotals();
}

void StockInWindow::UpdateStockInTotals()
{
    const int n = ui->框->topLevelItemCount();
    double amount = 0, quantity = 0;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i);
        const double q = ToNumber(line->text(LineQuantity));
        amount += q * ToNumber(line->text(LinePrice));
        quantity += q;
    }
    ui->标签23->setText(QString::number(n));
    ui->标签->setText(Fixed2(amount));
    ui->标签15->setText(Fixed2(quantity));
}

void StockInWindow::ShowLineDetail()
{
    if (const QTreeWidgetItem *line = ui->框->currentItem()) OpenItemDetail(line->text(LineItem));
}

// ---- processing ----------------------------------------------------------------------------

// A reversal takes its quantities out of the batches they went into. Checks up front that every
// batch still holds what its reversal lines take, so that a slip is reversed whole or not at all.
// Returns the refusal message, or "" when the batches cover the slip.
QString StockInWindow::CheckReversalCover() const
{
    struct Need {
        QString item, batch;
        double quantity = 0;
    };
    QVector<Need> needs;
    for (int i = 0, n = ui->框->topLevelItemCount(); i < n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i);
        const double q = ToNumber(line->text(LineQuantity));
        if (q >= -kTolerance) continue;
        const QString item = line->text(LineItem);
        QString batch = line->text(LineBatch);
        if (batch.isEmpty()) batch = GetDefaultBatch(item);
        auto it = std::find_if(needs.begin(), needs.end(), [&](const Need &x) { return x.item == item && x.batch == batch; });
        if (it == needs.end()) needs.push_back({item, batch, -q});
        else it->quantity += -q;
    }
    DataSource *batches = G().batchSource;
    for (const Need &need : needs) {
        double held = 0; // the first row of the batch is the one a withdrawal takes from
        for (int r = batches->findFirst(1, need.item); r > 0; r = batches->findFirst(1, need.item, r + 1)) {
            if (batches->cell(r, 2) == need.batch) {
                held = ToNumber(batches->cell(r, 3));
                break;
            }
        }
        if (held - need.quantity < -kTolerance)
            return QStringLiteral("编号 %1 批号 %2 的库存数量不足（现存 %3，需冲减 %4），冲红未处理！")
                .arg(need.item, need.batch, Plain(held), Plain(need.quantity));
    }
    return QString();
}

void StockInWindow::ProcessSlip()
{
    if (ui->编辑框5->text().isEmpty() || ui->框->topLevelItemCount() == 0 || ui->编辑框13->text().isEmpty()) {
        MessageBox(kSlipIncomplete);
        return;
    }
    if (AskOkCancel(QStringLiteral("是否确认全部入库记录?")) != 0) return;

    if (reversal_) {
        // Another workstation may have reversed the slip since it was called up.
        if (StockInSlipReversed(ui->标签9->text())) {
            MessageBox(kAlreadyReversed);
            return;
        }
        const QString shortfall = CheckReversalCover();
        if (!shortfall.isEmpty()) {
            MessageBox(shortfall);
            return;
        }
    } else {
        // The number is taken from the counter now, not the one shown when the slip was begun.
        ui->标签9->setText(TakeSlipNumber(kSlipKind));
    }

    BookStockIn();

    DataSource *sheet = G().printSource;
    if (sheet && LoadLayout(sheet, kLayout)) {
        ApplyPrintSettings(sheet);
        FillStockInSlip();
        ShowPrintPreview(G().printGrid);
    } else {
        // The slip is booked; only its printout is missing.
        MessageBox(QStringLiteral("入库单已处理，但打印格式文件 ") + kLayout + QStringLiteral(" 无法读取，入库单未能打印！"));
    }

    // A reversal reuses the number it reverses and still moves the counter on.
    if (reversal_) AdvanceSlipCounter(kSlipKind);
    ui->标签9->setText(NextSlipNumber(kSlipKind));
    ClearStockInForm();
    ui->进度条1->setValue(0);
    ui->组合框1->setFocus(Qt::TabFocusReason); // the next slip starts with its mode
}

void StockInWindow::BookStockIn()
{
    Globals &g = G();
    DataSource *records = g.stockInSource;
    DataSource *stock = g.stockSource;
    const QString slip = ui->标签9->text();
    const QString source = ui->编辑框5->text();
    const QString date = DateText(ui->日期框1->date());
    const QString reason = ui->编辑框11->text();
    const QString voucher = ui->编辑框13->text();

    const int n = ui->框->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i);
        const QString item = line->text(LineItem);
        const QString quantityText = line->text(LineQuantity);
        const QString priceText = line->text(LinePrice);

        const int r = records->appendRows(1);
        const QString cells[] = {slip, source, date, reason, item, quantityText, priceText, line->text(LineBatch),
                                 voucher, line->text(LineRemark)};
        for (int c = RecSlip; c <= RecRemark; ++c) records->setCell(r, c, cells[c - 1]);

        const double q = ToNumber(quantityText);
        const int booked = AddToBatch(item, line->text(LineBatch), quantityText, priceText);
        // 0: the batch could not cover a withdrawal (reported by the batch routine);
        // -1 on a withdrawal: the batch is gone, nothing was taken.
        const bool refused = booked == 0 || (booked < 0 && q < -kTolerance);
        if (booked < 0 && q < -kTolerance)
            MessageBox(QStringLiteral("编号 %1 批号 %2 已无库存，该行未冲减库存！").arg(item, line->text(LineBatch)));
        if (!refused) {
            const double price = ToNumber(priceText);
            for (int s = stock->findFirst(StockNumber, item); s > 0; s = stock->findFirst(StockNumber, item, s + 1)) {
                const double oldQuantity = ToNumber(stock->cell(s, StockQuantity));
                const double oldPrice = ToNumber(stock->cell(s, StockPrice));
                const double newQuantity = oldQuantity + q;
                stock->setCell(s, StockLatestPrice, priceText);
                stock->setCell(s, StockPrice, std::fabs(newQuantity) <= kTolerance
                                                  ? Fixed2(0)
                                                  : Fixed2((oldPrice * oldQuantity + q * price) / newQuantity));
                stock->setCell(s, StockQuantity, Plain(newQuantity));
            }
        }
        ui->进度条1->setValue(50 * (i + 1) / n);
    }

    // Partner bookkeeping follows the mode the box shows.
    const QString mode = ui->组合框1->currentIndex() < 0 ? kModeCaption : ui->组合框1->currentText();
    const double amount = ToNumber(ui->标签->text());
    const QString kinds = ui->标签23->text();
    QString note;
    if (amount < -kTolerance) note = QStringLiteral("冲红单据  入库单号：") + slip;
    else if (amount > kTolerance && mode == kPurchase)
        note = QStringLiteral("发生原料采购业务!采购品种为 ") + kinds + QStringLiteral(" 种  入库单号：") + slip;
    else if (amount > kTolerance && mode == kReturn)
        note = QStringLiteral("发生成品退货业务!退货品种为 ") + kinds + QStringLiteral(" 种  入库单号：") + slip;
    else if (amount > kTolerance && mode == kOther)
        note = QStringLiteral("其他原因出库（无结帐信息）。 品种共计 ") + kinds + QStringLiteral(" 种  入库单号：") + slip;
    if (mode != kPurchase && mode != kReturn && mode != kOther) return;

    const int countDelta = amount < -kTolerance ? -1 : amount > kTolerance ? 1 : 0;
    const bool found = mode == kPurchase ? BookPartnerSlip(source, PartnerBusiness::Purchase, amount, countDelta)
                                         : PartnerExists(source);
    // The note routine writes to every row of the name; once per slip.
    if (found && !note.isEmpty()) AppendPartnerNote(source, note);
}

void StockInWindow::FillStockInSlip()
{
    DataSource *sheet = G().printSource;
    const bool prices = G().currentUser.priceRight == 1;
    const QString company = G().settingsSource ? G().settingsSource->cell(1, 1) : QString();
    if (!company.isEmpty()) sheet->setCell(1, 1, company);
    sheet->setCell(3, 2, DateText(ui->日期框1->date()));
    sheet->setCell(3, 4, ui->标签9->text());
    sheet->setCell(3, 7, ui->编辑框11->text());
    sheet->setCell(4, 2, ui->编辑框5->text());
    sheet->setCell(4, 4, ui->标签15->text());
    sheet->setCell(4, 7, prices ? ui->标签->text() : QString());
    sheet->setCell(6, 2, G().currentUser.userName);

    const int n = ui->框->topLevelItemCount();
    for (int i = 1; i <= n; ++i) {
        const QTreeWidgetItem *line = ui->框->topLevelItem(i - 1);
        const int row = i + 5;
        sheet->insertRows(row, 1);
        for (int c = 1; c <= LineColumns; ++c) {
            if (c - 1 != LinePrice || prices) sheet->setCell(row, c, line->text(c - 1));
            CellFormat &f = sheet->sheet().formatRef(row, c);
            f.borders = BorderAll;
            const bool numeric = c - 1 == LineQuantity || c - 1 == LinePrice || c - 1 == LinePackages;
            f.alignment = (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        }
        ui->进度条1->setValue(50 + 50 * i / n);
    }
}

void StockInWindow::ClearStockInForm()
{
    ui->框->clear();
    ui->树->clear();
    for (QLineEdit *box : {ui->编辑框1, ui->编辑框2, ui->编辑框3, ui->编辑框4, ui->编辑框5, ui->编辑框6, ui->编辑框7,
                           ui->编辑框8, ui->编辑框9, ui->编辑框10, ui->编辑框11, ui->编辑框12, ui->编辑框13})
        box->clear();
    UpdateStockInTotals();
    ui->组合框1->setCurrentIndex(-1);
    reversal_ = false;
    lookedUp_.reset();
}

// ---- reversal ------------------------------------------------------------------------------

bool StockInWindow::StockInSlipExists(const QString &slipNumber)
{
    return G().stockInSource->findFirst(RecSlip, slipNumber) > 0;
}

bool StockInWindow::StockInSlipReversed(const QString &slipNumber)
{
    DataSource *records = G().stockInSource;
    for (int r = records->findFirst(RecSlip, slipNumber); r > 0; r = records->findFirst(RecSlip, slipNumber, r + 1))
        if (records->cell(r, RecQuantity).startsWith(u'-')) return true;
    return false;
}

void StockInWindow::LoadReversal()
{
    const std::optional<QString> answer = InputBox(QStringLiteral("请输入欲冲红的入库单号：（注意大小写字母）"));
    if (!answer) return;
    const QString number = *answer;
    ui->框->clear();
    // The lines of a slip called up before are gone: what is entered next is a new slip,
    // which takes its own number when processed.
    reversal_ = false;
    if (!number.startsWith(u'R') || !StockInSlipExists(number)) {
        MessageBox(kBadReversalNumber);
        UpdateStockInTotals();
        return;
    }
    if (StockInSlipReversed(number)) {
        MessageBox(kAlreadyReversed);
        UpdateStockInTotals();
        return;
    }

    DataSource *records = G().stockInSource;
    QString source, reason;
    for (int r = records->findFirst(RecSlip, number); r > 0; r = records->findFirst(RecSlip, number, r + 1)) {
        source = records->cell(r, RecSource);
        reason = records->cell(r, RecReason);
        ui->编辑框13->setText(records->cell(r, RecVoucher));
        const QString item = records->cell(r, RecItem);
        const QString stored = records->cell(r, RecQuantity);
        LoadCurrentItem(item);
        auto *line = new QTreeWidgetItem(ui->框);
        line->setText(LineItem, item);
        line->setText(LineName, G().currentItem.itemName);
        line->setText(LineQuantity, QStringLiteral("-") + stored);
        line->setText(LinePrice, records->cell(r, RecPrice));
        // The same package count as the line had when it was received.
        line->setText(LinePackages, PackageCount(ToNumber(stored), G().currentItem.packageSize));
        line->setText(LineBatch, records->cell(r, RecBatch));
        line->setText(LineRemark, records->cell(r, RecRemark));
        for (int c : {LineQuantity, LinePrice, LinePackages}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    ui->标签9->setText(number);
    ui->编辑框11->setText(reason);

    // The mode box shows the reversed slip's mode, whose partner bookkeeping the reversal undoes.
    const int mode = ui->组合框1->findText(reason);
    ui->组合框1->setCurrentIndex(mode);
    {
        const QSignalBlocker block(ui->树);
        FillSourceTree(mode);
        const QList<QTreeWidgetItem *> hits = ui->树->findItems(source, Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty()) ui->树->setCurrentItem(hits.first());
    }
    ui->编辑框5->setText(source);
    reversal_ = true;
    UpdateStockInTotals();
}

} // namespace orv
