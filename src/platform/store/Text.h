#pragma once
// Number, date and byte-length rules shared by every window.
#include <QByteArray>
#include <QDate>
#include <QString>

namespace orv {

// Quantities and amounts compare equal within this tolerance.
inline constexpr double kTolerance = 1e-7;

// Reads a text as a number: full-width digits and signs made half-width, leading blanks
// skipped, the longest numeric prefix; anything else reads 0 ("", "null", "--5" read 0).
double ToNumber(const QString &text);
// The same rule over a text's UTF-8 bytes (a record's cell as the store holds it).
double ToNumber(QByteArrayView utf8);

// Two decimals, rounded half away from zero (1e-12 nudge), no separators: 12 -> "12.00".
QString Fixed2(double value);
// The same rounding with the given number of decimals (0 to 6).
QString FixedN(double value, int decimals);
// FixedN with thousands separators: 2500.5 -> "2,500.50".
QString Grouped(double value, int decimals = 2);

// Shortest form of at most 13 significant digits ("%.13g"): 12 -> "12", 0.1 -> "0.1".
QString Plain(double value);

// Number boxes: at most 12 integer digits; quantities and amounts keep 2 decimals, prices 4.
inline constexpr int kNumberDigits = 12;
inline constexpr int kQuantityDecimals = 2;
inline constexpr int kAmountDecimals = 2;
inline constexpr int kPriceDecimals = 4;
// The rule of every number box: digits, at most one point, at most intDigits digits before it and
// decimals after it, no sign, no exponent, no blanks, at least one digit; full-width digits and
// point read as half-width ("１２．５"). By default the limits of a quantity.
bool IsPlainDecimal(const QString &text, int intDigits = kNumberDigits, int decimals = kQuantityDecimals);
// Full-width digits, point and signs as their ASCII forms; other characters unchanged.
QString HalfWidthNumber(const QString &text);

inline bool NearlyEqual(double a, double b) { return (a - b) < kTolerance && (b - a) < kTolerance; }

// The empty date that an invalid date text reads as.
QDate EmptyDate();
// "%d年%d月%d日" without leading zeros; the empty/invalid date gives "".
QString DateText(const QDate &date);
// Reads "2005年3月7日" (also "2005-3-7", "2005/3/7", "2005.3.7"); anything else gives EmptyDate().
QDate ToDate(const QString &text);

// Byte length of a text in GBK: one per ASCII character, two per other character.
int GbkLength(const QString &text);
// Longest prefix of text whose GBK length is at most maxBytes (never splits a character).
QString GbkLeft(const QString &text, int maxBytes);
// Character index of a GBK byte offset into text (clamped to the text).
int GbkOffsetToIndex(const QString &text, int byteOffset);
// Real GBK encoding (through iconv) for the files written as GBK; unmappable characters become '?'.
QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);
// True when every character of text has a GBK encoding (no emoji and the like).
bool IsGbkText(const QString &text);
// The text without the characters that have no GBK encoding.
QString GbkOnly(const QString &text);

} // namespace orv
