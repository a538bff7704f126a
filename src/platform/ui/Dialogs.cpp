#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace orv {

namespace {
UiService &RealUi()
{
    static UiService real;
    return real;
}
UiService *g_ui = nullptr;

// Runs until the window is hidden or destroyed.
void ModalLoop(QWidget *window)
{
    QPointer<QWidget> w(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    QEventLoop loop;
    while (w && w->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
}
} // namespace

UiService &Ui() { return g_ui ? *g_ui : RealUi(); }
void SetUi(UiService *service)
{
    g_ui = service;
    SetPrompts(&Ui());
}

int UiService::messageBox(const QString &text, const QString &caption, Buttons buttons)
{
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    QPushButton *cancel = nullptr;
    if (buttons == Buttons::OkCancel) cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    return (cancel && box.clickedButton() != ok) ? 1 : 0;
}

std::optional<QString> UiService::inputBox(const QString &prompt, const QString &initial)
{
    QInputDialog dlg(QApplication::activeWindow());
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
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.textValue();
}

int UiService::screenHeight()
{
    const QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

void UiService::runModal(QWidget *window) { ModalLoop(window); }

bool UiService::openDocument(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QString UiService::saveFileName(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter)
{
    QFileDialog dlg(parent, caption, startPath, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().first();
}

int ScreenHeight() { return Ui().screenHeight(); }
void RunModal(QWidget *window) { Ui().runModal(window); }

void ScriptedUi::runModal(QWidget *window)
{
    QPointer<QWidget> w(window);
    window->show();
    QCoreApplication::processEvents();
    if (onModal) onModal(window);
    if (w && w->isVisible()) w->close();
    QCoreApplication::processEvents();
}

QString ScriptedUi::saveFileName(QWidget *, const QString &, const QString &, const QString &)
{
    return saveNames.isEmpty() ? QString() : saveNames.takeFirst();
}

} // namespace orv
