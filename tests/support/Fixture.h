#pragma once
// A temporary program folder with a fresh, empty installation, the twenty shared sources bound
// (as a main window would bind them) and a scripted message-box service.
#include "core/DataFiles.h"
#include "core/Globals.h"
#include "platform/Dialogs.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace orv::test {

class Fixture {
public:
    // bind: bind the shared sources at once (dataFolder empty, local mode).
    explicit Fixture(bool bind = true);
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    QString folder() const { return dir_.path(); }
    QString path(const QString &relative) const;
    ScriptedUi &ui() { return ui_; }
    SharedSources &units() { return *units_; }
    void bind();
    // Grants (1) or withdraws (0) every right of currentUser; userName "admin".
    void setAllRights(int value);
    // Appends a row to a data source and fills its first cells.
    static int addRow(DataSource *source, const QStringList &cells);

private:
    QTemporaryDir dir_;
    QString previousDir_;
    ScriptedUi ui_;
    std::unique_ptr<SharedSources> units_;
};

// Every cell of one column, in row order.
QStringList Column(const DataSource *source, int col);

// Folder of the repository's install/ sources (layouts, help, demo texts).
QString InstallSourceDir();

} // namespace orv::test
