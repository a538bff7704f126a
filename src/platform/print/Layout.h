#pragma once
// Layout files (.grd): the sheet a printout starts from. Format: install/lib/README.
#include "platform/print/PrintSettings.h"
#include "platform/store/DataSource.h"

#include <QString>

namespace orv {

class DataSource;

struct Layout {
    int rows = 0;
    int cols = 0;
    SheetFormat format;
    QHash<quint64, QString> texts; // SheetFormat::key(row, col)
    PrintSettingsRecord printSetup;
};

// Parses layout text; false (with a message naming the line) when it is malformed.
bool ParseLayout(const QString &text, Layout &out, QString *error = nullptr);
// Reads a layout file (native path).
bool ReadLayoutFile(const QString &nativePath, Layout &out, QString *error = nullptr);
// Replaces the whole table of a memory data source by the layout.
void PutLayout(const Layout &layout, DataSource *sheet);

// Sets one print-settings member by its name from text; false for an unknown name.
bool SetPrintSetting(PrintSettingsRecord &settings, const QString &name, const QString &value);

} // namespace orv
