#include "reports/books/SummaryReports.h"

#include "core/books/Stock.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "core/state/Schema.h"
#include "platform/store/DataSource.h"
#include "platform/store/Files.h"
#include "platform/store/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv {

namespace {

const QString kSupplierTypes[] = {QStringLiteral("供应商"), QStringLiteral("客户/供应")};
const QString kCustomerTypes[] = {QStringLiteral("直接客户"), QStringLiteral("客户/供应")};

QString LibFile(const QString &file)
{
    const QString folder = G().session.workFolder;
    return NativePath(folder.isEmpty() ? QStringLiteral("lib\\") + file : folder + QStringLiteral("\\lib\\") + file);
}

int Rows(const DataSource *s) { return s ? s->rowCount() : 0; }

// Scales a part of the work into a range of the progress bar.
Progress Part(const Progress &progress, int from, int to)
{
    if (!progress) return {};
    return [progress, from, to](int p) { progress(from + (to - from) * p / 100); };
}

// Fixed2 for the many number cells of a report, without the printf machinery: the same
// rounding, written from the whole number of cents into buf (its end); the text's bytes.
QByteArrayView CentsBytes(double value, char (&buf)[32])
{
    if (!std::isfinite(value) || std::abs(value) >= 1e13) {
        const QByteArray text = Fixed2(value).toLatin1();
        const qsizetype n = std::min<qsizetype>(text.size(), sizeof buf);
        std::memcpy(buf, text.constData(), size_t(n));
        return QByteArrayView(buf, n);
    }
    const qint64 c = qint64(std::round((value < 0 ? value - 1e-12 : value + 1e-12) * 100.0));
    quint64 a = quint64(c < 0 ? -c : c);
    char *p = buf + sizeof buf;
    *--p = char('0' + a % 10);
    *--p = char('0' + a / 10 % 10);
    *--p = '.';
    a /= 100;
    do *--p = char('0' + a % 10); while (a /= 10);
    if (c < 0) *--p = '-';
    return QByteArrayView(p, buf + sizeof buf - p);
}

// A money or quantity cell of a report row.
void AddCents(CellRows &rows, double value)
{
    char buf[32];
    rows.add(CentsBytes(value, buf));
}

// Texts sort by their GBK bytes, as the program's texts compare.
QByteArray SortKey(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80) return ToGbk(text);
    return text.toLatin1();
}
QByteArray SortKey(QByteArrayView utf8)
{
    for (char c : utf8)
        if (uchar(c) >= 0x80) return ToGbk(QString::fromUtf8(utf8));
    return utf8.toByteArray();
}

// The fields of the chosen columns of a record file, in the chosen order.
QVector<FieldDef> FieldsOf(const DataSource *s, const std::vector<int> &columns)
{
    const QStringList names = s ? s->fieldNames() : QStringList();
    QVector<FieldDef> out;
    for (int c : columns) out.push_back({c <= names.size() ? names[c - 1] : QString::number(c), FieldKind::Text});
    return out;
}

// A stable sort of rows by one column's GBK bytes.
void SortRows(QVector<QStringList> &rows, int column)
{
    std::vector<std::pair<QByteArray, int>> keys;
    keys.reserve(size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i) keys.emplace_back(SortKey(rows[i][column]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVector<QStringList> sorted;
    sorted.reserve(rows.size());
    for (const auto &k : keys) sorted.push_back(std::move(rows[k.second]));
    rows = std::move(sorted);
}

// Sorted copy of a slip file: the lines of the period with a slip number, ascending by it. The
// lines are passed from the file when its rows are not in memory (progress to 90); lines
// already in slip-number order (as slips are numbered) are kept as they came, others sorted.
ScratchTable SortedSlipLines(const DataSource *s, const Period &period, const Progress &progress)
{
    using C = StockInCol; // both slip files have their columns in the same places
    const std::vector<int> columns = {C::slipNumber, C::voucherNumber, C::source, C::date, C::mode,
                                      C::itemNumber, C::batchNumber, C::quantity, C::unitPrice, C::remark};
    ScratchTable t;
    t.fields = FieldsOf(s, columns);
    const int width = int(columns.size());
    t.rows = CellRows(width);
    if (!s) return t;
    PeriodFilter inPeriod(period);
    CellRows lines(width);
    std::vector<std::pair<QByteArray, int>> keys; // sort key, line
    bool inOrder = true;
    ProgressMeter meter(Part(progress, 0, 90), s->expectedRows());
    meter.set(0);
    const bool whole = s->forEachRow(columns, [&](int, const QByteArrayView *c) {
        meter.advance();
        if (c[0].isEmpty() || !inPeriod(c[3])) return;
        keys.emplace_back(SortKey(c[0]), int(keys.size()));
        if (keys.size() > 1 && keys.back().first < keys[keys.size() - 2].first) inOrder = false;
        for (int i = 0; i < width; ++i) lines.add(c[i]);
        lines.endRow();
    });
    if (!whole) return t; // the user was told; no copy short of the file's lines
    meter.set(100);
    if (inOrder) {
        t.rows = std::move(lines);
    } else {
        std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &k : keys) {
            for (int i = 0; i < width; ++i) t.rows.add(lines.cell(k.second, i));
            t.rows.endRow();
        }
    }
    if (progress) progress(100);
    return t;
}

// Reports 4 and 5: the lines of one mode per partner of the given types.
ScratchTable PartnerLines(const DataSource *records, const QString (&types)[2], const QString &mode,
                          const QString &title, const Period &period)
{
    using C = StockInCol;
    ScratchTable t = PrepareScratchTable(QStringLiteral("客户汇总表.edb"), title, period);
    const DataSource *partners = G().data.customerSource;
    if (!records || !partners) return t;
    const ItemIndex items;
    PeriodFilter inPeriod(period);
    Rows(records); // every partner's lines are listed: the file is read whole, not partner by partner
    const int n = Rows(partners);
    for (int p = 1; p <= n; ++p) {
        const QString type = partners->cell(p, PartnerCol::partnerType);
        if (type != types[0] && type != types[1]) continue;
        const QString name = partners->cell(p, PartnerCol::shortName);
        const QString fullName = partners->cell(p, PartnerCol::fullName);
        for (const KeyRow &r : records->rowsWhere(C::source, name)) {
            if (r.cell(C::mode) != mode || !inPeriod(r.cell(C::date))) continue;
            const QString item = r.cell(C::itemNumber);
            const ItemInfo *info = items.find(item);
            t.rows.addRow({name, fullName, r.cell(C::date), item, info ? info->name : QString(), r.cell(C::batchNumber),
                           r.cell(C::quantity), r.cell(C::unitPrice), r.cell(C::voucherNumber), r.cell(C::remark)});
        }
    }
    return t;
}

// Reports 6 and 7: the lines of one mode in file order.
ScratchTable ProductionLines(const DataSource *records, const QString &mode, const QString &title, const Period &period)
{
    using C = StockInCol;
    ScratchTable t = PrepareScratchTable(QStringLiteral("生产批号汇总.edb"), title, period);
    if (!records) return t;
    const ItemIndex items;
    PeriodFilter inPeriod(period);
    const int n = Rows(records);
    for (int r = 1; r <= n; ++r) {
        if (records->cell(r, C::mode) != mode || !inPeriod(records->cell(r, C::date))) continue;
        const QString item = records->cell(r, C::itemNumber);
        const ItemInfo *info = items.find(item);
        t.rows.addRow({records->cell(r, C::voucherNumber), records->cell(r, C::date), item, info ? info->name : QString(),
                       records->cell(r, C::quantity), records->cell(r, C::batchNumber)});
    }
    return t;
}

// A stock summary row: the item's columns 1 to 7 (its texts as UTF-8), then the figures of
// columns 8 to 15.
struct ItemTexts {
    QByteArray category, series, name;
    explicit ItemTexts(const ItemInfo &info) : category(info.category.toUtf8()), series(info.series.toUtf8()), name(info.name.toUtf8()) {}
};
void AddSummaryRow(CellRows &rows, const ItemTexts &item, QByteArrayView number, double unitPrice, double quantity,
                   const Figures &f, const Figures &workshop)
{
    rows.add(item.category);
    rows.add(item.series);
    rows.add(number);
    rows.add(item.name);
    AddCents(rows, unitPrice);
    AddCents(rows, quantity);
    AddCents(rows, quantity * unitPrice);
    for (Acc a : {Acc::inQuantity, Acc::inAmount, Acc::outQuantity, Acc::outAmount, Acc::countQuantity, Acc::countAmount})
        AddCents(rows, f[a]);
    AddCents(rows, workshop[Acc::workshopQuantity]);
    AddCents(rows, workshop[Acc::workshopLossQuantity]);
    rows.endRow();
}

// A summary whose files could not all be read (the user told which): its title block only, no
// figures short of rows.
ScratchTable ShortOfFiles(ScratchTable &t)
{
    ResetSummaryAccumulators();
    return std::move(t);
}

} // namespace

QString ScratchFilePath()
{
    const QString path = G().session.tempDbPath;
    return NativePath(path.isEmpty() ? QStringLiteral("lib\\临时库.edb") : path);
}

ScratchTable PrepareScratchTable(const QString &templateFile, const QString &title, const Period &period)
{
    ScratchTable t;
    t.fields = RecordStore::ReadFields(LibFile(templateFile));
    // A missing or damaged template: the structure it is created with at installation.
    if (t.fields.isEmpty())
        if (const RecordFileSchema *s = FindSchema(QString(templateFile).remove(QStringLiteral(".edb")))) t.fields = s->fields;
    t.rows = CellRows(int(t.fields.size()));
    t.rows.addRow({title});
    t.rows.addRow({QStringLiteral("开始日期："), DateText(period.start), QString(), QStringLiteral("截止日期："), DateText(period.end)});
    t.rows.addRow({});
    return t;
}

ScratchTable SummarizeStock(const Period &period, const Progress &progress)
{
    ScratchTable t = PrepareScratchTable(QStringLiteral("汇总表.edb"), QStringLiteral("库存汇总表"), period);
    const DataSource *stock = G().data.stockSource;
    const ItemIndex items;
    const PeriodTotals totals = SumPeriodByItem(items, period, false, Part(progress, 0, 80));
    if (!totals.whole()) return ShortOfFiles(t);
    const Progress rows = Part(progress, 80, 100);
    const int n = Rows(stock);
    QString last;
    for (int i = 1; i <= n; ++i) {
        last = stock->cell(i, StockCol::itemNumber);
        const ItemInfo *info = items.find(last); // the first row of the number, as a look-up finds it
        const int r = info->row;
        const double quantity = ToNumber(stock->cell(r, StockCol::quantity));
        const Figures f = totals.item(info->index);
        AddSummaryRow(t.rows, ItemTexts(*info), (last + QStringLiteral("（全部批号）")).toUtf8(), info->unitPrice, quantity, f, f);
        if (rows && (i & 255) == 0) rows(100 * i / n);
    }
    // The accumulators and the current item are left on the last item, as a look-up per row would.
    ResetSummaryAccumulators();
    if (!last.isEmpty()) {
        AddToAccumulators(totals.item(items.find(last)->index));
        LoadCurrentItem(last);
    }
    if (progress) progress(100);
    return t;
}

ScratchTable SummarizeStockByBatch(const Period &period, const Progress &progress)
{
    ScratchTable t = PrepareScratchTable(QStringLiteral("汇总表.edb"), QStringLiteral("库存分批号汇总表"), period);
    const DataSource *stock = G().data.stockSource;
    const DataSource *batches = G().data.batchSource;
    const ItemIndex items;
    const PeriodTotals totals = SumPeriodByItem(items, period, true, Part(progress, 0, 80));
    if (!totals.whole()) return ShortOfFiles(t);
    const Progress rows = Part(progress, 80, 100);
    // The batch rows of each item, in batch-file order: their number and quantity.
    struct BatchRow {
        int row = 0;
        QByteArray number;
        double quantity = 0;
    };
    std::vector<std::vector<BatchRow>> batchRows(size_t(items.count()));
    if (batches)
        batches->forEachRow({BatchCol::batchNumber, BatchCol::quantity}, [&](int b, const QByteArrayView *c) {
            if (const int slot = totals.slotOfBatchRow(b); slot >= 0)
                batchRows[size_t(totals.itemOfSlot(slot))].push_back({b, c[0].toByteArray(), ToNumber(c[1])});
        });
    const int n = Rows(stock);
    QString last;
    Figures lastBatch; // the figures the accumulators are left with
    QByteArray number;
    for (int i = 1; i <= n; ++i) {
        last = stock->cell(i, StockCol::itemNumber);
        const ItemInfo *info = items.find(last);
        const std::vector<BatchRow> &rowsOfItem = batchRows[size_t(info->index)];
        const Figures item = rowsOfItem.empty() ? Figures() : totals.item(info->index);
        lastBatch = Figures();
        if (!rowsOfItem.empty()) {
            const ItemTexts texts(*info);
            const QByteArray prefix = last.toUtf8() + '-';
            for (const BatchRow &b : rowsOfItem) {
                number = prefix + b.number;
                lastBatch = totals.batch(totals.slotOfBatchRow(b.row));
                for (Acc a : {Acc::workshopQuantity, Acc::workshopLossQuantity}) lastBatch.sums[size_t(a)] = item.sums[size_t(a)];
                AddSummaryRow(t.rows, texts, number, info->unitPrice, b.quantity, lastBatch, lastBatch);
            }
        }
        if (rows && (i & 255) == 0) rows(100 * i / n);
    }
    ResetSummaryAccumulators();
    AddToAccumulators(lastBatch);
    if (!last.isEmpty()) LoadCurrentItem(last);
    if (progress) progress(100);
    return t;
}

ScratchTable ListStockItemDetails()
{
    const DataSource *s = G().data.stockSource;
    using C = StockCol;
    const auto columns = {int(C::category), int(C::series), int(C::itemNumber), int(C::itemName), int(C::quantity),
                          int(C::unitPrice), int(C::defaultBatch), int(C::packageSize), int(C::packageUnit),
                          int(C::density), int(C::origin), int(C::description)};
    ScratchTable t;
    t.fields = FieldsOf(s, columns);
    const int n = Rows(s);
    QVector<QStringList> rows;
    rows.reserve(n);
    for (int r = 1; r <= n; ++r) {
        QStringList row;
        for (int c : columns) row << s->cell(r, c);
        rows.push_back(row);
    }
    SortRows(rows, 0);
    t.rows = CellRows(int(t.fields.size()));
    for (const QStringList &row : rows) t.rows.addRow(row);
    return t;
}

ScratchTable ListSupplierSupplies(const Period &period)
{
    return PartnerLines(G().data.stockInSource, kSupplierTypes, QStringLiteral("原料采购入库"),
                        QStringLiteral("供应商供应明细表"), period);
}

ScratchTable ListCustomerSales(const Period &period)
{
    return PartnerLines(G().data.stockOutSource, kCustomerTypes, QStringLiteral("成品销售出库"),
                        QStringLiteral("客户销售明细表"), period);
}

ScratchTable ListProductionIssues(const Period &period)
{
    return ProductionLines(G().data.stockOutSource, QStringLiteral("生产领料出库"), QStringLiteral("生产领料明细表"), period);
}

ScratchTable ListProductionReceipts(const Period &period)
{
    return ProductionLines(G().data.stockInSource, QStringLiteral("生产成品入库"), QStringLiteral("产成品入库明细表"), period);
}

ScratchTable ListStockInDetails(const Period &period, const Progress &progress)
{
    return SortedSlipLines(G().data.stockInSource, period, progress);
}
ScratchTable ListStockOutDetails(const Period &period, const Progress &progress)
{
    return SortedSlipLines(G().data.stockOutSource, period, progress);
}

bool BuildSummaryReport(SummaryReport report, const Period &period, const Progress &progress, QString *error)
{
    // The pass over the records, then the writing of the scratch file: a row a slip line for the
    // line lists, far fewer for the summaries.
    const bool lines = report == SummaryReport::StockInDetails || report == SummaryReport::StockOutDetails;
    const int passed = lines ? 70 : 90;
    const Progress pass = Part(progress, 0, passed);
    ScratchTable t;
    switch (report) {
    case SummaryReport::Stock: t = SummarizeStock(period, pass); break;
    case SummaryReport::StockItemDetails: t = ListStockItemDetails(); break;
    case SummaryReport::StockByBatch: t = SummarizeStockByBatch(period, pass); break;
    case SummaryReport::SupplierSupplies: t = ListSupplierSupplies(period); break;
    case SummaryReport::CustomerSales: t = ListCustomerSales(period); break;
    case SummaryReport::ProductionIssues: t = ListProductionIssues(period); break;
    case SummaryReport::ProductionReceipts: t = ListProductionReceipts(period); break;
    case SummaryReport::StockInDetails: t = ListStockInDetails(period, pass); break;
    case SummaryReport::StockOutDetails: t = ListStockOutDetails(period, pass); break;
    case SummaryReport::None: return false;
    }
    return RecordStore::Create(ScratchFilePath(), t.fields, t.rows, error, {}, Part(progress, passed, 100));
}

} // namespace orv
