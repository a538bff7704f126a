#pragma once
// What a processed stock-out slip took from an item's batches, told by replaying the item's
// stock-in and stock-out lines: each batch's quantity and price at every line, the batches'
// order, and the batches an automatic-batch line went through.
#include <QString>
#include <QStringList>
#include <QVector>

namespace orv {

// One quantity a stock-out line took from one batch, at the batch's price then.
struct BatchTake {
    QString batch;
    double quantity = 0;
    double price = 0;
    QStringList following; // the item's batches after it at that moment, in order
};

// An item's batches as the batch routines leave them, in record order, changed without writing:
// what processing will find, or what the files tell they were.
struct BatchRows {
    struct Row {
        QString name;
        double quantity = 0;
        double price = 0;
    };
    QVector<Row> rows;

    // The item's rows of 批号库 as they stand.
    static BatchRows OfItem(const QString &itemNumber);
    int find(const QString &name) const; // the first row of the name; -1 when none
    QStringList after(int i) const;      // the names of the rows after row i
    // AddToBatch of a positive quantity: a new row, or the first row of the name re-averaged.
    void receive(const QString &name, double q, double price);
    // TakeFromBatch; false when refused or nothing to take. takes (when given) gets what it took.
    bool take(const QString &name, double q, QVector<BatchTake> *takes = nullptr);
    // AutoBatchIssue of a positive quantity; false on a shortage.
    bool takeAuto(double q, QVector<BatchTake> *takes = nullptr);
    // ReturnToBatch.
    void putBack(const BatchTake &t);
};

// A line of the slip for the item (file order, positive quantities only): its batch as recorded
// and what it took; told is false when the files cannot say it exactly.
struct SlipLineTakes {
    QString batch;
    bool told = false;
    QVector<BatchTake> takes;
};

// Replays the item's lines in date order (on one day the receipts first, each file in its own
// order): receipts re-average a batch, stock-out lines take from it as processing takes (a
// named batch, or the automatic walk in record order), emptied rows go, reversals put back what
// their slip took. A line's takes are told only when the replay ends in the batches as they stand
// now (quantity and price) for every batch it took from (for an automatic line, for every batch of
// the item): a move that no slip file records (a workshop return, a count, an edit, stock that
// came without a slip) leaves them untold.
QVector<SlipLineTakes> ReplaySlipTakes(const QString &itemNumber, const QString &slipNumber);

} // namespace orv
