/*
 * Maps each of the six query types to its display text, list captions, shared data source and slip
 * path, and runs a type's scan. Slip types go through ScanSlips, which reads only the needed
 * columns of each row as bytes in one pass; stock types go through ScanStock, which reads cell by
 * cell. The slip scan keeps the first row of each run of equal slip numbers when it is dated
 * inside the filter's period. The stock scan keeps items holding the word and, for the alarm, only
 * those past a limit. FillItemDetail and FillSlipDetail write one item or slip onto a sheet, and
 * DeleteQuerySlip removes a whole slip inside one user action after the user confirms.
 */
#include "reports/books/Query.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>

namespace orv {

namespace {

// Indexed by int(QueryType), so its order must follow the enum; QueryTypeText and QueryTypeOfText
// convert through it in both directions.
const QString kTypeTexts[kQueryTypes] = {
    QStringLiteral("入库记录"), QStringLiteral("出库记录"), QStringLiteral("盘点记录"),
    QStringLiteral("结帐记录"), QStringLiteral("库存信息"), QStringLiteral("库存报警信息"),
};

// Where a slip type keeps its period, how many leading columns it searches and which columns
// it lists (0: empty).
struct SlipLayout {
    // Column holding the slip's date, compared against the filter's period.
    int dateColumn;
    // Columns 1 up to this column are joined for the word search: a column index used as a count.
    int searchedColumns;
    // The five columns copied into a QueryRow, in list order; a 0 leaves that entry of the row
    // empty.
    int listed[5];
};

// Every type after Stocktake falls to the settlement layout, so only slip types should reach it,
// as ScanSlips ensures through RunQueryScan.
SlipLayout SlipLayoutOf(QueryType type)
{
    switch (type) {
    case QueryType::StockIn:
        return {StockInCol::date, StockInCol::voucherNumber,
                {StockInCol::slipNumber, StockInCol::date, StockInCol::source, StockInCol::mode, StockInCol::remark}};
    case QueryType::StockOut:
        return {StockOutCol::date, StockOutCol::voucherNumber,
                {StockOutCol::slipNumber, StockOutCol::date, StockOutCol::target, StockOutCol::mode, StockOutCol::remark}};
    case QueryType::Stocktake:
        return {StocktakeCol::countDate, StocktakeCol::remark,
                {StocktakeCol::slipNumber, StocktakeCol::countDate, StocktakeCol::remark, 0, 0}};
    default:
        return {SettlementCol::settlementDate, SettlementCol::remark,
                {SettlementCol::slipNumber, SettlementCol::settlementDate, SettlementCol::partnerName,
                 SettlementCol::settlementType, SettlementCol::warehouseSlipNumber}};
    }
}

// Dates repeat from row to row: each distinct text (as the file's bytes) is read once.
class DateReader {
public:
    // Returns the previous row's date when the text repeats, else the cached date, else parses the
    // new text once with ToDate and caches it. lastText_ is taken from the hash key because the
    // view passed in lasts only for the row's call.
    QDate operator()(QByteArrayView text)
    {
        if (known_ && text == lastText_) return lastDate_;
        auto it = dates_.constFind(text.toByteArray());
        if (it == dates_.cend()) it = dates_.insert(text.toByteArray(), ToDate(QString::fromUtf8(text)));
        known_ = true;
        lastText_ = it.key();
        lastDate_ = it.value();
        return lastDate_;
    }

private:
    // Every distinct date text seen in one scan; it grows with the number of distinct texts.
    QHash<QByteArray, QDate> dates_;
    // False until the first call, so an empty first text is not taken as a match with the
    // still-empty lastText_.
    bool known_ = false;
    QByteArray lastText_;
    QDate lastDate_;
};

// The word stands in the columns joined without separators. A match in the UTF-16 text starts
// on a whole character, as the byte search of the GBK text requires.
bool HoldsWord(const DataSource &source, int row, std::initializer_list<int> skipped, int lastColumn,
               const QString &word, QString &joined)
{
    // joined is the caller's buffer, reused across rows to keep its allocation; clearing it here
    // starts each row fresh.
    joined.clear();
    // With skipped {2} and lastColumn 4, columns 1, 3 and 4 are joined in that order.
    for (int c = 1; c <= lastColumn; ++c) {
        bool skip = false;
        for (int s : skipped) skip = skip || s == c;
        if (!skip) joined += source.cell(row, c);
    }
    return joined.contains(word, Qt::CaseSensitive);
}

QVector<QueryRow> ScanSlips(QueryType type, const DataSource &source, const QueryFilter &filter)
{
    QVector<QueryRow> out;
    const SlipLayout layout = SlipLayoutOf(type);
    // An invalid or reversed period gives an empty list before any row is read.
    if (!filter.from.isValid() || !filter.to.isValid() || filter.from > filter.to) return out;
    // One pass over the rows as the file's bytes: the slip number, the date, the columns listed
    // and, for a word, those searched (read for every row, so the fewest are asked for).
    std::vector<int> columns{1, layout.dateColumn};
    for (int c : layout.listed)
        if (c) columns.push_back(c);
    if (!filter.word.isEmpty())
        for (int c = 1; c <= layout.searchedColumns; ++c) columns.push_back(c);
    // Sorting and removing duplicates leaves each column asked for once, even when the date or a
    // listed column also lies among the searched ones.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    // columns.back() is the largest column after sorting, so every column asked for has a slot;
    // the others stay -1.
    std::vector<int> at(size_t(columns.back()) + 1, -1); // where column c stands in the cells given
    for (size_t i = 0; i < columns.size(); ++i) at[size_t(columns[i])] = int(i);
    // Matched against the raw UTF-8 bytes of the cells, so the word is converted once here.
    const QByteArray word = filter.word.toUtf8();
    DateReader readDate;
    std::string previous; // a copy: a pass from the file keeps a row's bytes only during its call
    QByteArray joined;
    // forEachRow gives false when the pass did not cover the whole file; the row index argument is
    // not needed.
    const bool whole = source.forEachRow(columns, [&](int, const QByteArrayView *cells) {
        const QByteArrayView number = cells[at[1]]; // column 1 in every slip file
        // Later rows of the same slip return here, even when the slip's first row was dropped by
        // date or word, so a slip is judged by its first row only.
        if (number == QByteArrayView(previous)) return;
        previous.assign(number.data(), size_t(number.size()));
        // previous is set before this check, so rows following an empty number compare against the
        // empty text.
        if (number.isEmpty()) return;
        // A text that is no date is never in a period.
        const QDate date = readDate(cells[at[size_t(layout.dateColumn)]]);
        // Both ends are included: a slip dated exactly filter.to is kept.
        if (date == EmptyDate() || date < filter.from || date > filter.to) return;
        // The word in the columns joined, as UTF-8 bytes: a match starts on a whole character.
        if (!word.isEmpty()) {
            joined.clear();
            for (int c = 1; c <= layout.searchedColumns; ++c) joined += cells[at[size_t(c)]];
            if (!joined.contains(word)) return;
        }
        QueryRow row;
        // Entries whose layout column is 0 stay empty, as the last two of a stocktake row.
        for (int i = 0; i < 5; ++i)
            if (layout.listed[i]) row[size_t(i)] = QString::fromUtf8(cells[at[size_t(layout.listed[i])]]);
        out.push_back(std::move(row));
    });
    if (!whole) out.clear(); // never a list short of rows
    return out;
}

// A limit made only of blanks counts as empty, so it sets no bound.
bool IsEmptyLimit(const QString &text) { return text.trimmed().isEmpty(); }

QVector<QueryRow> ScanStock(bool alarm, const DataSource &source, const QueryFilter &filter)
{
    QVector<QueryRow> out;
    QString joined;
    // Unless the filter allows confidential columns, these two are left out of the searched text.
    const std::initializer_list<int> hidden = {StockCol::confidentialInfo1, StockCol::confidentialInfo2};
    const std::initializer_list<int> none = {};
    const int rows = source.rowCount();
    // Rows run from 1 to rowCount; rows with an empty item number are skipped before any search.
    for (int r = 1; r <= rows; ++r) {
        QString number = source.cell(r, StockCol::itemNumber);
        if (number.isEmpty()) continue;
        // The searched text is columns 1 up to lowerStockLimit joined, less the hidden ones.
        if (!filter.word.isEmpty()
            && !HoldsWord(source, r, filter.confidential ? none : hidden, StockCol::lowerStockLimit, filter.word, joined))
            continue;
        QueryRow row;
        if (!alarm) {
            row = {number, source.cell(r, StockCol::itemName), source.cell(r, StockCol::category),
                   source.cell(r, StockCol::series), source.cell(r, StockCol::description)};
            out.push_back(std::move(row));
            continue;
        }
        // An empty limit is no limit.
        const QString quantity = source.cell(r, StockCol::quantity);
        const QString lower = source.cell(r, StockCol::lowerStockLimit);
        const QString upper = source.cell(r, StockCol::upperStockLimit);
        const double q = ToNumber(quantity);
        // Only a difference past kTolerance counts: quantity 3 with lower limit 5 gives -2, below,
        // while a quantity equal to the limit is not flagged.
        const bool below = !IsEmptyLimit(lower) && q - ToNumber(lower) < -kTolerance;
        const bool above = !IsEmptyLimit(upper) && q - ToNumber(upper) > kTolerance;
        if (!below && !above) continue;
        row = {number, source.cell(r, StockCol::itemName), quantity, QString(), QString()};
        // When both limits are crossed, the excess wins over the shortage; row[3] holds the signed
        // difference through Plain, e.g. quantity 12 and upper 10 gives 2.
        if (above) {
            row[3] = Plain(q - ToNumber(upper));
            row[4] = QStringLiteral("库存量超出！");
        } else {
            row[3] = Plain(q - ToNumber(lower));
            row[4] = QStringLiteral("库存量不足！");
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace

QString QueryTypeText(QueryType type)
{
    const int i = int(type);
    // Values outside 0..5 give an empty text instead of reading past the array.
    return i >= 0 && i < kQueryTypes ? kTypeTexts[i] : QString();
}

// *type is written only on a match, so on false it keeps the caller's value.
bool QueryTypeOfText(const QString &text, QueryType *type)
{
    for (int i = 0; i < kQueryTypes; ++i)
        if (kTypeTexts[i] == text) {
            *type = QueryType(i);
            return true;
        }
    return false;
}

QStringList QueryCaptions(QueryType type)
{
    switch (type) {
    case QueryType::StockIn:
        return {"单据号", "入库时间", "入库对象", "入库原因", "入库备注"};
    case QueryType::StockOut:
        return {"单据号", "出库时间", "出库对象", "出库原因", "出库备注"};
    case QueryType::Stocktake:
        // The stocktake layout lists three columns, so the last two captions are blank.
        return {"单据号", "盘点时间", "盘点备注", " ", ""};
    case QueryType::Settlement:
        return {"单据号", "结帐时间", "结帐对象", "结帐原因", "对应入/出库单"};
    case QueryType::Stock:
        return {"编号", "名称", "类别", "系列", "备注"};
    case QueryType::StockAlarm:
        return {"编号", "名称", "数量", "临界报警数量", "备注"};
    }
    return {};
}

// Both stock types share the stock source; the result can be null, which RunQueryScan checks
// before scanning.
DataSource *QuerySource(QueryType type)
{
    const Globals &g = G();
    switch (type) {
    case QueryType::StockIn: return g.data.stockInSource;
    case QueryType::StockOut: return g.data.stockOutSource;
    case QueryType::Stocktake: return g.data.stocktakeSource;
    case QueryType::Settlement: return g.data.settlementSource;
    case QueryType::Stock:
    case QueryType::StockAlarm: return g.data.stockSource;
    }
    return nullptr;
}

QString QuerySlipPath(QueryType type)
{
    const Globals &g = G();
    switch (type) {
    case QueryType::StockIn: return g.data.stockInPath;
    case QueryType::StockOut: return g.data.stockOutPath;
    case QueryType::Stocktake: return g.data.stocktakePath;
    case QueryType::Settlement: return g.data.settlementPath;
    default: return QString();
    }
}

// Slip types take the one-pass byte scan, the stock types the cell scan, and any other value gives
// an empty list.
QVector<QueryRow> RunQueryScan(QueryType type, const DataSource &source, const QueryFilter &filter)
{
    if (IsSlipQuery(type)) return ScanSlips(type, source, filter);
    if (type == QueryType::Stock || type == QueryType::StockAlarm)
        return ScanStock(type == QueryType::StockAlarm, source, filter);
    return {};
}

QVector<QueryRow> RunQueryScan(QueryType type, const QueryFilter &filter)
{
    const DataSource *source = QuerySource(type);
    return source ? RunQueryScan(type, *source, filter) : QVector<QueryRow>();
}

void FillItemDetail(DataSource *sheet, const QString &itemNumber)
{
    if (!sheet) return;
    LoadCurrentItem(itemNumber);
    const StockItemRecord &item = G().items.currentItem;
    // Unit price and latest price are left blank unless the user's priceRight is 1.
    const bool prices = G().session.currentUser.priceRight == 1;
    // The number is appended to the text already in (1,1), so filling one sheet twice appends it
    // twice.
    sheet->setCell(1, 1, sheet->cell(1, 1) + itemNumber);
    const QString top[8] = {item.itemNumber, item.itemName,  item.category,    item.series,
                            item.quantity,   prices ? item.unitPrice : QString(), item.packageSize, item.origin};
    // Row 3 takes eight item fields in columns 1 to 8; row 6 below takes five more in columns 1 to
    // 5.
    for (int c = 0; c < 8; ++c) sheet->setCell(3, c + 1, top[c]);
    const QString bottom[5] = {item.packageUnit, item.unitOfMeasure, item.defaultBatch, item.density,
                               prices ? item.latestPrice : QString()};
    for (int c = 0; c < 5; ++c) sheet->setCell(6, c + 1, bottom[c]);
}

void FillSlipDetail(DataSource *sheet, const QString &slipFilePath, const QString &typeText, const QString &number)
{
    if (!sheet) return;
    // The title is completed even when no slip file is given or the file cannot be read.
    sheet->setCell(1, 1, sheet->cell(1, 1) + typeText + QStringLiteral("      单据号: ") + number);
    if (slipFilePath.isEmpty()) return;
    // The slip file on its own, apart from the shared sources: the slip's rows only.
    DataSource file;
    if (!file.bindOnFirstUse(slipFilePath)) return;
    // A file that cannot be read now (said why) shows no field names, as one that cannot be opened.
    bool read = false;
    // The slip's lines are the rows whose column 1 equals the number.
    const QVector<KeyRow> rows = file.rowsWhere(1, number, &read);
    if (!read) return;
    const QStringList names = file.fieldNames();
    const int n = int(names.size());
    // The sheet is widened to the file's field count, keeping its row count, so every field name
    // gets a column.
    if (sheet->columnCount() < n) sheet->resize(sheet->rowCount(), n);
    for (int k = 1; k <= n; ++k) sheet->setCell(2, k, names[k - 1]);
    const bool prices = G().session.currentUser.priceRight == 1;
    int s = 0;
    for (const KeyRow &r : rows) {
        const int line = s + 3;
        // Each line is inserted at row 3 + s, after the lines already written, pushing whatever
        // the layout holds below further down.
        sheet->insertRows(line);
        for (int k = 1; k <= n; ++k) {
            CellFormat &f = sheet->sheet().formatRef(line, k);
            f.borders = BorderAll;
            // Every cell gets all borders; odd s greys the second, fourth and later lines.
            if (s % 2 == 1) f.background = QColor(236, 236, 236);
            // Without the price right, columns whose field name contains the unit-price word stay
            // empty but keep their borders.
            if (prices || !names[k - 1].contains(QStringLiteral("单价"))) sheet->setCell(line, k, r.cell(k));
        }
        ++s;
    }
}

int DeleteQuerySlip(QueryType type, const QString &number)
{
    // Returns 0, not -1, and asks nothing for a stock type or an empty number.
    if (!IsSlipQuery(type) || number.isEmpty()) return 0;
    // Any answer other than 0 counts as cancel.
    if (AskOkCancel(QStringLiteral("删除单据将不可恢复并影响时间段内统计数据!确定删除此单据吗 ?")) != 0) return -1;
    DataSource *source = QuerySource(type);
    if (!source) return -1;
    // The deletion is committed only when deleteWhere returns a count of zero or more; a failed
    // delete or commit returns -1.
    UserAction action({source});
    if (!action.ok()) return -1;
    const int deleted = source->deleteWhere(1, number);
    if (deleted < 0 || !action.commit()) return -1;
    MessageBox(QStringLiteral("单据 %1 已删除，共删除 %2 行记录。").arg(number).arg(deleted));
    return deleted;
}

} // namespace orv
