/*
 * Backs up and restores the files of the program's lib folder through three stacked panels: quick
 * backup and restore, saving a dated history copy, and restoring from one. The constructor wires
 * the buttons to panel switches and actions, points both folder browsers at the current folder and
 * fills in the statistics. ShowStatistics records the start folder in the globals' backup block,
 * and RestoreHistoryCopy later restores into that folder's lib, so ShowStatistics must run first;
 * the constructor calls it. A successful history restore ends the program through endProgram.
 */
#include "core/windows/BackupWindow.h"

#include "core/books/Backup.h"
#include "core/frame/Frame.h"
#include "core/state/Globals.h"
#include "core/frame/ItemForms.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/Files.h"
#include "platform/store/RecordStore.h"
#include "ui_BackupWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

namespace orv {

namespace {
const QString kAskCaption = QStringLiteral("提示");
}

BackupWindow::BackupWindow(QWidget *parent)
    : ModuleWindow({QStringLiteral("数据备份"), ModuleId::Backup, Placement::OnFocus}, parent),
      ui_(std::make_unique<Ui::BackupWindow>())
{
    ui_->setupUi(this);
    Ui::BackupWindow &u = *ui_;
    // Commits every record store and flushes C streams first, because _Exit skips destructors and
    // exit handlers.
    endProgram = [] {
        RecordStore::CommitAll();
        std::fflush(nullptr);
        std::_Exit(0); // at once, as after the restore no window may write again
    };

    // The three panels lie on top of each other; the one in front hides the others.
    for (QFrame *panel : {u.画板1, u.画板2, u.画板3}) panel->setAutoFillBackground(true);
    connect(u.图形按钮1, &QToolButton::clicked, this, &QWidget::close);
    connect(u.按钮1, &QPushButton::clicked, this, &BackupWindow::QuickBackup);
    connect(u.按钮2, &QPushButton::clicked, this, &BackupWindow::QuickRestore);
    // Button 7 returns to the first panel; button 3 shows the save panel with a freshly proposed
    // dated folder.
    connect(u.按钮7, &QPushButton::clicked, this, [this] { ui_->画板1->raise(); });
    connect(u.按钮3, &QPushButton::clicked, this, [this] {
        ui_->画板2->raise();
        ProposeHistoryFolder();
    });
    connect(u.按钮5, &QPushButton::clicked, this, [this] {
        // Refreshes the listing before showing the restore panel, so copies saved since it was
        // last read appear.
        ui_->目录框2->refresh();
        ui_->画板3->raise();
    });

    const QString here = CurrentFolder();
    u.驱动器框1->setDriveOf(here);
    u.目录框1->setPath(here);
    // Picking a drive moves the browser to its root and proposes the dated folder there.
    connect(u.驱动器框1, &DriveBox::drivePicked, this, [this](const QString &root) {
        ui_->目录框1->setPath(root);
        ProposeHistoryFolder();
    });
    connect(u.目录框1, &DirectoryBox::folderOpened, this, &BackupWindow::ProposeHistoryFolder);
    connect(u.按钮4, &QPushButton::clicked, this, &BackupWindow::SaveHistoryCopy);

    u.驱动器框2->setDriveOf(here);
    u.目录框2->setPath(here);
    connect(u.驱动器框2, &DriveBox::drivePicked, this, [this](const QString &root) { ui_->目录框2->setPath(root); });
    // A click takes the folder clicked on, as opening it does.
    auto takeFolder = [this](const QString &path) { ui_->编辑框2->setText(path); };
    connect(u.目录框2, &DirectoryBox::folderOpened, this, takeFolder);
    connect(u.目录框2, &DirectoryBox::folderPressed, this, takeFolder);
    connect(u.按钮6, &QPushButton::clicked, this, &BackupWindow::RestoreHistoryCopy);

    // The proposal is filled in before the first panel comes to the front.
    ProposeHistoryFolder();
    u.画板1->raise();
    ShowStatistics();
}

BackupWindow::~BackupWindow() = default;

void BackupWindow::ShowStatistics()
{
    Globals &g = G();
    Ui::BackupWindow &u = *ui_;
    g.backup.backupStartFolder = CurrentFolder();
    const QString lib = QDir(g.backup.backupStartFolder).filePath(QStringLiteral("lib"));
    u.标签1->setText(QStringLiteral("软件安装路径 = ") + QDir::toNativeSeparators(g.backup.backupStartFolder));
    u.标签2->setText(QStringLiteral("软件库文件路径 = ") + QDir::toNativeSeparators(lib));

    g.backup.backupByteTotal = 0;
    QList<int> counts;
    // The file counter restarts for each pattern while the byte total runs over all three;
    // counts[0], [1] and [2] hold the .edb, .edt and .grd counts in that order.
    for (const char *pattern : {"*.edb", "*.edt", "*.grd"}) {
        g.backup.backupFileCount = 0;
        for (const QString &name : FindFiles(lib, QString::fromLatin1(pattern))) {
            g.backup.backupFileName = name;
            ++g.backup.backupFileCount;
            g.backup.backupByteTotal += FileSize(QDir(lib).filePath(name));
        }
        counts << g.backup.backupFileCount;
    }
    u.标签3->setText(QStringLiteral("数据库文件总数量 = %1 个").arg(counts[0]));
    u.标签4->setText(QStringLiteral("数据库索引文件总数量 = %1 个").arg(counts[1]));
    u.标签5->setText(QStringLiteral("数据报表文件总数量 = %1 个").arg(counts[2]));
    // The kilobyte count is multiplied as a 64-bit value so large disks don't overflow int.
    u.标签6->setText(QStringLiteral("磁盘总空间 = %1 字节").arg(DiskTotalKb(g.backup.backupStartFolder) * qint64(1024)));
    u.标签7->setText(QStringLiteral("磁盘剩余空间 = %1字节").arg(DiskFreeKb(g.backup.backupStartFolder) * qint64(1024)));
    u.标签8->setText(QStringLiteral("备份所需磁盘空间 = %1字节").arg(g.backup.backupByteTotal));
}

void BackupWindow::QuickBackup() { BackupAllData(); }

void BackupWindow::QuickRestore()
{
    // Any answer other than 0 from AskOkCancel cancels the restore.
    if (AskOkCancel(QStringLiteral("资料恢复将使数据库恢复到上次备分时的数据，还要继续吗？"), kAskCaption) != 0) return;
    const CopyCount c = RestoreLibFiles();
    MessageBox(QString::number(c.copied) + QStringLiteral("个文件被恢复！") + FailureLines(c, QStringLiteral("恢复（当前的文件保持不变）")));
}

void BackupWindow::ProposeHistoryFolder()
{
    // Zero-padded, so that no two dates share a folder (1 Nov and 11 Jan).
    const QString day = Today().toString(QStringLiteral("yyyyMMdd"));
    // Yields the browsed folder, then the eight-digit day, then a trailing slash.
    ui_->编辑框1->setText(QDir(ui_->目录框1->path()).filePath(day) + QLatin1Char('/'));
}

void BackupWindow::SaveHistoryCopy()
{
    const QString folder = NativePath(ui_->编辑框1->text());
    const QFileInfo target(folder);
    bool made = false;
    // Writing into an existing folder needs confirmation; a new one is created, and the isDir
    // check then catches both a failed creation and a path that names a file.
    if (target.exists()) {
        if (AskOkCancel(QStringLiteral("此目录已经存在！是否继续保存？")) != 0) return;
    } else {
        made = MakeFolder(folder);
    }
    if (!QFileInfo(folder).isDir()) {
        MessageBox(QStringLiteral("无法建立历史记录目录，数据没有备份！"));
        return;
    }
    const CopyCount c = CopyLibFilesInto(folder, true);
    // The folder is removed only when this call created it.
    if (made && c.copied == 0) QDir().rmdir(folder); // nothing saved: no empty dated folder stays behind
    ui_->目录框1->refresh();
    // The restore panel lists it too, in the folder that holds it.
    const QString holder = QFileInfo(QDir::cleanPath(folder)).absolutePath();
    ui_->驱动器框2->setDriveOf(holder);
    ui_->目录框2->setPath(holder);

    if (c.failed == 0) MessageBox(QStringLiteral("历史记录已备份!"));
    else MessageBox(QStringLiteral("历史记录没有保存！\n") + RefusedCopyLines(c, QStringLiteral("该目录原有的文件没有改动。")));
}

void BackupWindow::RestoreHistoryCopy()
{
    // Pending writes are committed before the history files are checked and the lib files
    // replaced.
    RecordStore::CommitAll();
    if (ui_->编辑框2->text().isEmpty()) {
        MessageBox(QStringLiteral("请先在目录框中选择要恢复的历史记录目录！"));
        return;
    }
    // A folder that holds no history copy is refused before the question.
    const QString text = ui_->编辑框2->text();
    const QString folder = NativePath(text);
    // Refuses a path ending in "lib", and any folder that lacks the history marker file.
    if (text.endsWith(QLatin1String("lib")) || !QFileInfo(QDir(folder).filePath(kHistoryMarker)).isFile()) {
        MessageBox(QStringLiteral("该目录不是历史记录数据库目录！"));
        return;
    }
    if (AskOkCancel(QStringLiteral("历史记录恢复将使数据库恢复到从前的记录，当前的数据库将彻底被刷新，还要继续吗？"), kAskCaption) != 0)
        return;
    // Restores into the lib of the folder ShowStatistics recorded, not the current directory.
    const QString lib = QDir(G().backup.backupStartFolder).filePath(QStringLiteral("lib"));
    const HistoryRestoreResult r = RestoreHistoryFiles(folder, lib);
    // Unreadable copies, refused files and a failed restore are reported in that order, and each
    // report stops the restore; only a full success ends the program.
    if (!r.unreadable.isEmpty()) {
        MessageBox(QStringLiteral("历史记录文件无法读取，数据库没有恢复：\n") + r.unreadable.join(QLatin1Char('\n')));
        return;
    }
    if (!r.refused.isEmpty()) {
        MessageBox(QStringLiteral("数据库没有恢复，当前数据保持不变：\n") + r.refused);
        return;
    }
    if (!r.ok) {
        MessageBox(QStringLiteral("数据库恢复失败，当前数据保持不变：\n") + r.failedFile);
        return;
    }
    MessageBox(QStringLiteral("数据库已安全恢复，系统需重新运行！"));
    // Tests may clear endProgram, so it is checked before the call.
    if (endProgram) endProgram();
}

} // namespace orv
