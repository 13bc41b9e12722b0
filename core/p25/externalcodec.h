#ifndef EXTERNALCODEC_H
#define EXTERNALCODEC_H

#include <QHash>
#include <QTextCodec>

// RU-866: the one-byte code page in which a platform 2.5 device keeps goods
// names. IBM866 with sixteen positions changed ("№" at 0x24, "$" at 0xFC,
// the euro sign, the schwa letters, an em dash and ten extra spaces).
//
// Decoding maps every byte; encoding takes the lowest byte whose character
// matches, writes guillemets as plain quotation marks and drops characters
// the page lacks, counting them in the caller's conversion state (so that
// QTextCodec::canEncode tells which characters a name would lose). Nothing
// else is kept between calls.
class ExternalCodec : public QTextCodec
{
public:
    // The one instance. A QTextCodec registers itself when constructed and Qt
    // deletes it at exit, so it is created once and never deleted here.
    static ExternalCodec *instance();

    QByteArray name() const override;
    QList<QByteArray> aliases() const override;
    int mibEnum() const override;

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *state) const override;

private:
    ExternalCodec();

    // Character -> the lowest byte that decodes to it.
    QHash<ushort, char> bytes;
};

#endif // EXTERNALCODEC_H
