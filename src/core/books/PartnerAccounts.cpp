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
Columns columnsOf(PartnerBusiness business)
{
    return business == PartnerBusiness::Purchase
               ? Columns{PartnerCol::supplyCount, PartnerCol::payable, PartnerCol::supplyAmount}
               : Columns{PartnerCol::salesCount, PartnerCol::receivable, PartnerCol::salesAmount};
}
void addTo(DataSource *partners, int row, int col, double delta)
{
    partners->setCell(row, col, Plain(ToNumber(partners->cell(row, col)) + delta));
}
} // namespace

bool BookPartnerSlip(const QString &shortName, PartnerBusiness business, double amount, int countDelta)
{
    DataSource *partners = G().data.customerSource;
    const Columns c = columnsOf(business);
    const QVector<int> rows = partners->rowsWhere(PartnerCol::shortName, shortName);
    for (int r : rows) {
        if (countDelta != 0) addTo(partners, r, c.count, countDelta);
        addTo(partners, r, c.balance, amount);
        addTo(partners, r, c.amount, amount);
    }
    return !rows.isEmpty();
}

bool BookPartnerBalance(const QString &shortName, PartnerBusiness business, double delta)
{
    DataSource *partners = G().data.customerSource;
    const QVector<int> rows = partners->rowsWhere(PartnerCol::shortName, shortName);
    for (int r : rows) addTo(partners, r, columnsOf(business).balance, delta);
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
    return G().data.customerSource->findFirst(PartnerCol::shortName, shortName) > 0;
}

} // namespace orv
