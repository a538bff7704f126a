// Work on record files done where no user waits, on one thread of its own with connections of its
// own: the page check of each file bound to be read at its first use (queued when bound, so that
// a damaged file is known before its first write), and the key indexes a file lacks (built when
// a look-up first needed one). A build gives way to every write of this process on its file and
// is tried again later; nothing here ever waits for another workstation's lock for long.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QFileInfo>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace orv::store_internal::background {

namespace {

using Clock = std::chrono::steady_clock;

// Tries of a key index build that met a lock or gave way, a second apart.
constexpr int kBuildTries = 30;
constexpr auto kRetryAfter = std::chrono::milliseconds(1000);

struct Job {
    bool check = true;
    QString path;
    int col = 0;
    QByteArray field;
    int tries = 0;
    Clock::time_point notBefore{};
};

struct CheckEntry {
    Verdict::State state = Verdict::Pending;
    QString why;
    quint64 identity = 0;
    qint64 epoch = 0;
};

// The file's epoch as this connection sees it; 0 when it has none or it cannot be read.
qint64 EpochOf(sqlite3 *db)
{
    Stmt st(db, "SELECT v FROM epoch");
    return st && sqlite3_step(st.s) == SQLITE_ROW ? sqlite3_column_int64(st.s, 0) : 0;
}

class Worker {
public:
    ~Worker()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            if (busyDb_) sqlite3_interrupt(busyDb_);
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void queueCheck(const QString &path)
    {
        std::lock_guard lock(mutex_);
        CheckEntry &e = checks_[path];
        if (e.state == Verdict::Pending && queuedCheck(path)) return;
        e = CheckEntry{};
        jobs_.push_back(Job{true, path, 0, {}});
        startLocked();
    }

    bool asked(const QString &path)
    {
        std::lock_guard lock(mutex_);
        return checks_.count(path) != 0;
    }

    Verdict verdict(const QString &path, quint64 identity, qint64 epoch, bool wait)
    {
        std::unique_lock lock(mutex_);
        auto it = checks_.find(path);
        if (it == checks_.end()) return {};
        if (wait) {
            for (int round = 0; round < 2; ++round) {
                done_.wait(lock, [&] { return it->second.state != Verdict::Pending || stop_; });
                const CheckEntry &e = it->second;
                const bool stale = e.identity != identity || (epoch && e.epoch && e.epoch != epoch);
                if (e.state != Verdict::Unknown && !stale) break;
                if (round == 1) return {Verdict::Unknown, QString()};
                // Checked while another workstation held the file, or before its content was
                // replaced: checked again now.
                it->second = CheckEntry{};
                jobs_.push_front(Job{true, path, 0, {}});
                startLocked();
            }
        }
        const CheckEntry &e = it->second;
        if (e.state == Verdict::Pending) return {Verdict::Pending, QString()};
        if (e.identity != identity || (epoch && e.epoch && e.epoch != epoch)) return {Verdict::Unknown, QString()};
        return {e.state, e.why};
    }

    void queueBuild(const QString &path, int col, const QByteArray &field)
    {
        std::lock_guard lock(mutex_);
        if (!builds_.insert({path, col}).second) return; // queued, made, or given up in this run
        jobs_.push_back(Job{false, path, col, field});
        startLocked();
    }

    void yield(const QString &path)
    {
        std::unique_lock lock(mutex_);
        if (currentPath_ != path || !busyDb_ || currentIsCheck_) return;
        yieldPath_ = path; // no build on the file starts meanwhile
        yielding_ = true;
        sqlite3_interrupt(busyDb_);
        done_.wait(lock, [&] { return currentPath_ != path; });
        yielding_ = false;
        yieldPath_.clear();
    }

private:
    bool queuedCheck(const QString &path) const
    {
        if (currentIsCheck_ && currentPath_ == path) return true;
        for (const Job &j : jobs_)
            if (j.check && j.path == path) return true;
        return false;
    }

    void startLocked()
    {
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        wake_.notify_all();
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            // The first job due; checks come before builds in the order they were queued.
            auto due = jobs_.end();
            Clock::time_point next = Clock::time_point::max();
            for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
                if (!it->check && it->path == yieldPath_) {
                    next = std::min(next, Clock::now() + kRetryAfter);
                    continue;
                }
                if (it->notBefore <= Clock::now()) {
                    due = it;
                    break;
                }
                next = std::min(next, it->notBefore);
            }
            if (due == jobs_.end()) {
                if (next == Clock::time_point::max()) wake_.wait(lock);
                else wake_.wait_until(lock, next);
                continue;
            }
            Job job = *due;
            jobs_.erase(due);
            currentPath_ = job.path;
            currentIsCheck_ = job.check;
            lock.unlock();
            if (job.check) {
                CheckEntry e = check(job.path);
                lock.lock();
                if (auto it = checks_.find(job.path); it != checks_.end() && it->second.state == Verdict::Pending) it->second = e;
            } else {
                const bool again = build(job);
                lock.lock();
                if (again && ++job.tries < kBuildTries && !stop_) {
                    job.notBefore = Clock::now() + kRetryAfter;
                    jobs_.push_back(job);
                }
            }
            currentPath_.clear();
            done_.notify_all();
        }
    }

    // Busy waits of this thread's connections: bounded, and cut short when the process ends or
    // this process is about to write the file being built on.
    static int busyHandler(void *self, int tries)
    {
        auto *w = static_cast<Worker *>(self);
        if (w->stop_ || w->yielding_ || tries * 10 >= w->busyLimitMs_) return 0;
        sqlite3_sleep(10);
        return 1;
    }

    sqlite3 *open(const QString &path, int busyMs)
    {
        sqlite3 *db = OpenReadWriteElseReadOnly(path, SQLITE_OPEN_NOMUTEX);
        if (!db) return nullptr;
        busyLimitMs_ = busyMs;
        sqlite3_busy_handler(db, &Worker::busyHandler, this);
        std::lock_guard lock(mutex_);
        busyDb_ = db;
        return db;
    }

    void close(sqlite3 *db)
    {
        {
            std::lock_guard lock(mutex_);
            busyDb_ = nullptr;
        }
        sqlite3_close(db);
    }

    CheckEntry check(const QString &path)
    {
        CheckEntry e;
        e.identity = FileIdentity(path);
        sqlite3 *db = QFileInfo(path).isFile() ? open(path, 3000) : nullptr;
        if (!db) {
            e.state = Verdict::Unknown;
            return e;
        }
        // Every page of the file, read through a small cache (none of it kept as this program's
        // memory, as a load reads).
        Exec(db, "PRAGMA cache_size=-1024; BEGIN");
        e.epoch = EpochOf(db);
        e.why = PagesUnsound(db);
        Exec(db, "COMMIT");
        close(db);
        e.state = e.why.isEmpty() ? Verdict::Sound : e.why == kBusyReason || stop_ ? Verdict::Unknown : Verdict::Damaged;
        return e;
    }

    // False when done or given up for this run; true when to be tried again (locked, gave way).
    bool build(const Job &job)
    {
        sqlite3 *db = QFileInfo(job.path).isFile() ? open(job.path, 200) : nullptr;
        if (!db) return false;
        // A cache that holds the new index until its commit (its pages never spilled into the file
        // early, which would lock out the file's readers), sorting in small runs.
        Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-4096; PRAGMA cache_spill=OFF");
        const QByteArray name = KeyIndexName(job.col);
        bool again = false;
        {
            Stmt has(db, "SELECT 1 FROM sqlite_master WHERE type='index' AND name='" + name + "'");
            const int rc = has ? sqlite3_step(has.s) : sqlite3_errcode(db);
            if (rc == SQLITE_ROW) {
                close(db);
                return false;
            }
            again = rc == SQLITE_BUSY;
        }
        if (!again) {
            int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) {
                const QByteArray sql = "CREATE INDEX IF NOT EXISTS " + name + " ON data(" + Quote(QString::fromUtf8(job.field)) + ')';
                rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
                if (rc == SQLITE_OK) {
                    busyLimitMs_ = 2000; // the commit waits for the file's readers to finish
                    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                }
                if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            again = rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_INTERRUPT;
        }
        close(db);
#ifdef __GLIBC__
        malloc_trim(0); // the sort's memory goes back
#endif
        return again;
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> jobs_;
    std::map<QString, CheckEntry> checks_;
    std::set<std::pair<QString, int>> builds_;
    QString currentPath_;
    QString yieldPath_; // the file this process is about to write: no build starts on it
    bool currentIsCheck_ = false;
    sqlite3 *busyDb_ = nullptr;
    std::atomic<bool> stop_{false}, yielding_{false};
    std::atomic<int> busyLimitMs_{0};
    std::thread thread_;
};

Worker &TheWorker()
{
    static Worker w;
    return w;
}

} // namespace

void RequestCheck(const QString &path) { TheWorker().queueCheck(path); }

Verdict CheckOf(const QString &path, sqlite3 *db, bool wait)
{
    Worker &w = TheWorker();
    if (!w.asked(path)) return {};
    return w.verdict(path, FileIdentity(path), db ? EpochOf(db) : 0, wait);
}

void RequestKeyIndex(const QString &path, int col, const QByteArray &field) { TheWorker().queueBuild(path, col, field); }

void YieldFile(const QString &path) { TheWorker().yield(path); }

} // namespace orv::store_internal::background
