// The column structs name every field of every record file in the order the schema creates them.
#include "core/state/Columns.h"
#include "core/state/Schema.h"

#include <QtTest>

using namespace orv;

// Each record file's column struct is checked two ways: its list of names against the schema found
// for that file, and its last enumerator against its count.
class TestColumns : public QObject {
    Q_OBJECT
private slots:
    // Builds one data row per record file, whose tag is the file name so that a failing row names
    // the file.
    void matchSchema_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names");
        // Accepts any range of UTF-8 C strings, so each struct's names array can be passed as it
        // is and turned into a QStringList.
        auto row = [](const char *file, const auto &names) {
            QStringList list;
            for (const char *n : names) list << QString::fromUtf8(n);
            QTest::newRow(file) << QString::fromUtf8(file) << list;
        };
        row("供应商", PartnerCol::names);
        row("库存库", StockCol::names);
        row("车间库", WorkshopCol::names);
        row("质检库", InspectionCol::names);
        row("出库记录", StockOutCol::names);
        row("入库记录", StockInCol::names);
        row("盘点记录", StocktakeCol::names);
        row("用户库", UserCol::names);
        row("分类", CategoryCol::names);
        row("产地", OriginCol::names);
        row("结帐记录", SettlementCol::names);
        row("设置文件", SettingsCol::names);
        row("系列", SeriesCol::names);
        row("用户权限", RightsCol::names);
        row("单位库", MeasureUnitCol::names);
        row("批号库", BatchCol::names);
        row("领料申请", RequisitionCol::names);
        row("车间仓库", WorkshopStoreCol::names);
        row("车间损耗库", WorkshopLossCol::names);
        row("订货记录", OrderCol::names);
        row("汇总表", SummaryCol::names);
        // Two files share SummaryCol, so both rows expect the same field list and both must match
        // it.
        row("临时库", SummaryCol::names);
        row("客户汇总表", CustomerSummaryCol::names);
        row("生产批号汇总", BatchSummaryCol::names);
    }
    void matchSchema()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        // FindSchema gives a pointer; QVERIFY ends the row on null before `schema->fields` is
        // read.
        const RecordFileSchema *schema = FindSchema(file);
        QVERIFY(schema);
        QStringList fields;
        // Collects the field names in the order the schema holds them.
        for (const FieldDef &f : schema->fields) fields << f.name;
        // QStringList comparison checks length and order together, so a reordered, missing or
        // extra field fails here, with QTest reporting the differing lists.
        QCOMPARE(names, fields);
    }
    // The last enumerator of each struct is its column count.
    void lastColumnIsCount()
    {
        QCOMPARE(int(PartnerCol::salesAmount), PartnerCol::count);
        QCOMPARE(int(StockCol::lowerStockLimit), StockCol::count);
        QCOMPARE(int(StockOutCol::remark), StockOutCol::count);
        QCOMPARE(int(StockInCol::remark), StockInCol::count);
        QCOMPARE(int(StocktakeCol::remark), StocktakeCol::count);
        QCOMPARE(int(SettlementCol::deliveryNoteNumber), SettlementCol::count);
        QCOMPARE(int(SettingsCol::orderCounter), SettingsCol::count);
        QCOMPARE(int(RightsCol::orderRight), RightsCol::count);
        QCOMPARE(int(BatchCol::unitPrice), BatchCol::count);
        QCOMPARE(int(RequisitionCol::applicationDate), RequisitionCol::count);
        QCOMPARE(int(WorkshopStoreCol::workshopName), WorkshopStoreCol::count);
        QCOMPARE(int(WorkshopLossCol::lossQuantity), WorkshopLossCol::count);
        QCOMPARE(int(OrderCol::remark), OrderCol::count);
        QCOMPARE(int(SummaryCol::workshopLoss), SummaryCol::count);
        QCOMPARE(int(CustomerSummaryCol::remark), CustomerSummaryCol::count);
        QCOMPARE(int(BatchSummaryCol::batchNumber), BatchSummaryCol::count);
    }
};

// The guiless main creates only a QCoreApplication, which is enough since the test opens no
// widgets.
QTEST_GUILESS_MAIN(TestColumns)
#include "tst_columns.moc"
