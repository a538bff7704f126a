#pragma once
// Stock-out bookkeeping on 出库记录, 库存库, 批号库, 车间仓库, 领料申请 and the partner accounts.
// No widgets: the stock-out window reads its form into a StockOutSlip and calls these inside its
// one UserAction (naming every source written, the settings file included, before reading).
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace orv {

// Batch texts of a line besides the batch names of 批号库.
inline const QString kAutoBatch = QStringLiteral("< 自动批号 >");
inline const QString kFifoBatch = QStringLiteral("< 先进先出 >");
// Modes of a slip (the entries of the mode box, in order).
inline const QString kIssueProduction = QStringLiteral("生产领料出库");
inline const QString kIssueSale = QStringLiteral("成品销售出库");
inline const QString kIssuePurchaseReturn = QStringLiteral("采购退货出库");
inline const QString kIssueWorkshopOther = QStringLiteral("车间非生产领料");
inline const QString kIssueOther = QStringLiteral("其他出库");
inline const QString kRequisitionMark = QStringLiteral("领料单");
inline const QString kStockShortage = QStringLiteral("此批号库存数量不足！操作失败！");

// A line keeps its price with two decimals: the price box takes no more.
inline constexpr int kLinePriceDecimals = 2;

// One line of a slip, as listed.
struct StockOutLine {
    QString itemNumber, itemName, quantity, unitPrice, packages, batch, remark, requested;
};

struct StockOutSlip {
    QString slipNumber;
    QString target;    // workshop or partner short name
    QDate date;
    QString modeText;  // stored in the records
    QString mode;      // the chosen mode, whose workshop and partner effects apply
    QString voucher;
    bool fromRequisition = false; // listed by a requisition call-up (requisitionMark set)
    QVector<StockOutLine> lines;
};

// Packages in a quantity for a quantity per package: whole packages, one more for a remainder
// above the tolerance; 0 for an item without a quantity per package.
qint64 PackageCount(double quantity, const QString &packageSize);

// Exact sums of a slip's lines: the quantity and the amount (an empty price counts 0), two decimals.
QString SlipQuantityTotal(const QVector<StockOutLine> &lines);
QString SlipAmountTotal(const QVector<StockOutLine> &lines);

// Checks that the batches cover every line, taken in list order as processing takes them
// (named batches from their first row, "< 自动批号 >" from the item's batches in record order,
// reversal lines putting back), that every reversal line's item is still held, and that a
// reversal takes from a workshop no more than its holding of the item, as the slip's lines leave
// it. Returns "" or the refusal naming the item (and batch or workshop).
QString CheckStockOutSlip(const StockOutSlip &slip);

// The refusal of reversal lines whose items were deleted since their slip was processed.
QString DeletedItemsRefusal(const QStringList &itemNumbers);

// Writes one 出库记录 row per line with its batch, stock and workshop effects, then the partner
// effects of the slip; refuses (returning CheckStockOutSlip's message, nothing written) a slip
// that check refuses. A reversal line puts its quantity back where its slip took it, at the price
// and in the place among the item's batches it had then, as far as the slip files tell it (see
// ReplaySlipTakes); else a named batch still there gains it at its own price, one gone since
// comes back under its name at the price of its latest receipt (else the item's unit price, or
// its latest receipt price when it holds nothing), and an automatic-batch line goes into the
// default batch. progress(i) follows line i. "" when booked.
QString WriteStockOutSlip(const StockOutSlip &slip, const std::function<void(int)> &progress = {});

// Adds q to the item's holding in the workshop (a row is appended when there is none).
void AddToWorkshopStock(const QString &itemNumber, double quantity, const QString &workshop);

// Takes a quantity from the item's batches in record order, whole batches until one covers the
// rest; a row emptied to zero is deleted. A negative quantity (a reversal) goes back into the
// default batch: at the item's unit price while that batch holds stock, else at the batch's own
// price as a reversal into a gone batch finds it. 0 on a shortage (reported, nothing taken) or
// when nothing could be booked, else 1.
int AutoBatchIssue(const QString &itemNumber, const QString &quantity);

// Deletes the rows of a picked requisition once it is issued (mark "领料单").
void ConsumeRequisition(const QString &pickedRequisition, const QString &requisitionMark);
// True while 领料申请 still holds rows of the requisition: no workstation has issued it yet.
bool RequisitionOpen(const QString &pickedRequisition);
inline const QString kRequisitionIssued = QStringLiteral("该领料单已由其他工作站出库处理，不能重复出库！");
// The quantity a requisition row is listed with: its requested quantity, rounded to two decimals
// when it holds more; any other text as it stands.
QString RequestedForListing(const QString &requested);

// A processed quantity negated for its reversal line ("100.00" -> "-100.00").
QString NegatedQuantity(const QString &stored);

} // namespace orv
