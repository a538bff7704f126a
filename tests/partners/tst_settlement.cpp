// The settlement window driven through its controls on a fresh installation.
#include "support/Fixture.h"

#include "core/frame/Modules.h"
#include "core/state/Columns.h"
#include "partners/windows/SettlementWindow.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "support/books/PeerFile.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {

// The supplier of the purchase slip, stored as customer row 1.
const QString kSupplier = QStringLiteral("华东化工");
// The purchase slip, stored as two stock-in lines with one earlier payment against it.
const QString kSlip = QStringLiteral("R05031000001");

// A purchase slip of 10 x 2.5 and 4 x 1 with one earlier payment of 5 on it, its supplier owing
// 100, a sales slip to a buyer without a 供应商 row, the settlement counter at 2.
void Seed()
{
    Globals &g = G();
    using test::Fixture;
    Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    g.data.customerSource->setCell(1, PartnerCol::payable, "100");
    Fixture::addRow(g.data.customerSource, {"宏达涂料", "直接客户"});
    Fixture::addRow(g.data.stockInSource, {kSlip, kSupplier, "2005年3月10日", "原料采购入库", "A1", "10.00", "2.5", "", "SH-1"});
    Fixture::addRow(g.data.stockInSource, {kSlip, kSupplier, "2005年3月10日", "原料采购入库", "B2", "4.00", "1", "", "SH-1"});
    Fixture::addRow(g.data.stockOutSource, {"C05031100001", "散户", "2005年3月11日", "成品销售出库", "B2", "3.00", "20"});
    Fixture::addRow(g.data.settlementSource, {"J05031200001", kSlip, "2005年3月12日", "采购付款", kSupplier, "5", "", "定金", "SH-1"});
    // Counter 2 makes the first settlement number end in 00002.
    g.data.settingsSource->setCell(1, SettingsCol::settlementCounter, "2");
}

// Each row's cells from column 1 on, joined with |, one string per row.
QStringList Rows(const DataSource *s)
{
    QStringList out;
    for (int r = 1; r <= s->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= s->columnCount(); ++c) row << s->cell(r, c);
        out << row.join(u'|');
    }
    return out;
}

// A snapshot of the five sources a settlement could write, compared before and after a settlement
// is refused or blocked.
QStringList Files()
{
    const Globals &g = G();
    return Rows(g.data.settlementSource) + Rows(g.data.customerSource) + Rows(g.data.settingsSource) + Rows(g.data.stockInSource)
           + Rows(g.data.stockOutSource);
}

struct Form {
    SettlementWindow w;
    Form() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QTreeWidget *list() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    void click(int n) const { get<QPushButton>(QStringLiteral("按钮%1").arg(n))->click(); }
    // -1 picks the tree root; any other value picks that child of the root, 0 being 采购付款.
    void type(int child) const { tree()->setCurrentItem(child < 0 ? tree()->topLevelItem(0) : tree()->topLevelItem(0)->child(child)); }
    // Types the slip number and leaves the box.
    void slip(const QString &number) const
    {
        box(5)->setText(number);
        QFocusEvent out(QEvent::FocusOut);
        // Leaving the slip box starts the slip look-up.
        QCoreApplication::sendEvent(box(5), &out);
    }
    QStringList row(int i) const
    {
        QStringList out;
        if (const QTreeWidgetItem *line = list()->topLevelItem(i))
            for (int c = 0; c < 8; ++c) out << line->text(c);
        return out;
    }
};

} // namespace

class TstSettlement : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before the application object exists and before any test slot
    // runs.
    static void initMain() { test::ServePeerWriteIfAsked(); }

private slots:
    void opensFromModuleMenu();
    void paymentOfAPurchaseSlip();
    void refusedSettlementWritesNothing_data();
    void refusedSettlementWritesNothing();
    void lookUpWithoutTypeAndReset();
    void resetThenSameSlipSettles();
    void busyFileKeepsTheForm_data();
    void busyFileKeepsTheForm();
};

void TstSettlement::opensFromModuleMenu()
{
    test::Fixture fx;
    RegisterPartnerModules();
    QPointer<QWidget> w = Modules::Open(ModuleId::Settlement, nullptr, false);
    QVERIFY(qobject_cast<SettlementWindow *>(w.data()));
    QCOMPARE(w->size(), QSize(800, 570));
    w->findChild<QToolButton *>(QStringLiteral("图形按钮2"))->click();
    QTRY_VERIFY(w.isNull());
}

// 10 x 2.5 + 4 x 1 with 5 paid before: 24.00 due; paying it leaves the payable at 76.
void TstSettlement::paymentOfAPurchaseSlip()
{
    test::Fixture fx;
    Seed();
    Form f;
    QCOMPARE(f.box(1)->text(), QStringLiteral("J05031500002"));
    QCOMPARE(f.box(3)->text(), QStringLiteral("空"));
    f.type(0);
    QCOMPARE(f.box(7)->text(), QStringLiteral("采购付款"));
    f.slip(kSlip);
    QCOMPARE(f.box(3)->text(), kSupplier);
    QVERIFY(f.box(3)->isReadOnly());
    QCOMPARE(f.box(8)->text(), QStringLiteral("SH-1"));
    // Due = 10 × 2.5 + 4 × 1 − 5 = 24.00. It fills both the due box 6 and the amount box 2.
    QCOMPARE(f.box(6)->text(), QStringLiteral("24.00"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("24.00"));
    QCOMPARE(f.row(0), QStringList({"2005年3月12日", "5", "5", "J05031200001", "SH-1", kSupplier, kSlip, "定金"}));
    // The looked-up slip number is also put in the shared handoff state.
    QCOMPARE(G().handoff.settlingSlipNumber, kSlip);

    f.box(4)->setText(QStringLiteral("电汇"));
    f.click(4);
    QCOMPARE(fx.ui().messages, QStringList({"结帐信息一经确认将无法更改！确定吗？", "应付款项已减少! ", "结帐记录操作已成功！"}));
    QCOMPARE(Rows(G().data.settlementSource).last(),
             QStringLiteral("J05031500002|R05031000001|2005年3月15日|采购付款|华东化工|24.00||电汇|SH-1"));
    // Payable 100 − 24 = 76. The supplier had no memo, so the note starts the memo with the
    // separator.
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::payable), QStringLiteral("76"));
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::trackingMemo),
             QStringLiteral("\r\n--------------------\r\n●2005年3月15日\r\n入库单据号:R05031000001   付款金额:24.00\r\n"));

    // Ready for the next settlement; the slip's settlements stay listed, the new one included.
    QCOMPARE(f.box(1)->text(), QStringLiteral("J05031500003"));
    for (int n : {5, 3, 2, 4, 6, 7, 8}) QCOMPARE(f.box(n)->text(), QString());
    QCOMPARE(f.list()->topLevelItemCount(), 2);
    // The new settlement's running total is 5 + 24 = 29.
    QCOMPARE(f.row(1).mid(0, 4), QStringList({"2005年3月15日", "24.00", "29", "J05031500002"}));
}

void TstSettlement::refusedSettlementWritesNothing_data()
{
    QTest::addColumn<int>("type"); // child of the tree root
    QTest::addColumn<QString>("slip");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");

    const QString bad = QStringLiteral("结帐金额应为大于 0 的数字，最多两位小数！");
    const QString missing = QStringLiteral("金额未输入！");
    // A zero amount in either form counts as missing. Negative, non-numeric, overflowing or
    // three-decimal amounts get the format message.
    QTest::newRow("amount 0") << 0 << kSlip << "0" << missing;
    QTest::newRow("amount 0.00") << 0 << kSlip << "0.00" << missing;
    QTest::newRow("amount -5") << 0 << kSlip << "-5" << bad;
    QTest::newRow("amount abc") << 0 << kSlip << "abc" << bad;
    QTest::newRow("amount 1e400") << 0 << kSlip << "1e400" << bad;
    QTest::newRow("amount with three decimals") << 0 << kSlip << "2.345" << bad;
    QTest::newRow("unknown slip") << 0 << "R05039999999" << "10"
                                  << "没有该出/入库单号，或该单据不属于所选的结帐类型，结帐未处理！";
    // Child 3 is a type that the purchase slip does not belong to, so the slip is not found for
    // it.
    QTest::newRow("slip of another mode") << 3 << kSlip << "10"
                                          << "没有该出/入库单号，或该单据不属于所选的结帐类型，结帐未处理！";
    // The sales slip's buyer 散户 has no customer row.
    QTest::newRow("partner without a row") << 2 << "C05031100001" << "10" << "结帐对象 散户 不在客户资料中，结帐未处理！";
}

void TstSettlement::refusedSettlementWritesNothing()
{
    QFETCH(int, type);
    QFETCH(QString, slip);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    test::Fixture fx;
    Seed();
    const QStringList before = Files();
    Form f;
    f.type(type);
    // The queued input answers the slip prompt opened by button 3.
    fx.ui().inputs << slip;
    f.click(3);
    QCOMPARE(fx.ui().prompts, QStringList{"输入欲结帐的出库单流水码或入库流水码:"});
    f.box(2)->setText(amount);
    f.click(4);
    QCOMPARE(fx.ui().messages.last(), message);
    QVERIFY(!fx.ui().messages.contains(QStringLiteral("结帐记录操作已成功！")));
    // Nothing is written, and the settlement number and typed amount stay for a correction.
    QCOMPARE(Files(), before);
    QCOMPARE(f.box(1)->text(), QStringLiteral("J05031500002"));
    QCOMPARE(f.box(2)->text(), amount); // the form stays for a correction
}

void TstSettlement::lookUpWithoutTypeAndReset()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.type(-1); // the root changes nothing
    QCOMPARE(f.box(7)->text(), QStringLiteral("空"));
    f.box(4)->setText(QStringLiteral("说明"));
    f.slip(kSlip);
    // With no type picked, the look-up is refused and resets the form: partner and type go back to
    // 空, the amount to 0.00, and the remark and slip boxes are emptied.
    QCOMPARE(fx.ui().messages, QStringList{"没有该记录或结帐状态未确认！"});
    for (int n : {3, 7}) QCOMPARE(f.box(n)->text(), QStringLiteral("空"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("0.00"));
    QCOMPARE(f.box(4)->text(), QString());
    QCOMPARE(f.box(5)->text(), QString());

    // A payment found, then the form reset: the slip, the amount due and the list stay.
    f.type(1);
    f.type(0);
    f.slip(kSlip);
    // The counter is changed from outside before the reset. Button 2 reads it again and shows
    // 00009 without writing the counter.
    G().data.settingsSource->setCell(1, SettingsCol::settlementCounter, "9");
    f.click(2);
    QCOMPARE(f.box(1)->text(), QStringLiteral("J05031500009"));
    for (int n : {3, 7}) QCOMPARE(f.box(n)->text(), QStringLiteral("空"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("0.00"));
    QCOMPARE(f.box(8)->text(), QString());
    // The reset keeps the slip, its due amount and its listed settlement, and clears the rest.
    QCOMPARE(f.box(5)->text(), kSlip);
    QCOMPARE(f.box(6)->text(), QStringLiteral("24.00"));
    QCOMPARE(f.list()->topLevelItemCount(), 1);
    QCOMPARE(G().data.settingsSource->cell(1, SettingsCol::settlementCounter), QStringLiteral("9"));
}

// Looked up, reset with 重新结帐, the type picked again and the same slip number left: the slip
// is looked up again and the settlement goes through.
void TstSettlement::resetThenSameSlipSettles()
{
    test::Fixture fx;
    Seed();
    Form f;
    f.type(0);
    f.slip(kSlip);
    QCOMPARE(f.box(3)->text(), kSupplier);
    f.click(2);
    QCOMPARE(f.box(3)->text(), QStringLiteral("空"));
    f.type(1);
    f.type(0);
    // The slip box text is the same as before the reset, yet leaving it looks the slip up again.
    f.slip(kSlip);
    QCOMPARE(f.box(3)->text(), kSupplier);
    QCOMPARE(f.box(8)->text(), QStringLiteral("SH-1"));
    QCOMPARE(f.box(2)->text(), QStringLiteral("24.00"));
    f.click(4);
    QCOMPARE(fx.ui().messages, QStringList({"结帐信息一经确认将无法更改！确定吗？", "应付款项已减少! ", "结帐记录操作已成功！"}));
    QCOMPARE(G().data.customerSource->cell(1, PartnerCol::payable), QStringLiteral("76"));
}

void TstSettlement::busyFileKeepsTheForm_data()
{
    QTest::addColumn<QString>("busy");
    QTest::newRow("the slip's file") << "入库记录.edb";
    QTest::newRow("the settlements' file") << "结帐记录.edb";
}

// Another workstation holds the slip's file or 结帐记录 in a long write: the slip's look-up waits
// once, says that file busy and leaves the form as it was (never a slip of nothing due); the next
// look-up once the lock is gone shows the slip.
void TstSettlement::busyFileKeepsTheForm()
{
    QFETCH(QString, busy);
    test::Fixture fx;
    Seed();
    // The seeded rows are committed before another process locks one of the files.
    QVERIFY(RecordStore::CommitAll());
    Form f;
    f.type(0);
    f.box(4)->setText(QStringLiteral("尾款"));
    auto boxes = [&f] {
        QStringList out;
        for (int n : {1, 2, 3, 4, 6, 7, 8}) out << f.box(n)->text();
        return out;
    };
    const QStringList before = boxes();
    const QStringList files = Files();
    constexpr int kWait = 1000;
    // The look-up must give up within twice kWait, so it waits once and does not retry.
    test::ShortBusyWait wait(kWait);
    {
        // PeerWrite holds the named file locked until the end of this block.
        test::PeerWrite peer(fx.path("lib/") + busy);
        QVERIFY(peer.locked());
        RecordStore::NoteUserAction();
        QElapsedTimer clock;
        clock.start();
        f.slip(kSlip);
        QVERIFY2(clock.elapsed() < 2 * kWait, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fx.ui().messages, QStringList{QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\n") + busy});
        // The number, amount, partner, remark, due, type and reference boxes are unchanged, and
        // the typed slip stays. No settlement is listed, so a slip with nothing due is never
        // shown.
        QCOMPARE(boxes(), before);
        QCOMPARE(f.box(5)->text(), kSlip);
        QCOMPARE(f.list()->topLevelItemCount(), 0);
    }
    // The failed look-up wrote nothing, even after the lock was released.
    QCOMPARE(Files(), files);

    fx.ui().messages.clear();
    RecordStore::NoteUserAction();
    // The lock is gone, and the same slip text looks the slip up fully: supplier, due 24.00 and
    // the earlier payment listed.
    f.slip(kSlip);
    QCOMPARE(fx.ui().messages, QStringList());
    QCOMPARE(f.box(3)->text(), kSupplier);
    QCOMPARE(f.box(2)->text(), QStringLiteral("24.00"));
    QCOMPARE(f.list()->topLevelItemCount(), 1);
}

QTEST_MAIN(TstSettlement)
#include "tst_settlement.moc"
