#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QTextCodec;

// Character-encoding detection (uchardet) and decoding (QTextCodec) of text
// whose encoding is not known in advance.
namespace text_decoding {

// uchardet's verdict over all of `bytes`, spelled as uchardet spells it
// ("UTF-8", "GB18030", "ASCII", ...); empty when it detects nothing, as for
// empty input.
QByteArray detect_charset(const QByteArray &bytes);

// The codec for a charset name that uchardet reports; nullptr when this Qt
// build has no codec for it. Every mapping from uchardet's names lives here.
QTextCodec *codec_for_charset(const QByteArray &charset);

// Decodes all of `bytes` with `codec`. Fails (nullopt) when any byte does not
// decode, including a multi-byte sequence cut off at the end. A byte-order
// mark at the start is not part of the result.
std::optional<QString> decode_strict(const QByteArray &bytes, QTextCodec *codec);

// "UTF-16LE" or "UTF-16BE" when `bytes` (without a byte-order mark) look like
// UTF-16 by their NUL bytes: Latin letters leave a NUL in every other byte,
// which the detector would otherwise read as ASCII control characters.
// Empty when they do not.
QByteArray detect_utf16_without_bom(const QByteArray &bytes);

// The bytes of a text file of unknown encoding, decoded strictly:
// 1. UTF-16 when detect_utf16_without_bom recognises it (and nothing else);
// 2. else the charset that decide_charset gives (the detector's verdict
//    unless the bytes settle it by themselves), via codec_for_charset;
// 3. when that fails or names nothing, the system code page
//    (QTextCodec::codecForLocale(), GBK on a Chinese Windows), which
//    catches short GBK texts that the detector takes for UTF-8.
// nullopt when none of them decodes every byte.
std::optional<QString> decode_detected(const QByteArray &bytes);

// How many bytes from the start of `bytes` form whole, valid UTF-8 sequences
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF). Sets
// `*invalid` when a sequence is wrong; an incomplete sequence at the end is
// not counted and not wrong, since its rest may come with the next piece.
qint64 valid_utf8_prefix(const char *bytes, qint64 size, bool *invalid);

// What one pass over a whole text's bytes finds. Once a NUL byte or a wrong
// sequence is met the rest is not looked at (`valid`, `ascii` and `escapes`
// then describe only the bytes before it).
struct Utf8Scan
{
    bool valid = true;    // whole, valid UTF-8 sequences (see valid_utf8_prefix)
    bool has_nul = false; // a NUL byte, as UTF-16 text of Latin letters has
    bool ascii = true;    // no byte above 0x7F
    bool escapes = false; // an ESC byte or "~{", which start the 7-bit
                          // ISO-2022 and HZ encodings
};
Utf8Scan scan_utf8(const char *bytes, qint64 size);

// scan_utf8 over bytes that come in pieces: after add() of every piece,
// finish() gives exactly what scan_utf8 gives for all of them in one piece,
// however they were cut (a sequence, or "~{", may straddle two pieces).
class Utf8Scanner
{
public:
    void add(const char *bytes, qint64 size);
    // A NUL or a wrong sequence was met: the rest of the bytes changes
    // nothing, add() ignores them.
    bool done() const { return m_scan.has_nul || !m_scan.valid; }
    Utf8Scan finish() const;

private:
    void merge(const Utf8Scan &part);

    Utf8Scan m_scan;
    char m_tail[4] = {};     // a sequence cut off at the end of the last piece
    int m_tail_size = 0;
    bool m_tilde = false;    // the last piece ended in '~'
};

// From this size on, valid UTF-8 is taken for UTF-8 without the detector.
constexpr qint64 kUtf8WithoutDetectorBytes = 64 * 1024;

// Whether the charset of bytes whose scan is `scan` needs the detector (and
// so all the bytes in one piece); see decide_charset.
bool needs_detector(const Utf8Scan &scan, qint64 size);

// The charset of `bytes`, whose scan_utf8 is `scan`:
// - valid UTF-8 without NUL of at least kUtf8WithoutDetectorBytes, unless it
//   is pure ASCII with escapes: "UTF-8", the detector not asked;
// - pure ASCII without escapes: "ASCII" (empty for no bytes), the detector
//   not asked;
// - anything else: the detector's verdict (detect_charset).
QByteArray decide_charset(const Utf8Scan &scan, const QByteArray &bytes);

} // namespace text_decoding
