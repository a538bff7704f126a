// The spreadsheet export of the scratch file: the document read back, its characters, its
// failures, and the file opened by a spreadsheet program.
#include "support/books/BooksFixture.h"

#include "platform/store/DataSource.h"
#include "platform/store/Text.h"
#include "reports/ReportData.h"
#include "reports/books/SpreadsheetFile.h"
#include "reports/books/SummaryReports.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace orv;

namespace {

void FillFragments()
{
    auto &f = G().print.htmlFragments;
    f[1] = QStringLiteral("<tr height=19 style='mso-height-source:userset;height:14.25pt'>");
    f[2] = QStringLiteral("<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>");
    f[3] = QStringLiteral("</td>");
    f[4] = QStringLiteral("<td class=xl24 width=72 style='border-left:none;width:54pt'>");
    f[5] = QStringLiteral("</tr>");
}

// The scratch file as rows of cells, the field names first.
QList<QStringList> ScratchCells()
{
    QList<QStringList> out;
    auto t = RecordStore::Open(ScratchFilePath());
    QStringList names;
    for (const FieldDef &f : t->fields()) names << f.name;
    out << names;
    for (int r = 1; r <= t->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c <= t->columnCount(); ++c) row << t->cell(r, c);
        out << row;
    }
    return out;
}

const QChar kQuoted(1);

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The cells of a CSV text (RFC 4180 quoting); a cell that was quoted (a text cell, when the
// spreadsheet program quotes every text) gets a leading "\x01" marker.
QList<QStringList> ParseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') { cell += '"'; ++i; }
            else if (c == '"') quoted = false;
            else cell += c;
        } else if (c == '"') {
            quoted = true;
            if (cell.isEmpty()) cell += kQuoted;
        } else if (c == ',') {
            row << cell;
            cell.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row << cell;
            cell.clear();
            rows << row;
            row.clear();
        } else {
            cell += c;
        }
    }
    if (!cell.isEmpty() || !row.isEmpty()) rows << (row << cell);
    return rows;
}

QStringList WithoutTrailingEmpty(QStringList row)
{
    while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
    return row;
}

// A spreadsheet shows number texts as numbers ("0301" as 301, "2.50" as 2.5), texts without the
// blanks they start or end with; text cells come back quoted.
bool SameCell(QString shown, const QString &stored)
{
    const bool text = shown.startsWith(kQuoted);
    if (text) shown.remove(0, 1);
    bool a = false, b = false;
    const double x = shown.toDouble(&a), y = stored.toDouble(&b);
    if (b) return !text && a && x == y; // a number stays a number
    return shown == stored.trimmed();
}

QStringList ExportFiles() { return QDir(QDir::tempPath()).entryList({"orvane-export-*"}, QDir::Files); }

} // namespace

class TstSpreadsheetFile : public QObject {
    Q_OBJECT
private slots:
    // Every line of the document: the header, the heading row, a row per record with its cells
    // escaped, the closing lines; GBK bytes with CR LF.
    void document()
    {
        test::Fixture fx;
        test::SeedReportData();
        FillFragments();
        QVERIFY(BuildSummaryReport(SummaryReport::SupplierSupplies, test::kMarch));
        const QList<QStringList> table = ScratchCells();
        const QString target = fx.path("供应.xls");
        QList<int> progress;
        QCOMPARE(WriteSpreadsheetFile(ScratchFilePath(), target, nullptr, [&](int p) { progress << p; }),
                 ExportResult::Written);
        QCOMPARE(progress.last(), 100);

        const QByteArray bytes = ReadAll(target);
        QVERIFY(bytes.endsWith("</html>\r\n"));
        QVERIFY(!bytes.contains("\n\n") && bytes.count('\n') == bytes.count("\r\n"));
        QStringList lines = FromGbk(bytes).split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last CR LF
        const int fields = table.first().size();
        const int header = 208;
        QCOMPARE(lines.size(), header + table.size() * (fields + 2) + 5);
        QCOMPARE(lines.mid(0, header), SpreadsheetHeaderLines());
        QCOMPARE(lines[7], QStringLiteral("<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">"));
        QCOMPARE(lines[header - 1], QStringLiteral(" <col width=72 span=5 style='width:54pt'>"));
        QCOMPARE(lines.mid(lines.size() - 5), (QStringList{"</table>", "", "</body>", "", "</html>"}));

        const auto &f = G().print.htmlFragments;
        int at = header;
        for (const QStringList &row : table) {
            QCOMPARE(lines[at++], f[1]);
            for (int c = 0; c < fields; ++c)
                QCOMPARE(lines[at++], f[c ? 4 : 2] + FromGbk(ToDocumentBytes(EscapeCellText(row[c]))) + f[3]);
            QCOMPARE(lines[at++], f[5]);
        }
        // The remark holding markup reaches the file as text; € and 镕 as references.
        QVERIFY(lines.contains(f[4] + "&lt;旧&gt;&amp;&quot;&#38229;&#8364;&quot;" + f[3]));
        QVERIFY(!bytes.contains("<旧>"));
        QVERIFY(ExportFiles().isEmpty());
    }

    void characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("plain") << "A1 12.50" << QByteArray("A1 12.50");
        QTest::newRow("markup") << "<td>a&b</td>" << QByteArray("&lt;td&gt;a&amp;b&lt;/td&gt;");
        QTest::newRow("quotes") << "\"x\" 'y'" << QByteArray("&quot;x&quot; &#39;y&#39;");
        QTest::newRow("reference typed by the user") << "&#60;" << QByteArray("&amp;#60;");
        QTest::newRow("Chinese") << "钛白粉" << QByteArray("\xee\xd1\xb0\xd7\xb7\xdb");
        QTest::newRow("full-width") << "（１）" << QByteArray("\xa3\xa8\xa3\xb1\xa3\xa9");
        QTest::newRow("outside GB2312") << "朱镕基" << QByteArray("\xd6\xec&#38229;\xbb\xf9");
        QTest::newRow("euro") << "€5" << QByteArray("&#8364;5");
        QTest::newRow("outside the basic plane") << "𠀀😀" << QByteArray("&#131072;&#128512;");
    }
    void characters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(ToDocumentBytes(EscapeCellText(text)), bytes);
    }

    // Texts taken for formulas get the text cell; numbers of any sign keep the fragment's cell.
    void formulaTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("formula");
        QTest::newRow("sum") << "=1+1" << true;
        QTest::newRow("after blanks") << " \t=1+1" << true;
        QTest::newRow("function") << "@SUM(A1)" << true;
        QTest::newRow("plus reference") << "+A1" << true;
        QTest::newRow("minus alone") << "-" << true;
        QTest::newRow("negative") << "-12.50" << false;
        QTest::newRow("signed") << "+3" << false;
        QTest::newRow("exponent") << "-1.5e-07" << false;
        QTest::newRow("text") << "A-1" << false;
        QTest::newRow("empty") << "" << false;
    }
    void formulaTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, formula);
        QCOMPARE(ReadAsFormula(text), formula);
    }
    // The text cell: the fragment with the header's text class in place of its own.
    void textCell()
    {
        const QString f = QStringLiteral("<td height=19 class=xl24 width=72 style='height:14.25pt;width:54pt'>");
        QCOMPARE(TextCellOpening(f), QStringLiteral("<td class=xl25 height=19 width=72 style='height:14.25pt;width:54pt'>"));
        const QStringList h = SpreadsheetHeaderLines();
        QCOMPARE(h.mid(h.indexOf(".xl25"), 3),
                 (QStringList{".xl25", " {mso-style-parent:style0;", " mso-number-format:\"\\@\";}"}));
    }

    void failures()
    {
        test::Fixture fx;
        test::SeedReportData();
        FillFragments();
        QVERIFY(BuildSummaryReport(SummaryReport::StockInDetails, test::kMarch));
        QString error;
        // A target that cannot be written: reported, nothing left behind.
        const QString noFolder = fx.path("无此目录/报表.xls");
        QCOMPARE(WriteSpreadsheetFile(ScratchFilePath(), noFolder, &error), ExportResult::Failed);
        QCOMPARE(error, noFolder);
        QVERIFY(!QFile::exists(noFolder));
        QVERIFY(ExportFiles().isEmpty());
        // A source that is no record file.
        QFile junk(fx.path("junk.edb"));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("no record file") > 0);
        junk.close();
        QCOMPARE(WriteSpreadsheetFile(fx.path("junk.edb"), fx.path("x.xls"), &error), ExportResult::Unreadable);
        QCOMPARE(WriteSpreadsheetFile(fx.path("none.edb"), fx.path("x.xls"), &error), ExportResult::Unreadable);
        QVERIFY(!QFile::exists(fx.path("x.xls")));
        // An earlier export of the same name is replaced whole.
        const QString target = fx.path("入库.xls");
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QCOMPARE(WriteSpreadsheetFile(ScratchFilePath(), target, &error), ExportResult::Written);
        QVERIFY(ReadAll(target).startsWith("<html"));
    }

    // A spreadsheet program reads the file back: every cell of the report, in place.
    void openedBySpreadsheet()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        QVERIFY2(!soffice.isEmpty(), "soffice missing: script/deps installs libreoffice-calc-nogui");
        test::Fixture fx;
        test::SeedReportData();
        FillFragments();
        QVERIFY(BuildSummaryReport(SummaryReport::SupplierSupplies, test::kMarch));
        // Texts a spreadsheet program would take for formulas, beside numbers of every sign.
        const QStringList formulas{"=1+1", "=HYPERLINK(\"http://example.com/\",\"x\")", "@SUM(1)", " =2+2", "-", "+A1", "-1+2"};
        const QStringList numbers{"-5", "+3", "-1.5e-07", "-12.50"};
        {
            DataSource scratch;
            scratch.bind(ScratchFilePath());
            QStringList cells = formulas + numbers;
            const int width = scratch.columnCount();
            while (!cells.isEmpty()) {
                test::Fixture::addRow(&scratch, cells.mid(0, width));
                cells = cells.mid(width);
            }
        }
        const QList<QStringList> table = ScratchCells();
        const QString xls = fx.path("供应商.xls");
        QCOMPARE(WriteSpreadsheetFile(ScratchFilePath(), xls), ExportResult::Written);

        QTemporaryDir profile;
        QProcess p;
        p.setWorkingDirectory(fx.folder());
        p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
                          QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true"), QStringLiteral("--outdir"),
                          fx.folder(), xls});
        QVERIFY(p.waitForFinished(300000));
        const QList<QStringList> shown = ParseCsv(QString::fromUtf8(ReadAll(fx.path("供应商.csv"))));
        QCOMPARE(shown.size(), table.size());
        for (int r = 0; r < table.size(); ++r) {
            const QStringList want = WithoutTrailingEmpty(table[r]);
            const QStringList got = WithoutTrailingEmpty(shown[r]);
            QVERIFY2(got.size() == want.size(), qPrintable(got.join('|') + " <> " + want.join('|')));
            for (int c = 0; c < want.size(); ++c)
                QVERIFY2(SameCell(got[c], want[c]), qPrintable(QStringLiteral("row %1: %2 <> %3").arg(r).arg(got[c], want[c])));
        }
        // The formula texts are text cells showing the text itself, never a result or a link.
        QStringList shownCells;
        for (const QStringList &row : shown) shownCells += row;
        for (const QString &f : formulas)
            QVERIFY2(shownCells.contains(kQuoted + f.trimmed()), qPrintable(f));
    }
};

QTEST_GUILESS_MAIN(TstSpreadsheetFile)
#include "tst_spreadsheetfile.moc"
