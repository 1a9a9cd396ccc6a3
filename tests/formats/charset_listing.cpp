// Prints how this build decodes probe bytes in every charset the detection
// can give (tests/formats/detector_charsets.h), one line per probe, so that
// two builds can be compared line by line: scripts/windows-check.sh runs it
// on Linux and under Wine and compares the outputs.
//
//   charset_listing FILE
//
// Probes: each byte 0x80-0xFF alone and before every kind of second byte
// (controls, digits, letters, the high ranges), then " A". A line holds the
// probe in hex, the strict verdict and the lenient decoding's code points.

#include "detector_charsets.h"
#include "formats/text_decoding.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextCodec>
#include <cstdio>

namespace {

QByteArray code_points(const QString &text)
{
    QByteArray out;
    for (const uint c : text.toUcs4())
        out += QByteArray::number(c, 16) + ' ';
    return out.trimmed();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: charset_listing FILE\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const char seconds[] = {'\0', '\n', ' ', '0', '@', 'p', '\x7f', '\x80', '\xa1', '\xfe', '\xff'};
    for (const auto &charset : detector_charsets::all()) {
        QTextCodec *codec = text_decoding::codec_for_charset(charset.name);
        out.write(QByteArray(charset.name) + ": " + (codec ? codec->name() : "no codec") + '\n');
        if (!codec)
            continue;
        for (int first = 0x80; first <= 0xff; ++first) {
            QVector<QByteArray> probes{QByteArray(1, char(first))};
            for (char second : seconds)
                probes.append(QByteArray(1, char(first)) + second);
            for (const QByteArray &probe : probes) {
                const QByteArray bytes = probe + " A";
                const std::optional<QString> strict = text_decoding::decode_strict(bytes, codec);
                out.write(bytes.toHex(' ') + (strict ? " ok : " : " bad: ") +
                          code_points(codec->toUnicode(bytes)) + '\n');
            }
        }
    }
    return out.error() == QFileDevice::NoError ? 0 : 1;
}
