/*
 * Drives the settlement form: choosing a type in 树 copies it into 编辑框7, and a slip number in 编辑框5
 * (typed, or asked for by 按钮3) is looked up to show the partner, the slip's past settlements in 框
 * and the amount still due. 按钮4 checks the amount and type, asks for confirmation and records the
 * settlement; 按钮2 resets the form. lookedUp_ holds the slip number and the type, joined by a
 * newline, from the last look-up, so leaving 编辑框5 looks up again only when one of them changed;
 * clearing it forces the next look-up. The slip number reaches the settlement code through
 * G().handoff.settlingSlipNumber, which LookUpSettlingSlip sets and ListSlipSettlements reads, so
 * a look-up must come first.
 */
#include "partners/windows/SettlementWindow.h"

#include "ui_SettlementWindow.h"

#include "core/books/SlipNumbers.h"
#include "core/frame/Frame.h"
#include "core/frame/ItemForms.h"
#include "core/state/Globals.h"
#include "partners/books/Settlement.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/ui/EntryLimit.h"

#include <QRegularExpression>

namespace orv {

namespace {

const QString kKind = QStringLiteral("结帐");
const QString kNone = QStringLiteral("空");
const QString kNoAmount = QStringLiteral("0.00");
const QString kNotSettleable = QStringLiteral("没有该记录或结帐状态未确认！");
const QString kAmountMissing = QStringLiteral("金额未输入！");
const QString kBadAmount = QStringLiteral("结帐金额应为大于 0 的数字，最多两位小数！");
const QString kUnknownSlip = QStringLiteral("没有该出/入库单号，或该单据不属于所选的结帐类型，结帐未处理！");
const QString kPartnerChanged = QStringLiteral("该单据的结帐对象已改变，请重新输入出/入库单号！");
const QString kUnknownPartner = QStringLiteral("结帐对象 %1 不在客户资料中，结帐未处理！");
const QString kAsk = QStringLiteral("结帐信息一经确认将无法更改！确定吗？");
const QString kDone = QStringLiteral("结帐记录操作已成功！");

// Column positions in 框; ListColumns is their count (8) and bounds the widths array and every
// per-column loop.
enum { ListDate, ListAmount, ListRunning, ListNumber, ListDelivery, ListPartner, ListSlip, ListRemark, ListColumns };

} // namespace

SettlementWindow::SettlementWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("结帐记录"), ModuleId::Settlement, Placement::OnCreation}, parent),
      ui(std::make_unique<Ui::SettlementWindow>())
{
    ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QToolButton#图形按钮2 { color: white; font-size: 14pt; font-weight: bold; border: none; }"
        "QToolButton#图形按钮2:hover { background: #c04040; }"
        "QLineEdit[readOnly=\"true\"] { background: #f1f1f1; color: #333; }"
        "QLineEdit#编辑框5, QLineEdit#编辑框2 { background: #fff7b0; }"
        "QLineEdit#编辑框1 { color: #b22222; font-weight: bold; }"
        "QLineEdit#编辑框6 { color: #1f3d66; font-weight: bold; }"
        "QLabel#提示框 { color: #24507f; font-weight: bold; }"
        "QPushButton#按钮4 { font-weight: bold; }"));

    // One width per column in enum order, so it must keep ListColumns entries.
    const int widths[] = {100, 90, 90, 100, 100, 100, 100, 120};
    for (int c = 0; c < ListColumns; ++c) ui->框->setColumnWidth(c, widths[c]);
    for (int c : {ListAmount, ListRunning}) ui->框->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);

    // Only children of this root carry a type name; ChooseType ignores the root itself.
    auto *root = new QTreeWidgetItem(ui->树, {QStringLiteral("往来结帐")});
    root->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    for (const char *type : {"采购付款", "采购退货收款", "销售收款", "销售退货付款"}) {
        auto *item = new QTreeWidgetItem(root, {QString::fromUtf8(type)});
        item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    }
    root->setExpanded(true);

    ui->日期框1->setDate(Today());
    // 编辑框1 shows the next number for kKind; it is renewed after each confirmed settlement and on
    // reset.
    ui->编辑框1->setText(NextSlipNumber(kKind));
    MakeNumberBox(ui->编辑框2);
    for (QLineEdit *box : {ui->编辑框5, ui->编辑框8, ui->编辑框4}) RefuseOutsideGbk(box);
    // hooks_ is a raw pointer owned here and deleted in the destructor.
    hooks_ = new UnitHooks(this);
    hooks_->onLostFocus(ui->编辑框5, [this] {
        // For example, after a look-up of "A1" under type X, lookedUp_ is "A1\nX", and leaving the
        // box with the same two texts does nothing.
        if (ui->编辑框5->text() + u'\n' + ui->编辑框7->text() != lookedUp_) LookUpSettlingSlip();
    });

    connect(ui->图形按钮2, &QToolButton::clicked, this, &QWidget::close);
    // Both selection change and click are wired, so clicking an item that is already selected
    // still copies its text.
    connect(ui->树, &QTreeWidget::itemSelectionChanged, this, &SettlementWindow::ChooseType);
    connect(ui->树, &QTreeWidget::itemClicked, this, &SettlementWindow::ChooseType);
    // Enter only moves the focus on; the focus leaving 编辑框5 is what runs the look-up.
    connect(ui->编辑框5, &QLineEdit::returnPressed, this, [this] { ui->编辑框2->setFocus(Qt::TabFocusReason); });
    connect(ui->按钮3, &QPushButton::clicked, this, &SettlementWindow::AskSlipNumber);
    connect(ui->按钮4, &QPushButton::clicked, this, &SettlementWindow::ConfirmSettlement);
    connect(ui->按钮2, &QPushButton::clicked, this, &SettlementWindow::ResetSettlementForm);
}

SettlementWindow::~SettlementWindow()
{
    // No look-up from focus changes while the children are torn down.
    delete hooks_;
}

void SettlementWindow::ChooseType()
{
    const QList<QTreeWidgetItem *> selected = ui->树->selectedItems();
    if (selected.isEmpty() || !selected.first()->parent()) return; // the root changes nothing
    ui->编辑框7->setText(selected.first()->text(0));
}

void SettlementWindow::AskSlipNumber()
{
    const std::optional<QString> number = InputBox(QStringLiteral("输入欲结帐的出库单流水码或入库流水码:"));
    // A cancelled input box clears 编辑框5, and the look-up then runs on the empty number.
    ui->编辑框5->setText(number.value_or(QString()));
    LookUpSettlingSlip();
}

void SettlementWindow::LookUpSettlingSlip()
{
    Globals &g = G();
    g.handoff.settlingSlipNumber = ui->编辑框5->text();
    // Recorded before any outcome so that a repeated focus loss does not run the same look-up
    // again.
    lookedUp_ = ui->编辑框5->text() + u'\n' + ui->编辑框7->text();
    const std::optional<SettlementType> type = SettlementTypeOf(ui->编辑框7->text());
    if (!type) {
        MessageBox(kNotSettleable);
        ui->编辑框3->setText(kNone);
        ui->编辑框7->setText(kNone);
        ui->编辑框2->setText(kNoAmount);
        ui->编辑框4->clear();
        ui->编辑框5->clear();
        // The pair is taken again from the cleared boxes, so leaving the emptied slip box does not
        // repeat the message.
        lookedUp_ = ui->编辑框5->text() + u'\n' + ui->编辑框7->text();
        return;
    }
    // Both files are read before anything is shown: one that cannot be read now (said why) leaves
    // the form as it was, and leaving the slip box looks the slip up again.
    bool read = false, listed = false;
    const SettlingSlip slip = orv::LookUpSettlingSlip(*type, g.handoff.settlingSlipNumber, &read);
    const QVector<SlipSettlement> settlements = read ? SlipSettlements(g.handoff.settlingSlipNumber, &listed)
                                                     : QVector<SlipSettlement>();
    // listed stays false when either file could not be read; clearing lookedUp_ makes the next
    // focus loss retry.
    if (!listed) {
        lookedUp_.clear();
        return;
    }
    ui->编辑框3->setText(slip.partner);
    // The delivery note is shown only for a slip that has lines.
    if (slip.lines > 0) ui->编辑框8->setText(slip.deliveryNote);
    // Due = slip value − settled: a slip worth 500 with 120 settled shows 380.00 in 编辑框6 and also
    // prefills the amount in 编辑框2.
    const double settled = showSettlements(settlements);
    ui->编辑框6->setText(Fixed2(slip.value - settled));
    ui->编辑框2->setText(Fixed2(slip.value - settled));
}

double SettlementWindow::ListSlipSettlements()
{
    bool read = false;
    // Reads the number last handed off, not the text now in 编辑框5; an unreadable file leaves 框 as
    // it was and gives 0.0.
    const QVector<SlipSettlement> settlements = SlipSettlements(G().handoff.settlingSlipNumber, &read);
    return read ? showSettlements(settlements) : 0.0;
}

double SettlementWindow::showSettlements(const QVector<SlipSettlement> &settlements)
{
    // 框 is rebuilt from scratch on each call.
    ui->框->clear();
    for (const SlipSettlement &s : settlements) {
        auto *line = new QTreeWidgetItem(ui->框);
        // The delivery, partner and slip columns copy the form's boxes into every line, so 编辑框3
        // and 编辑框8 must be filled before the call, as LookUpSettlingSlip does.
        const QString cells[] = {s.date, s.amount, s.running, s.number, ui->编辑框8->text(), ui->编辑框3->text(),
                                 ui->编辑框5->text(), s.remark};
        for (int c = 0; c < ListColumns; ++c) line->setText(c, cells[c]);
        for (int c : {ListAmount, ListRunning}) line->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    return SettledTotal(settlements);
}

void SettlementWindow::ConfirmSettlement()
{
    const QString amount = ui->编辑框2->text();
    if (!IsSettlementAmount(amount)) {
        // Matches an empty text or an all-zero one such as "0", "00.0" or ".", which counts as no
        // amount entered; any other rejected text gets kBadAmount.
        static const QRegularExpression zero(QStringLiteral("^0*(\\.0*)?$"));
        MessageBox(zero.match(amount).hasMatch() ? kAmountMissing : kBadAmount);
        return;
    }
    const std::optional<SettlementType> type = SettlementTypeOf(ui->编辑框7->text());
    if (!type) {
        MessageBox(kNotSettleable);
        return;
    }
    // Anything other than 0 (OK) cancels without writing.
    if (AskOkCancel(kAsk) != 0) return;

    SettlementEntry entry;
    entry.type = *type;
    entry.slipNumber = ui->编辑框5->text();
    entry.date = ui->日期框1->date();
    entry.partner = ui->编辑框3->text();
    entry.amount = amount;
    entry.remark = ui->编辑框4->text();
    entry.deliveryNote = ui->编辑框8->text();
    // The settlement code checks again; every refusal shows its message and returns with the form
    // untouched.
    const SettlementResult result = orv::ConfirmSettlement(entry);
    switch (result.refusal) {
    case SettlementRefusal::None: break;
    case SettlementRefusal::BadAmount: MessageBox(kBadAmount); return;
    case SettlementRefusal::UnknownSlip: MessageBox(kUnknownSlip); return;
    case SettlementRefusal::PartnerChanged: MessageBox(kPartnerChanged); return;
    case SettlementRefusal::UnknownPartner: MessageBox(kUnknownPartner.arg(entry.partner)); return;
    case SettlementRefusal::Failed: return; // the record store has reported it
    }

    // Relists the slip so the new settlement appears, using the number still in the handoff.
    ListSlipSettlements();
    ui->编辑框1->setText(NextSlipNumber(kKind));
    // SettlesStockIn chooses which of the two messages is shown.
    MessageBox(SettlesStockIn(*type) ? QStringLiteral("应付款项已减少! ") : QStringLiteral("应收款项已减少! "));
    MessageBox(kDone);
    for (QLineEdit *box : {ui->编辑框5, ui->编辑框3, ui->编辑框2, ui->编辑框4, ui->编辑框6, ui->编辑框7, ui->编辑框8})
        box->clear();
    // "\n" is the pair formed by the now empty slip and type boxes, so leaving the empty slip box
    // does not start a look-up.
    lookedUp_ = QStringLiteral("\n");
}

void SettlementWindow::ResetSettlementForm()
{
    ui->编辑框1->setText(NextSlipNumber(kKind));
    ui->编辑框3->setText(kNone);
    ui->编辑框7->setText(kNone);
    ui->编辑框2->setText(kNoAmount);
    ui->编辑框4->clear();
    ui->编辑框8->clear();
    // Unlike the unknown-type path, 编辑框5 keeps its text here.
    lookedUp_.clear(); // the partner is gone: leaving the slip box looks the slip up again
}

} // namespace orv
