/*
 * Implements the Qt-backed UiService and the scripted test double's overrides. Ui() returns the
 * installed service, or else a real one created on first use. Dialogs take AskingWindow() as their
 * parent. ExecDialog and RunModal hand the front back to the window that asked, using g_front,
 * because the toolkit reports no active window until the window manager activates it again.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTranslator>
#include <QUrl>
#include <QWidget>

namespace orv {

namespace {
UiService &RealUi()
{
    static UiService real;
    return real;
}
// Set only through SetUi and not owned; null means the real service answers.
UiService *g_ui = nullptr;

// Runs until the window is hidden or destroyed.
void ModalLoop(QWidget *window)
{
    // The guard ends the loop if the window is deleted while it runs, instead of calling through a
    // dead pointer.
    QPointer<QWidget> w(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    // WaitForMoreEvents blocks until an event arrives, so the loop sleeps between checks instead
    // of spinning.
    QEventLoop loop;
    while (w && w->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}

// The save dialog's type and date columns in the program's language: the toolkit names a folder
// "Folder" untranslated and dates files in the system's locale, not the program's.
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            // Column 2 is the file model's type column and column 3 its date column; other cells
            // and roles pass through unchanged.
            if (index.column() == 2 && files->isDir(source)) return QStringLiteral("文件夹");
            if (index.column() == 3) return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The window last given the front back: until the window manager has activated it again, the
// toolkit knows no active window, and a dialog that follows at once still belongs to it.
QPointer<QWidget> g_front;

void BringToFront(QWidget *window)
{
    if (!window || !window->isVisible()) return;
    // Remembered before activating, because activation takes effect later; AskingWindow falls back
    // to it in the meantime.
    g_front = window;
    window->raise();
    window->activateWindow();
}
} // namespace

QWidget *AskingWindow()
{
    if (QWidget *w = QApplication::activeWindow()) return w;
    // Order of choice: the active window, then the last window given the front if still visible,
    // then the modal widget; nullptr when none of these exists.
    if (g_front && g_front->isVisible()) return g_front;
    return QApplication::activeModalWidget();
}

int ExecDialog(QDialog &dialog)
{
    // The owner is taken before exec(), while the asking window is still identifiable. The
    // QPointer turns an owner deleted during exec into null, which BringToFront ignores.
    const QPointer<QWidget> owner = dialog.parentWidget() ? dialog.parentWidget()->window() : AskingWindow();
    const int result = dialog.exec();
    BringToFront(owner);
    return result;
}

void UseChineseLocale()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    // The locale default is set on every call; the translator is installed at most once. Without
    // an application object nothing is loaded, so a later call can still install it. A translator
    // that fails to load or install is deleted.
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installed = QCoreApplication::installTranslator(qt);
    if (!installed) delete qt;
}

UiService &Ui() { return g_ui ? *g_ui : RealUi(); }
void SetUi(UiService *service)
{
    g_ui = service;
    // Prompts are re-pointed through Ui(), so SetUi(nullptr) also returns the bookkeeping prompts
    // to the real service.
    SetPrompts(&Ui());
}

int UiService::messageBox(const QString &text, const QString &caption, Buttons buttons)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, AskingWindow());
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = nullptr;
    if (buttons == Buttons::OkCancel) cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    ExecDialog(box);
    // Returns 1 only when a Cancel button exists and OK was not clicked, which includes closing
    // the box; an OK-only box always returns 0.
    return (cancel && box.clickedButton() != ok) ? 1 : 0;
}

std::optional<QString> UiService::inputBox(const QString &prompt, const QString &initial)
{
    QInputDialog dlg(AskingWindow());
    dlg.setWindowTitle(QStringLiteral("请输入："));
    dlg.setLabelText(prompt);
    // A long prompt wraps, so that the box and its buttons fit an 800 x 600 screen.
    if (auto *label = dlg.findChild<QLabel *>()) {
        label->setWordWrap(true);
        label->setFixedWidth(440);
    }
    dlg.setTextValue(initial);
    dlg.setOkButtonText(QStringLiteral("确认输入(&O)"));
    dlg.setCancelButtonText(QStringLiteral("取消(&C)"));
    if (ExecDialog(dlg) != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

int UiService::screenHeight()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    // Without a primary screen, a height of 768 is assumed.
    return s ? s->geometry().height() : 768;
}

void UiService::runModal(QWidget *window) { ModalLoop(window); }

bool UiService::openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QString UiService::saveFileName(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter)
{
    QFileDialog dlg(parent ? parent : AskingWindow(), caption, startPath, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setProxyModel(new ChineseFileColumns(&dlg));
    // The first *.ext in the filter becomes the default suffix: with "Excel (*.xls *.xlsx)", a
    // typed "report" is saved as report.xls.
    const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
    if (suffix.hasMatch()) dlg.setDefaultSuffix(suffix.captured(1));
    // A cancelled dialog or an empty selection gives an empty string.
    if (ExecDialog(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().first();
}

int ScreenHeight() { return Ui().screenHeight(); }

void RunModal(QWidget *window)
{
    // The caller is read before the window opens. If the modal window was itself the active one,
    // nothing is brought back.
    const QPointer<QWidget> caller = AskingWindow();
    Ui().runModal(window);
    if (caller != window) BringToFront(caller);
}

void ScriptedUi::runModal(QWidget *window)
{
    // The window is shown and its pending events are handled before onModal runs. The QPointer
    // covers onModal deleting the window, and a window still open is closed so a test never
    // blocks.
    QPointer<QWidget> w(window);
    window->show();
    QCoreApplication::processEvents();
    if (onModal) onModal(window);
    if (w && w->isVisible()) w->close();
    QCoreApplication::processEvents();
}

QString ScriptedUi::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    // Each call takes the next queued name; an empty queue answers as a cancel.
    return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
}

} // namespace orv
