#pragma once
// A temporary program folder with a fresh, empty installation, the twenty shared sources bound
// (as a main window would bind them) and a scripted prompt service. BasicFixture<S> takes the
// scripted service: ScriptedPrompts for bookkeeping tests (no GUI), ScriptedUi for windows.
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "platform/store/Services.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace orv {
// Found by argument-dependent lookup from BasicFixture.
inline void InstallScripted(ScriptedPrompts *service) { SetPrompts(service); }
}

namespace orv::test {

class FixtureBase {
public:
    FixtureBase(const FixtureBase &) = delete;
    FixtureBase &operator=(const FixtureBase &) = delete;

    QString folder() const { return dir_.path(); }
    QString path(const QString &relative) const;
    SharedSources &units() { return *units_; }
    void bind();
    // Grants (1) or withdraws (0) every right of currentUser; userName "admin".
    void setAllRights(int value);
    // Appends a row to a data source and fills its first cells.
    static int addRow(DataSource *source, const QStringList &cells);

protected:
    FixtureBase() = default;
    ~FixtureBase();
    // bind: bind the shared sources at once (dataFolder empty, local mode).
    void setUp(bool bindNow);
    void tearDown();

private:
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<SharedSources> units_;
};

template <typename S>
class BasicFixture : public FixtureBase {
public:
    explicit BasicFixture(bool bindNow = true)
    {
        InstallScripted(&ui_);
        setUp(bindNow);
    }
    ~BasicFixture()
    {
        tearDown();
        InstallScripted(static_cast<S *>(nullptr));
    }
    S &ui() { return ui_; }

private:
    S ui_;
};

// Every cell of one column, in row order.
QStringList Column(const DataSource *source, int col);

// Every row's first `columns` cells joined by '|', in row order.
QStringList Rows(const DataSource *source, int columns);

// Folder of the repository's install/ sources (layouts, help, demo texts).
QString InstallSourceDir();

} // namespace orv::test

#ifndef ORVANE_WINDOW_FIXTURE
namespace orv::test {
using Fixture = BasicFixture<ScriptedPrompts>;
}
#endif
