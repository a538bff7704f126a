// The per-column index of a record file: walking the matches with findFirst(col, key, row + 1)
// gives the rows of a plain scan, in order, through writes, appends, deletions and the rows a
// rolled-back action puts back.
#include "support/books/BooksFixture.h"

#include "platform/store/DataSource.h"
#include "platform/store/UserAction.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace orv;

class TstRecordIndex : public QObject {
    Q_OBJECT
private slots:
    void walkEqualsScan();
};

void TstRecordIndex::walkEqualsScan()
{
    test::Fixture fx;
    DataSource *b = G().data.batchSource;
    QRandomGenerator rng(11);
    const QStringList keys{"A", "a", "B", "A ", ""};
    auto key = [&] { return keys[int(rng.bounded(qint64(keys.size())))]; };
    for (int i = 0; i < 200; ++i) test::Fixture::addRow(b, {key(), QString::number(i)});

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
        for (const QString &k : keys) {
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
