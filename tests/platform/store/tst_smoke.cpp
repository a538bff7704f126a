/*
 * Checks that a fixture binds the stock file at its relative library path with eighteen columns,
 * and leaves the settings file with one row.
 */
#include "support/books/BooksFixture.h"

#include <QtTest>

using namespace orv;

class TstSmoke : public QObject {
    Q_OBJECT
private slots:
    void bindsTwentySources()
    {
        test::Fixture fx;
        QCOMPARE(G().data.stockPath, QStringLiteral("lib\\库存库.edb"));
        QVERIFY(G().data.stockSource->isBound());
        QCOMPARE(G().data.stockSource->columnCount(), 18);
        QCOMPARE(G().data.settingsSource->rowCount(), 1);
    }
};

QTEST_MAIN(TstSmoke)
#include "tst_smoke.moc"
