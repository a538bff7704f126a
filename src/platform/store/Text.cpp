/*
 * Turns typed or stored text into numbers and dates and back, and measures and converts text as
 * GBK bytes. Full-width characters are folded to ASCII before any number rule runs. Numbers are
 * read by a longest-prefix rule, with an exact fast path and strtod for the rest. GBK widths are
 * counted one character at a time without conversion, while ToGbk and FromGbk really convert
 * through iconv. GbkOnly keeps a character only when its own GBK round trip gives it back
 * unchanged.
 */
#include "platform/store/Text.h"

#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

namespace orv {

namespace {
QChar HalfWidth(QChar c)
{
    const ushort u = c.unicode();
    // The full-width block FF01–FF5E sits 0xFEE0 above ASCII 0x21–0x7E, so full-width '１' (FF11)
    // becomes '1' (0x31).
    if (u >= 0xFF01 && u <= 0xFF5E) return QChar(u - 0xFEE0);
    if (u == 0x3000) return QChar(' ');
    return c;
}
} // namespace

bool IsPlainDecimal(const QString &typed, int intDigits, int decimals)
{
    const QString text = HalfWidthNumber(typed);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QStringView whole = point < 0 ? QStringView(text) : QStringView(text).left(point);
    const QStringView fraction = point < 0 ? QStringView() : QStringView(text).mid(point + 1);
    const auto digits = [](QStringView s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    // A second point lands in the fraction and fails the digit test. The size sum rejects "."
    // alone but accepts "5." and ".5". With the defaults, "123.456" fails because its three
    // decimals exceed two.
    return digits(whole) && digits(fraction) && whole.size() <= intDigits && fraction.size() <= decimals
           && whole.size() + fraction.size() > 0;
}

QString HalfWidthNumber(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const ushort u = c.unicode();
        // Only digits, point, plus and minus are folded, so full-width letters still fail the
        // digit tests.
        if ((u >= 0xFF10 && u <= 0xFF19) || u == 0xFF0E || u == 0xFF0B || u == 0xFF0D) c = HalfWidth(c);
        else if (u == 0x3002) c = QLatin1Char('.'); // the ideographic full stop typed for a point
    }
    return out;
}

namespace {
// The number rule over a text's characters as ASCII bytes (any other character stands as a
// byte no rule accepts).
double NumberOfAscii(const char *s, int n)
{
    int i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    // Longest prefix of the form [sign] digits [. digits] [e [sign] digits].
    int j = i;
    // The sign is noted before it is skipped. A sign with no digits after it reaches the digits ==
    // 0 exit and reads 0, so "--5" reads 0.
    const bool negative = j < n && s[j] == '-';
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    int digits = 0, frac = 0;
    quint64 mantissa = 0;
    while (j < n && std::isdigit(uchar(s[j]))) { mantissa = mantissa * 10 + quint64(s[j] - '0'); ++j; ++digits; }
    if (j < n && s[j] == '.') {
        int k = j + 1;
        while (k < n && std::isdigit(uchar(s[k]))) { mantissa = mantissa * 10 + quint64(s[k] - '0'); ++k; ++frac; }
        // Digits after the point are kept only if the number has at least one digit; otherwise a
        // lone "." is left unread.
        if (digits + frac > 0) { j = k; digits += frac; }
        else frac = 0;
    }
    if (digits == 0) return 0.0;
    bool exponent = false;
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        int k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        int e = 0;
        while (k < n && std::isdigit(uchar(s[k]))) { ++k; ++e; }
        // An 'e' with no digits after it is not part of the number, so "12e" reads 12 through the
        // fast path.
        if (e > 0) { j = k; exponent = true; }
    }
    // Up to 15 digits without an exponent: the digits and the power of ten are exact doubles, so
    // their quotient is the correctly rounded value, as strtod gives it.
    static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!exponent && digits <= 15) {
        // "12.50" gives mantissa 1250 with frac 2, and 1250 / 100 = 12.5. The mantissa is only
        // used here, with at most 15 digits, so it never overflows on this path.
        const double v = double(mantissa) / kTens[frac];
        return negative ? -v : v;
    }
    // The prefix starts at i, so strtod sees the sign. A result that overflows to infinity, such
    // as 1e400, reads 0.
    const QByteArray prefix(s + i, j - i);
    const double v = std::strtod(prefix.constData(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}
} // namespace

double ToNumber(const QString &text)
{
    QByteArray s;
    s.reserve(text.size());
    for (QChar c : text) {
        c = HalfWidth(c);
        // Each non-ASCII character becomes one byte that no rule accepts, so the numeric prefix
        // stops there.
        s.append(c.unicode() < 128 ? char(c.unicode()) : '\x01');
    }
    return NumberOfAscii(s.constData(), int(s.size()));
}

double ToNumber(QByteArrayView utf8)
{
    // Text that is all ASCII skips the QString round trip.
    for (char c : utf8)
        if (uchar(c) >= 128) return ToNumber(QString::fromUtf8(utf8)); // full-width digits and the like
    return NumberOfAscii(utf8.data(), int(utf8.size()));
}

QString Fixed2(double value) { return FixedN(value, 2); }

QString FixedN(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 6);
    if (!std::isfinite(value)) value = 0.0; // never write "inf" or "nan" into a record
    // 2.675 is stored just below 2.675. The nudge lifts it so that 267.5 rounds to 268, giving
    // "2.68".
    const double nudged = value < 0 ? value - 1e-12 : value + 1e-12;
    const double scale = std::pow(10.0, decimals);
    // std::round: half away from zero; beyond 1e15 a double holds no hundredths to round.
    double r = std::abs(value) < 1e15 ? std::round(nudged * scale) / scale : value;
    // -0.004 rounds to -0.0, which compares equal to 0 and is replaced by +0.
    if (r == 0.0) r = 0.0; // no "-0.00"
    char buf[400]; // the largest double has 309 digits before the point
    std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
    return QString::fromLatin1(buf);
}

QString Grouped(double value, int decimals)
{
    QString text = FixedN(value, decimals);
    const int sign = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    int point = int(text.indexOf(QLatin1Char('.')));
    if (point < 0) point = int(text.size());
    // "-1234567.00" has point 8, so commas go in at 5 and then 2. Stopping at i > sign keeps a
    // comma from following the minus.
    for (int i = point - 3; i > sign; i -= 3) text.insert(i, QLatin1Char(','));
    return text;
}

QString Plain(double value)
{
    if (!std::isfinite(value) || value == 0.0) value = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.13g", value);
    return QString::fromLatin1(buf);
}

// A real, valid date used only as a marker; DateText shows it as "".
QDate EmptyDate() { return QDate(100, 1, 1); }

QString DateText(const QDate &date)
{
    if (!date.isValid() || date == EmptyDate()) return QString();
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

QDate ToDate(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,4})\\s*[年\\-/.]\\s*(\\d{1,2})\\s*[月\\-/.]\\s*(\\d{1,2})\\s*日?"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return EmptyDate();
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return d.isValid() ? d : EmptyDate();
}

namespace {
// GBK width of the character at i and how many UTF-16 units it takes (characters outside
// the basic plane count four bytes, as GB18030 writes them).
int CharWidth(const QString &text, int i, int *units)
{
    const QChar c = text.at(i);
    // A lone surrogate counts as a two-byte character of one unit.
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    *units = 1;
    return c.unicode() < 128 ? 1 : 2;
}
} // namespace

int GbkLength(const QString &text)
{
    int n = 0;
    for (int i = 0, units = 1; i < text.size(); i += units) n += CharWidth(text, i, &units);
    return n;
}

QString GbkLeft(const QString &text, int maxBytes)
{
    int n = 0;
    for (int i = 0, units = 1; i < text.size(); i += units) {
        const int w = CharWidth(text, i, &units);
        // GbkLeft("ab中", 3) stops before 中 because 2 + 2 > 3, and returns "ab".
        if (n + w > maxBytes) return text.left(i);
        n += w;
    }
    return text;
}

int GbkOffsetToIndex(const QString &text, int byteOffset)
{
    int n = 0;
    for (int i = 0, units = 1; i < text.size(); i += units) {
        // An offset inside a two-byte character moves to the next character: in "中a", offset 1
        // gives index 1.
        if (n >= byteOffset) return i;
        n += CharWidth(text, i, &units);
    }
    return int(text.size());
}

namespace {
QByteArray Convert(const QByteArray &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    // If iconv cannot open the pair, the input comes back unconverted.
    if (cd == iconv_t(-1)) return in;
    QByteArray out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        // Success ends the loop. An E2BIG error falls to the final break and keeps only what was
        // written so far.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Skip one unmappable UTF-8 character (or byte) and write '?'.
            int skip = 1;
            if (std::strcmp(from, "UTF-8") == 0) {
                const uchar b = uchar(*src);
                // For UTF-8 input, the lead byte gives the length of the character to skip; for
                // any other source encoding, one byte is skipped.
                skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            }
            skip = int(std::min<size_t>(size_t(skip), srcLeft));
            src += skip; srcLeft -= size_t(skip);
            if (dstLeft > 0) { *dst++ = '?'; --dstLeft; }
            // EINVAL means an incomplete sequence at the end of the input, so nothing more can be
            // read after its '?'.
            if (errno == EINVAL) break;
        } else {
            break;
        }
    }
    iconv_close(cd);
    // dstLeft is the unused tail of the buffer, which is cut off.
    out.truncate(int(out.size() - qsizetype(dstLeft)));
    return out;
}
} // namespace

QByteArray ToGbk(const QString &text) { return Convert(text.toUtf8(), "GBK", "UTF-8"); }
QString FromGbk(const QByteArray &bytes) { return QString::fromUtf8(Convert(bytes, "UTF-8", "GBK")); }

bool IsGbkText(const QString &text) { return FromGbk(ToGbk(text)) == text; }

QString GbkOnly(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate is taken together with the next unit whenever one follows.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        if (IsGbkText(c)) out += c;
        i += n;
    }
    return out;
}

} // namespace orv
