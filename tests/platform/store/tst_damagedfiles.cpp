// A slip file of a real installation damaged where neither a slip's booking nor its look-ups read
// (pages of its oldest rows, the cells of its change rows): its pages are checked from login on,
// off the user's thread, so that the first booking is refused with its name, once, and nothing is
// written; a whole read refuses it too. Every workstation refuses it alike: other processes are
// copies of this program started with --use (a workstation that logs in and uses the file once).
#include "support/books/BooksFixture.h"
#include "support/books/DamagedFile.h"
#include "support/books/PeerFile.h"

#include "core/state/Columns.h"
#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"
#include "platform/store/UserAction.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>

using namespace orv;

namespace {

const QString kBookingRefused = QStringLiteral("数据文件已损坏，数据未能保存！\n出库记录.edb");
const QString kReadRefused = QStringLiteral("出库记录.edb：文件已损坏");

// One use of the stock-out file right after login: a booked line (with its stock row, in one
// action), or the file read whole.
void UseStockOutFile(const QString &way)
{
    Globals &g = G();
    if (way == QLatin1String("booking")) {
        UserAction action({g.data.stockOutSource, g.data.stockSource});
        if (action.ok()) {
            QStringList cells(StockOutCol::count);
            cells[StockOutCol::slipNumber - 1] = QStringLiteral("C05031500001");
            cells[StockOutCol::itemNumber - 1] = QStringLiteral("A1");
            g.data.stockOutSource->appendRow(cells);
            g.data.stockSource->setCell(1, StockCol::quantity, QStringLiteral("9"));
            action.commit();
        }
    } else {
        g.data.stockOutSource->rowCount();
    }
}

// Child: a workstation on the folder using the file once; prints every message shown.
int RunWorkstation(const QString &folder, const QString &way)
{
    QDir::setCurrent(folder);
    ResetGlobals();
    ScopedScriptedPrompts prompts;
    SharedSources units;
    BindDataFiles(units);
    UseStockOutFile(way);
    for (const QString &m : prompts->messages) std::printf("%s\n", m.toUtf8().replace('\n', ' ').constData());
    return 0;
}

} // namespace

class TstDamagedFiles : public QObject {
    Q_OBJECT
private slots:
    void damagedFileRefusedEverywhere_data()
    {
        QTest::addColumn<QByteArray>("tree");
        QTest::addColumn<QString>("way");
        QTest::newRow("old rows, booking") << QByteArray("data") << "booking";
        QTest::newRow("old rows, whole read") << QByteArray("data") << "read";
        QTest::newRow("change rows, booking") << QByteArray("changes") << "booking";
        QTest::newRow("change rows, whole read") << QByteArray("changes") << "read";
    }
    void damagedFileRefusedEverywhere()
    {
        QFETCH(QByteArray, tree);
        QFETCH(QString, way);
        test::Fixture fx(false);
        const QString file = fx.path(QStringLiteral("lib/出库记录.edb"));
        // Another workstation's years of slips, then an item; then the file's oldest pages fail.
        QByteArray lines;
        for (int i = 0; i < 6000; ++i)
            lines += QStringLiteral("%1('C%2','宏达涂料','2005年3月1日','成品销售出库','A1','1','5.00','','V','%3')")
                         .arg(i ? "," : "").arg(i / 4, 11, 10, QLatin1Char('0')).arg(QString(120, QLatin1Char('x'))).toUtf8();
        test::PeerExec(file, "INSERT INTO data VALUES" + lines);
        test::PeerExec(fx.path(QStringLiteral("lib/库存库.edb")), "INSERT INTO data(库存编号, 数量) VALUES('A1', '10')");
        test::DamageCells(file, test::FirstLeaf(file, test::RootPage(file, tree.constData())));
        QVERIFY(!RecordStore::Check(file).isEmpty());
        const auto before = test::FileBytes(fx.path(QStringLiteral("lib")));

        fx.bind(); // the login
        UseStockOutFile(way);
        QCOMPARE(fx.ui().messages.size(), 1);
        if (way == QLatin1String("booking")) QCOMPARE(fx.ui().messages[0], kBookingRefused);
        else QVERIFY2(fx.ui().messages[0].endsWith(kReadRefused), qPrintable(fx.ui().messages[0]));
        QCOMPARE(G().data.stockOutSource->rowCount(), 0);
        QCOMPARE(test::FileBytes(fx.path(QStringLiteral("lib"))), before);

        // The next click is refused again, once.
        RecordStore::NoteUserAction();
        fx.ui().messages.clear();
        UseStockOutFile(QStringLiteral("booking"));
        QCOMPARE(fx.ui().messages, QStringList{kBookingRefused});

        // Another workstation refuses it alike.
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(), {"--use", fx.folder(), way});
        QVERIFY(other.waitForFinished(60000));
        QCOMPARE(other.exitCode(), 0);
        const QStringList said = QString::fromUtf8(other.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(said.size(), 1);
        if (way == QLatin1String("booking")) QCOMPARE(said[0], QString(kBookingRefused).replace(u'\n', u' '));
        else QVERIFY2(said[0].endsWith(kReadRefused), qPrintable(said[0]));
        QCOMPARE(test::FileBytes(fx.path(QStringLiteral("lib"))), before);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--use") == 0) return RunWorkstation(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TstDamagedFiles t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_damagedfiles.moc"
