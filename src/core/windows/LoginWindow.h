#pragma once
// The first window of every run: warehouse mode, user name and password.
#include "platform/store/DataSource.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class LoginWindow;
}

namespace orv {

class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(QWidget *parent = nullptr);
    ~LoginWindow() override;

    void RestoreLoginSettings();
    void ChooseWarehouseMode();
    void CheckLogin(int keyCode);
    void SaveLoginSettings();
    // Fills the fourteen rights of currentUser from row `row` of the chosen mode's user table.
    void LoadUserRights(int row);

    // 密码库: the user table of the chosen mode.
    DataSource *passwordSource() const { return passwords_; }
    // Runs the main window after a login (RunMainWindow; tests put their own here).
    std::function<void(bool smallLayout)> mainWindowRunner;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillUserList();

    std::unique_ptr<Ui::LoginWindow> ui_;
    DataSource *passwords_ = nullptr;
    bool focusByClick_ = false; // the password box's focus came with a press still to be delivered
};

} // namespace orv
