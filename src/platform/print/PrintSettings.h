#pragma once
// The one print set-up every printout uses (header only, so program state can hold one).
#include <QString>

namespace orv {

struct PrintSettingsRecord {
    int paperKind = 0;
    int orientation = 0;
    int leftMargin = 230;
    int topMargin = 230;
    int rightMargin = 230;
    int bottomMargin = 230;
    int pageNumberPosition = 0;
    int copies = 1;
    int firstPageNumber = 1;
    bool printToFile = false;
    QString printFileName;
    bool fillLastPage = false;
    bool addGridLines = false;
    int oddEvenPages = 0;
    int rangeKind = 0;
    int rangeStart = 1;
    int rangeEnd = 0;
    int rowsPerPage = 0;
    int scale = 0;
};

} // namespace orv
