#include "core/windows/LoginWindow.h"

#include "core/state/Columns.h"
#include "core/state/Globals.h"
#include "core/windows/MainWindow.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/EntryLimit.h"
#include "platform/store/Files.h"
#include "platform/ui/Keys.h"
#include "platform/store/Password.h"
#include "platform/ui/PasswordBox.h"
#include "platform/store/RecordCursor.h"
#include "platform/store/Text.h"
#include "ui_LoginWindow.h"

#include <QCompleter>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <utility>

namespace orv {

namespace {
const QString kModes[] = {QStringLiteral("本地仓库"), QStringLiteral("范例演示"), QStringLiteral("网络主机")};
const QString kRightsFile = QStringLiteral("lib\\用户权限.edb");
constexpr int kPasswordBytes = 8;
} // namespace

LoginWindow::LoginWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), mainWindowRunner(RunMainWindow), ui_(std::make_unique<Ui::LoginWindow>())
{
    ui_->setupUi(this);
    setFixedSize(360, 240);
    move(50, 50);
    passwords_ = new DataSource(this);
    passwords_->setObjectName(QStringLiteral("密码库"));
    ui_->组合框2->setCurrentIndex(0);
    MakePasswordBox(ui_->编辑框2);
    ui_->编辑框2->setText(QStringLiteral("********"));
    ui_->标签1->setText(ReadIni(QStringLiteral("login"), QStringLiteral("hint")));

    // The name box offers the users whose names begin with the typed text, exactly as typed, in
    // a list to pick from; it never puts another name in the box, nor matches a name in another case.
    if (QCompleter *offer = ui_->组合框1->completer()) {
        offer->setCompletionMode(QCompleter::PopupCompletion);
        offer->setCaseSensitivity(Qt::CaseSensitive);
    }
    connect(ui_->组合框2, &QComboBox::activated, this, [this] { ChooseWarehouseMode(); });
    LimitEntryBytes(ui_->编辑框2, kPasswordBytes);
    ui_->编辑框2->installEventFilter(this);

    RestoreLoginSettings();
    // With a mode applied the password is what is left to type: it replaces the stars.
    if (passwords_->isBound()) {
        ui_->编辑框2->setFocus();
        ui_->编辑框2->selectAll();
    }
}

LoginWindow::~LoginWindow() = default;

bool LoginWindow::eventFilter(QObject *watched, QEvent *event)
{
    QLineEdit *password = ui_->编辑框2;
    if (watched != password) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        CheckLogin(KeyCode(static_cast<QKeyEvent *>(event)));
        break;
    case QEvent::FocusIn:
        // Coming to the box selects its whole text: typing replaces the stars, one Backspace clears them.
        password->selectAll();
        focusByClick_ = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
        break;
    case QEvent::FocusOut:
        focusByClick_ = false;
        break;
    case QEvent::MouseButtonPress:
        // The click that brought the focus keeps the selection (the box would put the cursor there).
        if (std::exchange(focusByClick_, false)) return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::RestoreLoginSettings()
{
    const QString user = ReadIni(QStringLiteral("username"), QStringLiteral("name"));
    ui_->组合框1->setEditText(user);
    ui_->组合框2->setEditText(ReadIni(QStringLiteral("libname"), QStringLiteral("name")));
    for (int i = 0; i < 3; ++i) {
        if (ui_->组合框2->currentText() != kModes[i]) continue;
        ui_->组合框2->setCurrentIndex(i);
        ChooseWarehouseMode();
        ui_->组合框1->setEditText(user);
        break;
    }
}

void LoginWindow::FillUserList()
{
    ui_->组合框1->clear();
    QStringList names;
    // A row without a name (as 增加用户 leaves it) is no user until it is named.
    for (int r = 1; r <= passwords_->rowCount(); ++r)
        if (const QString name = passwords_->cell(r, RightsCol::userName); !name.isEmpty()) names << name;
    ui_->组合框1->addItems(names);
}

void LoginWindow::ChooseWarehouseMode()
{
    Globals &g = G();
    switch (ui_->组合框2->currentIndex()) {
    case 0:
        g.session.dataFolder.clear();
        passwords_->bind(kRightsFile);
        FillUserList();
        break;
    case 1:
        g.session.dataFolder = QStringLiteral("lib\\");
        passwords_->bind(QStringLiteral("lib\\") + kRightsFile);
        FillUserList();
        break;
    case 2: {
        RecordCursor local;
        QString host;
        if (local.open(QStringLiteral("lib\\设置文件.edb"))) {
            local.go(1);
            host = local.field(3);
            local.close();
        }
        // The host becomes part of a path: only a host name or address may stand there.
        const QString candidate = QStringLiteral("\\\\") + host + QStringLiteral("\\orvane\\");
        const QString native = IsValidHostName(host) ? NativePath(candidate + kRightsFile) : QString();
        if (!native.isEmpty() && QFileInfo(native).isFile()) {
            MessageBox(QStringLiteral("服务器连接成功,可以正常使用!"));
            g.session.dataFolder = candidate;
            passwords_->bind(candidate + kRightsFile);
            FillUserList();
        } else {
            MessageBox(QStringLiteral("连接未成功!"));
            ui_->组合框2->setCurrentIndex(-1);
            ui_->组合框2->setEditText(QString());
        }
        break;
    }
    default:
        break;
    }
}

void LoginWindow::CheckLogin(int keyCode)
{
    if (keyCode != kKeyEnter) return;
    const QString name = ui_->组合框1->currentText();
    const QString typed = ui_->编辑框2->text();
    int row = 0;
    for (const KeyRow &r : name.isEmpty() ? QVector<KeyRow>() : passwords_->rowsWhere(RightsCol::userName, name)) {
        if (VerifyPassword(typed, r.cell(RightsCol::password))) {
            row = r.row();
            break;
        }
    }
    if (!row) {
        MessageBox(QStringLiteral("用户名错或密码不正确"));
        return;
    }
    // A clear-text value from an older installation is replaced by its protected form.
    if (!IsProtectedPassword(passwords_->cell(row, RightsCol::password))) {
        const QString hashed = HashPassword(typed);
        if (!hashed.isEmpty()) passwords_->setCell(row, RightsCol::password, hashed);
        RecordStore::CommitAll();
    }
    SaveLoginSettings();
    LoadUserRights(row);
    G().session.currentUser.userName = name;
    close();
    const int height = ScreenHeight();
    if (height >= 600 && mainWindowRunner) mainWindowRunner(height == 600);
}

void LoginWindow::SaveLoginSettings()
{
    WriteIni(QStringLiteral("username"), QStringLiteral("name"), ui_->组合框1->currentText());
    WriteIni(QStringLiteral("libname"), QStringLiteral("name"), ui_->组合框2->currentText());
}

void LoginWindow::LoadUserRights(int row)
{
    UserRecord &u = G().session.currentUser;
    const QString name = u.userName;
    u = UserRecord();
    u.userName = name;
    RecordCursor file;
    if (!file.open(G().session.dataFolder + kRightsFile)) return;
    if (file.go(row)) {
        int *rights[] = {&u.settingsRight, &u.itemRight, &u.settlementRight, &u.stockInRight, &u.stockOutRight,
                         &u.stocktakingRight, &u.workshopRight, &u.inspectionRight, &u.queryRight,
                         &u.statisticsRight, &u.confidentialRight, &u.customerRight, &u.priceRight, &u.orderRight};
        for (int i = 0; i < 14; ++i) *rights[i] = file.fieldIsTrue(i + 3) ? 1 : 0;
    }
    file.close();
}

} // namespace orv
