/*
 * Serves the partner list held in the customer source. The category tree's nodes map to filters
 * over the partner rows, a fuzzy search scans the text columns, and list rows are formatted for
 * either view. Saving writes only the editable columns of the first row with the short name, or of
 * a new row, in one user action. The memo is merged with notes appended to the file since the
 * panel loaded it. Memo tools work in GBK byte offsets and write the memo to a file as GBK bytes.
 */
#include "partners/books/Customers.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace orv {

namespace {

// Who limits a node to customer types, supplier types or any type; Test picks the check applied to
// the node's column.
enum class Who { Customers, Suppliers, Anyone };
enum class Test { All, Equal, Owing, Clear };

// One listing node: its number in the category tree, the partner kind, the test, and the column
// and text the test uses.
struct NodeFilter {
    int node;
    Who who;
    Test test;
    int column;
    const char *text;
};

// The nodes of the category tree that list partners; the others are group nodes.
const NodeFilter kNodes[] = {
    {1, Who::Customers, Test::All, 0, ""},
    {3, Who::Customers, Test::Owing, PartnerCol::receivable, ""},
    {4, Who::Customers, Test::Clear, PartnerCol::receivable, ""},
    {6, Who::Customers, Test::Equal, PartnerCol::partnerLevel, "重要"},
    {7, Who::Customers, Test::Equal, PartnerCol::partnerLevel, "普通"},
    {8, Who::Customers, Test::Equal, PartnerCol::partnerLevel, "不良"},
    {9, Who::Customers, Test::Equal, PartnerCol::partnerLevel, "未知"},
    {11, Who::Customers, Test::Equal, PartnerCol::creditRating, " 高"},
    {12, Who::Customers, Test::Equal, PartnerCol::creditRating, " 中"},
    {13, Who::Customers, Test::Equal, PartnerCol::creditRating, " 低"},
    {14, Who::Customers, Test::Equal, PartnerCol::creditRating, "未知"},
    {15, Who::Anyone, Test::Equal, PartnerCol::partnerType, "客户/供应"},
    {17, Who::Suppliers, Test::All, 0, ""},
    {19, Who::Suppliers, Test::Equal, PartnerCol::partnerLevel, "重要"},
    {20, Who::Suppliers, Test::Equal, PartnerCol::partnerLevel, "普通"},
    {21, Who::Suppliers, Test::Equal, PartnerCol::partnerLevel, "不良"},
    {22, Who::Suppliers, Test::Equal, PartnerCol::partnerLevel, "未知"},
    {24, Who::Suppliers, Test::Owing, PartnerCol::payable, ""},
    {25, Who::Suppliers, Test::Clear, PartnerCol::payable, ""},
    {27, Who::Suppliers, Test::Equal, PartnerCol::creditRating, " 高"},
    {28, Who::Suppliers, Test::Equal, PartnerCol::creditRating, " 中"},
    {29, Who::Suppliers, Test::Equal, PartnerCol::creditRating, " 低"},
    {30, Who::Suppliers, Test::Equal, PartnerCol::creditRating, "未知"},
    {32, Who::Anyone, Test::Equal, PartnerCol::partnerType, "亲朋好友"},
    {33, Who::Anyone, Test::Equal, PartnerCol::partnerType, "职能部门"},
    {34, Who::Anyone, Test::Equal, PartnerCol::partnerType, "其他"},
};

// The type check comes first, and Anyone skips it. Owing needs more than kTolerance and Clear
// needs an absolute value within it, so a receivable of -5 passes neither. Equal compares the
// whole cell exactly, so the leading space of the credit rating texts must be in the stored cell
// too.
bool Passes(const DataSource *partners, int row, const NodeFilter &f)
{
    const QString type = partners->cell(row, PartnerCol::partnerType);
    if (f.who == Who::Customers && !IsCustomerType(type)) return false;
    if (f.who == Who::Suppliers && !IsSupplierType(type)) return false;
    switch (f.test) {
    case Test::All: return true;
    case Test::Equal: return partners->cell(row, f.column) == QString::fromUtf8(f.text);
    case Test::Owing: return ToNumber(partners->cell(row, f.column)) > kTolerance;
    case Test::Clear: return std::fabs(ToNumber(partners->cell(row, f.column))) <= kTolerance;
    }
    // Reached only when f.test holds a value outside the enum.
    return false;
}

} // namespace

std::optional<QVector<int>> PartnerRowsOfNode(int node)
{
    // Only the first entry with the node number is used; a node absent from kNodes is a group
    // node.
    for (const NodeFilter &f : kNodes) {
        if (f.node != node) continue;
        const DataSource *partners = G().data.customerSource;
        QVector<int> rows;
        for (int r = 1, n = partners->rowCount(); r <= n; ++r)
            if (Passes(partners, r, f)) rows << r;
        // A listing node with no passing row returns an empty vector, which lists nothing, unlike
        // nullopt, which keeps the list.
        return rows;
    }
    return std::nullopt;
}

QVector<int> FuzzySearchPartners(const QString &word, bool amountsRight)
{
    const DataSource *partners = G().data.customerSource;
    QVector<int> rows;
    for (int r = 1, n = partners->rowCount(); r <= n; ++r) {
        // An empty word marks every row as a hit without scanning it.
        bool hit = word.isEmpty();
        // Scanning stops at the first column that contains the word, and the match is
        // case-sensitive.
        for (int c = PartnerCol::shortName; !hit && c <= PartnerCol::trackingMemo; ++c) {
            if (!amountsRight && (c == PartnerCol::receivable || c == PartnerCol::payable)) continue;
            hit = partners->cell(r, c).contains(word, Qt::CaseSensitive);
        }
        if (hit) rows << r;
    }
    return rows;
}

QStringList PartnerListRow(int row, PartnerListKind kind)
{
    const DataSource *p = G().data.customerSource;
    auto raw = [&](int c) { return p->cell(row, c); };
    auto two = [&](int c) { return Grouped(ToNumber(p->cell(row, c)), 2); };
    // The tree view prefixes both balances with ￥ and groups every amount with two decimals,
    // leaving the counts raw.
    if (kind == PartnerListKind::Tree)
        return {raw(PartnerCol::partnerLevel),
                raw(PartnerCol::fullName),
                QStringLiteral("￥") + two(PartnerCol::receivable),
                QStringLiteral("￥") + two(PartnerCol::payable),
                raw(PartnerCol::salesCount),
                two(PartnerCol::salesAmount),
                raw(PartnerCol::supplyCount),
                two(PartnerCol::supplyAmount)};
    // The fuzzy view shows the balances raw, groups the sales count with no decimals and the
    // supply count with two.
    return {raw(PartnerCol::partnerLevel),
            raw(PartnerCol::fullName),
            raw(PartnerCol::receivable),
            raw(PartnerCol::payable),
            Grouped(ToNumber(p->cell(row, PartnerCol::salesCount)), 0),
            two(PartnerCol::salesAmount),
            two(PartnerCol::supplyCount),
            two(PartnerCol::supplyAmount)};
}

bool IsEditablePartnerColumn(int column)
{
    return column >= PartnerCol::shortName && column <= PartnerCol::trackingMemo && column != PartnerCol::receivable
           && column != PartnerCol::payable;
}

QString CrLf(const QString &text)
{
    // Text without line breaks is returned unchanged.
    if (!text.contains(u'\n') && !text.contains(u'\r')) return text;
    QString out = text;
    // CR LF pairs are folded to LF first, so the last step does not make CR CR LF. Example:
    // "a\rb\r\nc" becomes "a\r\nb\r\nc".
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return out;
}

std::optional<QString> MergePartnerMemo(const QString &fileMemo, const QString &loadedMemo, const QString &panelMemo)
{
    const QString file = CrLf(fileMemo), loaded = CrLf(loadedMemo), panel = CrLf(panelMemo);
    // If the file's memo is still what the panel loaded, the panel wins outright, deletions
    // included.
    if (file == loaded) return panel;
    // Notes were booked since loading: keep them, then what the user added at the end.
    if (!panel.startsWith(loaded)) return std::nullopt;
    // Example: loaded "A", file now "AB" and panel "AC" give "ABC"; a panel of "X" does not start
    // with "A" and yields nullopt.
    return file + panel.mid(loaded.size());
}

PartnerSave SavePartner(const PartnerFields &fields, const QString &loadedMemo)
{
    // Too few fields or an empty short name is refused before any lock is taken.
    if (fields.size() < PartnerCol::salesAmount || fields.at(0).isEmpty()) return PartnerSave::NoName;
    DataSource *partners = G().data.customerSource;
    // The action opens before the lookup, so the row and memo read below are those of the locked
    // file.
    UserAction action({partners});
    if (!action.ok()) return PartnerSave::Failed;

    const int found = partners->findFirst(PartnerCol::shortName, fields.at(0));
    // A field's index is its column minus 1.
    QString memo = CrLf(fields.at(PartnerCol::trackingMemo - 1));
    if (found > 0) {
        // Only an existing row is merged; a new partner takes the panel's memo as it is.
        const std::optional<QString> merged =
            MergePartnerMemo(partners->cell(found, PartnerCol::trackingMemo), loadedMemo, memo);
        if (!merged) return PartnerSave::MemoConflict;
        memo = *merged;
    }
    // appendRows returns the new row's number; 0 or less means it failed.
    const int row = found > 0 ? found : partners->appendRows(1);
    if (row <= 0) return PartnerSave::Failed;
    bool ok = true;
    for (int c = PartnerCol::shortName; c <= PartnerCol::trackingMemo; ++c) {
        if (!IsEditablePartnerColumn(c)) continue;
        const QString value = c == PartnerCol::trackingMemo ? memo : fields.at(c - 1);
        // Only changed cells are written. Writing "&& ok" last keeps trying the other columns
        // after a failure, and any failure returns Failed without a commit.
        if (partners->cell(row, c) != value) ok = partners->setCell(row, c, value) && ok;
    }
    if (!ok || !action.commit()) return PartnerSave::Failed;
    return found > 0 ? PartnerSave::Replaced : PartnerSave::Added;
}

bool DeletePartner(const QString &shortName)
{
    if (shortName.isEmpty()) return false;
    DataSource *partners = G().data.customerSource;
    UserAction action({partners});
    if (!action.ok()) return false;
    // Only the first row with the short name is deleted.
    const int row = partners->findFirst(PartnerCol::shortName, shortName);
    if (row <= 0 || !partners->deleteRows(row, 1)) return false;
    return action.commit();
}

MemoInsert InsertIntoMemo(const QString &memo, int byteOffset, const QString &piece)
{
    // The GBK byte offset becomes a character index, and a negative offset counts as 0.
    const int at = GbkOffsetToIndex(memo, qMax(0, byteOffset));
    MemoInsert out;
    out.text = memo.left(at) + piece + memo.mid(at);
    // The caret is counted in GBK bytes again: two Chinese characters before the insertion point
    // (4 bytes) and a piece "ab" give 6.
    out.caret = GbkLength(memo.left(at)) + GbkLength(piece);
    return out;
}

QString MemoSeparator()
{
    // CR LF, twenty dashes, then CR LF.
    return QStringLiteral("\r\n") + QString(20, u'-') + QStringLiteral("\r\n");
}

QString MemoDateEntry()
{
    return MemoSeparator() + QStringLiteral("●") + DateText(Today()) + QStringLiteral("\r\n");
}

bool SaveMemoText(const QString &path, const QString &memo)
{
    if (path.isEmpty()) return false;
    const QByteArray bytes = ToGbk(memo);
    // QSaveFile writes to a temporary file and replaces path only on commit; cancelWriting after a
    // short write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace orv
