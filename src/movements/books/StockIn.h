#pragma once
// Stock-in bookkeeping: one receiving slip (入库记录 lines, stock and batches, the source's
// account and note), the look-ups of processed slips and the check of a reversal.
// Runs inside the caller's UserAction over 入库记录, 库存库, 批号库, 供应商 and 设置文件.
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

namespace orv {

inline const QString kStockInSlipKind = QStringLiteral("入库");

// The stock-in modes, as the mode box lists them.
inline const QString kStockInPurchase = QStringLiteral("原料采购入库");
inline const QString kStockInProduction = QStringLiteral("生产成品入库");
inline const QString kStockInReturn = QStringLiteral("成品退货入库");
inline const QString kStockInOther = QStringLiteral("其他入库");

struct StockInLine {
    QString itemNumber;
    QString quantity;  // as booked: two decimals, "-" for a reversal line
    QString unitPrice; // "" without the amounts right
    QString batchNumber;
    QString remark;
};

struct StockInSlip {
    QString slipNumber;
    QString source;  // partner or workshop
    QString date;    // DateText
    QString reason;  // 入库原因 as recorded
    QString mode;    // the chosen mode, whose partner bookkeeping applies; "" when none
    QString voucherNumber;
    QVector<StockInLine> lines;
};

// Books every line and the source's account and note. progress(done, total) after each line.
void BookStockIn(const StockInSlip &slip, const std::function<void(int done, int total)> &progress = {});

// The slip's amount: the lines' quantity times price, summed to two decimals.
double StockInAmount(const QVector<StockInLine> &lines);

bool StockInSlipExists(const QString &slipNumber);
// True when some line of the slip is a reversal line (quantity with a leading "-").
bool StockInSlipReversed(const QString &slipNumber);
// The processed slip as recorded (header of its last line, lines in file order); mode is empty.
StockInSlip ReadStockInSlip(const QString &slipNumber);
// The same of a slip's rows read before (CalledUpSlip).
struct CalledUpSlip;
StockInSlip StockInSlipOf(const CalledUpSlip &rows);

// The unit price of the latest receipt of the item into the batch: its last stock-in line of a
// positive quantity (a line without a batch went into the item's default batch); nullopt when
// the batch was never received.
std::optional<double> LatestReceiptPrice(const QString &itemNumber, const QString &batch);

// A reversal takes its quantities out of the batches they went into: "" when every batch still
// holds what the reversal lines take, else the refusal message.
QString CheckReversalCover(const QVector<StockInLine> &lines);

} // namespace orv
