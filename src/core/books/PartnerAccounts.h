#pragma once
// The running accounts of a business partner (供应商 columns 19, 20, 23 to 26): the one routine
// stock-in, stock-out and settlement book through. Written as plain number texts, on every row
// of the short name. Runs inside the caller's UserAction.
#include <QString>

namespace orv {

enum class PartnerBusiness {
    Purchase, // supplyCount, payable, supplyAmount
    Sales     // salesCount, receivable, salesAmount
};

// A slip: the business's count moves by countDelta, its balance (payable or receivable) and its
// amount by amount. False (nothing written) when no row has the short name.
bool BookPartnerSlip(const QString &shortName, PartnerBusiness business, double amount, int countDelta);

// A settlement: the business's balance (payable or receivable) moves by delta; counts and
// amounts stay. False when no row has the short name.
bool BookPartnerBalance(const QString &shortName, PartnerBusiness business, double delta);

// Partner types (供应商 column partnerType) that buy from the works, and that supply it;
// compared exactly: "客户/供应" is both.
bool IsCustomerType(const QString &partnerType);
bool IsSupplierType(const QString &partnerType);

// True when a row of 供应商 has the short name.
bool PartnerExists(const QString &shortName);

} // namespace orv
