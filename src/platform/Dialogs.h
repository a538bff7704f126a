#pragma once
// The message box, input box and the other platform seams (screen height, today, modal runs,
// opening a document). Tests install a scripted UiService that answers from a queue.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace orv {

inline const QString kDefaultCaption = QStringLiteral("信息：");

enum class Buttons { Ok, OkCancel };

class UiService {
public:
    virtual ~UiService() = default;
    // 0 for OK, 1 for Cancel.
    virtual int messageBox(const QString &text, const QString &caption, Buttons buttons);
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &initial);
    virtual int screenHeight();
    virtual QDate today();
    // Runs a window modally (application-modal, own loop) until it closes.
    virtual void runModal(QWidget *window);
    virtual bool openDocument(const QString &path);
    // Save-file dialog; "" when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter);
};

UiService &Ui();
// Installs a service (tests); pass nullptr to restore the real one. Not owned.
void SetUi(UiService *service);

int MessageBox(const QString &text, const QString &caption = kDefaultCaption, Buttons buttons = Buttons::Ok);
inline int AskOkCancel(const QString &text, const QString &caption = kDefaultCaption)
{
    return MessageBox(text, caption, Buttons::OkCancel);
}
std::optional<QString> InputBox(const QString &prompt, const QString &initial = QString());
int ScreenHeight();
QDate Today();
void RunModal(QWidget *window);

// Scripted double for tests: records every text shown, answers from queues.
class ScriptedUi : public UiService {
public:
    QStringList messages;                        // every message-box text, in order
    QStringList captions;
    QList<int> answers;                          // message-box answers; default 0 (OK)
    QList<std::optional<QString>> inputs;        // input-box answers; default cancel
    QStringList prompts;
    int height = 768;
    QDate date = QDate(2005, 3, 15);
    // Called inside a modal run with the window; the window is closed afterwards if still open.
    std::function<void(QWidget *)> onModal;
    QStringList openedDocuments;
    QStringList saveNames;                       // save dialog answers; default cancel

    int messageBox(const QString &text, const QString &caption, Buttons buttons) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &initial) override;
    int screenHeight() override { return height; }
    QDate today() override { return date; }
    void runModal(QWidget *window) override;
    bool openDocument(const QString &path) override { openedDocuments << path; return true; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override;
};

// Installs a ScriptedUi for the lifetime of the guard.
class ScopedScriptedUi {
public:
    ScopedScriptedUi() { SetUi(&ui); }
    ~ScopedScriptedUi() { SetUi(nullptr); }
    ScriptedUi ui;
    ScriptedUi *operator->() { return &ui; }
};

} // namespace orv
