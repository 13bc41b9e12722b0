// CompactText holds any text exactly, in one byte a character where
// Windows-1251 has them, and CompactTextBuilder packs many texts into few
// blocks that copies on other threads may read while more are added.
#include "core/table/compacttext.h"
#include "core/table/compacttextbuilder.h"

#include <QTest>
#include <QTextCodec>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QByteArray cp1251Bytes(const QString &text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

// The text of number i, as long as `length` characters.
QString numbered(int i, int length)
{
    QString text = QStringLiteral("Товар №%1 ").arg(i);
    while (text.size() < length)
        text += QChar(u'а' + (text.size() + i) % 32);
    return text.left(length);
}

} // namespace

class TestCompactText : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void everyCp1251Character();
    void equality_data();
    void equality();
    void copiesAndMoves();
    void bulkTakesFewBlocks();
    void copiesReadOnOtherThreads();
};

void TestCompactText::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("singleByte");
    const int blockSize = CompactTextBuilder::defaultBlockSize;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("one character") << QStringLiteral("0") << true;
    QTest::newRow("barcode of 13 digits") << QStringLiteral("4600000000017") << true;
    QTest::newRow("15 characters") << QStringLiteral("abcdefghijklmno") << true;
    QTest::newRow("16 characters") << QStringLiteral("abcdefghijklmnop") << true;
    QTest::newRow("Cyrillic with ё and Ё") << QStringLiteral("Ёлочные игрушки, ёжик «Весёлый» № 5") << true;
    QTest::newRow("short Cyrillic") << QStringLiteral("Ёж ё") << true;
    QTest::newRow("euro sign, in the code page") << QStringLiteral("Цена в € и ‰") << true;
    QTest::newRow("control characters") << QString::fromUtf16(u"a\0b\tc\r\nd\x7f", 10) << true;
    QTest::newRow("outside the code page") << QStringLiteral("Множество ℤ") << false;
    QTest::newRow("short, outside the code page") << QStringLiteral("ℤ") << false;
    QTest::newRow("emoji") << QStringLiteral("Торт 🎂 праздничный") << false;
    QTest::newRow("longer than a block") << numbered(7, blockSize + 100) << true;
    QTest::newRow("UTF-16 longer than a block") << numbered(8, blockSize) + QStringLiteral("ℤ") << false;
}

void TestCompactText::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(bool, singleByte);
    CompactTextBuilder builder;
    // The builder's block is half filled, so a text may have to start a new one.
    builder.add(QString(CompactTextBuilder::defaultBlockSize / 8, QLatin1Char('x')));
    const CompactText own(text);
    const CompactText built = builder.add(text);
    for (const CompactText &held : {own, built}) {
        QCOMPARE(held.toString(), text);
        QCOMPARE(held.size(), text.size());
        QCOMPARE(held.isEmpty(), text.isEmpty());
        QCOMPARE(held.isSingleByte(), singleByte);
        QVERIFY(held == text);
        QVERIFY(!(held != text));
        QVarLengthArray<QChar, 256> scratch;
        QVERIFY(held.view(scratch) == text);
        QString appended = QStringLiteral("<");
        held.appendTo(appended);
        QCOMPARE(appended, QStringLiteral("<") + text);
        QCOMPARE(held.anyOf([](QChar c) { return c == QLatin1Char('\t'); }),
                 text.contains(QLatin1Char('\t')));
    }
    QVERIFY(own == built);

    if (!singleByte)
        return;
    CompactText fromBytes;
    const QByteArray bytes = cp1251Bytes(text);
    QVERIFY(builder.addCp1251(bytes.constData(), bytes.size(), fromBytes));
    QCOMPARE(fromBytes.toString(), text);
    QVERIFY(fromBytes == own);
}

// Each character of the code page is held in its byte and comes back as
// itself; a byte the code page gives no character of its own is refused as
// bytes, and its text is kept in UTF-16.
void TestCompactText::everyCp1251Character()
{
    QTextCodec *codec = QTextCodec::codecForName("Windows-1251");
    QString all;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString decoded = codec->toUnicode(&byte, 1);
        const bool own = decoded.size() == 1 && decoded != QChar(QChar::ReplacementCharacter) &&
                         codec->fromUnicode(decoded) == QByteArray(1, byte);
        QCOMPARE(CompactText::ownByte(uchar(b)), own);
        if (own)
            all += decoded;
    }
    QVERIFY(all.size() >= 255);
    const CompactText text(all);
    QVERIFY(text.isSingleByte());
    QCOMPARE(text.toString(), all);

    const QByteArray bad("\x98", 1);
    if (!CompactText::ownByte(0x98)) {
        CompactTextBuilder builder;
        CompactText out(QStringLiteral("kept"));
        QVERIFY(!builder.addCp1251(bad.constData(), 1, out));
        QCOMPARE(out.toString(), QStringLiteral("kept"));
        const CompactText decoded(codec->toUnicode(bad));
        QVERIFY(!decoded.isSingleByte());
        QCOMPARE(decoded.toString(), codec->toUnicode(bad));
    }
}

void TestCompactText::equality_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    const QString longText = numbered(1, 60);
    QTest::newRow("empty") << QString() << QStringLiteral("");
    QTest::newRow("empty and one character") << QString() << QStringLiteral("0");
    QTest::newRow("short, same") << QStringLiteral("Хлеб") << QStringLiteral("Хлеб");
    QTest::newRow("short, case differs") << QStringLiteral("Хлеб") << QStringLiteral("хлеб");
    QTest::newRow("long, same") << longText << QString(longText);
    QTest::newRow("long, last character differs") << longText << longText.left(59) + QStringLiteral("!");
    QTest::newRow("long, one longer") << longText << longText + QStringLiteral("!");
    QTest::newRow("across encodings") << longText << longText.left(59) + QStringLiteral("ℤ");
    QTest::newRow("UTF-16, same") << longText + QStringLiteral("ℤ") << longText + QStringLiteral("ℤ");
    QTest::newRow("UTF-16, differs") << longText + QStringLiteral("ℤ") << longText + QStringLiteral("ℕ");
    QTest::newRow("15 and 16 characters")
        << QStringLiteral("abcdefghijklmno") << QStringLiteral("abcdefghijklmnop");
}

// Texts compare by their characters, whatever block or form holds them.
void TestCompactText::equality()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const bool equal = a == b;
    CompactTextBuilder first;
    CompactTextBuilder second(64);
    second.add(QStringLiteral("a text before, so the offsets differ"));
    const QVector<CompactText> as{CompactText(a), first.add(a), second.add(a)};
    const QVector<CompactText> bs{CompactText(b), first.add(b), second.add(b)};
    for (const CompactText &x : as) {
        for (const CompactText &y : bs) {
            QCOMPARE(x == y, equal);
            QCOMPARE(x != y, !equal);
            QCOMPARE(y == x, equal);
        }
        QCOMPARE(x == b, equal);
        QCOMPARE(x != b, !equal);
    }
}

// A copy or a moved text keeps its characters when the original goes.
void TestCompactText::copiesAndMoves()
{
    const QString text = numbered(3, 40);
    CompactText kept;
    {
        CompactTextBuilder builder;
        CompactText original = builder.add(text);
        CompactText copy = original;
        original = CompactText(QStringLiteral("другой"));
        QCOMPARE(copy.toString(), text);
        CompactText moved = std::move(copy);
        QVERIFY(copy.isEmpty());
        kept = moved;
        moved = moved; // self-assignment keeps it
        QCOMPARE(moved.toString(), text);
    }
    QCOMPARE(kept.toString(), text);
    kept = kept;
    QCOMPARE(kept.toString(), text);
}

// A million names take a few hundred blocks, not an allocation each; a text
// longer than a block has one of its own.
void TestCompactText::bulkTakesFewBlocks()
{
    CompactTextBuilder builder;
    const int count = 20000;
    const int length = 50;
    QVector<CompactText> texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts.append(builder.add(numbered(i, length)));
    const int blockSize = CompactTextBuilder::defaultBlockSize;
    QCOMPARE(builder.blockCount(), (count * length + blockSize - 1) / blockSize);
    const int before = builder.blockCount();
    const CompactText huge = builder.add(numbered(0, 2 * blockSize));
    QCOMPARE(builder.blockCount(), before + 1);
    // Short texts live in the value itself.
    for (int i = 0; i < 1000; ++i)
        builder.add(QString::number(4600000000000LL + i));
    QCOMPARE(builder.blockCount(), before + 1);
    for (int i = 0; i < count; i += 997)
        QCOMPARE(texts.at(i).toString(), numbered(i, length));
    QCOMPARE(huge.size(), 2 * blockSize);
}

// As a read does: a worker adds texts and hands over copies in batches while
// the GUI thread copies and reads the ones handed over; every text stays as
// it was made, also after the builder is gone.
void TestCompactText::copiesReadOnOtherThreads()
{
    const int count = 60000;
    std::mutex lock;
    QVector<CompactText> handed;
    std::atomic_bool done{false};
    std::thread worker([&] {
        CompactTextBuilder builder(4096); // small blocks: many of them are shared across threads
        QVector<CompactText> batch;
        for (int i = 0; i < count; ++i) {
            batch.append(
                builder.add(i % 3 == 0 ? numbered(i, 30) + QStringLiteral("ℤ") : numbered(i, 20 + i % 40)));
            if (batch.size() == 51) {
                std::lock_guard<std::mutex> guard(lock);
                handed += batch;
                batch.clear();
            }
        }
        std::lock_guard<std::mutex> guard(lock);
        handed += batch;
        done = true;
    });
    QVector<CompactText> seen;
    int checked = 0;
    bool last = false;
    while (!last) {
        last = done;
        {
            std::lock_guard<std::mutex> guard(lock);
            seen = handed; // copies of every text, while the worker adds more
        }
        for (; checked < seen.size(); ++checked) {
            const QString expected = checked % 3 == 0 ? numbered(checked, 30) + QStringLiteral("ℤ")
                                                      : numbered(checked, 20 + checked % 40);
            if (seen.at(checked) != expected)
                QFAIL(qPrintable(QStringLiteral("text %1 changed").arg(checked)));
        }
    }
    worker.join();
    QCOMPARE(checked, count);
    handed.clear();
    for (int i = 0; i < count; i += 101)
        QVERIFY(seen.at(i) ==
                (i % 3 == 0 ? numbered(i, 30) + QStringLiteral("ℤ") : numbered(i, 20 + i % 40)));
}

QTEST_GUILESS_MAIN(TestCompactText)
#include "tst_compacttext.moc"
