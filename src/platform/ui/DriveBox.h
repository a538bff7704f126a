#pragma once
// Drive box and directory box: the mounted volumes and the folders of one of them.
#include <QComboBox>
#include <QListWidget>

namespace orv {

class DriveBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveBox(QWidget *parent = nullptr);
    // Lists the mounted volumes again (root paths).
    void refresh();
    QString drive() const { return currentData().toString(); }
    // Selects the volume holding path (no signal).
    void setDriveOf(const QString &path);

signals:
    // The user picked a volume; its root path.
    void drivePicked(const QString &root);
};

class DirectoryBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryBox(QWidget *parent = nullptr);
    QString path() const { return path_; }
    // Shows the folders of path (no signal).
    void setPath(const QString &path);
    // Lists the folders again (after one was created).
    void refresh();

signals:
    // The user opened a folder (double click or Enter); the box now shows it.
    void folderOpened(const QString &path);
    // The left mouse button went down on a folder of the list (the box still shows its folder).
    void folderPressed(const QString &path);

private:
    void open(QListWidgetItem *item);
    QString path_;
};

} // namespace orv
