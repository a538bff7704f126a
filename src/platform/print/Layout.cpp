/*
 * Turns line-based layout text into a Layout holding the grid size, the sheet format, the cell
 * texts and the print set-up, and can copy that result into a data source. The first line that is
 * neither blank nor a '#' comment must be "grd 1". Each later line starts with a keyword (size,
 * font, defaults, width, height, merge, text, format, print), and its numbers are checked against
 * the rows and columns set so far, so a "size" line has to come before any line that names cells.
 * On the first bad line the output is reset to an empty Layout and the message gives that line's
 * 1-based number. ReadLayoutFile decodes a file as UTF-8 and passes it to ParseLayout, and
 * PutLayout writes a parsed Layout into a DataSource.
 */
#include "platform/print/Layout.h"

#include <QFile>
#include <QStringList>

namespace orv {

namespace {

// Handles backslash escapes: \n, \t and \r become those control characters, and \s becomes a
// space. Any other character after a backslash is kept as it is, so "\\" gives one backslash. For
// example "a\sb\\c" becomes "a b\c".
QString Unescape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        // A backslash at the very end has nothing after it to escape, so it is copied as an
        // ordinary character.
        if (ch != QLatin1Char('\\') || i + 1 == s.size()) {
            out += ch;
            continue;
        }
        const QChar n = s[++i];
        if (n == QLatin1Char('n')) out += QLatin1Char('\n');
        else if (n == QLatin1Char('t')) out += QLatin1Char('\t');
        else if (n == QLatin1Char('s')) out += QLatin1Char(' ');
        else if (n == QLatin1Char('r')) out += QLatin1Char('\r');
        else out += n;
    }
    return out;
}

// "3" or "3-5"; both ends at least 1.
bool ParseRange(const QString &s, int &first, int &last)
{
    // "3-5" gives 3 and 5, and a single "3" gives 3 and 3. "5-3" fails because last < first, and
    // "-2" or "3-" fail because the empty part does not parse as a number.
    const QStringList p = s.split(QLatin1Char('-'));
    if (p.size() > 2) return false;
    // ok2 starts as true so that a single number, which never sets it, still passes.
    bool ok1 = false, ok2 = true;
    first = p[0].toInt(&ok1);
    last = p.size() == 2 ? p[1].toInt(&ok2) : first;
    return ok1 && ok2 && first >= 1 && last >= first;
}

// Splits off the first n blank-separated words; rest gets what follows (one separator eaten).
bool SplitWords(const QString &line, int n, QStringList &words, QString *rest)
{
    // Returns false if the line has fewer than n words.
    int pos = 0;
    words.clear();
    while (words.size() < n) {
        while (pos < line.size() && line[pos].isSpace()) ++pos;
        if (pos >= line.size()) return false;
        int end = pos;
        while (end < line.size() && !line[end].isSpace()) ++end;
        words << line.mid(pos, end - pos);
        pos = end;
    }
    // pos sits on the separator after the last word, so mid(pos + 1) drops exactly that one
    // character. Any further leading spaces are kept, which matters for "text" lines whose content
    // may begin with spaces.
    if (rest) *rest = pos < line.size() ? line.mid(pos + 1) : QString();
    return true;
}

// Takes "name" or "name=value" and changes f. It returns false for an unknown name, a bad value,
// or a value given to "bold" or "normal", which take none. Border letters can be combined:
// "border=lb" sets the left and bottom borders.
bool ApplyAttribute(CellFormat &f, const QString &attr)
{
    const int eq = attr.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? attr : attr.left(eq);
    const QString value = eq < 0 ? QString() : attr.mid(eq + 1);
    if (name == QLatin1String("bold")) { f.bold = true; return eq < 0; }
    if (name == QLatin1String("normal")) { f.bold = false; return eq < 0; }
    if (name == QLatin1String("border")) {
        if (value == QLatin1String("all")) f.borders = BorderAll;
        else if (value == QLatin1String("none")) f.borders = 0;
        else {
            quint8 b = 0;
            for (QChar c : value) {
                if (c == QLatin1Char('l')) b |= BorderLeft;
                else if (c == QLatin1Char('t')) b |= BorderTop;
                else if (c == QLatin1Char('r')) b |= BorderRight;
                else if (c == QLatin1Char('b')) b |= BorderBottom;
                else return false;
            }
            // An empty value such as "border=" sets no bits and is rejected, not treated as
            // "none".
            if (!b) return false;
            f.borders = b;
        }
        return true;
    }
    if (name == QLatin1String("fg") || name == QLatin1String("bg")) {
        const QColor c = QColor::fromString(value);
        if (!c.isValid()) return false;
        (name == QLatin1String("fg") ? f.foreground : f.background) = c;
        return true;
    }
    if (name == QLatin1String("align")) {
        // Only the horizontal part is replaced and the vertical bits are kept, so "align" and
        // "valign" can be applied in either order.
        const Qt::Alignment v = f.alignment & Qt::AlignVertical_Mask;
        if (value == QLatin1String("left")) f.alignment = v | Qt::AlignLeft;
        else if (value == QLatin1String("center")) f.alignment = v | Qt::AlignHCenter;
        else if (value == QLatin1String("right")) f.alignment = v | Qt::AlignRight;
        else return false;
        return true;
    }
    if (name == QLatin1String("valign")) {
        const Qt::Alignment h = f.alignment & Qt::AlignHorizontal_Mask;
        if (value == QLatin1String("top")) f.alignment = h | Qt::AlignTop;
        else if (value == QLatin1String("middle")) f.alignment = h | Qt::AlignVCenter;
        else if (value == QLatin1String("bottom")) f.alignment = h | Qt::AlignBottom;
        else return false;
        return true;
    }
    if (name == QLatin1String("size")) {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok || v < 1 || v > 200) return false;
        f.fontPointSize = v;
        return true;
    }
    return false;
}

} // namespace

// printFileName is matched before the integer parse, so it takes any text. Every other name needs
// an integer value, and a non-integer is rejected even when the name is unknown. Values are stored
// without any range check. Flags become true for any non-zero value, so "printToFile=2" sets it.
bool SetPrintSetting(PrintSettingsRecord &s, const QString &name, const QString &value)
{
    if (name == QLatin1String("printFileName")) { s.printFileName = value; return true; }
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok) return false;
    struct Int { const char *name; int PrintSettingsRecord::*member; };
    static const Int ints[] = {{"paperKind", &PrintSettingsRecord::paperKind},
                               {"orientation", &PrintSettingsRecord::orientation},
                               {"leftMargin", &PrintSettingsRecord::leftMargin},
                               {"topMargin", &PrintSettingsRecord::topMargin},
                               {"rightMargin", &PrintSettingsRecord::rightMargin},
                               {"bottomMargin", &PrintSettingsRecord::bottomMargin},
                               {"pageNumberPosition", &PrintSettingsRecord::pageNumberPosition},
                               {"copies", &PrintSettingsRecord::copies},
                               {"firstPageNumber", &PrintSettingsRecord::firstPageNumber},
                               {"oddEvenPages", &PrintSettingsRecord::oddEvenPages},
                               {"rangeKind", &PrintSettingsRecord::rangeKind},
                               {"rangeStart", &PrintSettingsRecord::rangeStart},
                               {"rangeEnd", &PrintSettingsRecord::rangeEnd},
                               {"rowsPerPage", &PrintSettingsRecord::rowsPerPage},
                               {"scale", &PrintSettingsRecord::scale}};
    for (const Int &i : ints)
        if (name == QLatin1String(i.name)) { s.*i.member = v; return true; }
    struct Flag { const char *name; bool PrintSettingsRecord::*member; };
    static const Flag flags[] = {{"printToFile", &PrintSettingsRecord::printToFile},
                                 {"fillLastPage", &PrintSettingsRecord::fillLastPage},
                                 {"addGridLines", &PrintSettingsRecord::addGridLines}};
    for (const Flag &f : flags)
        if (name == QLatin1String(f.name)) { s.*f.member = v != 0; return true; }
    return false;
}

bool ParseLayout(const QString &text, Layout &out, QString *error)
{
    // The output is reset first so nothing from an earlier parse carries over into this result.
    out = Layout();
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool header = false;
    constexpr int kMaxCells = 100000;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        // Removes the carriage return of CRLF line endings.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        // Blank and comment lines are skipped before and after the header alike.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
        // Writes "line N: reason" (1-based), where the reason is the keyword or the bad token, and
        // empties the output so a failed parse never returns partial data.
        auto fail = [&](const QString &why) {
            if (error) *error = QStringLiteral("第 %1 行：%2").arg(n + 1).arg(why);
            out = Layout();
            return false;
        };
        QStringList w;
        QString rest;
        // The trimmed line is not empty, so at least one word is always found and w[0] exists.
        SplitWords(line, 1, w, &rest);
        const QString kw = w[0];
        if (!header) {
            // The header must be the first meaningful line: the keyword "grd" and then exactly "1"
            // after trimming.
            if (kw != QLatin1String("grd") || rest.trimmed() != QLatin1String("1")) return fail(QStringLiteral("缺少 grd 1"));
            header = true;
            continue;
        }
        if (kw == QLatin1String("size")) {
            if (!SplitWords(line, 3, w, nullptr)) return fail(kw);
            bool a = false, b = false;
            const int r = w[1].toInt(&a), c = w[2].toInt(&b);
            // The product is computed in 64 bits so that large sizes cannot overflow int before
            // the limit check. For example, 400 x 300 = 120000 is over kMaxCells and fails. A size
            // of zero is allowed.
            if (!a || !b || r < 0 || c < 0 || qint64(r) * c > kMaxCells) return fail(kw);
            out.rows = r;
            out.cols = c;
        } else if (kw == QLatin1String("font")) {
            // "font 12 Song Ti" sets 12 points and the family "Song Ti". The family is the rest of
            // the line, trimmed, and it may be empty.
            if (!SplitWords(line, 2, w, &rest)) return fail(kw);
            bool ok = false;
            const int pt = w[1].toInt(&ok);
            if (!ok || pt < 1 || pt > 200) return fail(kw);
            out.format.fontPointSize = pt;
            out.format.fontFamily = rest.trimmed();
        } else if (kw == QLatin1String("defaults")) {
            if (!SplitWords(line, 3, w, nullptr)) return fail(kw);
            bool a = false, b = false;
            const int cw = w[1].toInt(&a), rh = w[2].toInt(&b);
            if (!a || !b || cw < 0 || rh < 0) return fail(kw);
            out.format.defaultColumnWidth = cw;
            out.format.defaultRowHeight = rh;
        } else if (kw == QLatin1String("width") || kw == QLatin1String("height")) {
            int first = 0, last = 0;
            bool ok = false;
            // "width 2-4 80" sets columns 2 to 4 to 80. The range end is checked against the
            // current column or row count, so before any "size" line the count is 0 and every such
            // line fails.
            if (!SplitWords(line, 3, w, nullptr) || !ParseRange(w[1], first, last)) return fail(kw);
            const int px = w[2].toInt(&ok);
            const int limit = kw == QLatin1String("width") ? out.cols : out.rows;
            if (!ok || px < 0 || last > limit) return fail(kw);
            for (int i = first; i <= last; ++i)
                kw == QLatin1String("width") ? out.format.setColumnWidth(i, px) : out.format.setRowHeight(i, px);
        } else if (kw == QLatin1String("merge")) {
            // The four numbers are row, column, row span and column span, each at least 1. The
            // merged block must fit inside the grid: "merge 2 3 2 4" needs at least 3 rows (2+2-1)
            // and 6 columns (3+4-1).
            if (!SplitWords(line, 5, w, nullptr)) return fail(kw);
            int v[4];
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                v[i] = w[i + 1].toInt(&ok);
                if (!ok || v[i] < 1) return fail(kw);
            }
            if (v[0] + v[2] - 1 > out.rows || v[1] + v[3] - 1 > out.cols) return fail(kw);
            // The rectangle is stored as x = column, y = row, width = column span, height = row
            // span.
            out.format.merges << QRect(v[1], v[0], v[3], v[2]);
        } else if (kw == QLatin1String("text")) {
            // The text is everything after the column number and one separator, with escapes
            // removed. A second "text" line for the same cell replaces the first, because
            // QHash::insert overwrites.
            if (!SplitWords(line, 3, w, &rest)) return fail(kw);
            bool a = false, b = false;
            const int r = w[1].toInt(&a), c = w[2].toInt(&b);
            if (!a || !b || r < 1 || c < 1 || r > out.rows || c > out.cols) return fail(kw);
            out.texts.insert(SheetFormat::key(r, c), Unescape(rest));
        } else if (kw == QLatin1String("format")) {
            int r1 = 0, r2 = 0, c1 = 0, c2 = 0;
            if (!SplitWords(line, 3, w, &rest) || !ParseRange(w[1], r1, r2) || !ParseRange(w[2], c1, c2)) return fail(kw);
            if (r2 > out.rows || c2 > out.cols) return fail(kw);
            // Attributes are split only on plain spaces, so a tab inside the attribute list
            // becomes part of an attribute and makes it fail.
            const QStringList attrs = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (attrs.isEmpty()) return fail(kw);
            // Every attribute is applied to every cell of the row × column block in the order
            // written, so a later attribute overrides an earlier one on the same property. The
            // failure message names the attribute.
            for (int r = r1; r <= r2; ++r)
                for (int c = c1; c <= c2; ++c)
                    for (const QString &a : attrs)
                        if (!ApplyAttribute(out.format.formatRef(r, c), a)) return fail(a);
        } else if (kw == QLatin1String("print")) {
            // Each token must be name=value. eq < 1 rejects a missing '=' and an empty name, and
            // values cannot contain spaces. A "print" line with no pairs is accepted and changes
            // nothing.
            for (const QString &pair : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const int eq = pair.indexOf(QLatin1Char('='));
                if (eq < 1 || !SetPrintSetting(out.printSetup, pair.left(eq), pair.mid(eq + 1))) return fail(pair);
            }
        } else {
            return fail(kw);
        }
    }
    // Empty text, or text with only comments, fails with no line number, and the output stays as
    // the empty Layout from the reset.
    if (!header) {
        if (error) *error = QStringLiteral("缺少 grd 1");
        return false;
    }
    return true;
}

bool ReadLayoutFile(const QString &nativePath, Layout &out, QString *error)
{
    // An open failure reports the file's own error string and clears the output, matching what a
    // parse failure does.
    QFile f(nativePath);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        out = Layout();
        return false;
    }
    return ParseLayout(QString::fromUtf8(f.readAll()), out, error);
}

// Does nothing when there is no sheet or when the sheet is bound. Otherwise it clears the sheet,
// copies the format, sets the size, and then writes each stored text.
void PutLayout(const Layout &layout, DataSource *sheet)
{
    if (!sheet || sheet->isBound()) return;
    sheet->clear();
    sheet->sheet() = layout.format;
    sheet->resize(layout.rows, layout.cols);
    for (auto it = layout.texts.cbegin(); it != layout.texts.cend(); ++it)
        sheet->setCell(int(it.key() >> 32), int(it.key() & 0xffffffffu), it.value());
}

} // namespace orv
