/*
 * Builds slip numbers from per-kind counters in row 1 of the settings source, and appends dated
 * notes to partner rows. FindKind maps a kind word to its letter and counter column.
 * NextSlipNumber only reads the counter and AdvanceSlipCounter only increments it. TakeSlipNumber
 * runs both inside one UserAction on the settings source, so the read and the increment happen
 * under the same lock.
 */
#include "core/books/SlipNumbers.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"
#include "platform/store/Services.h"
#include "platform/store/Text.h"
#include "platform/store/UserAction.h"

namespace orv {

namespace {

// One slip kind: its word (UTF-8), the letter that starts its numbers and its counter column.
struct SlipKind {
    const char *word;
    QChar letter;
    int column; // counter column of 设置文件 row 1
};

const SlipKind *FindKind(const QString &word)
{
    static const SlipKind kinds[] = {{"入库", QLatin1Char('R'), SettingsCol::stockInCounter},
                                     {"出库", QLatin1Char('C'), SettingsCol::stockOutCounter},
                                     {"质检", QLatin1Char('Z'), SettingsCol::inspectionCounter},
                                     {"盘存", QLatin1Char('P'), SettingsCol::stocktakeCounter},
                                     {"结帐", QLatin1Char('J'), SettingsCol::settlementCounter},
                                     {"订单", QLatin1Char('D'), SettingsCol::orderCounter}};
    // A linear search over the six kinds. An unknown word yields nullptr, which NextSlipNumber
    // turns into "null" and AdvanceSlipCounter into a no-op.
    for (const SlipKind &k : kinds)
        if (word == QString::fromUtf8(k.word)) return &k;
    return nullptr;
}

// Zero-pads month and day: 3 gives "03", 12 stays "12".
QString TwoDigits(int v) { return v < 10 ? QLatin1Char('0') + QString::number(v) : QString::number(v); }

} // namespace

QString NextSlipNumber(const QString &kind)
{
    const SlipKind *k = FindKind(kind);
    if (!k) return QStringLiteral("null");
    DataSource *settings = G().data.settingsSource;
    // A missing settings source or missing row 1 gives an empty counter, which pads to "00000".
    const QString counter = settings && settings->rowCount() >= 1 ? settings->cell(1, k->column) : QString();
    // The counter's byte length decides the padding; only ASCII digits are expected in it.
    const int len = GbkLength(counter);
    // A counter of up to five bytes is left-padded with zeros to five characters; a longer one is
    // used as it is. Example: counter "42" becomes "00042", so an 入库 slip reads R, the year's last
    // two digits, the two-digit month and day, then 00042.
    const QString padded = len <= 5 ? QStringLiteral("00000").left(5 - len) + counter : counter;
    const QDate today = Today();
    const QString year = QString::number(today.year());
    return k->letter + year.right(2) + TwoDigits(today.month()) + TwoDigits(today.day()) + padded;
}

void AdvanceSlipCounter(const QString &kind)
{
    const SlipKind *k = FindKind(kind);
    DataSource *settings = G().data.settingsSource;
    if (!k || !settings || settings->rowCount() < 1) return;
    settings->setCell(1, k->column, Plain(ToNumber(settings->cell(1, k->column)) + 1));
}

QString TakeSlipNumber(const QString &kind)
{
    DataSource *settings = G().data.settingsSource;
    // For an unknown kind or a missing source, no lock is taken and the counter does not move: the
    // result is "null" or a date with "00000".
    if (!FindKind(kind) || !settings) return NextSlipNumber(kind);
    // The counter is read under the lock of the caller's action (or of its own one).
    UserAction action({settings});
    // Row 1 must exist once the lock is held; otherwise "" rather than a number whose counter
    // cannot advance.
    if (!action.ok() || settings->rowCount() < 1) return QString();
    const QString number = NextSlipNumber(kind);
    AdvanceSlipCounter(kind);
    // A failed commit returns "", so no caller uses a number whose increment was not saved.
    if (!action.commit()) return QString();
    return number;
}

void AppendPartnerNote(const QString &partnerShortName, const QString &note)
{
    DataSource *partners = G().data.customerSource;
    if (!partners) return;
    // Each note becomes one CRLF block (a dashed rule, ● with today's date text, the note) added
    // after the existing memo text.
    const QString block = QStringLiteral("\r\n--------------------\r\n●") + DateText(Today()) + QStringLiteral("\r\n") + note
                          + QStringLiteral("\r\n");
    // Every row of that name, in file order, through the key index.
    for (const KeyRow &r : partners->rowsWhere(PartnerCol::shortName, partnerShortName))
        partners->setCell(r.row(), PartnerCol::trackingMemo, r.cell(PartnerCol::trackingMemo) + block);
}

} // namespace orv
