/*
 * Books slips and settlements onto the partner rows of the customer source. columnsOf picks the
 * count, balance and amount columns of a business, added turns a row's current cell plus a delta
 * into a plain-number cell, and each booking routine writes those cells on every row whose short
 * name matches. Neither booking routine opens a UserAction of its own, and both return false when
 * no row matched.
 */
#include "core/books/PartnerAccounts.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Text.h"

namespace orv {

namespace {
struct Columns {
    int count, balance, amount;
};
// Purchase maps to the supply columns; any other value maps to the sales columns.
Columns columnsOf(PartnerBusiness business)
{
    return business == PartnerBusiness::Purchase
               ? Columns{PartnerCol::supplyCount, PartnerCol::payable, PartnerCol::supplyAmount}
               : Columns{PartnerCol::salesCount, PartnerCol::receivable, PartnerCol::salesAmount};
}
// The row's number in the column plus delta, as the cell to write.
std::pair<int, QString> added(const KeyRow &row, int col, double delta) { return {col, Plain(ToNumber(row.cell(col)) + delta)}; }
} // namespace

bool BookPartnerSlip(const QString &shortName, PartnerBusiness business, double amount, int countDelta)
{
    DataSource *partners = G().data.customerSource;
    const Columns c = columnsOf(business);
    const QVector<KeyRow> rows = partners->rowsWhere(PartnerCol::shortName, shortName);
    for (const KeyRow &r : rows) {
        QList<std::pair<int, QString>> cells{added(r, c.balance, amount), added(r, c.amount, amount)};
        // A zero countDelta leaves the count cell unwritten; otherwise it is written first.
        // Example: a sales slip of 120.5 with countDelta 1 on a row with receivable 300 writes the
        // count plus 1, receivable 420.5 and the sales amount plus 120.5.
        if (countDelta != 0) cells.prepend(added(r, c.count, countDelta));
        partners->setCells(r.row(), cells);
    }
    return !rows.isEmpty();
}

bool BookPartnerBalance(const QString &shortName, PartnerBusiness business, double delta)
{
    DataSource *partners = G().data.customerSource;
    const QVector<KeyRow> rows = partners->rowsWhere(PartnerCol::shortName, shortName);
    for (const KeyRow &r : rows) partners->setCells(r.row(), {added(r, columnsOf(business).balance, delta)});
    return !rows.isEmpty();
}

bool IsCustomerType(const QString &partnerType)
{
    return partnerType == u"直接客户" || partnerType == u"客户/供应";
}

bool IsSupplierType(const QString &partnerType)
{
    return partnerType == u"供应商" || partnerType == u"客户/供应";
}

bool PartnerExists(const QString &shortName)
{
    // findFirst's result is taken as a row number where 0 means none, so any row above 0 counts as
    // found.
    return G().data.customerSource->findFirst(PartnerCol::shortName, shortName) > 0;
}

} // namespace orv
