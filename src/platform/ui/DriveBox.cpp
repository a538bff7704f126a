/*
 * Two pickers for browsing folders. DriveBox lists the mounted volumes and stores each root path
 * as item data. DirectoryBox lists the subfolders of one path, headed by that path and, below a
 * root, a parent entry; each item keeps its absolute path in Qt::UserRole. setDriveOf and setPath
 * raise none of the boxes' own signals.
 */
#include "platform/ui/DriveBox.h"

#include <QApplication>
#include <QDir>
#include <QStorageInfo>
#include <QStyle>

namespace orv {

DriveBox::DriveBox(QWidget *parent) : QComboBox(parent)
{
    refresh();
    // activated fires only on the user's choice, not on program index changes, so refresh and
    // setDriveOf never emit drivePicked.
    connect(this, &QComboBox::activated, this, [this](int i) { emit drivePicked(itemData(i).toString()); });
}

void DriveBox::refresh()
{
    // The current root is kept across the rebuild and selected again if that volume is still
    // mounted. The blocker silences the combo's index signals while it is cleared and filled.
    const QString keep = drive();
    const QSignalBlocker block(this);
    clear();
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        // Volumes that are invalid or not ready, such as an empty drive, are left out.
        if (!v.isValid() || !v.isReady()) continue;
        const QString root = v.rootPath();
        // Shows a label like "D:/  [Data]" when the volume's name differs from its root.
        const QString name = v.displayName() == root ? root : QStringLiteral("%1  [%2]").arg(root, v.displayName());
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), name, root);
    }
    const int i = findData(keep);
    if (i >= 0) setCurrentIndex(i);
}

void DriveBox::setDriveOf(const QString &path)
{
    const QString root = QStorageInfo(path).rootPath();
    const QSignalBlocker block(this);
    int i = findData(root);
    // A path on a volume missing from the list adds that root as a new item. An empty root adds
    // nothing and leaves the selection as it was.
    if (i < 0 && !root.isEmpty()) {
        addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), root, root);
        i = count() - 1;
    }
    if (i >= 0) setCurrentIndex(i);
}

DirectoryBox::DirectoryBox(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemActivated, this, &DirectoryBox::open);
    connect(this, &QListWidget::itemPressed, this, [this](QListWidgetItem *item) {
        // Only a press with the left button down reports the folder.
        if (item && QApplication::mouseButtons() & Qt::LeftButton) emit folderPressed(item->data(Qt::UserRole).toString());
    });
    setPath(QDir::currentPath());
}

void DirectoryBox::setPath(const QString &path)
{
    // Relative paths resolve against the current directory and ".." segments are folded, so
    // /a/b/../c becomes /a/c.
    path_ = QDir::cleanPath(QDir(path).absolutePath());
    refresh();
}

void DirectoryBox::refresh()
{
    clear();
    const QDir dir(path_);
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    // The open folder heads the list.
    auto *here = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirOpenIcon), QDir::toNativeSeparators(path_), this);
    here->setData(Qt::UserRole, path_);
    here->setToolTip(here->text());
    // A root folder gets no parent entry.
    if (!dir.isRoot()) {
        auto *up = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogToParent), QStringLiteral(".."), this);
        up->setData(Qt::UserRole, QDir::cleanPath(dir.absoluteFilePath(QStringLiteral(".."))));
        up->setToolTip(QStringLiteral("上一级目录"));
    }
    // Only subfolders are listed, sorted by name ignoring case; files and the . and .. entries are
    // left out.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(icon, name, this);
        item->setData(Qt::UserRole, dir.absoluteFilePath(name));
    }
}

void DirectoryBox::open(QListWidgetItem *item)
{
    if (!item) return;
    // Opening the head entry reloads the same folder; opening ".." goes up one level.
    setPath(item->data(Qt::UserRole).toString());
    emit folderOpened(path_);
}

} // namespace orv
