/*
 * Routes message boxes, input boxes and today's date through one PromptService: the one SetPrompts
 * installed, else a static plain one. The plain service prints caption and text to stderr, answers
 * 0 for Ok and 1 for OkCancel, gives no input and returns the system date. The free functions look
 * the service up at every call.
 */
#include "platform/store/Services.h"

#include <cstdio>

namespace orv {

namespace {
PromptService &plainPrompts()
{
    static PromptService plain;
    return plain;
}
PromptService *g_prompts = nullptr;
} // namespace

int PromptService::messageBox(const QString &text, const QString &caption, Buttons buttons)
{
    std::fprintf(stderr, "%s %s\n", qPrintable(caption), qPrintable(text));
    return buttons == Buttons::Ok ? 0 : 1;
}

std::optional<QString> PromptService::inputBox(const QString &, const QString &) { return std::nullopt; }

QDate PromptService::today() { return QDate::currentDate(); }

PromptService &Prompts() { return g_prompts ? *g_prompts : plainPrompts(); }
void SetPrompts(PromptService *service) { g_prompts = service; }

int MessageBox(const QString &text, const QString &caption, Buttons buttons)
{
    return Prompts().messageBox(text, caption, buttons);
}
std::optional<QString> InputBox(const QString &prompt, const QString &initial) { return Prompts().inputBox(prompt, initial); }
QDate Today() { return Prompts().today(); }

} // namespace orv
