#pragma once
// 帮助文档: the help page beside its topic tree; a topic scrolls the page to its anchor.
#include <QWidget>
#include <memory>

namespace Ui { class HelpWindow; }

namespace orv {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override;

    Ui::HelpWindow *ui() const { return ui_.get(); }
    // The address last given to the browser: the page, "#" and the anchor for a topic.
    QString documentAddress() const { return address_; }
    // Anchor of a tree item (pre-order number); "" for the root and the group items.
    static QString AnchorOf(int item);
    void ShowTopic(int item);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void SetAddress(const QString &address);
    std::unique_ptr<Ui::HelpWindow> ui_;
    QString address_;
};

} // namespace orv
