/*
 * Data-driven Qt tests for the text helpers. They cover reading numbers and dates out of free
 * text, printing doubles to two places or in a short plain form, and comparing with a tolerance.
 * They also cover measuring and cutting strings by GBK byte length, converting to and from GBK,
 * and mapping Qt key values to numeric codes. Each *_data slot builds a table, and its partner
 * slot fetches one row at a time with QFETCH. numbersReadExactly instead checks ToNumber against
 * std::strtod over generated decimal text.
 */
#include "platform/ui/Keys.h"
#include "platform/store/Text.h"

#include <QtTest>

#include <cstring>
#include <random>

using namespace orv;

class TstText : public QObject {
    Q_OBJECT
private slots:
    // ToNumber skips leading blanks, including the ideographic space, and accepts full-width
    // digits, sign and point. It stops at the first character that cannot continue the number, and
    // yields 0 when no number starts the text or the value overflows.
    void toNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12.5" << 12.5;
        QTest::newRow("two decimals") << "12.00" << 12.0;
        QTest::newRow("leading blanks") << "   7" << 7.0;
        QTest::newRow("ideographic blank") << QStringLiteral("\u30003") << 3.0;
        QTest::newRow("negative") << "-3.5" << -3.5;
        QTest::newRow("plus") << "+4" << 4.0;
        QTest::newRow("full-width digits") << QStringLiteral("１２３") << 123.0;
        QTest::newRow("full-width sign and point") << QStringLiteral("－１．５") << -1.5;
        QTest::newRow("prefix") << "12abc" << 12.0;
        QTest::newRow("unit after number") << QStringLiteral("25公斤") << 25.0;
        QTest::newRow("point only then digits") << ".5" << 0.5;
        QTest::newRow("trailing point") << "5." << 5.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        // An 'e' with no digits after it is not read as an exponent, so the number ends before it
        // and gives 2.
        QTest::newRow("dangling exponent") << "2e" << 2.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("null") << "null" << 0.0;
        // A second sign, or a blank between the sign and the digits, leaves no number to read, so
        // these rows expect 0.
        QTest::newRow("double sign") << "--5" << 0.0;
        QTest::newRow("sign then blank") << "- 5" << 0.0;
        QTest::newRow("hex is not read") << "0x1A" << 0.0;
        QTest::newRow("words") << QStringLiteral("默认批号") << 0.0;
        QTest::newRow("second number ignored") << "3 4" << 3.0;
        // 1e999 is beyond the double range, and the expected result is 0 rather than infinity.
        QTest::newRow("overflow reads 0") << "1e999" << 0.0;
        QTest::newRow("sixteen digits") << "1234567890123.456" << 1234567890123.456;
    }
    void toNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(ToNumber(text), value);
        // A record's cell read as its UTF-8 bytes reads the same.
        const QByteArray bytes = text.toUtf8();
        // The QString overload and the UTF-8 QByteArrayView overload must agree; the full-width
        // and CJK rows make this cover multi-byte UTF-8 sequences.
        QCOMPARE(ToNumber(QByteArrayView(bytes)), ToNumber(text));
    }
    // Every decimal text reads as the correctly rounded double, bit for bit.
    void numbersReadExactly()
    {
        // The fixed seed 5 makes the 200,000 cases the same on every run, so a failing text
        // reproduces.
        std::mt19937_64 rng(5);
        for (int i = 0; i < 200000; ++i) {
            const int decimals = int(rng() % 7);
            // When i is divisible by 3 the whole part may have up to 15 digits; otherwise it stays
            // below 100000.
            const quint64 whole = rng() % (i % 3 ? 100000 : 1000000000000000ull);
            QByteArray text = QByteArray::number(whole);
            // The fraction draw is left-padded with zeros to at least `decimals` characters, then
            // cut to that many: decimals 3 with draw 42 gives '042', and with draw 1234567 gives
            // '123'.
            if (decimals) text += '.' + QByteArray::number(rng() % 10000000).rightJustified(decimals, '0').left(decimals);
            if (i % 5 == 0) text.prepend('-');
            const double expected = std::strtod(text.constData(), nullptr);
            const double read = ToNumber(QByteArrayView(text));
            // memcmp compares bit patterns, so a one-ulp difference, or -0 against +0 from text
            // such as '-0', fails and prints the text.
            QVERIFY2(std::memcmp(&read, &expected, sizeof read) == 0, text.constData());
        }
    }

    // These rows expect half-away-from-zero results for the written decimal even where the stored
    // binary value lies just below the half, as with 2.675 and 1.005. They also expect no -0.00,
    // no thousands separators, and 0.00 for infinity and NaN.
    void fixed2_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 12.0 << "12.00";
        QTest::newRow("half") << 0.5 << "0.50";
        QTest::newRow("negative rounds toward larger magnitude") << -3.254 << "-3.25";
        QTest::newRow("half away from zero") << 2.675 << "2.68";  // binary 2.67499999...
        QTest::newRow("negative half") << -2.675 << "-2.68";
        QTest::newRow("1.005") << 1.005 << "1.01";
        QTest::newRow("zero") << 0.0 << "0.00";
        QTest::newRow("no negative zero") << -0.001 << "0.00";
        QTest::newRow("large, no separators") << 1234567.891 << "1234567.89";
        // The expected text comes from QByteArray::number with 'f' and 2 places, so a finite huge
        // value must print all its digits rather than 0.00.
        QTest::newRow("huge stays finite") << 1e306 << QString::fromLatin1(QByteArray::number(1e306, 'f', 2));
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0.00";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0.00";
    }
    void fixed2()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Fixed2(value), text);
    }

    // Plain keeps at most 13 significant digits and drops trailing zeros. 1/3 shows 13 threes, the
    // noise in 0.1 + 0.2 vanishes, 1e15 switches to exponent form, and -0 and NaN print as 0.
    void plain_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 12.0 << "12";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("three places") << 12.345 << "12.345";
        QTest::newRow("negative") << -3.5 << "-3.5";
        QTest::newRow("13 digits") << 1.0 / 3.0 << "0.3333333333333";
        QTest::newRow("sum noise hidden") << 0.1 + 0.2 << "0.3";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("large") << 1e15 << "1e+15";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0";
    }
    void plain()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Plain(value), text);
    }

    // The tolerance sits between 0.5e-7 and 2e-7 for values near 1, and it absorbs the binary
    // error of 0.1 + 0.2.
    void tolerance()
    {
        QVERIFY(NearlyEqual(1.0, 1.0 + 0.5e-7));
        QVERIFY(!NearlyEqual(1.0, 1.0 + 2e-7));
        QVERIFY(NearlyEqual(0.1 + 0.2, 0.3));
    }

    // ToDate reads year, month and day with the Chinese markers, dashes or slashes, with or
    // without leading zeros and surrounding blanks. An impossible day, month 13, empty text or
    // words all give EmptyDate().
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date text") << QStringLiteral("2005年3月7日") << QDate(2005, 3, 7);
        QTest::newRow("leading zeros") << QStringLiteral("2005年03月07日") << QDate(2005, 3, 7);
        QTest::newRow("dashes") << "2005-3-7" << QDate(2005, 3, 7);
        QTest::newRow("slashes") << "2005/12/31" << QDate(2005, 12, 31);
        QTest::newRow("blank around") << QStringLiteral(" 2005年3月7日 ") << QDate(2005, 3, 7);
        QTest::newRow("no such day") << QStringLiteral("2005年2月30日") << EmptyDate();
        QTest::newRow("month 13") << "2005-13-1" << EmptyDate();
        QTest::newRow("empty") << "" << EmptyDate();
        QTest::newRow("words") << QStringLiteral("昨天") << EmptyDate();
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(ToDate(text), date);
    }

    void dateText()
    {
        // EmptyDate() is the valid date 100-01-01, not a null QDate, so failed reads compare equal
        // to that value.
        QCOMPARE(EmptyDate(), QDate(100, 1, 1));
        QCOMPARE(DateText(QDate(2005, 3, 7)), QStringLiteral("2005年3月7日"));
        QCOMPARE(DateText(QDate(2026, 12, 14)), QStringLiteral("2026年12月14日"));
        // DateText writes no leading zeros, and ToDate reads its output back to the same date.
        QCOMPARE(ToDate(DateText(QDate(1999, 10, 1))), QDate(1999, 10, 1));
    }

    // Chinese characters count 2 bytes and ASCII 1, while a surrogate pair counts 4, so 'AB' +
    // pair + 'CD' is 8 bytes. GbkLeft keeps whole characters within 8 bytes: 'A' plus three
    // Chinese is 7, a fourth would make 9, so 4 QChars remain, and the pair after 'ABCDE' is
    // dropped whole.
    void gbk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("keep8"); // characters kept by GbkLeft(text, 8)
        QTest::newRow("ascii") << "ABC12345678" << 11 << 8;
        QTest::newRow("chinese") << QStringLiteral("环氧树脂胶") << 10 << 4;
        QTest::newRow("mixed, no split") << QStringLiteral("A环氧树脂") << 9 << 4;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("outside basic plane") << QStringLiteral("AB\U0001F600CD") << 8 << 6;
        QTest::newRow("pair not split") << QStringLiteral("ABCDE\U0001F600") << 9 << 5;
    }
    void gbk()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(int, keep8);
        QCOMPARE(GbkLength(text), bytes);
        QCOMPARE(GbkLeft(text, 8).size(), keep8);
        // Whatever GbkLeft keeps must itself measure no more than the limit.
        QVERIFY(GbkLength(GbkLeft(text, 8)) <= 8);
    }

    // GbkOffsetToIndex turns a byte offset into a QString index. In this text offset 3 lies after
    // 'a' (1 byte) and the Chinese character (2), giving index 2. \r and \n take one byte each, so
    // offset 6 is index 5, and offsets past the end clamp to the size.
    void gbkOffsets()
    {
        const QString t = QStringLiteral("a环b\r\n氧");
        QCOMPARE(GbkOffsetToIndex(t, 0), 0);
        QCOMPARE(GbkOffsetToIndex(t, 1), 1);
        QCOMPARE(GbkOffsetToIndex(t, 3), 2);
        QCOMPARE(GbkOffsetToIndex(t, 6), 5);
        QCOMPARE(GbkOffsetToIndex(t, 100), int(t.size()));
    }

    // A character outside the basic plane has no form in ToGbk's output and becomes a single '?';
    // FromGbk restores Chinese text that ToGbk wrote.
    void gbkEncoding()
    {
        QCOMPARE(ToGbk(QStringLiteral("“")), QByteArray("\xA1\xB0"));
        QCOMPARE(ToGbk(QStringLiteral("A环")), QByteArray("A\xBB\xB7"));
        QCOMPARE(FromGbk(ToGbk(QStringLiteral("库存汇总表"))), QStringLiteral("库存汇总表"));
        QCOMPARE(ToGbk(QStringLiteral("x\U0001F600y")), QByteArray("x?y"));
    }

    // Return and keypad Enter share code 13, and a key with no mapping, here Key_Launch0, gives 0.
    void keyCodes_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("code");
        QTest::newRow("return") << int(Qt::Key_Return) << 13;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 13;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 46;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 27;
        QTest::newRow("letter") << int(Qt::Key_A) << 65;
        QTest::newRow("digit") << int(Qt::Key_7) << 55;
        QTest::newRow("F1") << int(Qt::Key_F1) << 112;
        QTest::newRow("down") << int(Qt::Key_Down) << 40;
        QTest::newRow("no code") << int(Qt::Key_Launch0) << 0;
    }
    void keyCodes()
    {
        QFETCH(int, qtKey);
        QFETCH(int, code);
        QCOMPARE(KeyCode(qtKey), code);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, and the .moc include supplies the Q_OBJECT
// code for a class defined in this .cpp.
QTEST_GUILESS_MAIN(TstText)
#include "tst_text.moc"
