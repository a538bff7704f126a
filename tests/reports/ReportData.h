#pragma once
// Records with known totals for the summaries and the statistics, over March 2005: stock-in,
// stock-out, stocktaking, workshop and loss figures in and outside the period, lines without
// a slip number, an automatic-batch line, and lines of an item X9 deleted since.
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Files.h"
#include "reports/books/Accumulation.h"
#include "support/books/PeerFile.h"

#include <QFile>
#include <QStringList>

namespace orv::test {

inline const Period kMarch{QDate(2005, 3, 1), QDate(2005, 3, 31)};

inline void AddRows(DataSource *s, const QList<QStringList> &rows)
{
    for (const QStringList &cells : rows) {
        const int r = s->appendRows(1);
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty()) s->setCell(r, c + 1, cells[c]);
    }
}

inline void SeedReportData()
{
    Globals &g = G();
    // 库存库: number, category, quantity, name, price, density, default batch, origin, size,
    // description, package unit, unit, series.
    AddRows(g.data.stockSource, {{"A1", "原料", "3", "钛白粉", "2.50", "4.1", "默认批号", "上海", "25", "白色颜料", "袋", "公斤", "白色"},
                            {"A2", "原料", "10.5", "甲苯", "0.67", "0.87", "默认批号", "南京", "180", "", "桶", "公斤", "溶剂"},
                            {"B1", "成品", "4", "面漆", "12", "", "默认批号", "", "20", "", "桶", "公斤", "白色"}});
    AddRows(g.data.batchSource, {{"A1", "默认批号", "1.50", "2.50"},
                            {"B1", "默认批号", "4.00", "12.00"},
                            {"A2", "默认批号", "10.50", "0.67"},
                            {"A1", "0301", "1.50", "2.50"}});
    AddRows(g.data.customerSource, {{"华东化工", "供应商", "", "", "华东化工有限公司"},
                               {"联合化学", "客户/供应", "", "", "联合化学股份公司"},
                               {"宏达涂料", "直接客户", "", "", "宏达涂料厂"},
                               {"王经理", "亲朋好友"}});
    // 入库记录: slip, source, date, mode, item, quantity, price, batch, voucher, remark.
    AddRows(g.data.stockInSource, {{"R0003", "华东化工", "2005年3月1日", "原料采购入库", "A1", "2.5", "2.50", "0301", "V1", "首批"},
                              {"R0001", "联合化学", "2005年3月31日", "原料采购入库", "A2", "1.5", "0.67", "默认批号", "V2"},
                              {"R0002", "一车间", "2005年3月15日", "生产成品入库", "B1", "4", "12", "默认批号", "V3"},
                              {"R0004", "华东化工", "2005年2月28日", "原料采购入库", "A1", "100", "1", "默认批号", "V4"},
                              {"R0005", "华东化工", "2005年4月1日", "原料采购入库", "A1", "100", "1", "默认批号", "V5"},
                              {"", "华东化工", "2005年3月10日", "其他入库", "A1", "0.25", "2", "默认批号"},
                              {"R0006", "宏达涂料", "2005年3月20日", "成品退货入库", "B1", "0.5", "12", "默认批号", "V6"},
                              {"R0007", "华东化工", "2005年3月5日", "原料采购入库", "X9", "7", "3", "默认批号", "V7", "<旧>&\"镕€\""},
                              {"R0008", "华东化工", "坏日期", "原料采购入库", "A1", "50", "1", "默认批号", "V8"}});
    // 出库记录
    AddRows(g.data.stockOutSource, {{"C0002", "宏达涂料", "2005年3月2日", "成品销售出库", "B1", "1.5", "20", "默认批号", "S1"},
                               {"C0001", "一车间", "2005年3月3日", "生产领料出库", "A1", "0.75", "2.5", "0301", "S2"},
                               {"C0003", "华东化工", "2005年3月4日", "采购退货出库", "A2", "0.5", "0.67", "默认批号", "S3"},
                               {"C0004", "一车间", "2005年3月5日", "车间非生产领料", "A2", "1", "0.67", "< 自动批号 >", "S4"},
                               {"C0005", "宏达涂料", "2005年4月1日", "成品销售出库", "B1", "9", "20", "默认批号", "S5"},
                               {"C0006", "联合化学", "2005年3月6日", "成品销售出库", "X9", "2", "5", "默认批号", "S6"}});
    // 盘点记录: slip, date, key, counted, difference.
    AddRows(g.data.stocktakeSource, {{"P1", "2005年3月10日", "A1-0301", "2", "0.5"},
                                {"P2", "2005年3月10日", "A1", "1", "-0.5"},
                                {"P3", "2005年2月1日", "A2", "5", "0"},
                                {"P4", "2005年3月11日", "X9-1", "3", "0"}});
    AddRows(g.data.workshopStoreSource, {{"A1", "5", "一车间"}, {"A1", "1.25", "二车间"}, {"X9", "2", "一车间"}});
    AddRows(g.data.workshopLossSource, {{"2005年3月12日", "A1", "0.5"}, {"2005年4月2日", "A1", "9"}, {"2005年3月12日", "B1", "0.25"}});
    RecordStore::CommitAll();
}

// Another workstation's stock-out lines of March 2005 (four a slip, numbered from prefix, each
// remark `remark` characters long) in one write.
inline void PeerStockOutLines(int lines, const char *prefix, int remark)
{
    QByteArray values;
    for (int i = 0; i < lines; ++i)
        values += QStringLiteral("%1('%2%3','宏达涂料','2005年3月%4日','成品销售出库','A1','1','5.00','','V','%5')")
                      .arg(i ? "," : "").arg(QLatin1String(prefix)).arg(i / 4).arg(1 + i % 28).arg(QString(remark, QLatin1Char('x')))
                      .toUtf8();
    PeerExec(NativePath(G().data.stockOutPath), "INSERT INTO data VALUES" + values);
}

// 4,000 long stock-out lines of another workstation make the file several megabytes; then a
// stretch of pages in its middle is overwritten (its layout stays sound, its rows are damaged)
// and the source bound again unread, what it says on failure going to said.
inline void DamageStockOutRows(QStringList *said)
{
    Globals &g = G();
    RecordStore::CommitAll();
    PeerStockOutLines(4000, "D", 300);
    QVERIFY(g.data.stockOutSource->bindOnFirstUse(g.data.stockOutPath, [said](const QString &why) { *said << why; }));
    QVERIFY(!g.data.stockOutSource->isLoaded());
    QFile f(NativePath(g.data.stockOutPath));
    QVERIFY(f.open(QIODevice::ReadWrite) && f.size() > (1 << 20));
    QVERIFY(f.seek(f.size() / 2 / 4096 * 4096));
    f.write(QByteArray(4096 * 4, '\x5a'));
}

} // namespace orv::test
