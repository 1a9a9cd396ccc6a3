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
// UTF-16 by their NUL bytes: NULs in the high byte of many code units and
// hardly ever in the low byte. Bytes that are valid UTF-8 (UTF-16 of Latin
// text) need a NUL in at least half the units, and two at least: a stray
// NUL in 8-bit text is no UTF-16. Other bytes need one unit in eight
// (Chinese with a few spaces, digits and line ends), and two NULs at least.
// Empty when they do not.
QByteArray detect_utf16_without_bom(const QByteArray &bytes);

// The bytes of a text file of unknown encoding, decoded strictly, by the
// charset that decide_charset gives:
// 1. UTF-16 by its NULs: decoded as such (for bytes that are valid UTF-8
//    and fail as UTF-16, UTF-8 after all);
// 2. valid UTF-8, ASCII included: UTF-8;
// 3. else the detector's verdict via codec_for_charset, and when that fails
//    or names nothing, the system code page (QTextCodec::codecForLocale(),
//    GBK on a Chinese Windows), which catches short GBK texts that the
//    detector takes for UTF-8.
// nullopt for no bytes and when none of them decodes every byte. A NUL
// byte is kept as a character, like any other that is no letter.
std::optional<QString> decode_detected(const QByteArray &bytes);

// How many bytes from the start of `bytes` form whole, valid UTF-8 sequences
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF). Sets
// `*invalid` when a sequence is wrong; an incomplete sequence at the end is
// not counted and not wrong, since its rest may come with the next piece.
qint64 valid_utf8_prefix(const char *bytes, qint64 size, bool *invalid);

// What one pass over a whole text's bytes finds. Once a wrong sequence is
// met the rest is not looked at (`ascii` and the NUL counts then describe
// only the bytes before it).
struct Utf8Scan
{
    bool valid = true;    // whole, valid UTF-8 sequences (see valid_utf8_prefix);
                          // a NUL is one
    bool ascii = true;    // no byte above 0x7F
    qint64 nuls_even = 0; // NUL bytes at even offsets from the text's start
    qint64 nuls_odd = 0;  // and at odd ones: UTF-16 of Latin letters has
                          // them on one side
    bool has_nul() const { return nuls_even + nuls_odd > 0; }
};
Utf8Scan scan_utf8(const char *bytes, qint64 size);

// scan_utf8 over bytes that come in pieces: after add() of every piece,
// finish() gives exactly what scan_utf8 gives for all of them in one piece,
// however they were cut (a sequence may straddle two pieces). The first
// piece stands at `offset` in the text, which decides the NULs' sides.
class Utf8Scanner
{
public:
    explicit Utf8Scanner(qint64 offset = 0) : m_offset(offset) {}
    void add(const char *bytes, qint64 size);
    // A wrong sequence was met: the rest of the bytes changes nothing,
    // add() ignores them.
    bool done() const { return !m_scan.valid; }
    Utf8Scan finish() const;

private:
    // Takes in the scan of the bytes at `offset` of the text.
    void merge(const Utf8Scan &part, qint64 offset);

    Utf8Scan m_scan;
    qint64 m_offset;     // where the next piece starts in the text
    char m_tail[4] = {}; // a sequence cut off at the end of the last piece
    int m_tail_size = 0;
};

// The charset of `size` bytes that scan as valid UTF-8 (`scan.valid`), from
// the scan alone: "UTF-16LE" or "UTF-16BE" when their NULs say so (the
// valid-UTF-8 rule of detect_utf16_without_bom), else "ASCII" when no byte
// is above 0x7F and "UTF-8" when one is; empty for no bytes. The detector is
// never asked about valid UTF-8: it takes short English text with one
// accented letter or curly apostrophe for a legacy code page, and would
// read ASCII with "~{" or ESC as HZ or ISO-2022.
QByteArray charset_of_valid_utf8(const Utf8Scan &scan, qint64 size);

// Whether bytes whose scan is `scan` are UTF-8 text as they stand (valid,
// and not UTF-16 by their NULs): what a reader may cut into tokens without
// decoding them.
bool reads_as_utf8(const Utf8Scan &scan, qint64 size);

// The charset of `bytes`, whose scan_utf8 is `scan`, by the one rule of
// every reader of text files and of the transcoding:
// - valid UTF-8: charset_of_valid_utf8;
// - otherwise UTF-16 without a mark when detect_utf16_without_bom says so,
//   else the detector's verdict (detect_charset).
QByteArray decide_charset(const Utf8Scan &scan, const QByteArray &bytes);

} // namespace text_decoding
