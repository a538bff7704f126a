/*
 * Sets up and tears down each test's temporary program folder, and offers helpers that read and
 * fill data sources. setUp saves the working directory and moves into the folder, then resets the
 * globals and creates the record files under lib. It copies the shipped .grd layouts and the
 * readme into the folder and, when asked, binds the shared sources. tearDown commits, drops the
 * sources and globals, and returns to the saved directory, so it depends on setUp having run.
 */
#include "support/books/BooksFixture.h"

#include "core/state/Schema.h"
#include "platform/store/RecordStore.h"

#include <QDir>
#include <QFile>

namespace orv::test {

QString InstallSourceDir()
{
    const QByteArray src = qgetenv("ORVANE_SOURCE_DIR");
    // An unset or empty ORVANE_SOURCE_DIR gives the relative path ./install.
    return QDir(src.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(src)).filePath(QStringLiteral("install"));
}

QStringList Column(const DataSource *source, int col)
{
    QStringList out;
    // Rows and columns are 1-based; an empty source gives an empty list.
    for (int r = 1; r <= source->rowCount(); ++r) out << source->cell(r, col);
    return out;
}

QStringList Rows(const DataSource *source, int columns)
{
    QStringList out;
    for (int r = 1; r <= source->rowCount(); ++r) {
        QStringList cells;
        for (int c = 1; c <= columns; ++c) cells << source->cell(r, c);
        out << cells.join(u'|');
    }
    return out;
}

void FixtureBase::setUp(bool bindNow)
{
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    ResetGlobals();
    CreateRecordFiles(dir_.path() + QStringLiteral("/lib"), true);
    // Layouts and help shipped with the program.
    const QDir inst(InstallSourceDir());
    for (const QString &f : QDir(inst.filePath("lib")).entryList({"*.grd"}, QDir::Files))
        QFile::copy(inst.filePath("lib/" + f), dir_.path() + "/lib/" + f);
    QDir().mkpath(dir_.path() + "/help");
    QFile::copy(inst.filePath("help/readme.htm"), dir_.path() + "/help/readme.htm");
    units_ = std::make_unique<SharedSources>();
    // The settings record always has its row 1.
    if (bindNow) {
        bind();
        // A fresh settings source has no rows, so one is appended; writes to cell (1, n), like
        // Seed's setCell(1, 2), then have a row to land in.
        if (G().data.settingsSource->rowCount() == 0) G().data.settingsSource->appendRows(1);
        RecordStore::CommitAll();
    }
    // Rights are granted last, so each test starts as user admin with every right set to 1;
    // table() lowers priceRight after this.
    setAllRights(1);
}

void FixtureBase::tearDown()
{
    RecordStore::CommitAll();
    units_.reset();
    ResetGlobals();
    QDir::setCurrent(previousDir_);
}

FixtureBase::~FixtureBase() = default;

QString FixtureBase::path(const QString &relative) const { return QDir(dir_.path()).filePath(relative); }

void FixtureBase::bind() { BindDataFiles(*units_); }

void FixtureBase::setAllRights(int v)
{
    UserRecord &u = G().session.currentUser;
    u.userName = QStringLiteral("admin");
    u.settingsRight = u.statisticsRight = u.queryRight = u.inspectionRight = u.settlementRight = v;
    u.stocktakingRight = u.workshopRight = u.stockOutRight = u.stockInRight = u.itemRight = v;
    u.customerRight = u.confidentialRight = u.priceRight = u.orderRight = v;
}

int FixtureBase::addRow(DataSource *source, const QStringList &cells)
{
    const int r = source->appendRows(1);
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty()) source->setCell(r, c + 1, cells[c]);
    return r;
}

} // namespace orv::test
