#include "platform/store/UserAction.h"

#include "platform/store/DataSource.h"
#include "platform/store/RecordStore.h"

#include <algorithm>

namespace orv {

namespace {
int g_depth = 0;
bool g_failed = false;
} // namespace

UserAction::UserAction(std::initializer_list<DataSource *> sources) { begin(std::vector<DataSource *>(sources)); }
UserAction::UserAction(const std::vector<DataSource *> &sources) { begin(sources); }

void UserAction::begin(const std::vector<DataSource *> &sources)
{
    outermost_ = g_depth++ == 0;
    if (outermost_) g_failed = false;
    std::vector<SharedTable *> tables;
    for (DataSource *s : sources)
        if (s && s->isBound() && s->table()) tables.push_back(s->table());
    std::sort(tables.begin(), tables.end(), [](SharedTable *a, SharedTable *b) { return a->path() < b->path(); });
    tables.erase(std::unique(tables.begin(), tables.end()), tables.end());
    ok_ = true;
    for (SharedTable *t : tables)
        if (!t->beginWrite()) ok_ = false;
    if (!ok_) g_failed = true;
}

bool UserAction::commit()
{
    done_ = true;
    if (!outermost_) return ok_ && !g_failed;
    return !g_failed && RecordStore::CommitAll();
}

UserAction::~UserAction()
{
    --g_depth;
    if (outermost_ && !done_) RecordStore::CommitAll();
}

bool UserAction::Active() { return g_depth > 0; }

} // namespace orv
