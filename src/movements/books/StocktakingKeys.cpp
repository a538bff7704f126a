#include "movements/books/StocktakingKeys.h"

#include "core/books/Stock.h"

namespace orv {

QString ItemNumberOfKey(const QString &key)
{
    const int dash = key.indexOf(QLatin1Char('-'));
    return dash < 0 ? key : key.left(dash);
}

QString BatchOfKey(const QString &key)
{
    const int dash = key.indexOf(QLatin1Char('-'));
    return dash < 0 ? GetDefaultBatch(key) : key.mid(dash + 1);
}

} // namespace orv
