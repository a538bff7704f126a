#pragma once
// One user action that writes record files, as one transaction over every file it names.
//
//   UserAction action({G().data.stockSource, G().data.batchSource, G().data.stockInSource});
//   if (!action.ok()) return;           // a lock could not be taken (reported once)
//   ... read, compute, write through the data sources ...
//   if (!action.commit()) return;       // nothing was written (reported once)
//
// The constructor takes the write locks of the named files first, in one fixed order (so two
// workstations cannot deadlock), and loads what other workstations changed; values read after
// that cannot be changed underneath by another writer. commit() makes every write durable at
// once across the files; leaving the scope without commit() rolls every write back, in memory
// and in the files. An action opened while another is open joins it: only the outermost
// commits or rolls back (a file the outer action did not name is locked when the inner one
// opens, and committed or rolled back with the outer one). A failed write (full disk,
// read-only folder) is reported once and fails the whole action; writes after it are refused.
// Reading needs no action.
#include <initializer_list>
#include <vector>

namespace orv {

class DataSource;

class UserAction {
public:
    explicit UserAction(std::initializer_list<DataSource *> sources);
    explicit UserAction(const std::vector<DataSource *> &sources);
    ~UserAction();
    UserAction(const UserAction &) = delete;
    UserAction &operator=(const UserAction &) = delete;

    bool ok() const { return ok_; }
    bool commit();
    // True while some action is open (bookkeeping routines check that they run inside one).
    static bool Active();

private:
    void begin(const std::vector<DataSource *> &sources);
    bool ok_ = false;
    bool outermost_ = false;
    bool done_ = false;
};

} // namespace orv
