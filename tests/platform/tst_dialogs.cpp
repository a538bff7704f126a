#include "platform/ui/Dialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>

using namespace orv;

namespace {

// Runs step on the next modal window that comes up other than `shown` (the dialogs run their own loops).
void OnNextDialog(std::function<void(QWidget *)> step, QWidget *shown = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step, shown] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == shown || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        step(w);
    });
    timer->start();
}

void Answer(QWidget *dialog, bool yes)
{
    auto *d = qobject_cast<QDialog *>(dialog);
    if (!d) {
        dialog->close();
        return;
    }
    auto *box = qobject_cast<QMessageBox *>(dialog);
    if (QAbstractButton *button = box ? box->button(yes ? QMessageBox::Yes : QMessageBox::No) : nullptr)
        button->click();
    else
        yes ? d->accept() : d->reject();
}

} // namespace

class TstDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseChineseLocale(); }

    void chineseLocale()
    {
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().territory(), QLocale::China);
        QVERIFY2(QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat).startsWith(QStringLiteral("2026年12月14日")),
                 qPrintable(QLocale().toString(QDate(2026, 12, 14), QLocale::LongFormat)));
        QCOMPARE(QLocale().monthName(12, QLocale::ShortFormat), QStringLiteral("12月"));
        // Qt's own dialogs.
        QCOMPARE(QFileDialog::tr("Folder"), QStringLiteral("文件夹"));
        QCOMPARE(QPrintPreviewDialog::tr("Print"), QStringLiteral("打印"));
    }

    // The save dialog's list names a folder and dates it in Chinese.
    void saveDialogListsInChinese()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("20261214")));
        const QDateTime made = QFileInfo(dir.filePath(QStringLiteral("20261214"))).lastModified();
        UiService real;
        QStringList cells;
        OnNextDialog([&](QWidget *dialog) {
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            QVERIFY(view);
            QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 1);
            for (int c = 0; c < 4; ++c) cells << view->model()->index(0, c, view->rootIndex()).data().toString();
            Answer(dialog, false);
        });
        real.saveFileName(nullptr, QStringLiteral("导出 Excel"), dir.path(), QStringLiteral("EXCEL文件 (*.xls)"));
        QCOMPARE(cells.value(0), QStringLiteral("20261214"));
        QCOMPARE(cells.value(2), QStringLiteral("文件夹"));
        QCOMPARE(cells.value(3), QLocale(QLocale::Chinese, QLocale::China).toString(made, QLocale::ShortFormat));
    }

    void dialogsBelongToTheAskingWindow_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"message", "question", "input", "modal window", "save dialog"}) QTest::newRow(kind) << kind;
    }

    // In the large layout a module window is owned by the main window: a dialog it raises is its
    // child, and when the dialog closes the module window is in front again, even where the
    // main window was activated meanwhile (as a window manager does).
    void dialogsBelongToTheAskingWindow()
    {
        QFETCH(QString, kind);
        UiService real;
        QWidget main;
        main.resize(1024, 738);
        main.show();
        auto *module = new QWidget(&main, Qt::Window);
        module->resize(800, 570);
        module->show();
        module->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(module));

        QWidget *owner = nullptr;
        bool shown = false;
        QWidget window; // a window run modally, as the pickers and the print preview
        OnNextDialog([&](QWidget *dialog) {
            shown = true;
            owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            main.activateWindow();
            Answer(dialog, false);
        });
        if (kind == "message") real.messageBox(QStringLiteral("记录已被删除！"), kDefaultCaption, Buttons::Ok);
        else if (kind == "question") real.messageBox(QStringLiteral("确定删除吗？"), kDefaultCaption, Buttons::OkCancel);
        else if (kind == "input") real.inputBox(QStringLiteral("请输入新增的类别名称："), QString());
        else if (kind == "save dialog") real.saveFileName(nullptr, QStringLiteral("导出 Excel"), QString(), QStringLiteral("EXCEL文件 (*.xls)"));
        else RunModal(&window); // no owner: the window that was active comes back
        QVERIFY(shown);
        if (kind != "modal window") QCOMPARE(owner, module);
        QTRY_VERIFY(module->isActiveWindow());
    }

    void saveDialogAddsTheSuffixBeforeAsking_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("replace");   // the answer to the overwrite question
        QTest::addColumn<QString>("chosen"); // "" for cancelled
        QTest::newRow("new name") << "report" << false << false << "report.xls";
        QTest::newRow("existing, replaced") << "report" << true << true << "report.xls";
        QTest::newRow("existing, kept") << "report" << true << false << "";
        QTest::newRow("existing typed with suffix, kept") << "report.xls" << true << false << "";
    }

    // A name typed without ".xls" is the file ".xls" names: an existing one is never replaced
    // without the question.
    void saveDialogAddsTheSuffixBeforeAsking()
    {
        QFETCH(QString, typed);
        QFETCH(bool, exists);
        QFETCH(bool, replace);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("report.xls"));
        if (exists) {
            QFile f(existing);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        UiService real;
        QString question;
        OnNextDialog([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed);
            if (exists) {
                OnNextDialog([&, dialog](QWidget *box) {
                    question = static_cast<QMessageBox *>(box)->text();
                    Answer(box, replace);
                    // Kept: the save dialog stays open for another name; here it is cancelled.
                    if (!replace) QTimer::singleShot(0, dialog, &QFileDialog::reject);
                }, dialog);
            }
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const QString got = real.saveFileName(nullptr, QStringLiteral("导出 Excel"), dir.path(), QStringLiteral("EXCEL文件 (*.xls)"));
        QCOMPARE(QFileInfo(got).fileName(), chosen);
        if (exists) {
            QVERIFY2(question.contains(QStringLiteral("report.xls")) && question.contains(QStringLiteral("已存在")),
                     qPrintable(question));
        } else {
            QVERIFY(question.isEmpty());
        }
    }
};

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
