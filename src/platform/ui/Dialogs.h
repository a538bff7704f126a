#pragma once
// The message box, input box and the other platform seams of the windows (screen height,
// modal runs, opening a document, the save dialog). Tests install a scripted UiService that answers from a queue.
#include "platform/store/Services.h"

#include <functional>

class QDialog;
class QWidget;

namespace orv {

class UiService : public PromptService {
public:
    int messageBox(const QString &text, const QString &caption, Buttons buttons) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &initial) override;
    virtual int screenHeight();
    // Runs a window modally (application-modal, own loop) until it closes.
    virtual void runModal(QWidget *window);
    virtual bool openDocument(const QString &path);
    // Save-file dialog; "" when cancelled. A name typed without an extension gets the filter's
    // first one before the dialog asks whether an existing file is replaced.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter);
};

UiService &Ui();
// Installs a service (tests), which also answers the prompts of the bookkeeping; pass nullptr
// to restore the real one. Not owned. The program calls SetUi(nullptr) once at start.
void SetUi(UiService *service);

int ScreenHeight();
// Runs a window modally; the window that was active before comes back to the front afterwards.
void RunModal(QWidget *window);

// The window that asks for a dialog: the active window, else the modal one in front. A dialog
// is its child and gives it back the front when it closes: on its own the window manager would
// activate the large layout's main window, which then covers the module window.
QWidget *AskingWindow();
// exec() of a dialog; the window it belongs to is raised and activated again afterwards.
int ExecDialog(QDialog &dialog);

// Shows the reading of whole record files that takes a while (RecordStore::SetLoadProgress) on
// the progress bar 进度条1 of the window the user works in, or, for a window without one, on a
// bar along its bottom while the reading lasts, once it has run afterMs; and keeps the windows
// painting while a look-up scans a file on another thread (RecordStore::SetKeepPainting). The
// program installs it once at start.
void ShowLoadsOnProgressBars(int afterMs = 300);

// The program speaks Simplified Chinese: the default locale (dates, numbers of Qt's own
// dialogs) and Qt's own translations.
void UseChineseLocale();

// Scripted double for tests: records every text shown, answers from queues.
class ScriptedUi : public Scripted<UiService> {
public:
    int height = 768;
    // Called inside a modal run with the window; the window is closed afterwards if still open.
    std::function<void(QWidget *)> onModal;
    QStringList openedDocuments;
    bool documentsOpen = true;                   // false: the desktop cannot open a document
    QStringList saveNames;                       // save dialog answers; default cancel

    int screenHeight() override { return height; }
    void runModal(QWidget *window) override;
    bool openDocument(const QString &path) override
    {
        openedDocuments << path;
        return documentsOpen;
    }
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
