/*
 * Writes a record file out as an HTML table that spreadsheet programs open as a workbook, encoded
 * as GB2312 bytes. WriteSpreadsheetFile builds the document in memory chunks: the fixed header
 * from SpreadsheetHeaderLines, a row of field names, then one row per record, each cell built from
 * the configured HTML fragments by AppendRow. AppendBytes turns text into bytes, keeping ASCII as
 * is, mapping other characters through a cached iconv table and writing numeric character
 * references for the rest. The finished bytes go to a temporary file first and are then copied
 * into a QSaveFile, so the target is replaced only when all of it was written.
 */
#include "reports/books/SpreadsheetFile.h"

#include "core/state/Globals.h"
#include "platform/store/RecordStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <iconv.h>
#include <algorithm>
#include <memory>
#include <vector>

namespace orv {

namespace {

// Built once through SpreadsheetHeaderLines; each entry becomes one line ending in CR LF.
QStringList BuildHeader()
{
    QStringList h;
    h << QStringLiteral("<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"")
      << QStringLiteral("xmlns:x=\"urn:schemas-microsoft-com:office:excel\"")
      << QStringLiteral("xmlns:u1=\"“urn:schemas-microsoft-com:office:office”\"")
      << QStringLiteral("xmlns:u2=\"“urn:schemas-microsoft-com:office:excel”\"")
      << QStringLiteral("xmlns=\"http://www.w3.org/TR/REC-html40\">") << QString() << QStringLiteral("<head>")
      << QStringLiteral("<meta http-equiv=Content-Type content=\"text/html; charset=GB2312\">")
      << QStringLiteral("<meta name=ProgId content=Excel.Sheet>")
      << QStringLiteral("<meta name=Generator content=\"Microsoft Excel 9\">")
      << QStringLiteral("<link rel=File-List href=\"./4.files/filelist.xml\">")
      << QStringLiteral("<link rel=Edit-Time-Data href=\"./4.files/editdata.mso\">")
      << QStringLiteral("<link rel=OLE-Object-Data href=\"./4.files/oledata.mso\">")
      << QStringLiteral("<!--[if gte mso 9]><xml>") << QStringLiteral(" <o:DocumentProperties>")
      << QStringLiteral("  <o:LastAuthor>qm</o:LastAuthor>")
      << QStringLiteral("  <o:LastSaved>2002-09-15T15:52:28Z</o:LastSaved>")
      << QStringLiteral("  <o:Version>9.2812</o:Version>") << QStringLiteral(" </o:DocumentProperties>")
      << QStringLiteral("</xml><![endif]-->") << QStringLiteral("<style>") << QStringLiteral("<!--");
    // The class of text cells (TextCellOpening): kept as text, never read as a formula. First in
    // the sheet: a reader may drop every rule after the separator rules below.
    h << QStringLiteral(".xl25") << QStringLiteral(" {mso-style-parent:style0;")
      << QStringLiteral(" mso-number-format:\"\\@\";}");
    h << QStringLiteral("<!-table") << QStringLiteral(" {mso-displayed-decimal-separator:“\\.”;")
      << QStringLiteral(" mso-displayed-thousand-separator:“\\,”;}") << QStringLiteral("table")
      << QStringLiteral(" {mso-displayed-decimal-separator:\"\\.\";")
      << QStringLiteral(" mso-displayed-thousand-separator:\"\\,\";}") << QStringLiteral("@page")
      << QStringLiteral(" {margin:1.0in .75in 1.0in .75in;") << QStringLiteral(" mso-header-margin:.5in;")
      << QStringLiteral(" mso-footer-margin:.5in;}") << QStringLiteral("tr") << QStringLiteral(" {mso-height-source:auto;")
      << QStringLiteral(" mso-ruby-visibility:none;}") << QStringLiteral("col") << QStringLiteral(" {mso-width-source:auto;")
      << QStringLiteral(" mso-ruby-visibility:none;}") << QStringLiteral("br")
      << QStringLiteral(" {mso-data-placement:same-cell;}") << QStringLiteral(".style0");
    h << QStringLiteral(" {mso-number-format:General;") << QStringLiteral(" text-align:general;")
      << QStringLiteral(" vertical-align:bottom;") << QStringLiteral(" white-space:nowrap;") << QStringLiteral(" mso-rotate:0;")
      << QStringLiteral(" mso-background-source:auto;") << QStringLiteral(" mso-pattern:auto;")
      << QStringLiteral(" color:windowtext;") << QStringLiteral(" font-size:12.0pt;") << QStringLiteral(" font-weight:400;")
      << QStringLiteral(" font-style:normal;") << QStringLiteral(" text-decoration:none;") << QStringLiteral(" font-family:宋体;")
      << QStringLiteral(" mso-generic-font-family:auto;") << QStringLiteral(" mso-font-charset:134;")
      << QStringLiteral(" border:none;") << QStringLiteral(" mso-protection:locked visible;")
      << QStringLiteral(" mso-style-name:常规;") << QStringLiteral(" mso-style-id:0;}");
    h << QStringLiteral("td") << QStringLiteral(" {mso-style-parent:style0;") << QStringLiteral(" padding-top:1px;")
      << QStringLiteral(" padding-right:1px;") << QStringLiteral(" padding-left:1px;") << QStringLiteral(" mso-ignore:padding;")
      << QStringLiteral(" color:windowtext;") << QStringLiteral(" font-size:12.0pt;") << QStringLiteral(" font-weight:400;")
      << QStringLiteral(" font-style:normal;") << QStringLiteral(" text-decoration:none;") << QStringLiteral(" font-family:宋体;")
      << QStringLiteral(" mso-generic-font-family:auto;") << QStringLiteral(" mso-font-charset:134;")
      << QStringLiteral(" mso-number-format:General;") << QStringLiteral(" text-align:general;")
      << QStringLiteral(" vertical-align:bottom;") << QStringLiteral(" border:none;")
      << QStringLiteral(" mso-background-source:auto;") << QStringLiteral(" mso-pattern:auto;")
      << QStringLiteral(" mso-protection:locked visible;") << QStringLiteral(" white-space:nowrap;")
      << QStringLiteral(" mso-rotate:0;}");
    h << QStringLiteral("ruby") << QStringLiteral(" {ruby-align:left;}") << QStringLiteral("rt")
      << QStringLiteral(" {color:windowtext;") << QStringLiteral(" font-size:9.0pt;") << QStringLiteral(" font-weight:400;")
      << QStringLiteral(" font-style:normal;") << QStringLiteral(" text-decoration:none;") << QStringLiteral(" font-family:宋体;")
      << QStringLiteral(" mso-generic-font-family:auto;") << QStringLiteral(" mso-font-charset:134;")
      << QStringLiteral(" mso-char-type:none;") << QStringLiteral(" display:none;}") << QStringLiteral("-->")
      << QStringLiteral("</style>");
    // The workbook's three sheets, twice: once in the x namespace, once in u2.
    h << QStringLiteral("<!--[if gte mso 9]><xml>") << QStringLiteral(" <x:ExcelWorkbook>")
      << QStringLiteral("  <x:ExcelWorksheets>");
    // Three worksheet entries; only Sheet1 carries the Selected mark.
    for (int sheet = 1; sheet <= 3; ++sheet) {
        h << QStringLiteral("   <x:ExcelWorksheet>") << QStringLiteral("    <x:Name>Sheet%1</x:Name>").arg(sheet)
          << QStringLiteral("    <x:WorksheetOptions>") << QStringLiteral("     <x:DefaultRowHeight>285</x:DefaultRowHeight>");
        if (sheet == 1) h << QStringLiteral("     <x:Selected/>");
        h << QStringLiteral("     <x:ProtectContents>False</x:ProtectContents>")
          << QStringLiteral("     <x:ProtectObjects>False</x:ProtectObjects>")
          << QStringLiteral("     <x:ProtectScenarios>False</x:ProtectScenarios>") << QStringLiteral("    </x:WorksheetOptions>")
          << QStringLiteral("   </x:ExcelWorksheet>");
    }
    h << QStringLiteral("  </x:ExcelWorksheets>") << QStringLiteral("  <x:WindowHeight>9030</x:WindowHeight>")
      << QStringLiteral("  <x:WindowWidth>14985</x:WindowWidth>") << QStringLiteral("  <x:WindowTopX>120</x:WindowTopX>")
      << QStringLiteral("  <x:WindowTopY>30</x:WindowTopY>") << QStringLiteral("  <x:ProtectStructure>False</x:ProtectStructure>")
      << QStringLiteral("  <x:ProtectWindows>False</x:ProtectWindows>") << QStringLiteral(" </x:ExcelWorkbook>");
    // Closes one conditional comment block and opens the next, between the document properties,
    // settings and second workbook blocks.
    const QString next = QStringLiteral("</xml><![endif]--><!--[if gte mso 9]><xml>");
    h << next << QStringLiteral(" <u1:DocumentProperties>") << QStringLiteral("  <u1:Author>qm</u1:Author>")
      << QStringLiteral("  <u1:LastAuthor>qm</u1:LastAuthor>") << QStringLiteral("  <u1:Created>2002-09-15T13:04:16Z</u1:Created>")
      << QStringLiteral("  <u1:LastSaved>2002-09-15T13:17:58Z</u1:LastSaved>") << QStringLiteral("  <u1:Company>Zenpa</u1:Company>")
      << QStringLiteral("  <u1:Version>9.2812</u1:Version>") << QStringLiteral(" </u1:DocumentProperties>");
    h << next << QStringLiteral(" <u1:OfficeDocumentSettings>") << QStringLiteral("  <u1:DownloadComponents/>")
      << QStringLiteral("  <u1:LocationOfComponents HRef=\"“file:///G:/components.cab”\"/>")
      << QStringLiteral(" </u1:OfficeDocumentSettings>");
    h << next << QStringLiteral(" <u2:ExcelWorkbook>") << QStringLiteral("  <u2:ExcelWorksheets>");
    // Sheet1 and Sheet2 of the u2 block get row heights 345 and 285; Sheet3 is written separately
    // because it also carries a pane.
    for (int sheet = 1; sheet <= 2; ++sheet) {
        h << QStringLiteral("   <u2:ExcelWorksheet>") << QStringLiteral("    <u2:Name>Sheet%1</u2:Name>").arg(sheet)
          << QStringLiteral("    <u2:WorksheetOptions>")
          << QStringLiteral("     <u2:DefaultRowHeight>%1</u2:DefaultRowHeight>").arg(sheet == 1 ? 345 : 285);
        if (sheet == 1) h << QStringLiteral("     <u2:Selected/>");
        h << QStringLiteral("     <u2:ProtectContents>False</u2:ProtectContents>")
          << QStringLiteral("     <u2:ProtectObjects>False</u2:ProtectObjects>")
          << QStringLiteral("     <u2:ProtectScenarios>False</u2:ProtectScenarios>") << QStringLiteral("    </u2:WorksheetOptions>")
          << QStringLiteral("   </u2:ExcelWorksheet>");
    }
    h << QStringLiteral("   <u2:ExcelWorksheet>") << QStringLiteral("    <u2:Name>Sheet3</u2:Name>")
      << QStringLiteral("    <u2:WorksheetOptions>") << QStringLiteral("     <u2:DefaultRowHeight>285</u2:DefaultRowHeight>")
      << QStringLiteral("     <u2:Panes>") << QStringLiteral("      <u2:Pane>") << QStringLiteral("       <u2:Number>3</u2:Number>")
      << QStringLiteral("       <u2:ActiveRow>26</u2:ActiveRow>") << QStringLiteral("       <u2:ActiveCol>2</u2:ActiveCol>")
      << QStringLiteral("      </u2:Pane>") << QStringLiteral("     </u2:Panes>")
      << QStringLiteral("     <u2:ProtectContents>False</u2:ProtectContents>")
      << QStringLiteral("     <u2:ProtectObjects>False</u2:ProtectObjects>")
      << QStringLiteral("     <u2:ProtectScenarios>False</u2:ProtectScenarios>") << QStringLiteral("    </u2:WorksheetOptions>")
      << QStringLiteral("   </u2:ExcelWorksheet>");
    h << QStringLiteral("  </u2:ExcelWorksheets>") << QStringLiteral("  <u2:WindowHeight>9255</u2:WindowHeight>")
      << QStringLiteral("  <u2:WindowWidth>14985</u2:WindowWidth>") << QStringLiteral("  <u2:WindowTopX>120</u2:WindowTopX>")
      << QStringLiteral("  <u2:WindowTopY>60</u2:WindowTopY>") << QStringLiteral("  <u2:ProtectStructure>False</u2:ProtectStructure>")
      << QStringLiteral("  <u2:ProtectWindows>False</u2:ProtectWindows>") << QStringLiteral(" </u2:ExcelWorkbook>");
    // The header ends with the table's opening and a rule for five columns; the rows and closing
    // tags come from WriteSpreadsheetFile.
    h << QStringLiteral("</xml><![endif]-->") << QStringLiteral("</head>") << QString()
      << QStringLiteral("<body link=blue vlink=purple>") << QString()
      << QStringLiteral("<table x:str border=0 cellpadding=0 cellspacing=0 width=360 style='border-collapse:")
      << QStringLiteral(" collapse;table-layout:fixed;width:270pt' u2:str>")
      << QStringLiteral(" <col width=72 span=5 style='width:54pt'>");
    return h;
}

// GB2312 bytes of the characters of the basic plane, looked up once each through iconv.
class Gb2312Table {
public:
    // codes_ has one slot per UTF-16 unit, all kUnknown until looked up; when iconv_open fails cd_
    // stays iconv_t(-1) and every lookup gives 0.
    Gb2312Table() : codes_(0x10000, kUnknown) { cd_ = iconv_open("GB2312", "UTF-16LE"); }
    ~Gb2312Table()
    {
        if (cd_ != iconv_t(-1)) iconv_close(cd_);
    }
    // The two bytes (high, low) of a character, 0 when it has none.
    quint16 code(char16_t c)
    {
        // Results are cached, 0 included, so iconv runs at most once per character for the
        // program's life.
        quint32 &v = codes_[c];
        if (v == kUnknown) v = lookUp(c);
        return quint16(v);
    }

private:
    // Above any two-byte value, so it never collides with a real code or with 0.
    static constexpr quint32 kUnknown = 0xFFFFFFFF;
    quint32 lookUp(char16_t c)
    {
        if (cd_ == iconv_t(-1)) return 0;
        // The unit is handed to iconv as UTF-16LE: low byte first.
        char in[2] = {char(c & 0xFF), char(c >> 8)};
        char out[8];
        char *src = in, *dst = out;
        size_t srcLeft = 2, dstLeft = sizeof out;
        // Resets the converter's shift state before each character, since one descriptor serves
        // every lookup.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Only a two-byte result counts; a character that fails or converts to a single byte gives
        // 0.
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || dst - out != 2) return 0;
        // The first output byte goes in the high half: bytes 0xB0 then 0xA1 give 0xB0A1.
        return (quint32(uchar(out[0])) << 8) | uchar(out[1]);
    }
    std::vector<quint32> codes_;
    iconv_t cd_;
};

// Function-local static: created on first use and shared by every export.
Gb2312Table &Table()
{
    static Gb2312Table t;
    return t;
}

// Appends a text to the document's bytes.
void AppendBytes(QByteArray &out, const QString &text)
{
    // Walks the UTF-16 units; the result mixes ASCII, two-byte GB2312 codes and &#N; references,
    // matching the header's charset.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        // A valid surrogate pair becomes one reference to its code point, e.g. U+1F600 gives
        // &#128512;, and both units are consumed.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            out += "&#" + QByteArray::number(QChar::surrogateToUcs4(c, p[i + 1])) + ';';
            ++i;
            continue;
        }
        // A lone surrogate is never looked up and, like a character with no GB2312 code, is
        // written as the reference of its unit value.
        if (const quint16 code = QChar::isSurrogate(c) ? 0 : Table().code(c)) {
            out += char(code >> 8);
            out += char(code & 0xFF);
        } else {
            out += "&#" + QByteArray::number(uint(c)) + ';';
        }
    }
}

} // namespace

// True when the first non-blank character is =, +, - or @ and the whole text is not a plain
// number: "=A1" and "-x" are true, " -12.5" and "+3e2" false, an all-blank text false.
bool ReadAsFormula(const QString &text)
{
    // Spreadsheet programs skip the blanks a cell starts with.
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
    if (first == text.cend() || !QStringLiteral("=+-@").contains(*first)) return false;
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return !number.match(text).hasMatch();
}

// Removes every class attribute in the fragment, then inserts class=xl25 right after the first
// <td, so "<td class=x>" becomes "<td class=xl25>"; without a <td only the removal happens.
QString TextCellOpening(const QString &fragment)
{
    static const QRegularExpression ownClass(QStringLiteral("\\s+class=(\"[^\"]*\"|'[^']*'|[^\\s>]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = fragment;
    out.remove(ownClass);
    const qsizetype cell = out.indexOf(QLatin1String("<td"), 0, Qt::CaseInsensitive);
    if (cell >= 0) out.insert(cell + 3, QStringLiteral(" class=xl25"));
    return out;
}

namespace {

// One table row: fragment 1, a cell line per text, fragment 5; each line ends with CR LF.
void AppendRow(QByteArray &out, const QStringList &texts)
{
    // htmlFragments is used at indexes 1 to 5: 1 opens the row, 2 the first cell, 4 each further
    // cell, 3 closes a cell and 5 closes the row.
    const auto &f = G().print.htmlFragments;
    AppendBytes(out, f[1]);
    out += "\r\n";
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString &opening = f[i == 0 ? 2 : 4];
        // A cell that a spreadsheet would read as a formula gets the text class, which the
        // header's first style rule keeps as text.
        AppendBytes(out, ReadAsFormula(texts[i]) ? TextCellOpening(opening) : opening);
        AppendBytes(out, EscapeCellText(texts[i]));
        AppendBytes(out, f[3]);
        out += "\r\n";
    }
    AppendBytes(out, f[5]);
    out += "\r\n";
}

} // namespace

const QStringList &SpreadsheetHeaderLines()
{
    // Built on the first call and kept for the program's life.
    static const QStringList h = BuildHeader();
    return h;
}

// Escapes the five HTML-special characters; a text holding none comes back unchanged without
// building a new string. "a<b & 'c'" becomes "a&lt;b &amp; &#39;c&#39;".
QString EscapeCellText(const QString &text)
{
    static const QString special = QStringLiteral("<>&\"'");
    bool plain = true;
    for (QChar c : text)
        if (special.contains(c)) {
            plain = false;
            break;
        }
    if (plain) return text;
    QString out;
    // The 16 spare characters cover a few escapes before the string must grow.
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '&': out += QLatin1String("&amp;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QByteArray ToDocumentBytes(const QString &text)
{
    QByteArray out;
    AppendBytes(out, text);
    return out;
}

ExportResult WriteSpreadsheetFile(const QString &sourcePath, const QString &targetPath, QString *error,
                                  const Progress &progress)
{
    // Stores the reason, a path here, in *error when the caller passed one, and gives back r.
    auto fail = [&](ExportResult r, const QString &why) {
        if (error) *error = why;
        return r;
    };
    // Only an existing file is opened; a missing or unopenable one gives Unreadable with the
    // source path as the reason.
    std::shared_ptr<SharedTable> source = RecordStore::Exists(sourcePath) ? RecordStore::Open(sourcePath) : nullptr;
    if (!source) return fail(ExportResult::Unreadable, sourcePath);
    const int fields = source->columnCount();
    const int records = source->rowCount();
    // An empty table writes nothing, leaves the target alone and sets no error.
    if (fields + records == 0) return ExportResult::Nothing;

    // The whole document goes to a temporary file first, so a failure while writing records never
    // touches the target; QTemporaryFile removes the file when temp goes out of scope.
    QTemporaryFile temp(QDir(QDir::tempPath()).filePath(QStringLiteral("orvane-export-XXXXXX.tmp")));
    if (!temp.open()) return fail(ExportResult::Failed, temp.fileTemplate());
    QByteArray chunk;
    // Bytes collect in a buffer of about 1 MiB that is written out each time it fills, possibly
    // over by one row.
    chunk.reserve(1 << 20);
    for (const QString &line : SpreadsheetHeaderLines()) {
        AppendBytes(chunk, line);
        chunk += "\r\n";
    }
    QStringList texts;
    // The first table row holds the field names, built through the same AppendRow as the records.
    for (const FieldDef &f : source->fields()) texts << f.name;
    AppendRow(chunk, texts);
    int last = -1;
    for (int r = 1; r <= records; ++r) {
        texts.clear();
        for (int c = 1; c <= fields; ++c) texts << source->cell(r, c);
        AppendRow(chunk, texts);
        if (chunk.size() >= (1 << 20)) {
            if (temp.write(chunk) != chunk.size()) return fail(ExportResult::Failed, temp.fileName());
            chunk.clear();
        }
        // Reports only when the whole percentage changes: with 400 records it gives 0 at row 1, 1
        // at row 4, 2 at row 8, up to 100 at row 400. The loop runs only when records is at least
        // 1, so the division never sees zero.
        if (progress && 100 * r / records != last) progress(last = 100 * r / records);
    }
    // The closing lines are plain ASCII, so they are appended without AppendBytes.
    for (const char *line : {"</table>", "", "</body>", "", "</html>"}) chunk += QByteArray(line) + "\r\n";
    // flush moves buffered bytes into the file before seek(0) rewinds it for the copy below.
    if (temp.write(chunk) != chunk.size() || !temp.flush() || !temp.seek(0)) return fail(ExportResult::Failed, temp.fileName());

    // The copy replaces the target whole or not at all.
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly)) return fail(ExportResult::Failed, targetPath);
    while (!temp.atEnd()) {
        const QByteArray block = temp.read(1 << 20);
        // An empty read before the end counts as a read failure; cancelWriting discards the
        // partial copy and leaves the target as it was.
        if (block.isEmpty() || target.write(block) != block.size()) {
            target.cancelWriting();
            return fail(ExportResult::Failed, targetPath);
        }
    }
    // Only commit replaces the target; a failed commit leaves it as it was and reports the target
    // path.
    if (!target.commit()) return fail(ExportResult::Failed, targetPath);
    return ExportResult::Written;
}

} // namespace orv
