#pragma once

#include <QByteArray>
#include <QList>
#include <QTextCodec>

// VISCII (RFC 1456), the Vietnamese code page that the detection can name
// and neither Qt nor ICU has. Every byte is a character; characters outside
// it encode as '?' (NUL with ConvertInvalidToNull), counted in invalidChars.
class VisciiCodec final : public QTextCodec
{
public:
    // The one codec, made on first use and then owned by Qt (a codec
    // registers itself with Qt and lives until the end).
    static QTextCodec *instance();

    QByteArray name() const override { return QByteArrayLiteral("VISCII"); }
    QList<QByteArray> aliases() const override { return {QByteArrayLiteral("csVISCII")}; }
    int mibEnum() const override { return 2082; } // IANA's number

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length,
                                  ConverterState *state) const override;

private:
    VisciiCodec() = default;
};
