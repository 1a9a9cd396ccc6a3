// libFuzzer target for the decoding of text files of unknown encoding: the
// UTF-8 scan (whole and in pieces, which must agree), the charset rule, the
// UTF-16 recognition, the detector, strict decoding and the fallback to the
// system code page (GBK here, as on a Chinese Windows). Bytes that read as
// UTF-8 must decode to exactly their UTF-8 text. Built and run by the fuzz
// build (tests/fuzz/CMakeLists.txt).

#include "formats/text_decoding.h"

#include <QByteArray>
#include <QTextCodec>
#include <QTextDecoder>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool chinese_system = [] {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
        return true;
    }();
    (void)chinese_system;

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    volatile int total = 0;

    // The scan in pieces (cut where the first byte says) is the scan in one,
    // from an odd offset with its NULs' sides swapped.
    const text_decoding::Utf8Scan scan = text_decoding::scan_utf8(bytes.constData(), bytes.size());
    const int step = size > 0 ? 1 + data[0] % 13 : 1;
    text_decoding::Utf8Scanner scanner(1);
    for (int i = 0; i < bytes.size(); i += step) {
        const QByteArray piece = bytes.mid(i, step); // exact size: reads past it are caught
        scanner.add(piece.constData(), piece.size());
    }
    const text_decoding::Utf8Scan pieces = scanner.finish();
    if (pieces.valid != scan.valid || pieces.ascii != scan.ascii ||
        pieces.nuls_even != scan.nuls_odd || pieces.nuls_odd != scan.nuls_even)
        __builtin_trap();

    const QByteArray charset = text_decoding::decide_charset(scan, bytes);
    total += charset.size() + text_decoding::detect_utf16_without_bom(bytes).size();
    const std::optional<QString> text = text_decoding::decode_detected(bytes);
    if (text)
        total += text->size();
    if (text_decoding::reads_as_utf8(scan, bytes.size())) {
        // Valid UTF-8 is read as UTF-8, whatever the detector would say.
        if (charset != "ASCII" && charset != "UTF-8" && !bytes.isEmpty())
            __builtin_trap();
        const int skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (!bytes.isEmpty() &&
            (!text || *text != QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip)))
            __builtin_trap();
    }
    // Strict decoding with the codecs that differ most in how they fail.
    for (const char *name : {"UTF-8", "GB18030", "UTF-16LE", "UTF-32BE", "Shift_JIS"}) {
        if (const auto text = text_decoding::decode_strict(bytes, QTextCodec::codecForName(name)))
            total += text->size();
    }
    // The codecs of our own: decoded in pieces (a cut-off sequence carried
    // into the next) exactly as in one go. A line feed at the end ends any
    // sequence in both.
    for (const char *name : {"EUC-TW", "VISCII"}) {
        QTextCodec *codec = text_decoding::codec_for_charset(name);
        if (!codec)
            __builtin_trap();
        const QByteArray ended = bytes + '\n';
        QTextCodec::ConverterState whole_state;
        const QString whole = codec->toUnicode(ended.constData(), ended.size(), &whole_state);
        const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
        QString pieces;
        for (int i = 0; i < ended.size(); i += step)
            pieces += decoder->toUnicode(ended.constData() + i, qMin(step, ended.size() - i));
        if (pieces != whole || decoder->hasFailure() != (whole_state.invalidChars > 0) ||
            whole_state.remainingChars != 0)
            __builtin_trap();
        total += whole.size();
    }
    (void)total;
    return 0;
}
