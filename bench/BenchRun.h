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
#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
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
