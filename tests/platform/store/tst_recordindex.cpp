// The per-column index of a record file: walking the matches with findFirst(col, key, row + 1)
// gives the rows of a plain scan, in order, through writes, appends, deletions and the rows a
// rolled-back action puts back; with few keys, and with so many that keys share buckets and the
// index is rebuilt as the rows grow.
#include "support/books/BooksFixture.h"

#include "platform/store/DataSource.h"
#include "platform/store/UserAction.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace orv;

class TstRecordIndex : public QObject {
    Q_OBJECT
private slots:
    void walkEqualsScan_data();
    void walkEqualsScan();
};

void TstRecordIndex::walkEqualsScan_data()
{
    QTest::addColumn<int>("extraKeys");
    QTest::addColumn<int>("firstRows");
    QTest::newRow("few keys") << 0 << 200;
    QTest::newRow("keys sharing buckets") << 4000 << 1600;
}

void TstRecordIndex::walkEqualsScan()
{
    QFETCH(int, extraKeys);
    QFETCH(int, firstRows);
    test::Fixture fx;
    DataSource *b = G().data.batchSource;
    QRandomGenerator rng(11);
    QStringList keys{"A", "a", "B", "A ", ""};
    for (int i = 0; i < extraKeys; ++i) keys << QStringLiteral("K%1").arg(i);
    auto key = [&] { return keys[int(rng.bounded(qint64(keys.size())))]; };
    for (int i = 0; i < firstRows; ++i) test::Fixture::addRow(b, {key(), QString::number(i)});
    // The keys checked after each step: the few ones, or a handful of the many.
    auto checked = [&] {
        if (!extraKeys) return keys;
        QStringList some{"A", ""};
        for (int i = 0; i < 6; ++i) some << key();
        return some;
    };

    for (int step = 0; step < 400; ++step) {
        const int rows = b->rowCount();
        switch (rng.bounded(4)) {
        case 0: b->setCell(1 + int(rng.bounded(rows)), 1, key()); break;
        case 1: test::Fixture::addRow(b, {key()}); break;
        case 2: b->deleteRows(1 + int(rng.bounded(rows)), 1 + int(rng.bounded(3))); break;
        default:
            if (rows > 4) { // left without commit: every row back where it was
                const QStringList before = test::Column(b, 1);
                {
                    UserAction action({b});
                    b->deleteRows(1 + int(rng.bounded(rows - 3)), 1 + int(rng.bounded(3)));
                    b->setCell(1 + int(rng.bounded(rows - 4)), 1, key());
                    test::Fixture::addRow(b, {key()});
                }
                QCOMPARE(test::Column(b, 1), before);
            }
            break;
        }
        for (const QString &k : checked()) {
            QList<int> scan, walk;
            for (int r = 1; r <= b->rowCount(); ++r)
                if (b->cell(r, 1) == k) scan << r;
            for (int r = b->findFirst(1, k); r; r = b->findFirst(1, k, r + 1)) walk << r;
            QCOMPARE(walk, scan);
            // A start that does not follow a match.
            const int from = 1 + int(rng.bounded(b->rowCount() + 1));
            int first = 0;
            for (int r : scan)
                if (r >= from) { first = r; break; }
            QCOMPARE(b->findFirst(1, k, from), first);
        }
    }
}

QTEST_MAIN(TstRecordIndex)
#include "tst_recordindex.moc"
