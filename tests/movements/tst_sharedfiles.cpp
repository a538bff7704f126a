// The movement windows over record files that another workstation holds locked, that are
// damaged, or that lie in a folder that refuses writes: one message a click, nothing booked,
// the window's content kept, and no list emptied in memory. Another workstation that deletes or
// changes a slip called up here for its reversal.
#include "support/Fixture.h"

#include "core/frame/Printout.h"
#include "core/state/Columns.h"
#include "core/state/Schema.h"
#include "movements/windows/StockInWindow.h"
#include "movements/windows/StockOutWindow.h"
#include "platform/print/Printing.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "support/books/PeerFile.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <sys/mount.h>

using namespace orv;

namespace {

const QString kCustomer = QStringLiteral("宏达涂料");
const QString kSupplier = QStringLiteral("华东化工");
const QString kBusy = QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\n出库记录.edb");
const QString kStockOutConfirm = QStringLiteral("是否确认全部出库并保存记录?");
const QString kStockInConfirm = QStringLiteral("是否确认全部入库记录?");

// Item B2 with 100 in 默认批号 at 10.00, a customer and a supplier; the stock-out counter at 4.
void Seed()
{
    Globals &g = G();
    test::Fixture::addRow(g.data.stockSource, {"B2", "成品", "100", "白色面漆", "10.00", "", "默认批号", "", "", "", "", "公斤"});
    test::Fixture::addRow(g.data.batchSource, {"B2", "默认批号", "100", "10"});
    test::Fixture::addRow(g.data.customerSource, {kCustomer, "直接客户"});
    test::Fixture::addRow(g.data.customerSource, {kSupplier, "供应商"});
    g.data.settingsSource->setCell(1, SettingsCol::stockOutCounter, "4");
    g.data.settingsSource->setCell(1, SettingsCol::stockInCounter, "7");
    RecordStore::CommitAll();
    SetupPrinting();
}

struct StockOutForm {
    StockOutWindow w;
    StockOutForm() { w.show(); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(w, name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QTreeWidget *tree() const { return get<QTreeWidget>(QStringLiteral("树")); }
    QComboBox *combo(int n) const { return get<QComboBox>(QStringLiteral("组合框%1").arg(n)); }
    void click(const QString &name) const { get<QPushButton>(name)->click(); }
    // A sale of 12 of B2 at 20 to the customer.
    void sale() const
    {
        combo(3)->setCurrentIndex(1);
        emit combo(3)->activated(1);
        const auto hits = tree()->findItems(kCustomer, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!hits.isEmpty());
        tree()->setCurrentItem(hits.first());
        box(9)->setText(QStringLiteral("XS-1"));
        box(2)->setText(QStringLiteral("B2"));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
        box(8)->setText(QStringLiteral("20"));
        box(3)->setText(QStringLiteral("12"));
        click(QStringLiteral("按钮44"));
        QCOMPARE(lines()->topLevelItemCount(), 1);
    }
    QStringList content() const
    {
        QStringList out{combo(3)->currentText(), box(4)->text(), box(9)->text()};
        for (int i = 0; i < lines()->topLevelItemCount(); ++i)
            for (int c = 0; c < 6; ++c) out << lines()->topLevelItem(i)->text(c);
        return out;
    }
};

// The stock-in or the stock-out window through its controls, with a slip of B2: a receipt of 5 at
// 9 from the supplier (slip R05031500007 first), or a sale of 12 at 20 to the customer
// (C05031500004 first).
struct MovementForm {
    explicit MovementForm(bool stockIn) : in(stockIn)
    {
        if (in) inWindow = std::make_unique<StockInWindow>();
        else outWindow = std::make_unique<StockOutWindow>();
        window().show();
    }
    QWidget &window() const { return in ? static_cast<QWidget &>(*inWindow) : static_cast<QWidget &>(*outWindow); }
    template <class T> T *get(const QString &name) const { return test::Find<T>(window(), name); }
    QLineEdit *box(int n) const { return get<QLineEdit>(QStringLiteral("编辑框%1").arg(n)); }
    QTreeWidget *lines() const { return get<QTreeWidget>(QStringLiteral("框")); }
    QComboBox *mode() const { return get<QComboBox>(in ? QStringLiteral("组合框1") : QStringLiteral("组合框3")); }
    void click(const QString &name) const { get<QPushButton>(name)->click(); }
    QString file() const { return in ? QStringLiteral("入库记录.edb") : QStringLiteral("出库记录.edb"); }
    QString firstSlip() const { return in ? QStringLiteral("R05031500007") : QStringLiteral("C05031500004"); }
    QString quantity() const { return in ? QStringLiteral("5.00") : QStringLiteral("12.00"); }
    QString confirm() const { return in ? kStockInConfirm : kStockOutConfirm; }
    bool isReversal() const { return in ? inWindow->isReversal() : outWindow->isReversal(); }

    // Types the slip: mode, partner, voucher and its line, as the user does.
    void enter() const
    {
        const int index = in ? 0 : 1;
        mode()->setCurrentIndex(index);
        emit mode()->activated(index);
        auto *tree = get<QTreeWidget>(QStringLiteral("树"));
        const auto hits = tree->findItems(in ? kSupplier : kCustomer, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!hits.isEmpty());
        tree->setCurrentItem(hits.first());
        box(in ? 13 : 9)->setText(QStringLiteral("V-1"));
        box(2)->setText(QStringLiteral("B2"));
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(box(2), &out);
        box(in ? 4 : 8)->setText(in ? QStringLiteral("9") : QStringLiteral("20"));
        box(3)->setText(in ? QStringLiteral("5") : QStringLiteral("12"));
        click(in ? QStringLiteral("按钮4") : QStringLiteral("按钮44"));
        QCOMPARE(lines()->topLevelItemCount(), 1);
    }
    void process() const { click(in ? QStringLiteral("按钮2") : QStringLiteral("出库操作按钮")); }
    // 冲红 of a slip number.
    void callUp(ScriptedUi &ui, const QString &number) const
    {
        ui.inputs << number;
        click(in ? QStringLiteral("按钮5") : QStringLiteral("按钮4"));
    }
    // The header and every line as the form shows them.
    QStringList content() const
    {
        QStringList out{mode()->currentText(), box(in ? 5 : 4)->text(), box(in ? 13 : 9)->text(),
                        get<QLabel>(QStringLiteral("标签9"))->text()};
        for (int i = 0; i < lines()->topLevelItemCount(); ++i)
            for (int c = 0; c < 7; ++c) out << lines()->topLevelItem(i)->text(c);
        return out;
    }

    const bool in;
    std::unique_ptr<StockInWindow> inWindow;
    std::unique_ptr<StockOutWindow> outWindow;
};

QString BusyText(const QString &file) { return QStringLiteral("数据文件正被其他工作站使用，请稍后再试！\n") + file; }

} // namespace

class TstSharedFiles : public QObject {
    Q_OBJECT
public:
    static void initMain() { test::ServePeerWriteIfAsked(); }

private slots:
    // The stock-out file is first used by a reversal's look-up or by a booking while another
    // workstation holds it locked, or while it is damaged: one message for the click, the
    // form as it was, nothing booked; a locked file is read at the next click once free.
    void stockOutFileUnusableAtFirstUse_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("locked");
        QTest::newRow("look-up, locked") << "look-up" << true;
        QTest::newRow("booking, locked") << "booking" << true;
        QTest::newRow("look-up, damaged") << "look-up" << false;
        QTest::newRow("booking, damaged") << "booking" << false;
    }
    void stockOutFileUnusableAtFirstUse()
    {
        QFETCH(QString, way);
        QFETCH(bool, locked);
        test::Fixture fx;
        Seed();
        const QString file = fx.path("lib/出库记录.edb");
        // A slip booked by another workstation before this one first looks at the file.
        test::PeerExec(file, "INSERT INTO data VALUES('C05031400003','宏达涂料','2005年3月14日','成品销售出库','B2','5.00','20.00',"
                             "'默认批号','XS-0','')");
        StockOutForm f;
        f.sale();
        const QStringList before = f.content();
        QVERIFY(!G().data.stockOutSource->isLoaded());
        std::unique_ptr<test::PeerWrite> lock;
        if (locked) {
            lock = std::make_unique<test::PeerWrite>(file);
            QVERIFY(lock->locked());
        } else {
            QFile spoil(file);
            QVERIFY(spoil.open(QIODevice::WriteOnly | QIODevice::Truncate));
            spoil.write(QByteArray(8192, 'x'));
        }
        const auto books = test::FileBytes(fx.path("lib"));
        fx.ui().messages.clear();
        RecordStore::NoteUserAction();
        QElapsedTimer clock;
        clock.start();
        if (way == "look-up") {
            fx.ui().inputs << QStringLiteral("C05031400003");
            f.click(QStringLiteral("按钮4"));
        } else {
            f.click(QStringLiteral("出库操作按钮"));
            QCOMPARE(fx.ui().messages.takeFirst(), kStockOutConfirm);
        }
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fx.ui().messages.size(), 1);
        if (locked) QCOMPARE(fx.ui().messages[0], kBusy);
        else QVERIFY2(fx.ui().messages[0].endsWith(QStringLiteral("出库记录.edb：文件已损坏")), qPrintable(fx.ui().messages[0]));
        QCOMPARE(f.content(), before);
        QVERIFY(!f.w.isReversal());
        if (!locked) {
            QFile::remove(file); // the damaged file's own bytes are no booking
            QMap<QString, QByteArray> rest = books;
            rest.remove(QStringLiteral("出库记录.edb"));
            QCOMPARE(test::FileBytes(fx.path("lib")), rest);
            return;
        }
        QCOMPARE(test::FileBytes(fx.path("lib")), books);
        QVERIFY(!G().data.stockOutSource->isLoaded()); // read at the next click

        // The other workstation is done: the next click reads the file and goes ahead.
        lock->release();
        fx.ui().messages.clear();
        RecordStore::NoteUserAction();
        if (way == "look-up") {
            fx.ui().inputs << QStringLiteral("C05031400003");
            f.click(QStringLiteral("按钮4"));
            QCOMPARE(fx.ui().messages, QStringList());
            QVERIFY(f.w.isReversal());
            QCOMPARE(f.lines()->topLevelItem(0)->text(2), QStringLiteral("-5.00"));
        } else {
            f.click(QStringLiteral("出库操作按钮"));
            QCOMPARE(fx.ui().messages.value(0), kStockOutConfirm);
            QCOMPARE(test::FileColumn(file), QStringList({"C05031400003", "C05031500004"}));
            QCOMPARE(test::Rows(G().data.batchSource, 3), QStringList{"B2|默认批号|88"});
        }
    }

    // A slip called up here for its reversal, which another workstation deletes (按单号删除 in
    // its query window), changes or reverses before this one processes it: processing refuses it
    // by its number, books nothing and keeps the form.
    void calledUpSlipChangedElsewhere_data()
    {
        QTest::addColumn<bool>("stockIn");
        QTest::addColumn<QString>("change"); // the other workstation's SQL on the slip file; %1 the slip
        QTest::addColumn<QString>("refusal");
        const QString deleted = QStringLiteral("DELETE FROM data WHERE 流水号='%1'");
        const QString reversed = QStringLiteral("INSERT INTO data SELECT * FROM data WHERE 流水号='%1';"
                                                "UPDATE data SET 数量='-'||数量 WHERE rowid=(SELECT max(rowid) FROM data)");
        QTest::newRow("stock-in, deleted") << true << deleted
                                           << QStringLiteral("所调入库单 R05031500007 已被其他工作站删除或修改，冲红未处理！");
        QTest::newRow("stock-out, deleted") << false << deleted
                                            << QStringLiteral("所调出库单 C05031500004 已被其他工作站删除或修改，冲红未处理！");
        QTest::newRow("stock-out, a line changed") << false << QStringLiteral("UPDATE data SET 数量='11.00' WHERE 流水号='%1'")
                                                   << QStringLiteral("所调出库单 C05031500004 已被其他工作站删除或修改，冲红未处理！");
        QTest::newRow("stock-in, reversed") << true << reversed << QStringLiteral("该入库单已经冲红，不能重复冲红！");
        QTest::newRow("stock-out, reversed") << false << reversed << QStringLiteral("该出库单已经冲红，不能重复冲红！");
    }
    void calledUpSlipChangedElsewhere()
    {
        QFETCH(bool, stockIn);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        test::Fixture fx;
        Seed();
        MovementForm f(stockIn);
        f.enter();
        f.process();
        fx.ui().messages.clear();
        RecordStore::NoteUserAction();
        f.callUp(fx.ui(), f.firstSlip());
        QVERIFY(f.isReversal());
        QCOMPARE(fx.ui().messages, QStringList());
        const QStringList calledUp = f.content();
        {
            test::PeerWrite peer(fx.path("lib/") + f.file(), change.arg(f.firstSlip()).toUtf8());
            QVERIFY(peer.locked());
            QVERIFY(peer.commit());
        }
        const auto books = test::FileBytes(fx.path("lib"));

        RecordStore::NoteUserAction();
        f.process();
        QCOMPARE(fx.ui().messages, QStringList({f.confirm(), refusal}));
        QCOMPARE(test::FileBytes(fx.path("lib")), books);
        QCOMPARE(f.content(), calledUp);
        QVERIFY(f.isReversal());
    }

    // After this workstation used the file, another holds it in a long write: the 冲红 look-up, the
    // processing of a new slip and of a called-up reversal wait once (not once a statement), say
    // that file busy and no other, keep the form with its lines and book nothing; the next click,
    // once the lock is gone, goes ahead.
    void busyFileKeepsTheSlip_data()
    {
        QTest::addColumn<bool>("stockIn");
        QTest::addColumn<QString>("click"); // look-up, new slip, reversal
        QTest::addColumn<QString>("busy");  // the file held
        const QString in = QStringLiteral("入库记录.edb"), out = QStringLiteral("出库记录.edb"), batches = QStringLiteral("批号库.edb");
        QTest::newRow("stock-in look-up") << true << "look-up" << in;
        QTest::newRow("stock-out look-up") << false << "look-up" << out;
        QTest::newRow("stock-in new slip") << true << "new slip" << in;
        QTest::newRow("stock-out new slip") << false << "new slip" << out;
        QTest::newRow("stock-in reversal") << true << "reversal" << in;
        QTest::newRow("stock-out reversal") << false << "reversal" << out;
        QTest::newRow("stock-in new slip, batches busy") << true << "new slip" << batches;
        QTest::newRow("stock-out reversal, batches busy") << false << "reversal" << batches;
    }
    void busyFileKeepsTheSlip()
    {
        QFETCH(bool, stockIn);
        QFETCH(QString, click);
        QFETCH(QString, busy);
        test::Fixture fx;
        Seed();
        MovementForm f(stockIn);
        f.enter();
        f.process();
        RecordStore::NoteUserAction();
        if (click == "reversal") f.callUp(fx.ui(), f.firstSlip());
        else f.enter();
        fx.ui().messages.clear();
        const QStringList before = f.content();
        const auto books = test::FileBytes(fx.path("lib"));

        constexpr int kWait = 1000;
        test::ShortBusyWait shortWait(kWait);
        test::PeerWrite peer(fx.path("lib/") + busy);
        QVERIFY(peer.locked());
        RecordStore::NoteUserAction();
        QElapsedTimer clock;
        clock.start();
        if (click == "look-up") f.callUp(fx.ui(), f.firstSlip());
        else f.process();
        const qint64 took = clock.elapsed();
        QVERIFY2(took >= kWait && took < 2 * kWait, qPrintable(QString::number(took)));
        // The stock-out reversal reads its slip before asking.
        const bool asked = click == "new slip" || (click == "reversal" && (stockIn || busy != f.file()));
        QCOMPARE(fx.ui().messages, (asked ? QStringList{f.confirm()} : QStringList()) << BusyText(busy));
        QCOMPARE(f.content(), before);
        QCOMPARE(test::FileBytes(fx.path("lib")), books);

        peer.release();
        fx.ui().messages.clear();
        RecordStore::NoteUserAction();
        if (click == "look-up") {
            f.callUp(fx.ui(), f.firstSlip());
            QCOMPARE(fx.ui().messages, QStringList());
            QVERIFY(f.isReversal());
            QCOMPARE(f.lines()->topLevelItem(0)->text(2), QStringLiteral("-") + f.quantity());
            return;
        }
        f.process();
        QCOMPARE(fx.ui().messages.value(0), f.confirm());
        QCOMPARE(test::FileColumn(fx.path("lib/") + f.file(), StockInCol::quantity),
                 QStringList({f.quantity(), (click == "reversal" ? QStringLiteral("-") : QString()) + f.quantity()}));
    }

    // A booking refused whole on a folder that cannot be written (its files writable or not)
    // leaves every list as the files hold it: the next slip's supplier tree shows the suppliers.
    void refusedCommitLeavesListsWhole_data()
    {
        QTest::addColumn<bool>("filesWritable");
        QTest::newRow("files read-only too") << false;
        QTest::newRow("files writable") << true;
    }
    void refusedCommitLeavesListsWhole()
    {
        QFETCH(bool, filesWritable);
        test::Fixture fx(false);
        // The folder read-only through a read-only bind mount of it; each file, where it stays
        // writable, through a writable bind mount of its own from a second view of the folder.
        const QByteArray lib = QFile::encodeName(fx.path("lib"));
        QTemporaryDir view;
        const QByteArray other = QFile::encodeName(view.path());
        QList<QByteArray> mounts;
        struct Unmount {
            QList<QByteArray> &at;
            ~Unmount()
            {
                for (auto it = at.crbegin(); it != at.crend(); ++it) ::umount2(it->constData(), MNT_DETACH);
            }
        } unmount{mounts};
        if (::mount(lib.constData(), other.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("bind mounts are not permitted here; read-only folder case not run");
        mounts << other;
        QVERIFY(::mount(lib.constData(), lib.constData(), nullptr, MS_BIND, nullptr) == 0);
        mounts << lib;
        QVERIFY2(::mount(nullptr, lib.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0, strerror(errno));
        if (filesWritable)
            for (const QString &name : QDir(view.path()).entryList({"*.edb"}, QDir::Files)) {
                const QByteArray from = QFile::encodeName(view.filePath(name)), to = lib + '/' + QFile::encodeName(name);
                QVERIFY(::mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) == 0);
                mounts << to;
            }
        fx.bind();
        QVERIFY(fx.ui().messages.value(0).startsWith(QStringLiteral("数据文件夹只读")));
        fx.ui().messages.clear();
        // The books as another workstation made them, seen here at once.
        const QString in = view.filePath(QStringLiteral("%1.edb"));
        test::PeerExec(in.arg("库存库"), "INSERT INTO data(库存编号, 数量, 名称, 单价, 默认批号) VALUES('B2','100','白色面漆','10.00','默认批号')");
        test::PeerExec(in.arg("批号库"), "INSERT INTO data VALUES('B2','默认批号','100','10')");
        test::PeerExec(in.arg("供应商"), "INSERT INTO data(shortName, partnerType) VALUES('宏达涂料','直接客户'), ('华东化工','供应商')");
        test::PeerExec(in.arg("设置文件"), "INSERT INTO data DEFAULT VALUES");
        SetupPrinting();
        RecordStore::NoteUserAction();
        const auto books = test::FileBytes(fx.path("lib"));

        StockInWindow w;
        w.show();
        auto *mode = test::Find<QComboBox>(w, QStringLiteral("组合框1"));
        auto *tree = test::Find<QTreeWidget>(w, QStringLiteral("树"));
        auto box = [&w](int n) { return test::Find<QLineEdit>(w, QStringLiteral("编辑框%1").arg(n)); };
        auto suppliers = [&] {
            RecordStore::NoteUserAction();
            mode->setCurrentIndex(0);
            emit mode->activated(0);
            QStringList names;
            for (QTreeWidgetItem *root = tree->topLevelItem(0); root && names.size() < root->childCount();)
                names << root->child(int(names.size()))->text(0);
            return names;
        };
        for (int slip = 0; slip < 2; ++slip) {
            QCOMPARE(suppliers(), QStringList{kSupplier});
            tree->setCurrentItem(tree->findItems(kSupplier, Qt::MatchExactly | Qt::MatchRecursive).value(0));
            box(13)->setText(QStringLiteral("SH-1"));
            box(2)->setText(QStringLiteral("B2"));
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(box(2), &out);
            box(3)->setText(QStringLiteral("5"));
            box(4)->setText(QStringLiteral("9"));
            test::Find<QPushButton>(w, QStringLiteral("按钮4"))->click();
            RecordStore::NoteUserAction();
            test::Find<QPushButton>(w, QStringLiteral("按钮2"))->click();
            QCOMPARE(fx.ui().messages.value(0), kStockInConfirm);
            QCOMPARE(fx.ui().messages.size(), 2);
            QVERIFY2(fx.ui().messages[1].contains(QStringLiteral("只读")), qPrintable(fx.ui().messages[1]));
            fx.ui().messages.clear();
            QCOMPARE(test::FileBytes(fx.path("lib")), books);
            QCOMPARE(test::Rows(G().data.customerSource, 2), QStringList({kCustomer + "|直接客户", kSupplier + "|供应商"}));
            QCOMPARE(test::Rows(G().data.batchSource, 4), QStringList{"B2|默认批号|100|10"});
        }
        QCOMPARE(suppliers(), QStringList{kSupplier});
    }
};

QTEST_MAIN(TstSharedFiles)
#include "tst_sharedfiles.moc"
