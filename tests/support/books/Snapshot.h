#pragma once
// The contents of the twenty shared record files, to check that a refused action wrote nothing.
#include "core/state/Globals.h"
#include "platform/store/DataSource.h"

#include <QStringList>

namespace orv::test {

inline QStringList RecordFilesSnapshot()
{
    QStringList out;
    for (int n = 1; n <= 20; ++n) {
        const DataSource *s = *SharedSourceGlobal(n);
        if (!s) continue;
        for (int r = 1; r <= s->rowCount(); ++r) {
            QStringList row;
            for (int c = 1; c <= s->columnCount(); ++c) row << s->cell(r, c);
            out << QString::number(n) + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
    }
    return out;
}

} // namespace orv::test
