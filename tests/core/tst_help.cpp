/*
 * Tests the help window against the state that test::Fixture sets up, which each test builds
 * before the window because the window reads the screen height from fx.ui() and its folder from
 * G().session. The tests cover four things: where the window is placed and how big it is before
 * and after it first shows; how choosing a topic in 树型框1 moves the browser's address to that
 * topic's anchor and scrolls its heading into view; how group items leave the address and scroll
 * as they were; and whether the installed help page holds every anchor exactly once.
 */
#include "core/windows/HelpWindow.h"
#include "support/Fixture.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <QtWidgets>

using namespace orv;
using test::Find;

namespace {
// Walks the tree in QTreeWidgetItemIterator order, which is depth-first pre-order and includes the
// children of collapsed items, and returns the item at 0-based position n. Item 0 is the root, and
// an n past the last item gives nullptr.
QTreeWidgetItem *ItemNumber(QTreeWidget *tree, int n)
{
    QTreeWidgetItemIterator it(tree);
    for (int i = 0; *it; ++it, ++i)
        if (i == n) return *it;
    return nullptr;
}
} // namespace

class TstHelp : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a screen height and the position the window must take on that screen.
    void placedBeforeItShows_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<QPoint>("pos");
        QTest::newRow("600: the whole screen from the top") << 600 << QPoint(0, 0);
        QTest::newRow("768: above the tips panel") << 768 << QPoint(170, 60);
    }
    // The window holds its place before it first shows, so that a window manager keeps it there
    // (on a 600-pixel screen it would otherwise put it below the main window's title).
    void placedBeforeItShows()
    {
        QFETCH(int, height);
        QFETCH(QPoint, pos);
        test::Fixture fx;
        // The height is set before the window is built, because the window places itself in its
        // constructor: it is checked straight after construction, before show().
        fx.ui().height = height;
        HelpWindow w;
        // Qt sets WA_Moved once a position has been set explicitly, and the window manager then
        // keeps that position at the first show instead of choosing its own.
        QVERIFY(w.testAttribute(Qt::WA_Moved));
        QCOMPARE(w.pos(), pos);
        QCOMPARE(w.size(), QSize(800, 570));
        w.show();
        // The position must stay the same after show(), not just before it.
        QCOMPARE(w.pos(), pos);
    }

    // Each row gives a tree position as counted by ItemNumber, the item's text, and the fragment
    // expected after '#' in the address.
    void topicScrollsToItsAnchor_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("系统概述") << 1 << "系统概述" << "软件概述";
        QTest::newRow("基本概念") << 3 << "基本概念" << "软件的基本概念";
        QTest::newRow("数据安全") << 6 << "数据安全" << "数据安全";
        QTest::newRow("报表输出") << 17 << "报表输出" << "报表输出";
        QTest::newRow("如何设置网络共享") << 19 << "如何设置网络共享" << "网络";
        QTest::newRow("如何连接生管软件") << 20 << "如何连接生管软件" << "连接生管";
    }
    void topicScrollsToItsAnchor()
    {
        QFETCH(int, item);
        QFETCH(QString, text);
        QFETCH(QString, anchor);
        test::Fixture fx;
        HelpWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTextBrowser *browser = Find<QTextBrowser>(w, "超文本浏览框1");
        // Before any topic is chosen, the address is the bare page under workFolder, joined with
        // backslashes and with no fragment.
        QCOMPARE(w.documentAddress(), G().session.workFolder + "\\help\\readme.htm");
        QVERIFY(browser->toPlainText().contains(QStringLiteral("系统概述")));
        QTreeWidgetItem *topic = ItemNumber(Find<QTreeWidget>(w, "树型框1"), item);
        // Checks the text first, so that a shift in tree order fails here rather than as a wrong
        // anchor.
        QCOMPARE(topic->text(0), text);
        Find<QTreeWidget>(w, "树型框1")->setCurrentItem(topic);
        QCOMPARE(w.documentAddress(), G().session.workFolder + "\\help\\readme.htm#" + anchor);
        // The page is scrolled so that the topic's heading shows.
        QTextBlock block = browser->document()->begin();
        while (block.isValid() && !(block.blockFormat().headingLevel() == 2 && block.text() == text)) block = block.next();
        // The heading must exist as a level-2 block whose text equals the topic's text.
        QVERIFY(block.isValid());
        // cursorRect gives the start of the heading block in viewport coordinates, so the heading
        // shows only if that rectangle lies inside the viewport's rect.
        QVERIFY(browser->viewport()->rect().contains(browser->cursorRect(QTextCursor(block))));
        // Item 1's heading may sit at the top of the page with no scrolling, but every later topic
        // must have moved the scroll bar off zero.
        QVERIFY(item == 1 || browser->verticalScrollBar()->value() > 0);
    }

    void groupItemsLeaveThePage_data()
    {
        QTest::addColumn<int>("item");
        QTest::newRow("root 帮助") << 0;
        QTest::newRow("软件操作") << 4;
        QTest::newRow("网络共享") << 18;
    }
    void groupItemsLeaveThePage()
    {
        QFETCH(int, item);
        test::Fixture fx;
        HelpWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Choosing item 12 first leaves the page scrolled away from the top, so a group item that
        // reset the address or the scroll position would show as a difference.
        Find<QTreeWidget>(w, "树型框1")->setCurrentItem(ItemNumber(Find<QTreeWidget>(w, "树型框1"), 12));
        const QString address = w.documentAddress();
        const int scroll = Find<QTextBrowser>(w, "超文本浏览框1")->verticalScrollBar()->value();
        // Without a non-zero starting scroll, the comparison below could not catch a group item
        // that scrolled back to the top.
        QVERIFY(scroll > 0);
        Find<QTreeWidget>(w, "树型框1")->setCurrentItem(ItemNumber(Find<QTreeWidget>(w, "树型框1"), item));
        QCOMPARE(w.documentAddress(), address);
        QCOMPARE(Find<QTextBrowser>(w, "超文本浏览框1")->verticalScrollBar()->value(), scroll);
    }

    void documentHoldsEveryAnchor()
    {
        // Reads the page from the install source folder rather than from workFolder, so it checks
        // the file that is shipped.
        QFile page(test::InstallSourceDir() + "/help/readme.htm");
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        int anchors = 0;
        // Goes through tree indices 0 to 20 and skips those whose AnchorOf is empty; exactly 18 of
        // the 21 must have an anchor.
        for (int i = 0; i < 21; ++i) {
            const QString anchor = HelpWindow::AnchorOf(i);
            if (anchor.isEmpty()) continue;
            ++anchors;
            // The count must be exactly one: a missing anchor gives 0 and a duplicate gives 2.
            // qPrintable names the anchor when the check fails.
            QVERIFY2(html.count("name=\"" + anchor + "\"") == 1, qPrintable(anchor));
        }
        QCOMPARE(anchors, 18);
    }
};

QTEST_MAIN(TstHelp)
#include "tst_help.moc"
