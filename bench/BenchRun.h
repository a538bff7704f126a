#pragma once
// What the benchmarks share: rounds run in fresh processes (this program started again with
// arguments of its own), medians, resident memory, and files made durable before timing.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <set>
#include <unistd.h>
#include <vector>

namespace bench {

inline double Ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Processor time in ms of this thread or of the whole process (every thread).
inline double CpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
inline double ThreadCpuMs() { return CpuMs(CLOCK_THREAD_CPUTIME_ID); }
inline double ProcessCpuMs() { return CpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// Wall and processor time (every thread of the process) from start().
class Clock {
public:
    void start()
    {
        cpu0_ = ProcessCpuMs();
        t_.start();
    }
    double wall() const { return Ms(t_); }
    double cpu() const { return ProcessCpuMs() - cpu0_; }
    // Processor time once the helper threads an action left running are done: the process's
    // processor time still for 100 ms (at most 5 s of waiting, in the event loop).
    double settledCpu() const
    {
        QElapsedTimer wait;
        wait.start();
        double last = ProcessCpuMs();
        while (wait.elapsed() < 5000) {
            for (int i = 0; i < 10; ++i) {
                QCoreApplication::processEvents();
                ::usleep(10000);
            }
            const double now = ProcessCpuMs();
            if (now - last < 2) break;
            last = now;
        }
        return ProcessCpuMs() - cpu0_;
    }

private:
    QElapsedTimer t_;
    double cpu0_ = 0;
};

// A figure of /proc/self/status in MB ("VmRSS:", "VmHWM:", "RssAnon:").
inline double StatusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray k(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(k)) return line.mid(k.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}
inline double RssMb() { return StatusMb("VmRSS:"); }
inline double AnonMb() { return StatusMb("RssAnon:"); }
inline double PeakMb() { return StatusMb("VmHWM:"); }

// Makes the figures that follow the memory of what runs next alone: the code and data of every
// file mapped in (shared library code first run during a load is no memory of the load), memory
// freed earlier given back, and the peak reset to the present.
inline void StartMemoryFigures()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly))
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 6 || !f[5].startsWith('/') || !f[1].startsWith('r')) continue;
            const QList<QByteArray> range = f[0].split('-');
            const quintptr a = range[0].toULongLong(nullptr, 16), b = range.value(1).toULongLong(nullptr, 16);
            if (b > a) madvise(reinterpret_cast<void *>(a), b - a, MADV_POPULATE_READ);
        }
#ifdef __GLIBC__
    malloc_trim(0); // what was freed before is not given back during the figures
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Makes PeakMb() the peak of what runs from now on: memory freed earlier given back, the peak
// reset to the present.
inline void ResetPeak()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Makes a file (or every file under a folder) durable, so that a timed commit does not pay
// for writing back what the benchmark filled in.
inline void SyncPath(const QString &path)
{
    auto syncOne = [](const QString &p) {
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY);
        if (fd >= 0) { ::fsync(fd); ::close(fd); }
    };
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) syncOne(it.next());
    }
    syncOne(path);
}

// The record files (.edb, by name without the suffix) opened in a folder while this lives.
class FilesOpened {
public:
    explicit FilesOpened(const QString &folder) : fd_(inotify_init1(IN_NONBLOCK))
    {
        inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~FilesOpened() { ::close(fd_); }
    FilesOpened(const FilesOpened &) = delete;
    FilesOpened &operator=(const FilesOpened &) = delete;
    QStringList names()
    {
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                const QString name = e->len ? QFile::decodeName(e->name) : QString();
                if (name.endsWith(QLatin1String(".edb"))) seen_.insert(name.chopped(4));
                p += sizeof(inotify_event) + e->len;
            }
        return QStringList(seen_.begin(), seen_.end());
    }

private:
    int fd_;
    std::set<QString> seen_;
};

inline double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs this program again with these arguments in a fresh process; its output lines of the
// form "name value" as figures. Empty when the child failed.
inline std::map<QByteArray, double> RunChild(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    std::map<QByteArray, double> out;
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(' ')));
        return out;
    }
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2) out[parts[0]] = parts[1].toDouble();
    }
    return out;
}

// Prints one figure of a child for the parent to read.
inline void Report(const char *name, double value) { std::printf("%s %.3f\n", name, value); }

// The figures of several rounds, by name.
struct Rounds {
    std::map<QByteArray, std::vector<double>> values;
    void add(const std::map<QByteArray, double> &figures)
    {
        for (const auto &[k, v] : figures) values[k].push_back(v);
    }
    double median(const QByteArray &name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? 0 : Median(it->second);
    }
    double min(const QByteArray &name) const
    {
        const auto it = values.find(name);
        return it == values.end() || it->second.empty() ? 0 : *std::min_element(it->second.begin(), it->second.end());
    }
    double max(const QByteArray &name) const
    {
        const auto it = values.find(name);
        return it == values.end() || it->second.empty() ? 0 : *std::max_element(it->second.begin(), it->second.end());
    }
};

} // namespace bench
