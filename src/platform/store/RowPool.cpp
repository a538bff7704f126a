// The rows of a table in memory: the byte pool (one anonymous mapping, grown in place) holding
// each row as one piece of length-prefixed cells, and the thread that faults fresh pages in
// ahead of a load.
#include "platform/store/RecordStore.h"
#include "platform/store/StoreInternal.h"

#include <QFile>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace orv {

using namespace store_internal;

// Keeps a table's rows in one private anonymous mapping, which grows in place or moves through
// mremap, and lets a helper thread fault pages in ahead of a load. Rows holds the field count, the
// pool, one byte offset per row and a count of dead bytes. Offset 0 points at the zero bytes that
// reset writes, which read as a row of empty cells, so every all-empty row shares it. set rewrites
// a whole row at the pool's end and counts the old piece as garbage, and compact later copies the
// live pieces into a fresh pool. TakesLargePages is true from 16 MB when the system's transparent
// huge page setting, read once, is not "[never]".
bool store_internal::TakesLargePages(size_t bytes)
{
    // From this size on the last page, partly used, is small beside the others.
    constexpr size_t kFrom = size_t(16) << 20;
    static const bool systemGives = [] {
        QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
    }();
    return bytes >= kFrom && systemGives;
}

void Prefault::add(const void *data, size_t bytes)
{
    // Start rounds up and end rounds down, so only whole pages inside the buffer are taken: data
    // at 0x1010 with 0x3000 bytes gives 0x2000 to 0x4000, two pages.
    const uintptr_t a = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const uintptr_t b = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kPage - 1);
    if (b > a) regions_.push_back({a, b - a});
}

void Prefault::start()
{
    if (regions_.empty() || thread_.joinable()) return;
    thread_ = std::thread([this] {
        constexpr size_t kSlices = 64;
        // Each outer pass faults the k-th 64th of every region, so all buffers advance together
        // instead of one after another.
        for (size_t k = 0; k < kSlices; ++k)
            for (const auto &[at, bytes] : regions_) {
                // stop() sets this flag and then joins, so the thread ends within one slice.
                if (stop_.load(std::memory_order_relaxed)) return;
                const uintptr_t a = (at + bytes * k / kSlices) & ~(kPage - 1);
                // The last slice runs to the region's exact end, so rounding down never leaves its
                // tail unfaulted.
                const uintptr_t b = k + 1 == kSlices ? at + bytes : (at + bytes * (k + 1) / kSlices) & ~(kPage - 1);
                if (b > a && madvise(reinterpret_cast<void *>(a), b - a, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
                    return; // an older kernel: the loop faults its pages in itself
            }
    });
}

void Prefault::stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

SharedTable::Arena::~Arena()
{
    // Unmaps with capacity_, the length that was mapped or remapped.
    if (data_) munmap(data_, capacity_);
}

SharedTable::Arena::Arena(Arena &&other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), capacity_(std::exchange(other.capacity_, 0))
{
}

SharedTable::Arena &SharedTable::Arena::operator=(Arena &&other) noexcept
{
    if (this != &other) {
        // Drops its own mapping first; the moved-from arena is left empty, so its destructor
        // unmaps nothing.
        if (data_) munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void SharedTable::Arena::reserve(qsizetype n)
{
    if (n <= 0 || size_t(n) <= capacity_) return;
    // Rounds up to whole pages: a request of 5000 bytes maps 8192.
    const size_t want = (size_t(n) + kPage - 1) & ~(kPage - 1);
    // mremap may move the mapping, so any pointer into the pool is stale after reserve.
    void *p = data_ ? mremap(data_, capacity_, want, MREMAP_MAYMOVE)
                    : mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char *>(p);
    capacity_ = want;
    // A large pool is faulted in 2 MB at a time: one fault and one page-table entry where 4 KB
    // pages take 512.
    if (TakesLargePages(capacity_)) madvise(data_, capacity_, MADV_HUGEPAGE);
}

char *SharedTable::Arena::grow(qsizetype n)
{
    // Capacity at least doubles: size 6000, capacity 8192 and n 3000 reserve max(9000, 16384) =
    // 16384.
    if (size_ + size_t(n) > capacity_) reserve(qsizetype(std::max(size_ + size_t(n), capacity_ * 2)));
    char *at = data_ + size_;
    size_ += size_t(n);
    return at;
}

void SharedTable::Arena::trim()
{
    // Only pages lying wholly past the used bytes are released; the mapping and capacity_ stay,
    // and those pages read as zero afterwards.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data_) + size_ + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(data_) + capacity_;
    if (data_ && to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

void SharedTable::Rows::reset(int nf)
{
    fields = nf;
    pool = Arena();
    // Each zero byte is a length of 0, so offset 0 reads as a row of nf empty cells.
    std::memset(pool.grow(nf), 0, size_t(nf));
    offsets = {};
    garbage = 0;
}

QByteArrayView SharedTable::Rows::cell(int r, int c) const
{
    const char *p = pool.constData() + offsets[size_t(r)];
    // ReadLength moves p past the length prefix, and the length it returns then skips the cell's
    // data.
    for (int i = 0; i < c; ++i) p += ReadLength(p);
    const quint32 len = ReadLength(p);
    return QByteArrayView(p, len);
}

qsizetype SharedTable::Rows::pieceSize(int r) const
{
    const char *start = pool.constData() + offsets[size_t(r)];
    const char *p = start;
    for (int i = 0; i < fields; ++i) p += ReadLength(p);
    return p - start;
}

void SharedTable::Rows::set(int r, int c, QByteArrayView value)
{
    // Compacts before reading the offsets, since compaction rewrites them; it needs over 1 MB of
    // garbage and over half the pool.
    if (garbage > (1 << 20) && garbage > pool.size() / 2) compact();
    const quint64 start = offsets[size_t(r)];
    const char *base = pool.constData();
    const char *p = base + start;
    for (int i = 0; i < c; ++i) p += ReadLength(p);
    const qsizetype cellStart = p - base;
    p += ReadLength(p);
    const qsizetype cellEnd = p - base;
    for (int i = c + 1; i < fields; ++i) p += ReadLength(p);
    const qsizetype end = p - base;
    // New piece: the cells before c, the new prefix and value, then the cells after. Cells
    // "ab","c" (5 bytes) with cell 0 set to "xyz" take 0 + 1 + 3 + 2 = 6.
    const qsizetype size = (cellStart - qsizetype(start)) + LengthSize(quint32(value.size())) + value.size() + (end - cellEnd);
    char *d = grow(size); // may move the pool
    const quint64 at = quint64(d - pool.constData());
    // base is reloaded because grow may have moved the pool; start and cellEnd are offsets and
    // stay valid.
    base = pool.constData();
    std::memcpy(d, base + start, size_t(cellStart - qsizetype(start)));
    d = WriteLength(d + (cellStart - qsizetype(start)), quint32(value.size()));
    if (!value.isEmpty()) std::memcpy(d, value.data(), size_t(value.size()));
    std::memcpy(d + value.size(), base + cellEnd, size_t(end - cellEnd));
    // The shared empty row at offset 0 is never counted as garbage.
    if (start != 0) garbage += end - qsizetype(start);
    offsets[size_t(r)] = at;
}

quint64 SharedTable::Rows::add(const std::vector<QByteArray> &cells)
{
    qsizetype need = 0;
    for (int c = 0; c < fields; ++c) {
        const qsizetype n = c < int(cells.size()) ? cells[size_t(c)].size() : 0;
        need += LengthSize(quint32(n)) + n;
    }
    // Every length takes at least one byte, so need equals fields only when all cells are empty;
    // such a row takes the shared offset 0 and writes nothing.
    if (need == fields) return 0;
    char *d = grow(need);
    const quint64 at = quint64(d - pool.constData());
    for (int c = 0; c < fields; ++c) {
        const QByteArray empty;
        const QByteArray &v = c < int(cells.size()) ? cells[size_t(c)] : empty;
        d = WriteLength(d, quint32(v.size()));
        if (!v.isEmpty()) std::memcpy(d, v.constData(), size_t(v.size()));
        d += v.size();
    }
    return at;
}

void SharedTable::Rows::erase(int first, int n)
{
    for (int r = first; r < first + n; ++r)
        if (offsets[size_t(r)] != 0) garbage += pieceSize(r);
    offsets.erase(offsets.begin() + first, offsets.begin() + first + n);
}

void SharedTable::Rows::compact()
{
    Arena fresh;
    // Room for the live bytes, the shared empty row and an eighth more: a pool of 10 MB with 6 MB
    // garbage reserves about 4.5 MB.
    fresh.reserve(pool.size() - garbage + fields + (pool.size() - garbage) / 8);
    std::memset(fresh.grow(fields), 0, size_t(fields));
    for (int r = 0; r < count(); ++r) {
        if (offsets[size_t(r)] == 0) continue;
        const qsizetype n = pieceSize(r);
        const quint64 at = quint64(fresh.size());
        // Live pieces are copied in row order, so the fresh pool follows the offsets' order.
        std::memcpy(fresh.grow(n), pool.constData() + offsets[size_t(r)], size_t(n));
        offsets[size_t(r)] = at;
    }
    pool = std::move(fresh);
    garbage = 0;
}

} // namespace orv
