#pragma once
// The spreadsheet export: a record file written as an HTML table in GBK that spreadsheet
// programs open as a workbook, one row per record under a row of the field names.
#include "reports/books/Accumulation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orv {

// The fixed lines the document starts with.
const QStringList &SpreadsheetHeaderLines();

// True for a text that a spreadsheet program would read as a formula: its first character after
// blanks is "=", "+", "-" or "@" and it is no number ("-5", "+3", "-1.5e-07" are numbers).
bool ReadAsFormula(const QString &text);
// The opening of a cell that a spreadsheet program keeps as text: the fragment with the header's
// text class (number format "@") in place of its own class.
QString TextCellOpening(const QString &fragment);

// A cell text as it goes into the document: < > & and quotes as entities.
QString EscapeCellText(const QString &text);
// Text in GB2312, the document's declared character set (and so in GBK); every character
// outside it as a numeric character reference ("&#8364;"), never lost.
QByteArray ToDocumentBytes(const QString &text);

enum class ExportResult {
    Written,      // the target holds the document
    Nothing,      // the source has neither fields nor records: nothing written
    Unreadable,   // the source could not be opened
    Failed        // the document could not be written or copied; the target is as it was
};

// Writes the document for a record file (native paths; rows and cells opened and closed by the
// five htmlFragments of the globals) through a temporary file with a unique name in the
// system's temporary folder, removed on every way out, then copies it over the target as a
// whole. error names what failed.
ExportResult WriteSpreadsheetFile(const QString &sourcePath, const QString &targetPath, QString *error = nullptr,
                                  const Progress &progress = {});

} // namespace orv
