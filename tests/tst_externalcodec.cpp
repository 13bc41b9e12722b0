/*
 * Checks the RU-866 text codec in both directions, byte to character and character to byte. The
 * codec is fetched once before the tests, which then share that one pointer and can run in any
 * order. Fixed pairs pin single positions, further tests cover what encoding replaces or drops and
 * how the loss is counted, and a pass over all 256 byte values catches positions the pairs leave
 * out.
 */
#include "core/p25/externalcodec.h"

#include <QtTest>

class TestExternalCodec : public QObject
{
    Q_OBJECT

private:
    // Not owned here: nothing in the class deletes it. If the check in initTestCase fails, Qt Test
    // runs none of the test functions, so they never see it null.
    QTextCodec *codec = nullptr;

    // Takes ints because a braced list of char would reject constants such as 0xFC where char is
    // signed. The cast keeps the low eight bits, so 0xFC is still stored as byte FC.
    static QByteArray bytes(std::initializer_list<int> values)
    {
        QByteArray result;
        for (int v : values)
            result.append(static_cast<char>(v));
        return result;
    }

private slots:
    void initTestCase()
    {
        codec = ExternalCodec::instance();
        QVERIFY(codec);
    }

    void identity()
    {
        QCOMPARE(ExternalCodec::instance(), codec);
        QCOMPARE(codec->name(), QByteArray("RU-866"));
        QCOMPARE(codec->aliases(), QList<QByteArray>{"RU-866"});
        QCOMPARE(codec->mibEnum(), 119);
        // Registered with Qt by constructing it.
        QCOMPARE(QTextCodec::codecForName("RU-866"), codec);
    }

    void changedPositions_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        QTest::newRow("numero") << 0x24 << QStringLiteral("№");
        QTest::newRow("dollar") << 0xFC << QStringLiteral("$");
        QTest::newRow("schwa") << 0xB0 << QStringLiteral("Ә");
        QTest::newRow("small schwa") << 0xB1 << QStringLiteral("ә");
        QTest::newRow("euro") << 0xF2 << QStringLiteral("€");
        QTest::newRow("em dash") << 0xFA << QStringLiteral("—");
        QTest::newRow("А") << 0x80 << QStringLiteral("А");
        QTest::newRow("р") << 0xE0 << QStringLiteral("р");
        QTest::newRow("Ё") << 0xF0 << QStringLiteral("Ё");
        QTest::newRow("nbsp") << 0xFF << QStringLiteral("\u00A0");
    }

    void changedPositions()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(codec->toUnicode(bytes({byte})), text);
        // Checking both directions means a row must be a one-to-one pair; a byte that decodes to a
        // plain space would fail here, since a space encodes as 0x20.
        QCOMPARE(codec->fromUnicode(text), bytes({byte}));
    }

    void spacePositionsEncodeAsSpace()
    {
        for (int b : {0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFB, 0xFD, 0xFE}) {
            const QString text = codec->toUnicode(bytes({b}));
            QCOMPARE(text, QStringLiteral(" "));
            QCOMPARE(codec->fromUnicode(text), QByteArray(" "));
        }
    }

    void guillemetsBecomeQuotes()
    {
        const QByteArray encoded = codec->fromUnicode(QStringLiteral("«Ромашка»"));
        // Both guillemets give 0x22. Small letters lie in two runs, so "а" is 0xA0 while "ш",
        // eight places after "р" (0xE0), is 0xE8.
        QCOMPARE(encoded, bytes({0x22, 0x90, 0xAE, 0xAC, 0xA0, 0xE8, 0xAA, 0xA0, 0x22}));
        QCOMPARE(codec->toUnicode(encoded), QStringLiteral("\"Ромашка\""));
    }

    void unknownCharactersDropped()
    {
        // é and the IBM866 box shade replaced by Ә are not in the page.
        QCOMPARE(codec->fromUnicode(QStringLiteral("Caf\u00E9\u2591!")), QByteArray("Caf!"));
        // A character outside the basic plane (two UTF-16 units) leaves nothing.
        QCOMPARE(codec->fromUnicode(QStringLiteral("a\U0001F600b")), QByteArray("ab"));
    }

    // What the page lacks is counted as invalid, so QTextCodec::canEncode
    // tells which characters a name would lose; guillemets are kept (as
    // quotation marks).
    void canEncodeTellsLostCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lost");
        QTest::newRow("Russian and signs") << QStringLiteral("Ёж №1 $ € — Әә") << 0;
        QTest::newRow("guillemets") << QStringLiteral("«Ромашка»") << 0;
        QTest::newRow("en dash") << QStringLiteral("a \u2013 b") << 1;
        QTest::newRow("Ukrainian letters") << QStringLiteral("\u0404\u0456") << 2;
        // The loss is counted in UTF-16 units, not characters: the text has four units, the
        // surrogate pair accounts for two, and two bytes remain.
        QTest::newRow("outside the basic plane") << QStringLiteral("a\U0001F600b") << 2;
    }

    void canEncodeTellsLostCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, lost);
        QTextCodec::ConverterState state;
        const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
        QCOMPARE(state.invalidChars, lost);
        // Holds because each kept unit gives exactly one byte and each lost one gives none: "a –
        // b" has five units, loses one and yields four bytes.
        QCOMPARE(bytes.size(), text.size() - lost);
        QCOMPARE(codec->canEncode(text), lost == 0);
    }

    // Every byte decodes; every position but the extra spaces comes back to
    // its own byte.
    void roundTrip()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(static_cast<char>(b));
        const QString text = codec->toUnicode(all);
        // One unit per byte lets the loop below use the byte value as its index into the
        // re-encoded data.
        QCOMPARE(text.size(), 256);
        QVERIFY(!text.contains(QChar::ReplacementCharacter));

        const QByteArray back = codec->fromUnicode(text);
        QCOMPARE(back.size(), 256);
        const QSet<int> spaces{0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFB, 0xFD, 0xFE};
        for (int b = 0; b < 256; ++b) {
            const int expected = spaces.contains(b) ? 0x20 : b;
            // Without the cast, bytes from 0x80 up would compare as negative where char is signed.
            QVERIFY2(static_cast<uchar>(back.at(b)) == expected, qPrintable(QString::number(b, 16)));
        }
    }

    // The conversion state is ignored: no byte order mark, nothing carried over.
    void statelessConversion()
    {
        QTextCodec::ConverterState state;
        const QString text = QStringLiteral("Яя");
        QCOMPARE(codec->fromUnicode(text.constData(), text.size(), &state), bytes({0x9F, 0xEF}));
        // The state left by the encoding is passed in again, so anything kept in it would show up
        // in this result.
        QCOMPARE(codec->toUnicode("\x9F\xEF", 2, &state), QStringLiteral("Яя"));
        QCOMPARE(state.invalidChars, 0);
    }
};

QTEST_GUILESS_MAIN(TestExternalCodec)
#include "tst_externalcodec.moc"
