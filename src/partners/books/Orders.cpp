/*
 * Keeps customers' orders in the order record source, one row per order line with the header
 * repeated on each. Listing scans the rows for the numbers in a state, and loading gathers every
 * row of a number. Saving first validates the order. Then, in one user action, it takes a number
 * for a new order, deletes the order's old rows, appends the current lines and adds a note to the
 * customer. Deleting removes every row of a number.
 */
#include "partners/books/Orders.h"

#include "core/books/SlipNumbers.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

namespace orv {

namespace {
const QString kOrderKind = QStringLiteral("订单");

// Deletes the rows of a number.
bool DeleteRowsOf(DataSource *orders, const QString &number, int *deleted)
{
    // deleteWhere gives the number of rows removed, or a negative value on failure; deleted may be
    // null.
    const int n = orders->deleteWhere(OrderCol::orderNumber, number);
    if (n < 0) return false;
    if (deleted) *deleted = n;
    return true;
}
} // namespace

QStringList OrderStates()
{
    return {QStringLiteral("未执行"), QStringLiteral("执行中"), QStringLiteral("已执行"), QStringLiteral("已取消")};
}

QStringList OrderNumbersInState(const QString &state)
{
    const DataSource *orders = G().data.orderRecordSource;
    QStringList out;
    QString previous;
    for (int r = 1, n = orders->rowCount(); r <= n; ++r) {
        const QString number = orders->cell(r, OrderCol::orderNumber);
        const bool inState = orders->cell(r, OrderCol::orderState) == state;
        if (inState && number != previous) out << number;
        // previous is cleared on a row outside the state, so a number repeats only after an
        // interruption: rows a, a, b, a, all in the state, give a, b, a.
        previous = inState ? number : QString();
    }
    return out;
}

Order LoadOrder(const QString &number)
{
    Order order;
    if (number.isEmpty()) return order;
    const DataSource *orders = G().data.orderRecordSource;
    for (const KeyRow &r : orders->rowsWhere(OrderCol::orderNumber, number)) {
        // Every row overwrites the header fields, so the last row's values win; with no rows the
        // number stays empty.
        order.number = number;
        order.state = r.cell(OrderCol::orderState);
        order.customer = r.cell(OrderCol::customerName);
        order.orderDate = r.cell(OrderCol::orderDate);
        order.deliveryDate = r.cell(OrderCol::deliveryDate);
        order.description = r.cell(OrderCol::orderDescription);
        order.lines << OrderLine{r.cell(OrderCol::itemNumber), r.cell(OrderCol::quantity),
                                 r.cell(OrderCol::referencePrice), r.cell(OrderCol::remark)};
    }
    return order;
}

QString OrderQuantityTotal(const QVector<OrderLine> &lines)
{
    double total = 0;
    for (const OrderLine &l : lines) total += ToNumber(l.quantity);
    return Fixed2(total);
}

QString OrderAmountTotal(const QVector<OrderLine> &lines)
{
    double total = 0;
    // Example: 2 at 3.5 and 1 at 4 give 11.00.
    for (const OrderLine &l : lines) total += ToNumber(l.quantity) * ToNumber(l.referencePrice);
    return Fixed2(total);
}

OrderSaveResult SaveOrder(const Order &order)
{
    OrderSaveResult result;
    // All checks run before any lock, so a refusal writes nothing.
    bool complete = !order.customer.isEmpty() && !order.lines.isEmpty();
    for (const OrderLine &l : order.lines) complete = complete && !l.itemNumber.isEmpty();
    if (!complete) {
        result.outcome = OrderSave::Incomplete;
        return result;
    }
    if (!OrderStates().contains(order.state)) {
        result.outcome = OrderSave::BadState;
        return result;
    }

    Globals &g = G();
    DataSource *orders = g.data.orderRecordSource;
    // The customer source is held for the note appended below, and settingsSource is held along
    // with the orders in the same action.
    UserAction action({orders, g.data.customerSource, g.data.settingsSource});
    // The outcome stays Failed.
    if (!action.ok()) return result;
    const QString number = order.number.isEmpty() ? TakeSlipNumber(kOrderKind) : order.number;
    if (number.isEmpty()) return result; // the counter could not be taken (reported)

    // Old rows are deleted and all lines appended, so a resaved order moves to the end of the
    // file; a new number has nothing to delete.
    bool ok = DeleteRowsOf(orders, number, nullptr);
    // The assertion ties the ten values appended below to the column layout.
    static_assert(OrderCol::orderNumber == 1 && OrderCol::remark == OrderCol::count);
    for (int i = 0; ok && i < order.lines.size(); ++i) {
        const OrderLine &l = order.lines[i];
        ok = orders->appendRow({number, order.state, order.customer, order.orderDate, order.deliveryDate, order.description,
                                l.itemNumber, l.quantity, l.referencePrice, l.remark}); // in OrderCol order
    }
    // The note is added only when every row was written.
    if (ok) AppendPartnerNote(order.customer, QStringLiteral("客户订货记录 — 订单记录号:") + number);
    if (!ok || !action.commit()) return result;
    result.outcome = OrderSave::Saved;
    result.number = number;
    return result;
}

int DeleteOrder(const QString &number)
{
    if (number.isEmpty()) return 0;
    DataSource *orders = G().data.orderRecordSource;
    UserAction action({orders});
    if (!action.ok()) return -1;
    int deleted = 0;
    // -1 covers both a failed delete and a failed commit.
    if (!DeleteRowsOf(orders, number, &deleted) || !action.commit()) return -1;
    return deleted;
}

} // namespace orv
