#pragma once
// 帮助文档: the help page beside its topic tree; a topic scrolls the page to its anchor.
#include "core/frame/ModuleWindow.h"

#include <memory>

namespace Ui { class HelpWindow; }

namespace orv {

class HelpWindow : public ModuleWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    // The address last given to the browser: the page, "#" and the anchor for a topic.
    QString documentAddress() const { return address_; }
    // Anchor of a tree item (pre-order number); "" for the root and the group items.
    static QString AnchorOf(int item);
    void ShowTopic(int item);

private:
    void SetAddress(const QString &address);
    std::unique_ptr<Ui::HelpWindow> ui_;
    QString address_;
};

} // namespace orv
