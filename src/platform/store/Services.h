#pragma once
// The prompts bookkeeping may raise (message box, input box) and today's date, behind one
// service: the ui layer installs the real dialogs, tests a scripted double. No widgets here.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orv {

inline const QString kDefaultCaption = QStringLiteral("信息：");

enum class Buttons { Ok, OkCancel };

class PromptService {
public:
    virtual ~PromptService() = default;
    // 0 for OK, 1 for Cancel. Without a user interface installed the text goes to stderr and
    // a question is answered Cancel.
    virtual int messageBox(const QString &text, const QString &caption, Buttons buttons);
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString &prompt, const QString &initial);
    virtual QDate today();
};

PromptService &Prompts();
// Installs a service; nullptr restores the plain one. Not owned.
void SetPrompts(PromptService *service);

int MessageBox(const QString &text, const QString &caption = kDefaultCaption, Buttons buttons = Buttons::Ok);
inline int AskOkCancel(const QString &text, const QString &caption = kDefaultCaption)
{
    return MessageBox(text, caption, Buttons::OkCancel);
}
std::optional<QString> InputBox(const QString &prompt, const QString &initial = QString());
QDate Today();

// Scripted double for tests: records every text shown, answers from queues.
template <typename Base>
class Scripted : public Base {
public:
    QStringList messages;                        // every message-box text, in order
    QStringList captions;
    QList<int> answers;                          // message-box answers; default 0 (OK)
    QList<std::optional<QString>> inputs;        // input-box answers; default cancel
    QStringList prompts;
    QDate date = QDate(2005, 3, 15);

    int messageBox(const QString &text, const QString &caption, Buttons buttons) override
    {
        messages << text;
        captions << caption;
        if (buttons == Buttons::Ok) return 0;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &) override
    {
        prompts << prompt;
        return inputs.isEmpty() ? std::nullopt : inputs.takeFirst();
    }
    QDate today() override { return date; }
};

using ScriptedPrompts = Scripted<PromptService>;

// Installs a ScriptedPrompts for the lifetime of the guard (bookkeeping tests without a GUI).
class ScopedScriptedPrompts {
public:
    ScopedScriptedPrompts() { SetPrompts(&ui); }
    ~ScopedScriptedPrompts() { SetPrompts(nullptr); }
    ScriptedPrompts ui;
    ScriptedPrompts *operator->() { return &ui; }
};

} // namespace orv
