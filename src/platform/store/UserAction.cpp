#include "platform/store/UserAction.h"

#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"

namespace orv {

namespace {
int g_depth = 0;

std::vector<SharedTable *> TablesOf(const std::vector<DataSource *> &sources)
{
    std::vector<SharedTable *> tables;
    for (DataSource *s : sources)
        if (s && s->isBound() && s->table()) tables.push_back(s->table());
    return tables;
}
} // namespace

UserAction::UserAction(std::initializer_list<DataSource *> sources) { begin(std::vector<DataSource *>(sources)); }
UserAction::UserAction(const std::vector<DataSource *> &sources) { begin(sources); }

void UserAction::begin(const std::vector<DataSource *> &sources)
{
    outermost_ = g_depth++ == 0;
    // A named source whose file cannot be opened (or is held by another workstation) keeps
    // nothing: the action cannot be whole. Said once, no file is locked, nothing is written.
    bool bound = true;
    for (DataSource *s : sources)
        if (s && !s->fileName().isEmpty() && !s->isBound()) bound = false;
    if (!bound) {
        for (DataSource *s : sources)
            if (s && !s->fileName().isEmpty() && !s->isBound()) s->appendRows(0); // reports the file once
        ActionTransaction::Fail(QString()); // an enclosing action fails with it
        ok_ = false;
        return;
    }
    const std::vector<SharedTable *> tables = TablesOf(sources);
    ok_ = outermost_ ? ActionTransaction::Begin(tables) : ActionTransaction::Join(tables);
}

bool UserAction::commit()
{
    if (done_) return ok_;
    done_ = true;
    if (!outermost_) return ok_ && !ActionTransaction::Failed();
    if (!ok_) {
        ActionTransaction::Rollback();
        return false;
    }
    ok_ = ActionTransaction::Commit();
    return ok_;
}

UserAction::~UserAction()
{
    --g_depth;
    if (outermost_ && !done_) ActionTransaction::Rollback();
}

bool UserAction::Active() { return g_depth > 0; }

} // namespace orv
