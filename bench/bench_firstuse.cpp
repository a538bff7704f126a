// The first use of each action after login, as the user waits for it, beside SQLite doing the same
// work, in one table (run by hand, not a test):
//   bench_firstuse [--rounds N] [--only NAME,NAME...] [--cache DIR]
// Names: slip100 slip1000 revin revout query load report3 day (default: all, 7 rounds).
//
// The installation (20,000 items, 100,000 batches, 1,000,000 stock-in and 1,000,000 stock-out
// lines over 2020-2021, 100,000 stocktaking lines, workshop store and losses) is made once by the
// program's own file creation, filled straight through SQLite (which keeps whatever indexes the
// files were made with), and looked up once through the store (which makes a key index a file
// lacks, as the program does), then kept under the cache folder (default /tmp). Each figure is
// one fresh process on a fresh copy of it (every file a round changed is copied again, made
// durable before the process starts): the real login window, Enter, the main window painted, then
// the window of the action opened from the main window, filled through its controls, and the
// timer started at the click. Nothing is read before the click that the program would not have
// read. The 冲红 look-ups click after the window has been open 1.5 s, and run twice: on the
// installation as the program makes it, and on a copy whose slip files lack their key index (an
// older file). Each SQLite process reads, as its login, the files the program's login opened
// (found once by watching the folder), then does the action's work on the same state: the same
// inserts in one transaction, the slip's rows by slip number (through the index, or a scan where
// there is none), the period's slips, the GROUP BY of report 3. Store and SQLite processes
// alternate in interleaved rounds; the table shows medians and the worst round, wall time and
// processor time of every thread of the process (including helper threads still running when the
// action returned), the peak memory of each action and the load average.
#include "BenchRun.h"
#include "BenchSqlite.h"

#include "core/frame/Modules.h"
#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/state/Schema.h"
#include "core/windows/LoginWindow.h"
#include "core/windows/MainWindow.h"
#include "core/windows/StartUp.h"
#include "platform/store/DataSource.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"
#include "platform/store/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Keys.h"
#include "reports/books/Query.h"
#include "reports/books/SummaryReports.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

using namespace orv;
using bench::Report;

namespace {

constexpr int kItems = 20000;
constexpr int kBatchesPerItem = 5;
constexpr int kLines = 1000000;
const QDate kToday(2022, 1, 10);
const QDate kFirstDay(2020, 1, 1);
constexpr int kDays = 731;
const Period kReportPeriod{QDate(2021, 1, 1), QDate(2021, 6, 30)};
const Period kQueryPeriod{QDate(2021, 3, 1), QDate(2021, 3, 31)};
const QString kSupplier = QStringLiteral("单位1");  // a supplier
const QString kCustomer = QStringLiteral("单位2");  // a direct customer
const char *const kInModes[] = {"原料采购入库", "生产成品入库", "成品退货入库", "其他入库"};
const char *const kOutModes[] = {"生产领料出库", "成品销售出库", "采购退货出库", "车间非生产领料", "其他出库"};

QByteArray ItemNumber(int i) { return "I" + QByteArray::number(i + 1).rightJustified(5, '0'); }
QByteArray BatchNumber(int b) { return "B" + QByteArray::number(b).rightJustified(4, '0'); }
QString Lib(const QString &root, const char *file) { return root + QStringLiteral("/lib/") + QString::fromUtf8(file) + QStringLiteral(".edb"); }

// ---- the installation ------------------------------------------------------------------------

template <typename Fill>
void Write(const QString &root, const char *file, int rows, Fill &&fill)
{
    bench::WriteRows(Lib(root, file), int(FindSchema(QString::fromUtf8(file))->fields.size()), rows, std::forward<Fill>(fill), true);
}

// Slips of 1 to 8 lines, dated in file order over the two years; the number of the slip in the
// middle of the file goes to *middle.
template <typename Line>
void WriteSlips(const QString &root, const char *file, char letter, QRandomGenerator &rng, QByteArray *middle, Line &&line)
{
    int slip = 0, left = 0;
    QByteArray number, date;
    Write(root, file, kLines, [&](int r, auto &c) {
        if (left == 0) {
            left = 1 + int(rng.bounded(8));
            const QDate d = kFirstDay.addDays(qint64(r) * kDays / kLines);
            number = letter + d.toString(QStringLiteral("yyMMdd")).toLatin1() + QByteArray::number(++slip).rightJustified(6, '0');
            date = DateText(d).toUtf8();
            if (r >= kLines / 2 && middle->isEmpty()) *middle = number;
        }
        --left;
        c[0] = number;
        c[2] = date;
        line(r, c, slip);
    });
}

bool MakeInstallation(const QString &root)
{
    QDir(root).removeRecursively();
    QString error;
    if (!CreateInstallation(root, InstallSourceFolder(), &error)) {
        std::fprintf(stderr, "installation failed: %s\n", qPrintable(error));
        return false;
    }
    QRandomGenerator rng(7);
    auto money = [&](int maxCents) { return QByteArray::number(double(rng.bounded(maxCents) + 1) / 100, 'f', 2); };
    Write(root, "供应商", 200, [&](int r, auto &c) {
        c[0] = QStringLiteral("单位%1").arg(r).toUtf8();
        c[1] = r % 3 == 1 ? "供应商" : r % 3 == 2 ? "直接客户" : "客户/供应";
        c[4] = c[0] + "有限公司";
    });
    Write(root, "车间库", 2, [&](int r, auto &c) { c[0] = r ? "二车间" : "一车间"; });
    Write(root, "库存库", kItems, [&](int i, auto &c) {
        c = {ItemNumber(i), "分类" + QByteArray::number(i % 10), QByteArray::number(kBatchesPerItem * 1000), "物料" + QByteArray::number(i + 1),
             "12.50", "1.0", BatchNumber(0), "上海", "25", "", "桶", "公斤", "系列" + QByteArray::number(i % 50), "", "", "12.50",
             i % 5 ? "" : "90", i % 7 ? "" : "10"};
    });
    Write(root, "批号库", kItems * kBatchesPerItem, [&](int r, auto &c) {
        c = {ItemNumber(r / kBatchesPerItem), BatchNumber(r % kBatchesPerItem), "1000.00", "12.50"};
    });
    QByteArray inMiddle, outMiddle;
    QByteArray source, target, mode, voucher;
    WriteSlips(root, "入库记录", 'R', rng, &inMiddle, [&](int, auto &c, int slip) {
        if (c[0] != voucher) {
            source = QStringLiteral("单位%1").arg(rng.bounded(200)).toUtf8();
            mode = kInModes[rng.bounded(4)];
            voucher = c[0];
        }
        c[1] = source;
        c[3] = mode;
        c[4] = ItemNumber(int(rng.bounded(kItems)));
        c[5] = money(50000);
        c[6] = money(5000);
        c[7] = BatchNumber(int(rng.bounded(kBatchesPerItem)));
        c[8] = "PZ" + QByteArray::number(slip);
        c[9] = slip % 17 ? QByteArray() : QByteArray("加急");
    });
    voucher.clear();
    WriteSlips(root, "出库记录", 'C', rng, &outMiddle, [&](int, auto &c, int slip) {
        if (c[0] != voucher) {
            target = QStringLiteral("单位%1").arg(rng.bounded(200)).toUtf8();
            mode = kOutModes[rng.bounded(5)];
            voucher = c[0];
        }
        c[1] = target;
        c[3] = mode;
        c[4] = ItemNumber(int(rng.bounded(kItems)));
        c[5] = money(5000);
        c[6] = money(5000);
        c[7] = BatchNumber(int(rng.bounded(kBatchesPerItem)));
        c[8] = "XS" + QByteArray::number(slip);
    });
    Write(root, "盘点记录", kLines / 10, [&](int r, auto &c) {
        const int i = int(rng.bounded(kItems));
        c = {"P" + QByteArray::number(r / 20), DateText(kFirstDay.addDays(qint64(r) * kDays / (kLines / 10))).toUtf8(),
             ItemNumber(i) + (r % 2 ? "-" + BatchNumber(int(rng.bounded(kBatchesPerItem))) : QByteArray()), money(100000), "", ""};
    });
    Write(root, "车间仓库", kItems, [&](int r, auto &c) { c = {ItemNumber(r), money(10000), r % 2 ? "二车间" : "一车间"}; });
    Write(root, "车间损耗库", kLines / 20, [&](int r, auto &c) {
        c = {DateText(kFirstDay.addDays(qint64(r) * kDays / (kLines / 20))).toUtf8(), ItemNumber(int(rng.bounded(kItems))), money(1000)};
    });
    sqlite3 *settings = bench::OpenLikeTheStore(Lib(root, "设置文件"));
    bench::Exec(settings, "UPDATE data SET \"使用单位\"='精细化工厂', \"入库号\"='1', \"出库号\"='1'");
    sqlite3_close(settings);
    QDir::setCurrent(root);
    WriteIni(QStringLiteral("username"), QStringLiteral("name"), QStringLiteral("admin"));
    WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("本地仓库"));
    QFile keys(root + QStringLiteral("/bench-keys"));
    if (!keys.open(QIODevice::WriteOnly)) return false;
    keys.write(inMiddle + '\n' + outMiddle + '\n');
    keys.close();
    bench::SyncPath(root);
    return QFile(root + QStringLiteral("/complete")).open(QIODevice::WriteOnly);
}

// The slip numbers called up for reversal: a stock-in and a stock-out slip in the middle of their files.
QStringList ReversalKeys(const QString &root)
{
    QFile f(root + QStringLiteral("/bench-keys"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The record files the program's login opened, as found by --prepare.
QStringList LoginFiles(const QString &root)
{
    QFile f(root + QStringLiteral("/login-files"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Makes `to` a copy of `from` as it is: files missing or changed since (size or time of the last
// write: copies keep the time of their original) copied again, files and folders that `from`
// lacks (journals, what a round made) removed; what was copied made durable.
void FreshCopy(const QString &from, const QString &to)
{
    namespace fs = std::filesystem;
    const fs::path src(QFile::encodeName(from).toStdString()), dst(QFile::encodeName(to).toStdString());
    std::error_code ec;
    fs::create_directories(dst, ec);
    std::vector<fs::path> extra;
    for (auto it = fs::recursive_directory_iterator(dst, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!fs::exists(src / fs::relative(it->path(), dst), ec)) extra.push_back(it->path());
    for (const fs::path &p : extra) fs::remove_all(p, ec);
    for (auto it = fs::recursive_directory_iterator(src, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path target = dst / fs::relative(it->path(), src);
        if (it->is_directory()) {
            fs::create_directories(target, ec);
            continue;
        }
        if (fs::exists(target, ec) && fs::file_size(target, ec) == it->file_size()
            && fs::last_write_time(target, ec) == it->last_write_time())
            continue;
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        fs::last_write_time(target, it->last_write_time(), ec);
        bench::SyncPath(QFile::decodeName(target.c_str()));
    }
}

// An older installation: the slip files without their key index (every index the files hold).
void DropKeyIndexes(const QString &root)
{
    for (const char *file : {"入库记录", "出库记录"}) {
        sqlite3 *db = bench::OpenLikeTheStore(Lib(root, file));
        QList<QByteArray> names;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) names << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const QByteArray &name : names) bench::Exec(db, ("DROP INDEX \"" + name + "\"").constData());
        sqlite3_close(db);
    }
    bench::SyncPath(root);
}

// The lines of a slip: item, quantity, price, batch (the same for the store and SQLite).
struct SlipLine {
    QString item, quantity, price, batch;
};
std::vector<SlipLine> SlipLines(int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    std::vector<SlipLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({QString::fromLatin1(ItemNumber(int(rng.bounded(kItems)))), QString::number(1 + rng.bounded(9)) + QStringLiteral(".00"),
                         QStringLiteral("12.50"), QString::fromLatin1(BatchNumber(int(rng.bounded(kBatchesPerItem))))});
    return lines;
}

// ---- timing inside a child -------------------------------------------------------------------

using bench::Clock;

// Counts the paintings of a progress bar showing progress (any window's, also one made for the
// action) while an action runs.
class BarWatch : public QObject {
public:
    BarWatch() { qApp->installEventFilter(this); }
    ~BarWatch() override { qApp->removeEventFilter(this); }
    int shown() const { return shown_; }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            if (auto *bar = qobject_cast<QProgressBar *>(o); bar && bar->value() > bar->minimum()) ++shown_;
        return false;
    }

private:
    int shown_ = 0;
};

// The window service of the children: prompts answered from queues (OK, the slip numbers
// typed), the main window run as the program runs it with the scenario inside, the print
// preview of a processed slip noted (the booking is durable by then) and not shown.
class BenchUi : public ScriptedUi {
public:
    std::function<void(MainWindowBase *)> onMain;
    std::function<void()> onPreview;
    void runModal(QWidget *window) override
    {
        if (auto *main = qobject_cast<MainWindowBase *>(window)) {
            window->show();
            QCoreApplication::processEvents(); // painted
            if (onMain) onMain(main);
            window->close();
            QCoreApplication::processEvents();
            return;
        }
        if (onPreview) onPreview();
    }
};

// The longest pause of the event loop (the window frozen) while it lives: a timer that should
// fire every 5 ms notes the longest gap between its firings.
class StallWatch {
public:
    StallWatch()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, bench::Ms(last_));
            last_.start();
        });
        timer_.start(5);
        last_.start();
    }
    // The longest pause up to now, the one under way included.
    double longest() const { return std::max(longest_, bench::Ms(last_)); }

private:
    QTimer timer_;
    QElapsedTimer last_;
    double longest_ = 0;
};

BenchUi *gUi = nullptr;

// Messages other than the expected questions end the child with a failure.
bool Unexpected(const QStringList &allowed)
{
    bool bad = false;
    for (const QString &m : gUi->messages)
        if (!allowed.contains(m)) {
            std::fprintf(stderr, "unexpected message: %s\n", qPrintable(m));
            bad = true;
        }
    gUi->messages.clear();
    return bad;
}

// The program from its start: the login window, Enter with the remembered user, the main window
// painted; then `scenario` with the main window open. Reports the login's figures.
int LoginThen(int argc, char **argv, const QString &root, const std::function<bool(MainWindowBase *)> &scenario)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QDir::setCurrent(root);
    BenchUi ui;
    ui.date = kToday;
    gUi = &ui;
    SetUi(&ui);
    InitGlobals();
    RecordStore::WatchUserActions();
    ShowLoadsOnProgressBars();
    RegisterCoreModules();
    RegisterMovementModules();
    RegisterPartnerModules();
    RegisterReportModules();
    LoginWindow login;
    login.show();
    QCoreApplication::processEvents();
    Clock clock;
    bool ok = false, shown = false;
    ui.onMain = [&](MainWindowBase *main) {
        shown = true;
        Report("login_wall", clock.wall());
        Report("login_cpu", clock.cpu());
        Report("login_rss", bench::RssMb());
        std::fflush(stdout);
        ok = scenario(main);
    };
    login.findChild<QLineEdit *>(QStringLiteral("编辑框2"))->clear();
    RecordStore::NoteUserAction();
    clock.start();
    login.CheckLogin(kKeyEnter);
    if (!shown) std::fprintf(stderr, "no main window after login\n");
    SetUi(nullptr);
    return ok && shown ? 0 : 1;
}

template <typename W>
W *OpenModule(MainWindowBase *main, ModuleId id)
{
    Clock clock;
    RecordStore::NoteUserAction();
    clock.start();
    QWidget *w = Modules::Open(id, main, false);
    QCoreApplication::processEvents();
    Report("open_wall", clock.wall());
    auto *window = qobject_cast<W *>(w);
    if (!window) std::fprintf(stderr, "module window not opened\n");
    return window;
}

template <typename T>
T *Control(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromUtf8(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

void Choose(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void Pick(QTreeWidget *tree, const QString &name)
{
    const auto hits = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty()) qFatal("%s not in the tree", qPrintable(name));
    tree->setCurrentItem(hits.first());
}

void TypeItem(QWidget *w, const QString &item)
{
    auto *box = Control<QLineEdit>(w, "编辑框2");
    box->setText(item);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(box, &out);
}

// Lets the event loop run for 1.5 s, as a user's window stands open before a click.
void IdleBeforeClick()
{
    QEventLoop idle;
    QTimer::singleShot(1500, &idle, &QEventLoop::quit);
    idle.exec();
}

// Times a click from the press to the durable booking (the first change of the print sheet,
// which is filled only after the commit) and to the preview's request; the figures are
// reported under the prefix unless it is null; such a click comes 1.5 s after the lines were
// listed (a user takes longer to type them). The wall time to durable, -1 when not booked.
double TimeBooking(QPushButton *button, const char *prefix)
{
    if (prefix) IdleBeforeClick();
    Clock clock;
    double durableWall = -1, durableCpu = 0, previewWall = -1;
    DataSource *sheet = G().data.printSource;
    auto stamp = [&] {
        if (durableWall < 0) {
            durableWall = clock.wall();
            durableCpu = clock.cpu();
        }
    };
    const auto c1 = QObject::connect(sheet, &DataSource::modelReset, stamp);
    const auto c2 = QObject::connect(sheet, &DataSource::cellChanged, stamp);
    gUi->onPreview = [&] {
        stamp();
        if (previewWall < 0) previewWall = clock.wall();
    };
    BarWatch bar;
    bench::ResetPeak();
    RecordStore::NoteUserAction();
    clock.start();
    button->click();
    const double handler = clock.wall();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    gUi->onPreview = nullptr;
    if (!prefix) return durableWall;
    const QByteArray p(prefix);
    Report(p + "wall", durableWall);
    Report(p + "cpu_at", durableCpu);
    Report(p + "cpu", clock.settledCpu());
    Report(p + "preview_wall", previewWall);
    Report(p + "handler_wall", handler);
    Report(p + "bar", bar.shown() > 0);
    Report(p + "peak", bench::PeakMb());
    return durableWall;
}

// A stock-in slip of these lines typed into the window, then processed; the wall time to
// durable, -1 when it was not booked.
double StockInSlipThroughWindow(QWidget *w, const std::vector<SlipLine> &lines, const char *prefix)
{
    Choose(Control<QComboBox>(w, "组合框1"), 0);
    Pick(Control<QTreeWidget>(w, "树"), kSupplier);
    Control<QLineEdit>(w, "编辑框13")->setText(QStringLiteral("SH-1"));
    for (const SlipLine &l : lines) {
        TypeItem(w, l.item);
        Control<QLineEdit>(w, "编辑框12")->setText(l.batch);
        Control<QLineEdit>(w, "编辑框3")->setText(l.quantity);
        Control<QLineEdit>(w, "编辑框4")->setText(l.price);
        Control<QPushButton>(w, "按钮4")->click();
    }
    auto *list = Control<QTreeWidget>(w, "框");
    if (list->topLevelItemCount() != int(lines.size()) || Unexpected({})) return -1;
    const double wall = TimeBooking(Control<QPushButton>(w, "按钮2"), prefix);
    return list->topLevelItemCount() == 0 && !Unexpected({QStringLiteral("是否确认全部入库记录?")}) ? wall : -1;
}

double StockOutSlipThroughWindow(QWidget *w, const std::vector<SlipLine> &lines, const char *prefix)
{
    Choose(Control<QComboBox>(w, "组合框3"), 1);
    Pick(Control<QTreeWidget>(w, "树"), kCustomer);
    Control<QLineEdit>(w, "编辑框9")->setText(QStringLiteral("XS-1"));
    for (const SlipLine &l : lines) {
        TypeItem(w, l.item);
        Control<QLineEdit>(w, "编辑框3")->setText(QStringLiteral("1"));
        Control<QPushButton>(w, "按钮44")->click();
    }
    auto *list = Control<QTreeWidget>(w, "框");
    if (list->topLevelItemCount() != int(lines.size()) || Unexpected({})) return -1;
    const double wall = TimeBooking(Control<QPushButton>(w, "出库操作按钮"), prefix);
    return list->topLevelItemCount() == 0 && !Unexpected({QStringLiteral("是否确认全部出库并保存记录?")}) ? wall : -1;
}

// A slip number typed into the reversal's input box, the window open 1.5 s before; times the
// click to the lines listed.
bool TimeReversal(QWidget *w, const char *button, const QString &number)
{
    IdleBeforeClick();
    gUi->inputs = {number};
    Clock clock;
    BarWatch bar;
    bench::ResetPeak();
    StallWatch stall;
    RecordStore::NoteUserAction();
    clock.start();
    Control<QPushButton>(w, button)->click();
    QCoreApplication::processEvents();
    Report("wall", clock.wall());
    Report("stall", stall.longest());
    Report("cpu_at", clock.cpu());
    Report("cpu", clock.settledCpu());
    Report("bar", bar.shown() > 0);
    Report("peak", bench::PeakMb());
    const int lines = Control<QTreeWidget>(w, "框")->topLevelItemCount();
    Report("rows", lines);
    return lines > 0 && !Unexpected({});
}

int StoreChild(int argc, char **argv, const QString &scenario, const QString &root)
{
    const QStringList keys = ReversalKeys(root);
    return LoginThen(argc, argv, root, [&](MainWindowBase *main) -> bool {
        if (scenario == QLatin1String("slip100") || scenario == QLatin1String("slip1000")) {
            QWidget *w = OpenModule<QWidget>(main, ModuleId::StockIn);
            return w && StockInSlipThroughWindow(w, SlipLines(scenario == QLatin1String("slip100") ? 100 : 1000, 11), "") >= 0;
        }
        if (scenario == QLatin1String("revin")) {
            QWidget *w = OpenModule<QWidget>(main, ModuleId::StockIn);
            return w && TimeReversal(w, "按钮5", keys.value(0));
        }
        if (scenario == QLatin1String("revout")) {
            QWidget *w = OpenModule<QWidget>(main, ModuleId::StockOut);
            return w && TimeReversal(w, "按钮4", keys.value(1));
        }
        if (scenario == QLatin1String("query")) {
            QWidget *w = OpenModule<QWidget>(main, ModuleId::Query);
            if (!w) return false;
            Control<QComboBox>(w, "组合框1")->setCurrentIndex(int(QueryType::StockOut));
            Control<QDateEdit>(w, "日期框1")->setDate(kQueryPeriod.start);
            Control<QDateEdit>(w, "日期框2")->setDate(kQueryPeriod.end);
            IdleBeforeClick();
            Clock clock;
            BarWatch bar;
            bench::ResetPeak();
            RecordStore::NoteUserAction();
            clock.start();
            Control<QPushButton>(w, "按钮2")->click();
            QCoreApplication::processEvents();
            Report("wall", clock.wall());
            Report("cpu_at", clock.cpu());
            Report("cpu", clock.settledCpu());
            Report("bar", bar.shown() > 0);
            Report("peak", bench::PeakMb());
            const int rows = Control<QTreeWidget>(w, "框")->topLevelItemCount();
            Report("rows", rows);
            return rows > 0 && !Unexpected({});
        }
        if (scenario == QLatin1String("report3")) {
            QWidget *w = OpenModule<QWidget>(main, ModuleId::Summary);
            if (!w) return false;
            auto *tree = Control<QTreeWidget>(w, "总树");
            tree->setCurrentItem(tree->topLevelItem(0)->child(int(SummaryReport::StockByBatch) - 1));
            Control<QDateEdit>(w, "日期框1")->setDate(kReportPeriod.start);
            Control<QDateEdit>(w, "日期框2")->setDate(kReportPeriod.end);
            IdleBeforeClick();
            Clock clock;
            BarWatch bar;
            bench::ResetPeak();
            RecordStore::NoteUserAction();
            clock.start();
            Control<QPushButton>(w, "按钮3")->click();
            QCoreApplication::processEvents(); // the grid painted
            Report("wall", clock.wall());
            Report("cpu_at", clock.cpu());
            Report("cpu", clock.settledCpu());
            Report("bar", bar.shown() > 0);
            Report("peak", bench::PeakMb());
            const int rows = Control<QTableView>(w, "表格1")->model()->rowCount();
            Report("rows", rows);
            return rows > 0 && !Unexpected({});
        }
        if (scenario == QLatin1String("day")) {
            // A day of booking: 50 stock-in and 50 stock-out slips of 10 lines, in turn.
            QWidget *in = OpenModule<QWidget>(main, ModuleId::StockIn);
            QWidget *out = OpenModule<QWidget>(main, ModuleId::StockOut);
            if (!in || !out) return false;
            std::vector<double> laterIn, laterOut;
            for (int i = 0; i < 50; ++i) {
                in->activateWindow();
                const double a = StockInSlipThroughWindow(in, SlipLines(10, 100 + i), i ? nullptr : "first_in_");
                out->activateWindow();
                const double b = StockOutSlipThroughWindow(out, SlipLines(10, 200 + i), i ? nullptr : "first_out_");
                if (a < 0 || b < 0) return false;
                if (i) {
                    laterIn.push_back(a);
                    laterOut.push_back(b);
                }
            }
            Report("later_in_wall", bench::Median(laterIn));
            Report("later_out_wall", bench::Median(laterOut));
            Report("day_rss", bench::RssMb());
            Report("day_peak", bench::PeakMb());
            return true;
        }
        std::fprintf(stderr, "no scenario %s\n", qPrintable(scenario));
        return false;
    });
}

// A record file's load alone in a fresh process, as the store reads it at first use.
int StoreLoad(int argc, char **argv, const QString &root)
{
    QCoreApplication app(argc, argv);
    // Bound as the program binds a history at login, its pages checked off the user's thread from
    // then on (before the user's first use), then read whole.
    DataSource s;
    s.bindOnFirstUse(Lib(root, "入库记录"));
    RecordStore::AwaitCheck(Lib(root, "入库记录"));
    Clock clock;
    clock.start();
    const int rows = s.rowCount();
    Report("wall", clock.wall());
    Report("cpu_at", clock.cpu());
    Report("cpu", clock.settledCpu());
    Report("rows", rows);
    Report("rss", bench::RssMb());
    Report("peak", bench::PeakMb());
    return rows == kLines ? 0 : 1;
}

// One-time work on the cached installation, in its own process: the files the login opens
// (watched with inotify) written to login-files; then a slip looked up in every movement file
// through the store, its rows not read in (as the program looks a slip up), so that what the
// store adds to a file once (the key index where the file was made without one, change tracking)
// is there before anything is timed, as in an installation made and used by the program.
int Prepare(int argc, char **argv, const QString &root)
{
    bench::FilesOpened opened(root + QStringLiteral("/lib"));
    const int code = LoginThen(argc, argv, root, [&](MainWindowBase *) {
        QFile out(root + QStringLiteral("/login-files"));
        if (!out.open(QIODevice::WriteOnly)) return false;
        // The movement files are bound to be read at their first use: what opens them during the
        // login is their page check on another thread, not a read of the login.
        const QStringList movements{"入库记录", "出库记录", "盘点记录", "车间仓库", "车间损耗库", "质检库", "结帐记录", "领料申请", "订货记录"};
        QStringList names = opened.names();
        names.removeIf([&](const QString &n) { return movements.contains(n); });
        out.write(names.join(QLatin1Char('\n')).toUtf8() + '\n');
        out.close();
        Clock clock;
        clock.start();
        for (const QString &file : movements) {
            DataSource s;
            s.bindOnFirstUse(Lib(root, file.toUtf8().constData()));
            s.rowsWhere(1, QStringLiteral("none"));
        }
        Report("prepare_wall", clock.wall());
        return true;
    });
    return code;
}

// ---- the SQLite side -------------------------------------------------------------------------

struct SqlLogin {
    QHash<QString, qint64> stockRows, batchRows; // rowids by item, by item/batch
};

// Reads every cell of the files the program's login opened, as the store opens them; keeps the
// rowids of the items and batches (what the program holds after login).
SqlLogin SqlReadLogin(const QString &root)
{
    SqlLogin out;
    Clock clock;
    clock.start();
    for (const QString &file : LoginFiles(root)) {
        sqlite3 *db = bench::OpenLikeTheStore(root + QStringLiteral("/lib/") + file + QStringLiteral(".edb"));
        bench::ReadLikeALoad(db);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT rowid, * FROM data ORDER BY rowid", -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        const bool stock = file == QStringLiteral("库存库"), batches = file == QStringLiteral("批号库");
        qint64 bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 1; c < n; ++c) {
                sqlite3_column_text(st, c);
                bytes += sqlite3_column_bytes(st, c);
            }
            auto text = [st](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c))); };
            if (stock) out.stockRows.insert(text(1), sqlite3_column_int64(st, 0));
            if (batches) out.batchRows.insert(text(1) + QLatin1Char('/') + text(2), sqlite3_column_int64(st, 0));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    Report("login_wall", clock.wall());
    Report("login_cpu", clock.cpu());
    Report("login_rss", bench::RssMb());
    return out;
}

sqlite3_stmt *Statement(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "%s: %s\n", sql.constData(), sqlite3_errmsg(db));
    return st;
}

void Bind(sqlite3_stmt *st, int i, const QByteArray &v) { sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }

// A stock-in slip's writes: the counter, the lines, each line's batch and item (found by the
// rowids read at login), the supplier's account; one transaction over the five files.
double SqlStockInSlip(const QString &root, const SqlLogin &login, const std::vector<SlipLine> &lines)
{
    Clock clock;
    bench::ResetPeak();
    clock.start();
    sqlite3 *db = bench::OpenLikeTheStore(Lib(root, "入库记录"));
    const char *attach[][2] = {{"库存库", "s"}, {"批号库", "b"}, {"供应商", "p"}, {"设置文件", "c"}};
    for (const auto &[file, schema] : attach) {
        const QByteArray sql = "ATTACH DATABASE '" + Lib(root, file).toUtf8() + "' AS " + schema + "; PRAGMA " + schema +
                               ".synchronous=FULL; PRAGMA " + schema + ".journal_mode=DELETE;";
        bench::Exec(db, sql.constData());
    }
    sqlite3_stmt *counter = Statement(db, "UPDATE c.data SET \"入库号\"=CAST(\"入库号\" AS INTEGER)+1 WHERE rowid=1 RETURNING \"入库号\"");
    sqlite3_stmt *insert = Statement(db, "INSERT INTO main.data VALUES(?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt *readBatch = Statement(db, "SELECT quantity, unitPrice FROM b.data WHERE rowid=?");
    sqlite3_stmt *writeBatch = Statement(db, "UPDATE b.data SET quantity=?, unitPrice=? WHERE rowid=?");
    sqlite3_stmt *readStock = Statement(db, "SELECT \"数量\", \"单价\" FROM s.data WHERE rowid=?");
    sqlite3_stmt *writeStock = Statement(db, "UPDATE s.data SET latestPrice=?, \"单价\"=?, \"数量\"=? WHERE rowid=?");
    sqlite3_stmt *partner = Statement(db, "UPDATE p.data SET supplyCount=supplyCount+1, payable=payable+?, supplyAmount=supplyAmount+?, "
                                        "trackingMemo=trackingMemo||? WHERE shortName=?");
    bench::Exec(db, "BEGIN IMMEDIATE");
    sqlite3_step(counter);
    const QByteArray number = "R220110" + QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(counter, 0)));
    sqlite3_reset(counter);
    double amount = 0;
    auto rewrite = [](sqlite3_stmt *read, sqlite3_stmt *write, qint64 rowid, double q, double p, bool latest) {
        sqlite3_bind_int64(read, 1, rowid);
        double have = 0, price = 0;
        if (sqlite3_step(read) == SQLITE_ROW) {
            have = sqlite3_column_double(read, 0);
            price = sqlite3_column_double(read, 1);
        }
        sqlite3_reset(read);
        int i = 1;
        if (latest) Bind(write, i++, QByteArray::number(p, 'f', 2));
        Bind(write, i++, QByteArray::number((have * price + q * p) / (have + q), 'f', 2));
        Bind(write, i++, QByteArray::number(have + q, 'f', 2));
        sqlite3_bind_int64(write, i, rowid);
        sqlite3_step(write);
        sqlite3_reset(write);
    };
    for (const SlipLine &l : lines) {
        const QByteArray cells[] = {number, kSupplier.toUtf8(), DateText(kToday).toUtf8(), "原料采购入库", l.item.toUtf8(),
                                    l.quantity.toUtf8(), l.price.toUtf8(), l.batch.toUtf8(), "SH-1", ""};
        for (int i = 0; i < 10; ++i) Bind(insert, i + 1, cells[i]);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        const double q = l.quantity.toDouble(), p = l.price.toDouble();
        amount += q * p;
        rewrite(readBatch, writeBatch, login.batchRows.value(l.item + QLatin1Char('/') + l.batch), q, p, false);
        rewrite(readStock, writeStock, login.stockRows.value(l.item), q, p, true);
    }
    sqlite3_bind_double(partner, 1, amount);
    sqlite3_bind_double(partner, 2, amount);
    Bind(partner, 3, "\r\n发生原料采购业务!  入库单号：" + number);
    Bind(partner, 4, kSupplier.toUtf8());
    sqlite3_step(partner);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    const double wall = clock.wall();
    for (sqlite3_stmt *st : {counter, insert, readBatch, writeBatch, readStock, writeStock, partner}) sqlite3_finalize(st);
    sqlite3_close(db);
    Report("wall", wall);
    Report("cpu", clock.cpu());
    Report("cpu_at", clock.cpu());
    Report("peak", bench::PeakMb());
    return wall;
}

// Runs a query to its end, every column of every row taken as text (as a caller lists them).
int SqlRows(sqlite3 *db, const QByteArray &sql, const QByteArray &bind = {})
{
    sqlite3_stmt *st = Statement(db, sql);
    if (!st) return -1;
    if (!bind.isNull()) Bind(st, 1, bind);
    int n = 0;
    std::vector<QString> cells;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++n;
        for (int c = 0; c < columns; ++c)
            cells.push_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)));
    }
    sqlite3_finalize(st);
    return n;
}

QByteArray DateList(const Period &p)
{
    QByteArray in = "(";
    for (QDate d = p.start; d <= p.end; d = d.addDays(1)) in += (in.size() > 1 ? ",'" : "'") + DateText(d).toUtf8() + "'";
    return in + ')';
}

// The work of a timed SQLite action; its result rows.
int SqlWork(const QString &root, const QString &scenario)
{
    const QStringList keys = ReversalKeys(root);
    auto open = [&](const char *file) { return bench::OpenLikeTheStore(Lib(root, file)); };
    if (scenario == QLatin1String("revin") || scenario == QLatin1String("revout")) {
        const bool in = scenario == QLatin1String("revin");
        sqlite3 *db = open(in ? "入库记录" : "出库记录");
        const int n = SqlRows(db, "SELECT rowid, * FROM data WHERE \"流水号\"=? ORDER BY rowid", keys.value(in ? 0 : 1).toUtf8());
        sqlite3_close(db);
        return n;
    }
    if (scenario == QLatin1String("query")) {
        // The first row of each slip (its number differs from the row above) dated in the period;
        // the row above looked up by rowid for the rows in the period only.
        sqlite3 *db = open("出库记录");
        const int n = SqlRows(db, "SELECT \"流水号\", \"出库时间\", \"出库对象\", \"出库方式\", \"备注\" FROM data a"
                                  " WHERE \"出库时间\" IN " + DateList(kQueryPeriod) +
                                  "   AND \"流水号\" <> ''"
                                  "   AND \"流水号\" IS NOT (SELECT b.\"流水号\" FROM data b WHERE b.rowid < a.rowid ORDER BY b.rowid DESC LIMIT 1)"
                                  " ORDER BY a.rowid");
        sqlite3_close(db);
        return n;
    }
    if (scenario == QLatin1String("report3")) {
        // Report 3's figures: stock-in, stock-out and stocktaking sums per item and batch, the
        // workshop sums per item, beside the item and batch rows.
        const QByteArray in = DateList(kReportPeriod);
        sqlite3 *stock = open("库存库"), *batches = open("批号库"), *sin = open("入库记录"), *sout = open("出库记录"),
                *count = open("盘点记录"), *shop = open("车间仓库"), *loss = open("车间损耗库");
        int groups = SqlRows(stock, "SELECT \"库存编号\", \"库存分类\", \"系列名\", \"名称\", \"单价\" FROM data");
        groups += SqlRows(batches, "SELECT itemNumber, batchNumber, quantity FROM data");
        groups += SqlRows(sin, "SELECT 编号, 入库批号, SUM(数量), SUM(数量*单价) FROM data WHERE 入库时间 IN " + in + " GROUP BY 编号, 入库批号");
        groups += SqlRows(sout, "SELECT 编号, 出库批号, SUM(数量), SUM(数量*单价) FROM data WHERE 出库时间 IN " + in + " GROUP BY 编号, 出库批号");
        groups += SqlRows(count, "SELECT 盘点编号, SUM(盘点数量) FROM data WHERE 盘点日期 IN " + in + " GROUP BY 盘点编号");
        groups += SqlRows(shop, "SELECT itemNumber, SUM(quantity) FROM data GROUP BY itemNumber");
        groups += SqlRows(loss, "SELECT itemNumber, SUM(lossQuantity) FROM data WHERE lossDate IN " + in + " GROUP BY itemNumber");
        for (sqlite3 *d : {stock, batches, sin, sout, count, shop, loss}) sqlite3_close(d);
        return groups;
    }
    std::fprintf(stderr, "no SQLite scenario %s\n", qPrintable(scenario));
    return -1;
}

// Every cell of a file's rows, opened as the store opens a file it loads; the rows.
qint64 SqlReadAll(const QString &path)
{
    sqlite3 *db = bench::OpenLikeTheStore(path);
    bench::ReadLikeALoad(db);
    bench::Exec(db, "BEGIN");
    sqlite3_stmt *st = Statement(db, "SELECT rowid, * FROM data ORDER BY rowid");
    const int n = sqlite3_column_count(st);
    qint64 rows = 0, bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 1; c < n; ++c) {
            sqlite3_column_text(st, c);
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    bench::Exec(db, "COMMIT");
    sqlite3_close(db);
    return rows;
}

int SqliteChild(int argc, char **argv, const QString &scenario, const QString &root)
{
    QCoreApplication app(argc, argv);
    if (scenario == QLatin1String("load")) {
        Clock clock;
        clock.start();
        const qint64 rows = SqlReadAll(Lib(root, "入库记录"));
        Report("wall", clock.wall());
        Report("cpu", clock.cpu());
        Report("rows", double(rows));
        Report("rss", bench::RssMb());
        Report("peak", bench::PeakMb());
        return rows == kLines ? 0 : 1;
    }
    const SqlLogin login = SqlReadLogin(root);
    if (scenario == QLatin1String("query")) {
        // The same rows read whole as the store opens them, beside the query itself.
        Clock clock;
        clock.start();
        const qint64 rows = SqlReadAll(Lib(root, "出库记录"));
        Report("read_wall", clock.wall());
        Report("read_cpu", clock.cpu());
        if (rows != kLines) return 1;
    }
    if (scenario == QLatin1String("slip100") || scenario == QLatin1String("slip1000")) {
        SqlStockInSlip(root, login, SlipLines(scenario == QLatin1String("slip100") ? 100 : 1000, 11));
        return 0;
    }
    if (scenario == QLatin1String("day")) return 0; // the memory after login only
    Clock clock;
    bench::ResetPeak();
    clock.start();
    const int rows = SqlWork(root, scenario);
    Report("wall", clock.wall());
    Report("cpu", clock.cpu());
    Report("peak", bench::PeakMb());
    Report("rows", rows);
    return rows > 0 ? 0 : 1;
}

// ---- the parent ------------------------------------------------------------------------------

// The state of the installation a round starts from: the program's installation (a copy of
// its own for rounds that write), or the older one whose slip files lack their key index.
enum class State { Read, Write, NoIndex };
struct Scenario {
    const char *name;   // the figure
    const char *action; // what the child does (and --only names)
    State state;
};
const Scenario kScenarios[] = {{"slip100", "slip100", State::Write},       {"slip1000", "slip1000", State::Write},
                               {"revin", "revin", State::Read},            {"revin_noindex", "revin", State::NoIndex},
                               {"revout", "revout", State::Read},          {"revout_noindex", "revout", State::NoIndex},
                               {"query", "query", State::Read},            {"load", "load", State::Read},
                               {"report3", "report3", State::Read},        {"day", "day", State::Write}};

// One line of the table: the figure's name left, the others right, by their width on a terminal
// (a Chinese character takes two columns).
QByteArray Columns(const QStringList &cells)
{
    static const int widths[] = {-50, 24, 24, 13, 11, 0};
    QByteArray line;
    for (int i = 0; i < cells.size(); ++i) {
        int shown = 0;
        for (QChar c : cells[i]) shown += c.unicode() < 0x1100 ? 1 : 2;
        const QByteArray pad(std::max(0, std::abs(widths[i]) - shown), ' ');
        line += (widths[i] < 0 ? cells[i].toUtf8() + pad : pad + cells[i].toUtf8()) + "  ";
    }
    return line;
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

} // namespace

// Qt's notes that the headless platform cannot raise a window or has no runtime folder.
void QuietHeadless(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (text.contains(QLatin1String("does not support")) || text.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtFatalMsg) std::abort();
}

int main(int argc, char **argv)
{
    qInstallMessageHandler(QuietHeadless);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && qstrcmp(argv[1], "--store") == 0) {
        const QString scenario = QString::fromLocal8Bit(argv[2]), root = QString::fromLocal8Bit(argv[3]);
        return scenario == QLatin1String("load") ? StoreLoad(argc, argv, root) : StoreChild(argc, argv, scenario, root);
    }
    if (argc == 4 && qstrcmp(argv[1], "--sqlite") == 0)
        return SqliteChild(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 3 && qstrcmp(argv[1], "--prepare") == 0) return Prepare(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    int rounds = 7;
    QStringList only;
    QString cache = QDir::tempPath();
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--only")) only = args[++i].split(QLatin1Char(','));
        else if (args[i] == QLatin1String("--cache")) cache = args[++i];
    }
    const QString base = cache + QStringLiteral("/orvane-bench-firstuse-2");
    const QString pristine = base + QStringLiteral("/installation"), older = base + QStringLiteral("/installation-noindex");
    const QString copies[] = {base + QStringLiteral("/read"), base + QStringLiteral("/write"), base + QStringLiteral("/noindex")};
    std::printf("load average at start (/proc/loadavg): %s; %d processors\n", LoadAverage().constData(), QThread::idealThreadCount());
    QElapsedTimer t;
    t.start();
    if (!QFile::exists(pristine + QStringLiteral("/complete"))) {
        QDir().mkpath(base);
        if (!MakeInstallation(pristine)) return 1;
        std::printf("installation written in %.0f s: %s\n", t.elapsed() / 1000.0, qPrintable(pristine));
    } else {
        std::printf("installation reused: %s\n", qPrintable(pristine));
    }
    std::printf("  %d items, %d batches, %d stock-in and %d stock-out lines (2020-2021), %d stocktaking lines\n", kItems,
                kItems * kBatchesPerItem, kLines, kLines, kLines / 10);
    const auto prepared = bench::RunChild({QStringLiteral("--prepare"), pristine});
    if (prepared.empty()) return 1;
    std::printf("  one-time preparation (a slip looked up in every movement file): %.0f ms\n", prepared.at("prepare_wall"));
    std::printf("  files the login opens (read whole by SQLite as its login): %s\n", qPrintable(LoginFiles(pristine).join(QLatin1Char(' '))));
    FreshCopy(pristine, older);
    DropKeyIndexes(older);
    std::printf("  older installation (the slip files without their key index): %s\n", qPrintable(older));
    std::fflush(stdout);

    std::map<QByteArray, bench::Rounds> store, sql;
    bench::Rounds storeLogin, sqlLogin;
    for (int r = 0; r < rounds; ++r) {
        int k = 0;
        for (const Scenario &s : kScenarios) {
            if (!only.isEmpty() && !only.contains(QString::fromLatin1(s.action))) continue;
            for (int side = 0; side < 2; ++side) {
                const bool sqlite = (side + r + k) % 2;
                if (sqlite && qstrcmp(s.action, "day") == 0) continue;
                // A fresh copy in the state a user's installation is in, whatever the round before did to it.
                const QString &root = copies[int(s.state)];
                FreshCopy(s.state == State::NoIndex ? older : pristine, root);
                const auto figures = bench::RunChild({sqlite ? QStringLiteral("--sqlite") : QStringLiteral("--store"),
                                                      QString::fromLatin1(s.action), root});
                if (figures.empty()) return 1;
                (sqlite ? sql : store)[s.name].add(figures);
                std::map<QByteArray, double> login;
                for (const char *key : {"login_wall", "login_cpu", "login_rss"})
                    if (figures.count(key)) login[key] = figures.at(key);
                (sqlite ? sqlLogin : storeLogin).add(login);
            }
            ++k;
        }
        std::fprintf(stderr, "round %d of %d done\n", r + 1, rounds);
    }

    std::printf("\nmedians of %d interleaved rounds (worst round in brackets), each figure a fresh process on a fresh copy after login;\n"
                "wall ms / processor ms of all threads (a slip's processor time up to durable; the others' up to when the helper\n"
                "threads of the action are done); peak resident memory during the action, MB\n",
                rounds);
    std::printf("%s\n", Columns({"figure", "orvane wall / cpu", "SQLite wall / cpu", "ratio wall/cpu", "peak MB", "goal"}).constData());
    auto row = [&](const char *what, const bench::Rounds &a, const bench::Rounds &b, const char *wall, const char *cpu,
                   const char *peak, const QString &goal) {
        const double aw = a.median(wall), ac = a.median(cpu), bw = b.median(wall), bc = b.median(cpu);
        auto cell = [&](const bench::Rounds &x, double w, double c) {
            return w > 0 ? QStringLiteral("%1 / %2 (%3)").arg(w, 0, 'f', 0).arg(c, 0, 'f', 0).arg(x.max(wall), 0, 'f', 0) : QStringLiteral("-");
        };
        const QString ratio = aw > 0 && bw > 0 && bc > 0 ? QStringLiteral("%1 / %2").arg(aw / bw, 0, 'f', 2).arg(ac / bc, 0, 'f', 2)
                                                          : QStringLiteral("-");
        auto mb = [&](const bench::Rounds &x) { return x.values.count(peak) ? QString::number(x.max(peak), 'f', 0) : QStringLiteral("-"); };
        std::printf("%s\n", Columns({QString::fromUtf8(what), cell(a, aw, ac), cell(b, bw, bc), ratio, mb(a) + QStringLiteral(" / ") + mb(b), goal})
                                .constData());
    };
    const bench::Rounds none;
    // Goal texts: the limit and whether the medians meet it.
    auto goal = [](const QString &text, bool met) { return text + (met ? QStringLiteral(": met") : QStringLiteral(": NOT met")); };
    if (!storeLogin.values.empty())
        row("login -> main window painted", storeLogin, sqlLogin, "login_wall", "login_cpu", "login_rss",
            QStringLiteral("(SQLite: login's files read)"));
    auto has = [&](const char *name) { return store.count(name) > 0; };
    auto ratioOf = [&](const char *name, const char *key) {
        const double b = sql[name].median(key);
        return b > 0 ? store[name].median(key) / b : 0.0;
    };
    if (has("slip100"))
        row("first 100-line stock-in slip, click -> durable", store["slip100"], sql["slip100"], "wall", "cpu_at", "peak",
            goal(QStringLiteral("< 100 ms, <= 1.5x"), store["slip100"].median("wall") < 100 && ratioOf("slip100", "wall") <= 1.5));
    if (has("slip1000"))
        row("first 1,000-line slip, click -> durable", store["slip1000"], sql["slip1000"], "wall", "cpu_at", "peak",
            goal(QStringLiteral("< 500 ms"), store["slip1000"].median("wall") < 500));
    // The 冲红 look-ups: made by the program (key index), and an older file without it, where the
    // window must keep painting (no pause of its event loop over 200 ms).
    for (const auto &[name, what] : {std::pair{"revin", "first 冲红 look-up, stock-in window"}, std::pair{"revout", "first 冲红 look-up, stock-out window"}}) {
        if (!has(name)) continue;
        const QByteArray noIndex = QByteArray(name) + "_noindex";
        row(what, store[name], sql[name], "wall", "cpu", "peak", goal(QStringLiteral("< 300 ms"), store[name].median("wall") < 300));
        row((QByteArray("  the same, file without its key index")).constData(), store[noIndex], sql[noIndex], "wall", "cpu", "peak",
            goal(QStringLiteral("< 1 s, painting (pause %1 ms)").arg(store[noIndex].max("stall"), 0, 'f', 0),
                 store[noIndex].median("wall") < 1000 && store[noIndex].max("stall") < 200));
    }
    if (has("query")) {
        // Against SQLite reading the same rows whole; SQL's own query of the period below.
        bench::Rounds read;
        for (const char *k : {"read_wall", "read_cpu"})
            if (sql["query"].values.count(k)) read.values[k == std::string("read_wall") ? "wall" : "cpu"] = sql["query"].values.at(k);
        const double w = store["query"].median("wall") / std::max(read.median("wall"), 1e-9),
                     c = store["query"].median("cpu") / std::max(read.median("cpu"), 1e-9);
        row("first period query, query window (a month)", store["query"], read, "wall", "cpu", "peak",
            goal(QStringLiteral("<= 1.3x SQLite reading the rows"), w <= 1.3 && c <= 1.3));
        row("  SQL's own query of the period (first row of each slip)", none, sql["query"], "wall", "cpu", "peak", QString());
    }
    if (has("load"))
        row("load of 1,000,000 rows, fresh process", store["load"], sql["load"], "wall", "cpu", "peak",
            goal(QStringLiteral("<= 1.3x wall and cpu"), ratioOf("load", "wall") <= 1.3 && ratioOf("load", "cpu") <= 1.3));
    if (has("report3"))
        // Many threads against SQL's one: the processor ratio is the fair one.
        row("report 3 through the window, 2,000,000 lines", store["report3"], sql["report3"], "wall", "cpu", "peak",
            goal(QStringLiteral("< 1.5 s, <= 1.5x (cpu %1x)").arg(ratioOf("report3", "cpu"), 0, 'f', 2),
                 store["report3"].median("wall") < 1500 && ratioOf("report3", "wall") <= 1.5));
    if (!storeLogin.values.empty()) {
        const double rss = storeLogin.median("login_rss");
        std::printf("%s\n", Columns({QStringLiteral("memory after login (MB)"), QString::number(rss, 'f', 0),
                                      QString::number(sqlLogin.median("login_rss"), 'f', 0), QStringLiteral("-"), QStringLiteral("-"),
                                      goal(QStringLiteral("< 80 MB"), rss < 80)}).constData());
    }
    if (has("day")) {
        const double rss = store["day"].median("day_rss");
        std::printf("%s\n", Columns({QStringLiteral("memory after a day of booking, 100 slips (MB)"), QString::number(rss, 'f', 0),
                                      QStringLiteral("-"), QStringLiteral("-"), QString::number(store["day"].max("day_peak"), 'f', 0),
                                      goal(QStringLiteral("< 100 MB"), rss < 100)}).constData());
    }

    std::printf("\nother waits in the same runs (orvane, medians, ms)\n");
    auto line = [&](const char *what, const char *name, const char *key) {
        if (has(name)) std::printf("  %-58s %8.0f  (%.0f-%.0f)\n", what, store[name].median(key), store[name].min(key), store[name].max(key));
    };
    line("first 100-line slip, click -> wall, range", "slip100", "wall");
    line("first 100-line slip, click -> print preview asked", "slip100", "preview_wall");
    line("first 1,000-line slip, click -> print preview asked", "slip1000", "preview_wall");
    line("stock-in window opened from the main window", "slip100", "open_wall");
    line("stock-out window opened", "revout", "open_wall");
    line("longest pause of the window, 冲红 stock-in", "revin", "stall");
    line("  the same, file without its key index", "revin_noindex", "stall");
    line("longest pause of the window, 冲红 stock-out", "revout", "stall");
    line("  the same, file without its key index", "revout_noindex", "stall");
    line("query window opened", "query", "open_wall");
    line("summary window opened", "report3", "open_wall");
    line("day: first stock-in slip (10 lines), click -> durable", "day", "first_in_wall");
    line("day: first stock-out slip (10 lines), click -> durable", "day", "first_out_wall");
    line("day: later stock-in slips", "day", "later_in_wall");
    line("day: later stock-out slips", "day", "later_out_wall");
    line("day: peak resident memory (MB)", "day", "day_peak");
    std::printf("  progress bar shown during (1 = yes):");
    for (const char *name : {"slip100", "slip1000", "revin", "revin_noindex", "revout", "revout_noindex", "query", "report3"})
        if (has(name)) std::printf(" %s %.0f", name, store[name].median("bar"));
    std::printf("\n  rows found: 冲红 stock-in %.0f (SQLite %.0f), stock-out %.0f (%.0f); query slips %.0f (%.0f); report 3 grid %.0f, SQL groups %.0f\n",
                store["revin"].median("rows"), sql["revin"].median("rows"), store["revout"].median("rows"), sql["revout"].median("rows"),
                store["query"].median("rows"), sql["query"].median("rows"), store["report3"].median("rows"), sql["report3"].median("rows"));
    std::printf("load average at end (/proc/loadavg): %s; run took %.0f s\n", LoadAverage().constData(), t.elapsed() / 1000.0);
    return 0;
}
