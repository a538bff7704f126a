/*
 * Accepts text made only of ASCII or full-width digits, with at most one point of either width.
 */
#include "movements/books/NumberEntry.h"

namespace orv {

bool IsPlainDecimal(const QString &text)
{
    int digits = 0, points = 0;
    for (const QChar c : text) {
        if ((c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９')) ++digits;
        else if (c == u'.' || c == u'．') ++points;
        else return false;
    }
    return digits > 0 && points <= 1;
}

} // namespace orv
