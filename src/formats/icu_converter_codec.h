#pragma once

#include <QByteArray>
#include <QTextCodec>

// A QTextCodec over one of ICU's converters, for the encodings that Qt's ICU
// lookup cannot reach: it finds converters by their MIME and IANA names only,
// and ICU's EUC-TW has neither. The same ICU release is under Qt on Debian
// and in the Windows build, so both decode alike.
//
// Bytes that do not decode become U+FFFD and characters that do not encode
// become '?' (NUL with ConvertInvalidToNull), each counted in the
// ConverterState's invalidChars. For converters without shift states (every
// multi-byte code page such as EUC-TW): calls that share a ConverterState
// carry a sequence cut off at the end of one piece into the next, held in
// its state_data and counted in remainingChars. Encoding takes each piece
// whole.
class IcuConverterCodec final : public QTextCodec
{
public:
    // The codec named `name` over ICU's converter `icu_name`, made once and
    // then owned by Qt (a codec registers itself with Qt and lives until the
    // end); nullptr when this ICU has no such converter.
    static QTextCodec *find(const char *name, const char *icu_name);

    QByteArray name() const override { return m_name; }
    // No IANA number: 0, as Qt's own codecs without one answer.
    int mibEnum() const override { return 0; }

protected:
    QString convertToUnicode(const char *in, int length, ConverterState *state) const override;
    QByteArray convertFromUnicode(const QChar *in, int length,
                                  ConverterState *state) const override;

private:
    IcuConverterCodec(const char *name, const char *icu_name);

    QByteArray m_name;
    QByteArray m_icu_name;
};
