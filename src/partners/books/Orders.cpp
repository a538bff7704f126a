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

// Deletes the rows of a number, last first so that the row numbers stay valid.
bool DeleteRowsOf(DataSource *orders, const QString &number, int *deleted)
{
    const QVector<int> rows = orders->rowsWhere(OrderCol::orderNumber, number);
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        if (!orders->deleteRows(rows[i], 1)) return false;
    if (deleted) *deleted = int(rows.size());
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
        previous = inState ? number : QString();
    }
    return out;
}

Order LoadOrder(const QString &number)
{
    Order order;
    if (number.isEmpty()) return order;
    const DataSource *orders = G().data.orderRecordSource;
    for (int r : orders->rowsWhere(OrderCol::orderNumber, number)) {
        order.number = number;
        order.state = orders->cell(r, OrderCol::orderState);
        order.customer = orders->cell(r, OrderCol::customerName);
        order.orderDate = orders->cell(r, OrderCol::orderDate);
        order.deliveryDate = orders->cell(r, OrderCol::deliveryDate);
        order.description = orders->cell(r, OrderCol::orderDescription);
        order.lines << OrderLine{orders->cell(r, OrderCol::itemNumber), orders->cell(r, OrderCol::quantity),
                                 orders->cell(r, OrderCol::referencePrice), orders->cell(r, OrderCol::remark)};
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
    for (const OrderLine &l : lines) total += ToNumber(l.quantity) * ToNumber(l.referencePrice);
    return Fixed2(total);
}

OrderSaveResult SaveOrder(const Order &order)
{
    OrderSaveResult result;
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
    UserAction action({orders, g.data.customerSource, g.data.settingsSource});
    if (!action.ok()) return result;
    const QString number = order.number.isEmpty() ? TakeSlipNumber(kOrderKind) : order.number;
    if (number.isEmpty()) return result; // the counter could not be taken (reported)

    bool ok = DeleteRowsOf(orders, number, nullptr);
    const int first = ok ? orders->appendRows(int(order.lines.size())) : 0;
    ok = ok && first > 0;
    for (int i = 0; ok && i < order.lines.size(); ++i) {
        const OrderLine &l = order.lines[i];
        const QString cells[] = {number, order.state, order.customer, order.orderDate, order.deliveryDate,
                                 order.description, l.itemNumber, l.quantity, l.referencePrice, l.remark};
        for (int c = OrderCol::orderNumber; ok && c <= OrderCol::remark; ++c) ok = orders->setCell(first + i, c, cells[c - 1]);
    }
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
    if (!DeleteRowsOf(orders, number, &deleted) || !action.commit()) return -1;
    return deleted;
}

} // namespace orv
