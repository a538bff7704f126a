/*
 * Drives the login window through its widgets and checks what each attempt leaves behind: messages
 * shown, main-window runs, the session's current user and rights, remembered INI values and stored
 * passwords. Each case first builds an Installed, which copies one prepared installation into a
 * temporary folder, makes that folder current, routes dialogs to a ScriptedUi and resets globals;
 * its destructor commits record stores and undoes all of that. Because it is declared first, it
 * outlives every Login in the case. Login wraps a LoginWindow, finds its boxes by object name and
 * swaps mainWindowRunner so a successful login is recorded instead of shown. The last cases go
 * through StartUp instead and answer each modal window from ScriptedUi::onModal.
 */
#include "core/state/DataFiles.h"
#include "core/state/Globals.h"
#include "core/state/Installation.h"
#include "core/windows/LoginWindow.h"
#include "core/windows/MainWindow.h"
#include "core/frame/Modules.h"
#include "core/state/Schema.h"
#include "core/windows/StartUp.h"
#include "platform/ui/Dialogs.h"
#include "platform/store/Files.h"
#include "platform/store/Password.h"
#include "platform/store/RecordStore.h"
#include "support/Fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace orv;

namespace {
// Recursively copies the files and subfolders of from into to, creating to first. Copy failures
// are not reported, and QFile::copy does not overwrite a file that already exists.
void CopyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // NoDotAndDotDot keeps the recursion from entering the folder itself or its parent.
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir()) CopyTree(fi.filePath(), to + QLatin1Char('/') + fi.fileName());
        else QFile::copy(fi.filePath(), to + QLatin1Char('/') + fi.fileName());
    }
}

// One fresh installation made per run, copied for every case.
QString InstallationTemplate()
{
    // Function-local statics: the folder and the installation are made once, on the first call,
    // and live until the program ends, so every case copies the same untouched template.
    static QTemporaryDir dir;
    static const bool made = CreateInstallation(dir.path(), test::InstallSourceDir());
    // An empty string when CreateInstallation reported failure.
    return made ? dir.path() : QString();
}

// A program folder with a fresh installation (admin with an empty password, demonstration data).
class Installed {
public:
    // The copy goes into dir_ before the current directory moves there, so relative paths the
    // window uses, such as lib\\用户权限.edb, resolve inside this case's copy. The globals are reset
    // last so nothing from an earlier case carries over.
    Installed()
    {
        // Kept so the destructor can return to the folder the run started in.
        previous_ = QDir::currentPath();
        CopyTree(InstallationTemplate(), dir_.path());
        QDir::setCurrent(dir_.path());
        SetUi(&ui);
        ResetGlobals();
    }
    // Commits pending record-store changes while the copy is still current, then clears the
    // globals and the UI hook and restores the previous folder. dir_ is destroyed after this body,
    // which removes the copy with its contents.
    ~Installed()
    {
        RecordStore::CommitAll();
        ResetGlobals();
        SetUi(nullptr);
        QDir::setCurrent(previous_);
    }
    // Absolute path of rel inside this case's copy, whatever the current directory is.
    QString path(const QString &rel) const { return QDir(dir_.path()).filePath(rel); }
    // Appends a user to a 用户权限 file; rights lists the columns (3..16) that hold yes.
    void addUser(const QString &file, const QString &name, const QString &stored, const QList<int> &rights = {})
    {
        // Each call opens the table, appends one row after the existing ones and commits. Rows
        // therefore follow the call order: with admin in row 1, the fourth addUser in attempts
        // lands in row 5.
        auto t = RecordStore::Open(path(file));
        const int r = t->appendRows(1);
        t->setCell(r, 1, name);
        t->setCell(r, 2, stored);
        // Every right column from 3 to 16 is written, 1 for the listed ones and 0 for the rest.
        // For example, rights {15} writes fourteen cells with only column 15 set to 1.
        for (int c = 3; c <= 16; ++c) t->setCell(r, c, rights.contains(c) ? QStringLiteral("1") : QStringLiteral("0"));
        t->commit();
    }
    // Column 2 of the given row as it now stands in the file; used to see how a login rewrote a
    // stored password.
    QString storedPassword(const QString &file, int row) const
    {
        auto t = RecordStore::Open(path(file));
        return t->cell(row, 2);
    }
    // Writes host into row 1, column 3 of the settings file; networkMode shows the network choice
    // reading it to build the data folder.
    void setHost(const QString &host)
    {
        auto t = RecordStore::Open(path(QStringLiteral("lib/设置文件.edb")));
        t->setCell(1, 3, host);
        t->commit();
    }
    // Public so cases can read messages and set height and onModal; SetUi points the program's
    // dialogs at it.
    ScriptedUi ui;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A login window whose main-window run is recorded instead of opened.
struct Login {
    LoginWindow w;
    QList<bool> runs; // smallLayout of each main-window run
    // The window passes its smallLayout flag to the runner, so runs gets one bool per successful
    // login and stays empty after a refusal.
    Login() { w.mainWindowRunner = [this](bool small) { runs << small; }; }
    // The boxes are looked up by object name on each call; findChild returns null if no child
    // carries that name.
    QComboBox *mode() { return w.findChild<QComboBox *>(QStringLiteral("组合框2")); }
    QComboBox *user() { return w.findChild<QComboBox *>(QStringLiteral("组合框1")); }
    QLineEdit *password() { return w.findChild<QLineEdit *>(QStringLiteral("编辑框2")); }
    QLabel *hint() { return w.findChild<QLabel *>(QStringLiteral("标签1")); }
    // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction.
    // Emitting it by hand runs the window's mode handling as a real pick would.
    void choose(int index)
    {
        mode()->setCurrentIndex(index);
        emit mode()->activated(index);
    }
    // The name set by setEditText is used exactly as given. Return in the password box is what
    // starts the check.
    void enter(const QString &name, const QString &typed)
    {
        user()->setEditText(name);
        password()->setText(typed);
        QTest::keyClick(password(), Qt::Key_Return);
    }
    // Item texts of the name box in order. Duplicates stay, as attempts shows with two rows of the
    // same name.
    QStringList users()
    {
        QStringList out;
        for (int i = 0; i < user()->count(); ++i) out << user()->itemText(i);
        return out;
    }
};

// The single refusal message; every refused attempt expects exactly this one entry in ui.messages.
const QString kWrong = QStringLiteral("用户名错或密码不正确");
// Relative path of the local user-rights table inside the installation.
const QString kRights = QStringLiteral("lib/用户权限.edb");
} // namespace

class TstLogin : public QObject {
    Q_OBJECT
private slots:
    // Both remembered values are cleared first, so the window starts with no mode and no user
    // whatever the installation remembers.
    void windowAtOpen()
    {
        Installed in;
        WriteIni(QStringLiteral("username"), QStringLiteral("name"), QString());
        WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QString());
        Login l;
        QCOMPARE(l.w.windowTitle(), QStringLiteral("软件登陆"));
        QCOMPARE(l.w.size(), QSize(360, 240));
        QCOMPARE(l.w.pos(), QPoint(50, 50));
        // The box starts with eight placeholder stars, masked as a password.
        QCOMPARE(l.password()->text(), QStringLiteral("********"));
        QCOMPARE(l.password()->echoMode(), QLineEdit::Password);
        // A three-character text displays three stars, so the mask follows the text length; the
        // start text is then put back.
        l.password()->setText(QStringLiteral("ab1"));
        QCOMPARE(l.password()->displayText(), QStringLiteral("***"));
        l.password()->setText(QStringLiteral("********"));
        QStringList modes;
        for (int i = 0; i < l.mode()->count(); ++i) modes << l.mode()->itemText(i);
        QCOMPARE(modes, QStringList({"本地仓库", "范例演示", "网络主机"}));
        QCOMPARE(l.hint()->text(), ReadIni(QStringLiteral("login"), QStringLiteral("hint")));
        QVERIFY(!l.hint()->text().isEmpty());
        for (const char *caption : {"帐套", "用户名", "密码"}) {
            bool found = false;
            // Captions are searched across all labels rather than tied to one, so only their
            // presence is checked.
            for (QLabel *label : l.w.findChildren<QLabel *>()) found = found || label->text() == QString::fromUtf8(caption);
            QVERIFY2(found, caption);
        }
        // No remembered mode: no user table, every attempt refused.
        QVERIFY(!l.w.passwordSource()->isBound());
        // With no table bound the name box is empty, and even admin with an empty password gets
        // kWrong and no run.
        QCOMPARE(l.user()->count(), 0);
        l.enter(QStringLiteral("admin"), QString());
        QCOMPARE(in.ui.messages, QStringList({kWrong}));
        QVERIFY(l.runs.isEmpty());
    }

    // Using the installation's own remembered values, showing the window picks local mode, binds
    // the local table, fills in admin, focuses the password box and selects its stars.
    void freshInstallationOpensReadyForTheAdmin()
    {
        Installed in;
        Login l;
        l.w.show();
        QVERIFY(QTest::qWaitForWindowActive(&l.w));
        QCOMPARE(l.mode()->currentText(), QStringLiteral("本地仓库"));
        // fileName is the window's relative path with backslash separators, not the copy's
        // absolute path.
        QCOMPARE(l.w.passwordSource()->fileName(), QStringLiteral("lib\\用户权限.edb"));
        QCOMPARE(l.user()->currentText(), QStringLiteral("admin"));
        QCOMPARE(QApplication::focusWidget(), l.password());
        QCOMPARE(l.password()->selectedText(), QStringLiteral("********"));
        QTest::keyClick(l.password(), Qt::Key_Backspace); // the stars go in one key
        QTest::keyClick(l.password(), Qt::Key_Return);
        QVERIFY(in.ui.messages.isEmpty());
        QCOMPARE(l.runs.size(), 1);
    }

    // The main window opens on the small files; the movement files wait for their first use.
    void mainWindowOpensWithoutTheMovementFiles()
    {
        Installed in;
        Login l;
        // The real runner is used, so the main window runs modally and reaches onModal. The checks
        // run inside that callback, while the main window is up.
        l.w.mainWindowRunner = RunMainWindow;
        QStringList loaded;
        int stockInRows = -1;
        in.ui.onModal = [&](QWidget *m) {
            QVERIFY(qobject_cast<MainWindowBase *>(m));
            m->show();
            QVERIFY(QTest::qWaitForWindowExposed(m));
            // Events queued by showing the window are handled before the shared sources are
            // sampled.
            QCoreApplication::processEvents();
            // Shared sources 1 to 20 are walked and only the loaded ones are recorded by name, so
            // the expected list names exactly the files loaded when the window opens.
            for (int n = 1; n <= 20; ++n)
                if ((*SharedSourceGlobal(n))->isLoaded()) loaded << SharedFileName(n);
            stockInRows = G().data.stockInSource->rowCount();
        };
        l.enter(QStringLiteral("admin"), QString());
        QCOMPARE(loaded, QStringList({"供应商", "库存库", "车间库", "用户库", "分类", "产地", "设置文件", "系列", "用户权限",
                                      "单位库", "批号库"}));
        // The row count read through the global stock-in source must equal that of the file opened
        // directly.
        QCOMPARE(stockInRows, RecordStore::Open(in.path(QStringLiteral("lib/入库记录.edb")))->rowCount());
        QVERIFY(in.ui.messages.isEmpty());
    }

    void passwordBoxSelectsOnFocus_data()
    {
        QTest::addColumn<bool>("click"); // else Tab from the user name
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("click, typing replaces the stars") << true << "1234" << "1234";
        // A typed value of a single backspace character stands for one Backspace key press.
        QTest::newRow("click, one Backspace clears") << true << "\b" << "";
        QTest::newRow("Tab, typing replaces the stars") << false << "1234" << "1234";
        QTest::newRow("Tab, one Backspace clears") << false << "\b" << "";
    }

    // Coming to the password box by a click or Tab selects the stars, so that they go at once.
    void passwordBoxSelectsOnFocus()
    {
        QFETCH(bool, click);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        Installed in;
        Login l;
        l.w.show();
        QVERIFY(QTest::qWaitForWindowActive(&l.w));
        QCOMPARE(l.hint()->text(), ReadIni(QStringLiteral("login"), QStringLiteral("hint")));
        QVERIFY2(l.hint()->text().contains(QStringLiteral("admin")), qPrintable(l.hint()->text()));
        // Focus goes to the name box first, so the click or Tab is a real focus change into the
        // password box.
        l.user()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), l.user());
        QCOMPARE(l.password()->text(), QStringLiteral("********"));
        // The click lands near the right end of the box, where a plain click would only place the
        // cursor; the selection must still cover all the stars.
        if (click) QTest::mouseClick(l.password(), Qt::LeftButton, {}, QPoint(l.password()->width() - 4, l.password()->height() / 2));
        else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), l.password());
        QCOMPARE(l.password()->selectedText(), QStringLiteral("********"));
        // Backspace is sent as a key, because keyClicks would send it as a typed character.
        if (typed == "\b") QTest::keyClick(l.password(), Qt::Key_Backspace);
        else QTest::keyClicks(l.password(), typed);
        QCOMPARE(l.password()->text(), left);
        // A further click in the box places the cursor as usual.
        QTest::mouseClick(l.password(), Qt::LeftButton);
        QVERIFY(!l.password()->hasSelectedText());
        QVERIFY(l.runs.isEmpty());
    }

    void localAdminLogsIn()
    {
        Installed in;
        Login l;
        l.choose(0);
        QCOMPARE(l.w.passwordSource()->fileName(), QStringLiteral("lib\\用户权限.edb"));
        QCOMPARE(l.users(), QStringList({"admin"}));
        l.enter(QStringLiteral("admin"), QString());
        QVERIFY(in.ui.messages.isEmpty());
        // A single run with false, the large layout, at the fixture's default screen height.
        QCOMPARE(l.runs, QList<bool>({false}));
        QVERIFY(!l.w.isVisible());
        const UserRecord &u = G().session.currentUser;
        QCOMPARE(u.userName, QStringLiteral("admin"));
        // The fourteen right fields sum to 14, which is the total when each of them holds 1.
        QCOMPARE(u.settingsRight + u.statisticsRight + u.queryRight + u.inspectionRight + u.settlementRight
                     + u.stocktakingRight + u.workshopRight + u.stockOutRight + u.stockInRight + u.itemRight
                     + u.customerRight + u.confidentialRight + u.priceRight + u.orderRight,
                 14);
        // A successful login remembers both the user name and the mode text in the INI file.
        QCOMPARE(ReadIni(QStringLiteral("username"), QStringLiteral("name")), QStringLiteral("admin"));
        QCOMPARE(ReadIni(QStringLiteral("libname"), QStringLiteral("name")), QStringLiteral("本地仓库"));
        // Local mode leaves dataFolder empty; demonstration and network modes set it.
        QVERIFY(G().session.dataFolder.isEmpty());
    }

    void attempts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        // The test checks that exactly this column is set on the logged-in user, which shows which
        // table row matched.
        QTest::addColumn<int>("right"); // the one right column the matched row holds; 0: refused
        QTest::newRow("empty password") << "admin" << "" << 3;
        // The placeholder stars are compared as typed text, so they do not count as admin's empty
        // password.
        QTest::newRow("start text is a password") << "admin" << "********" << 0;
        // Two rows share a name. A password that fails the first row is still tried against the
        // second, so xyz reaches row 3.
        QTest::newRow("first of two same-name rows") << QStringLiteral("张三") << "abc" << 15;
        QTest::newRow("second row when its password matches") << QStringLiteral("张三") << "xyz" << 16;
        QTest::newRow("same name, no password") << QStringLiteral("张三") << "" << 0;
        QTest::newRow("name not trimmed") << QStringLiteral("张三 ") << "abc" << 0;
        QTest::newRow("name case-sensitive") << "ADMIN" << "" << 0;
        // 王五's stored hash is of the stars themselves, so typing the stars logs in.
        QTest::newRow("stars stored as a password") << QStringLiteral("王五") << "********" << 12;
        // 李四's password is stored as clear text, not hashed, and a matching entry still logs in.
        QTest::newRow("older clear text") << QStringLiteral("李四") << "old1" << 7;
        QTest::newRow("older clear text, wrong") << QStringLiteral("李四") << "old" << 0;
        QTest::newRow("unknown user") << QStringLiteral("赵六") << "" << 0;
        // The unnamed row added with right 9 is not matched by an empty name.
        QTest::newRow("row without a name") << "" << "" << 0;
    }
    void attempts()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(int, right);
        Installed in;
        {   // admin holds every right from the installation; give it one for this table.
            auto t = RecordStore::Open(in.path(kRights));
            // Only columns 4 to 16 are cleared. Column 3 stays set, so a match on admin's row
            // shows as right 3.
            for (int c = 4; c <= 16; ++c) t->setCell(1, c, QStringLiteral("0"));
            t->commit();
        }
        // Rows 2 to 6 are appended in this order; the later read of row 5 relies on it.
        in.addUser(kRights, QStringLiteral("张三"), HashPassword(QStringLiteral("abc")), {15});
        in.addUser(kRights, QStringLiteral("张三"), HashPassword(QStringLiteral("xyz")), {16});
        in.addUser(kRights, QStringLiteral("王五"), HashPassword(QStringLiteral("********")), {12});
        in.addUser(kRights, QStringLiteral("李四"), QStringLiteral("old1"), {7});
        in.addUser(kRights, QString(), QString(), {9}); // as 增加用户 leaves it, not named yet
        // The mode is remembered as local, so the window binds the local table as it is built,
        // with no choose call.
        WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("本地仓库"));
        Login l;
        // The unnamed row is left out of the name box, while both rows named 张三 stay.
        QCOMPARE(l.users(), QStringList({"admin", "张三", "张三", "王五", "李四"}));
        // Read before the attempt, so a refusal can be shown to leave the remembered user
        // untouched.
        const QString rememberedUser = ReadIni(QStringLiteral("username"), QStringLiteral("name"));
        l.enter(name, typed);
        if (!right) {
            QCOMPARE(in.ui.messages, QStringList({kWrong}));
            QVERIFY(l.runs.isEmpty());
            QCOMPARE(l.user()->currentText(), name); // boxes unchanged
            QCOMPARE(l.password()->text(), typed);
            QVERIFY(G().session.currentUser.userName.isEmpty());
            QCOMPARE(ReadIni(QStringLiteral("username"), QStringLiteral("name")), rememberedUser); // nothing saved
            return;
        }
        QVERIFY(in.ui.messages.isEmpty());
        QCOMPARE(l.runs.size(), 1);
        const UserRecord &u = G().session.currentUser;
        QCOMPARE(u.userName, name);
        const QList<int> held = {u.settingsRight, u.itemRight, u.settlementRight, u.stockInRight, u.stockOutRight,
                                 u.stocktakingRight, u.workshopRight, u.inspectionRight, u.queryRight,
                                 u.statisticsRight, u.confidentialRight, u.customerRight, u.priceRight, u.orderRight};
        // held follows the column order 3 to 16, so held[c - 3] is the field for column c. For
        // example, right 15 expects held[12], priceRight, to be 1 and all others 0.
        for (int c = 3; c <= 16; ++c) QCOMPARE(held[c - 3], c == right ? 1 : 0);
        // A clear-text password does not survive its first login.
        if (name == QStringLiteral("李四")) {
            // Row 5 is 李四: admin is row 1 and the four rows before it were appended in order.
            const QString stored = in.storedPassword(kRights, 5);
            // After the login the stored value is in protected form and still verifies against
            // what was typed.
            QVERIFY(IsProtectedPassword(stored));
            QVERIFY(VerifyPassword(typed, stored));
        }
    }

    // The name box offers the names that begin with what is typed; the name used is what the
    // box holds: the typed text, or a name picked from the offer.
    void nameAsTyped_data()
    {
        QTest::addColumn<QString>("typed"); // into the name box, key by key
        QTest::addColumn<int>("downs");     // Down presses in the offer, then Enter (0: none)
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name"); // the box's text at the login
        QTest::addColumn<bool>("loggedIn");
        // 'A' is a user name and also a prefix of 'admin'. Typing 'A' with A's password logs in as
        // A, not as admin.
        QTest::newRow("exact name, prefix of another") << "A" << 0 << "a1" << "A" << true;
        // With an empty password the typed 'A' is refused, so the box was not completed to
        // 'admin'.
        QTest::newRow("prefix is not the longer name") << "A" << 0 << "" << "A" << false;
        QTest::newRow("lower-case prefix") << "a" << 0 << "" << "a" << false;
        QTest::newRow("other case of a name") << "Admin" << 0 << "" << "Admin" << false;
        QTest::newRow("upper case of a name") << "ADMIN" << 0 << "" << "ADMIN" << false;
        QTest::newRow("typed whole") << "admin" << 0 << "" << "admin" << true;
        QTest::newRow("picked from the offer") << "ad" << 1 << "" << "admin" << true;
        // Only 'A' begins with 'A' when case is kept, so one Down picks A itself.
        QTest::newRow("picked, the only one offered") << "A" << 1 << "a1" << "A" << true;
    }
    void nameAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, downs);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(bool, loggedIn);
        Installed in;
        in.addUser(kRights, QStringLiteral("A"), HashPassword(QStringLiteral("a1")), {4});
        Login l;
        QCOMPARE(l.users(), QStringList({"admin", "A"}));
        l.w.show();
        QVERIFY(QTest::qWaitForWindowActive(&l.w));
        // Focus and clearing go to the combo box's line edit, where the typed keys drive the
        // offer.
        l.user()->lineEdit()->setFocus(Qt::MouseFocusReason);
        l.user()->lineEdit()->clear();
        // Keys go where the application sends them: to an open popup (the offer), else the focus.
        auto key = [](Qt::Key k) {
            QWidget *to = QApplication::activePopupWidget();
            QTest::keyClick(to ? to : QApplication::focusWidget(), k);
        };
        // Each character is sent on its own, to the popup when one is open, because the offer can
        // open after the first key and then takes the following keys.
        for (QChar c : typed) {
            QWidget *to = QApplication::activePopupWidget();
            QTest::keyClicks(to ? to : QApplication::focusWidget(), QString(c));
        }
        // Down moves through the offer, and Return takes the highlighted name into the box.
        for (int i = 0; i < downs; ++i) key(Qt::Key_Down);
        if (downs) key(Qt::Key_Return);
        // Tab must leave the name box and reach the password box whether or not an offer was used.
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), l.password());
        QCOMPARE(l.user()->currentText(), name);
        // Backspace removes the selected stars, so only the row's password is left in the box.
        QTest::keyClick(l.password(), Qt::Key_Backspace);
        QTest::keyClicks(l.password(), password);
        QTest::keyClick(l.password(), Qt::Key_Return);
        QCOMPARE(l.runs.size(), loggedIn ? 1 : 0);
        QCOMPARE(in.ui.messages, loggedIn ? QStringList() : QStringList({kWrong}));
        QCOMPARE(G().session.currentUser.userName, loggedIn ? name : QString());
        // On success the name is remembered in the INI file; on refusal the box keeps what was
        // typed.
        if (loggedIn) QCOMPARE(ReadIni(QStringLiteral("username"), QStringLiteral("name")), name);
        else QCOMPARE(l.user()->currentText(), name);
        // A holds only column 4, so settingsRight is 1 only when the login was as admin.
        if (loggedIn) QCOMPARE(G().session.currentUser.settingsRight, name == QStringLiteral("admin") ? 1 : 0);
    }

    void rightsByColumn_data()
    {
        QTest::addColumn<int>("column");
        // One row per column from 3 to 16, named by its number.
        for (int c = 3; c <= 16; ++c) QTest::newRow(qPrintable(QString::number(c))) << c;
    }
    void rightsByColumn()
    {
        QFETCH(int, column);
        Installed in;
        // The stored value is the hash of an empty string, so an empty entry matches it.
        in.addUser(kRights, QStringLiteral("u"), HashPassword(QString()), {column});
        WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("本地仓库"));
        Login l;
        l.enter(QStringLiteral("u"), QString());
        QCOMPARE(l.runs.size(), 1);
        const UserRecord &u = G().session.currentUser;
        // Pointers in column order, so byColumn[c - 3] is the field filled from column c: the same
        // mapping as held in attempts.
        const int *byColumn[] = {&u.settingsRight, &u.itemRight, &u.settlementRight, &u.stockInRight, &u.stockOutRight,
                                 &u.stocktakingRight, &u.workshopRight, &u.inspectionRight, &u.queryRight,
                                 &u.statisticsRight, &u.confidentialRight, &u.customerRight, &u.priceRight, &u.orderRight};
        for (int c = 3; c <= 16; ++c) QCOMPARE(*byColumn[c - 3], c == column ? 1 : 0);
    }

    void keysOtherThanEnter()
    {
        Installed in;
        Login l;
        l.choose(0);
        l.user()->setEditText(QStringLiteral("admin"));
        l.password()->clear();
        // None of these keys starts a check: there is no message and no run.
        for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Delete, Qt::Key_Escape, Qt::Key_F1, Qt::Key_Down, Qt::Key_Space})
            QTest::keyClick(l.password(), k);
        QVERIFY(in.ui.messages.isEmpty());
        QVERIFY(l.runs.isEmpty());
        // A direct CheckLogin call with the code 46 is ignored as well, so only the Enter codes
        // start a login.
        l.w.CheckLogin(46);
        QVERIFY(l.runs.isEmpty());
        l.password()->clear();
        QTest::keyClick(l.password(), Qt::Key_Enter); // keypad Enter is Enter too
        QCOMPARE(l.runs.size(), 1);
    }

    // These characters count two each toward the limit, so four fill it and the fifth is dropped.
    // ASCII digits count one each and stop at eight.
    void passwordAtMostEightBytes()
    {
        Installed in;
        Login l;
        l.password()->clear();
        for (QChar c : QStringLiteral("环氧树脂胶"))
            QTest::sendKeyEvent(QTest::Click, l.password(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(l.password()->text(), QStringLiteral("环氧树脂"));
        l.password()->clear();
        QTest::keyClicks(l.password(), QStringLiteral("1234567890"));
        QCOMPARE(l.password()->text(), QStringLiteral("12345678"));
    }

    void rememberedDemoMode()
    {
        Installed in;
        WriteIni(QStringLiteral("username"), QStringLiteral("name"), QStringLiteral("演示"));
        WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("范例演示"));
        Login l;
        QCOMPARE(l.w.passwordSource()->fileName(), QStringLiteral("lib\\lib\\用户权限.edb"));
        QCOMPARE(G().session.dataFolder, QStringLiteral("lib\\"));
        QCOMPARE(l.mode()->currentIndex(), 1);
        QCOMPARE(l.user()->currentText(), QStringLiteral("演示"));
        // Only the demonstration account is offered; the local users do not appear.
        QCOMPARE(l.users(), QStringList({"演示"}));
        // The hinted account logs in; its rights come from the demonstration file.
        l.password()->setText(QStringLiteral("1234"));
        QTest::keyClick(l.password(), Qt::Key_Return);
        QVERIFY(in.ui.messages.isEmpty());
        QCOMPARE(l.runs.size(), 1);
        QCOMPARE(G().session.currentUser.userName, QStringLiteral("演示"));
        QCOMPARE(G().session.currentUser.priceRight, 1);
        // The local admin is not a user of the demonstration data.
        Login again;
        // A second window built from the same remembered mode refuses the local admin.
        again.enter(QStringLiteral("admin"), QString());
        QCOMPARE(in.ui.messages, QStringList({kWrong}));
    }

    void unknownRememberedMode()
    {
        Installed in;
        WriteIni(QStringLiteral("username"), QStringLiteral("name"), QStringLiteral("admin"));
        // A trailing space makes the remembered mode match no list item. The text is shown as it
        // is, but no table is bound.
        WriteIni(QStringLiteral("libname"), QStringLiteral("name"), QStringLiteral("本地仓库 "));
        Login l;
        QVERIFY(!l.w.passwordSource()->isBound());
        QCOMPARE(l.mode()->currentText(), QStringLiteral("本地仓库 "));
        QCOMPARE(l.user()->currentText(), QStringLiteral("admin"));
        l.enter(QStringLiteral("admin"), QString());
        QCOMPARE(in.ui.messages, QStringList({kWrong}));
    }

    void networkMode()
    {
        Installed in;
        // network/root points network mode at a folder inside the copy, under which the host and
        // share folders are looked up.
        WriteIni(QStringLiteral("network"), QStringLiteral("root"), in.path(QStringLiteral("net")));
        QVERIFY(CreateRecordFiles(in.path(QStringLiteral("net/srv1/orvane/lib")), false));
        in.addUser(QStringLiteral("net/srv1/orvane/lib/用户权限.edb"), QStringLiteral("网管"), HashPassword(QStringLiteral("n1")), {11});
        in.setHost(QStringLiteral("srv1"));
        Login l;
        l.choose(2);
        QCOMPARE(in.ui.messages, QStringList({QStringLiteral("服务器连接成功,可以正常使用!")}));
        QCOMPARE(G().session.dataFolder, QStringLiteral("\\\\srv1\\orvane\\"));
        QCOMPARE(l.users(), QStringList({"网管"}));
        l.enter(QStringLiteral("网管"), QStringLiteral("n1"));
        QCOMPARE(l.runs.size(), 1);
        QCOMPARE(G().session.currentUser.queryRight, 1);
        QCOMPARE(G().session.currentUser.settingsRight, 0);
        // The network mode's text is remembered after the login.
        QCOMPARE(ReadIni(QStringLiteral("libname"), QStringLiteral("name")), QStringLiteral("网络主机"));
    }

    void failedNetworkChoice_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("no such share") << "srv2";
        QTest::newRow("empty host") << "";
        QTest::newRow("host climbing out of the mount root") << "..";
        // Host text containing separators and '..' must not be used as a path.
        QTest::newRow("host with a path") << "srv1/../../x";
    }
    void failedNetworkChoice()
    {
        QFETCH(QString, host);
        Installed in;
        WriteIni(QStringLiteral("network"), QStringLiteral("root"), in.path(QStringLiteral("net")));
        // User tables that a host text used as a path could reach.
        QVERIFY(CreateRecordFiles(in.path(QStringLiteral("orvane/lib")), false));
        QVERIFY(CreateRecordFiles(in.path(QStringLiteral("x/orvane/lib")), false));
        in.setHost(host);
        Login l;
        // The local table is bound first, so the failed network pick can be seen to leave it in
        // place.
        l.choose(0);
        l.choose(2);
        QCOMPARE(in.ui.messages, QStringList({QStringLiteral("连接未成功!")}));
        // On failure the mode box is left with no selection and empty text.
        QCOMPARE(l.mode()->currentText(), QString());
        QCOMPARE(l.mode()->currentIndex(), -1);
        QVERIFY(G().session.dataFolder.isEmpty());
        QCOMPARE(l.w.passwordSource()->fileName(), QStringLiteral("lib\\用户权限.edb"));
        // The local users still log in, and the empty mode is what the next run finds.
        l.enter(QStringLiteral("admin"), QString());
        QCOMPARE(l.runs.size(), 1);
        // The empty mode text is remembered, and the next window then binds no table, as in
        // windowAtOpen.
        QCOMPARE(ReadIni(QStringLiteral("libname"), QStringLiteral("name")), QString());
        Login next;
        QVERIFY(!next.w.passwordSource()->isBound());
    }

    void screenHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<bool>>("runs");
        // Heights below 600 end the program without a run; 600 is the smallest height that gives
        // the small layout.
        QTest::newRow("599: program ends") << 599 << QList<bool>();
        QTest::newRow("600: small layout") << 600 << QList<bool>({true});
        QTest::newRow("768: large layout") << 768 << QList<bool>({false});
    }
    void screenHeight()
    {
        QFETCH(int, height);
        QFETCH(QList<bool>, runs);
        Installed in;
        // ScriptedUi reports this height to the window as the screen height.
        in.ui.height = height;
        Login l;
        l.choose(0);
        l.enter(QStringLiteral("admin"), QString());
        QCOMPARE(l.runs, runs);
        QVERIFY(!l.w.isVisible());
        QCOMPARE(ReadIni(QStringLiteral("username"), QStringLiteral("name")), QStringLiteral("admin")); // saved before
    }

    void startUpEndsWhenTheLoginWindowCloses()
    {
        Installed in;
        // Reads the raw INI bytes, or an empty array if the file cannot be opened, so the before
        // and after states compare byte for byte.
        auto settingsText = [&] {
            QFile f(in.path(QStringLiteral("orlib.ini")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = settingsText();
        int modalRuns = 0;
        // onModal returns without logging in, which StartUp takes as the login window closing.
        in.ui.onModal = [&](QWidget *w) {
            ++modalRuns;
            QVERIFY(qobject_cast<LoginWindow *>(w));
            QVERIFY(w->isVisible());
        };
        // StartUp returns 0 even when nobody logs in.
        QCOMPARE(StartUp(), 0);
        QCOMPARE(modalRuns, 1);
        QCOMPARE(settingsText(), before); // a run that ends at the login leaves the settings file alone
    }

    // The whole road: start-up, login, the real main window, the item master opened from its tree.
    void roadToTheItemMaster_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("items");
        // The local admin's item window lists nothing; the demonstration data holds six leaf
        // items.
        QTest::newRow("local admin, empty password") << 0 << "admin" << "" << QStringList();
        QTest::newRow("demonstration account") << 1 << QStringLiteral("演示") << "1234"
                                               << QStringList({"A001", "A002", "A003", "B001", "B002", "C001"});
    }
    void roadToTheItemMaster()
    {
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QStringList, items);
        Installed in;
        // Registers the modules so that Modules::OpenWindow can create the item window.
        RegisterCoreModules();
        bool mainShown = false;
        QStringList shown;
        // Called first for the login window. Its Return runs the real main window modally, which
        // re-enters this callback for the main window before the outer call returns.
        in.ui.onModal = [&](QWidget *w) {
            if (auto *login = qobject_cast<LoginWindow *>(w)) {
                auto *box = login->findChild<QComboBox *>(QStringLiteral("组合框2"));
                box->setCurrentIndex(mode);
                emit box->activated(mode);
                login->findChild<QComboBox *>(QStringLiteral("组合框1"))->setEditText(name);
                auto *pw = login->findChild<QLineEdit *>(QStringLiteral("编辑框2"));
                pw->setText(typed);
                QTest::keyClick(pw, Qt::Key_Return); // runs the main window inside
                return;
            }
            auto *main = qobject_cast<MainWindowBase *>(w);
            QVERIFY(main && main->isVisible());
            mainShown = true;
            auto *tree = main->findChild<QTreeWidget *>(QStringLiteral("主树"));
            const auto entry = tree->findItems(QStringLiteral("库存管理"), Qt::MatchExactly | Qt::MatchRecursive);
            QCOMPARE(entry.size(), 1);
            // The stock-management entry of the main tree is selected before the item window is
            // opened.
            entry.first()->setSelected(true);
            QWidget *itemWindow = Modules::OpenWindow(ModuleId::Item);
            QVERIFY(itemWindow);
            auto *list = itemWindow->findChild<QTreeWidget *>(QStringLiteral("树"));
            // NoChildren visits only leaf rows, so group rows are not collected.
            for (QTreeWidgetItemIterator it(list, QTreeWidgetItemIterator::NoChildren); *it; ++it) shown << (*it)->text(0);
            // The module windows are closed inside the callback, while the main window is still
            // running.
            Modules::CloseAll();
        };
        QCOMPARE(StartUp(), 0);
        QVERIFY(in.ui.messages.isEmpty());
        QVERIFY(mainShown);
        QCOMPARE(G().session.currentUser.userName, name);
        QCOMPARE(shown, items);
    }

    void startUpRunsTheMainWindowAfterALogin()
    {
        Installed in;
        QList<bool> runs;
        in.ui.onModal = [&](QWidget *w) {
            auto *login = qobject_cast<LoginWindow *>(w);
            QVERIFY(login);
            // The runner is swapped inside the callback, because the login window exists only once
            // StartUp shows it.
            login->mainWindowRunner = [&](bool small) { runs << small; };
            auto *mode = login->findChild<QComboBox *>(QStringLiteral("组合框2"));
            mode->setCurrentIndex(0);
            emit mode->activated(0);
            login->findChild<QComboBox *>(QStringLiteral("组合框1"))->setEditText(QStringLiteral("admin"));
            auto *pw = login->findChild<QLineEdit *>(QStringLiteral("编辑框2"));
            pw->clear();
            QTest::keyClick(pw, Qt::Key_Return);
        };
        QCOMPARE(StartUp(), 0);
        // One run in the large layout, at the fixture's default screen height.
        QCOMPARE(runs, QList<bool>({false}));
    }
};

// QTEST_MAIN creates the application object that the widget cases need and runs every private slot
// as a test.
QTEST_MAIN(TstLogin)
#include "tst_login.moc"
