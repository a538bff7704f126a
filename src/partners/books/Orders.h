#pragma once
// Customers' orders in 订货记录: one row per order line, the order's header repeated on each.
// Listing by state, loading, saving (all rows of the order replaced at once, a D number taken
// for a new order, a note to the customer) and deleting for good.
#include <QString>
#include <QStringList>
#include <QVector>

namespace orv {

// The stored states, in the order of the state box; the box's last item "彻底删除" is a command.
QStringList OrderStates();
inline const QString kDeleteOrderCommand = QStringLiteral("彻底删除");

struct OrderLine {
    QString itemNumber, quantity, referencePrice, remark;
};

struct Order {
    QString number, state, customer, orderDate, deliveryDate, description;
    QVector<OrderLine> lines;
};

// The order numbers of a state for the tree: one per run of consecutive rows of a number in the state.
QStringList OrderNumbersInState(const QString &state);
// Every row of the number in record order; the header from the last of them. Empty lines
// when no row carries the number.
Order LoadOrder(const QString &number);

// The exact two-decimal sum of the quantities, and the amount sum of quantity x price.
QString OrderQuantityTotal(const QVector<OrderLine> &lines);
QString OrderAmountTotal(const QVector<OrderLine> &lines);

enum class OrderSave { Saved, Incomplete, BadState, Failed };
struct OrderSaveResult {
    OrderSave outcome = OrderSave::Failed;
    QString number; // the number the order was stored under
};
// Stores an order in one user action: a new order (empty number) takes the next D number, an
// existing one keeps its number and has all its rows replaced by the lines given, at the end of
// the file. Appends the note to the customer. Refused (nothing written) without a customer,
// without lines, with a line without item number, or with a state that is not stored.
OrderSaveResult SaveOrder(const Order &order);
// Deletes every row of the number in one user action; the number of rows deleted (0 for an
// empty number), -1 when the file could not be written.
int DeleteOrder(const QString &number);

} // namespace orv
