#include "formats/text_decoding.h"

#include "formats/icu_converter_codec.h"
#include "formats/viscii_codec.h"

#include <QTextCodec>
#include <QtAlgorithms>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <memory>
#include <uchardet/uchardet.h>

namespace text_decoding {

namespace {

struct UchardetDeleter
{
    void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

// Codecs that wide Unicode encodings go through; these are Qt's own codecs,
// which count invalid input themselves.
bool is_wide_unicode(const QTextCodec *codec)
{
    switch (codec->mibEnum()) {
    case 1013: // UTF-16BE
    case 1014: // UTF-16LE
    case 1015: // UTF-16
    case 1017: // UTF-32
    case 1018: // UTF-32BE
    case 1019: // UTF-32LE
        return true;
    default:
        return false;
    }
}

int code_unit_size(const QTextCodec *codec)
{
    return codec->mibEnum() >= 1017 ? 4 : 2;
}

bool has_unpaired_surrogate(const QString &text)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !text.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

QByteArray without_utf8_bom(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    return bytes;
}

const char kUtf8Bom[] = "\xEF\xBB\xBF";

bool has_utf16_bom(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

// The side of the code units that holds NULs as UTF-16 text holds them: on
// the high byte of at least one unit in `units_per_nul`, two at least, and
// on the low byte rarely (binary data and UTF-32 have them on both sides).
QByteArray utf16_by_nuls(qint64 nuls_even, qint64 nuls_odd, qint64 size, qint64 units_per_nul)
{
    if (size < 2 || size % 2 != 0)
        return QByteArray();
    const qint64 units = size / 2;
    const auto pattern = [&](qint64 high, qint64 low) {
        return high >= 2 && high * units_per_nul >= units && low * 8 <= high;
    };
    if (pattern(nuls_odd, nuls_even)) // high bytes at odd offsets
        return QByteArrayLiteral("UTF-16LE");
    if (pattern(nuls_even, nuls_odd))
        return QByteArrayLiteral("UTF-16BE");
    return QByteArray();
}

// Valid UTF-8 in UTF-16 is UTF-16 of Latin text: NULs in half the units.
constexpr qint64 kUnitsPerNulInUtf8 = 2;
// Other UTF-16 may be Chinese with a few spaces, digits and line ends.
constexpr qint64 kUnitsPerNulOtherwise = 8;

// detect_utf16_without_bom for bytes that are not valid UTF-8.
QByteArray utf16_of_invalid_utf8(const QByteArray &bytes)
{
    if (has_utf16_bom(bytes))
        return QByteArray(); // the detector knows the mark
    const int size = bytes.size();
    if (size % 2 != 0)
        return QByteArray();
    const char *data = bytes.constData();
    qint64 nuls_even = 0;
    qint64 nuls_odd = 0;
    for (int i = 0; i < size; i += 2) {
        nuls_even += data[i] == 0;
        nuls_odd += data[i + 1] == 0;
    }
    return utf16_by_nuls(nuls_even, nuls_odd, size, kUnitsPerNulOtherwise);
}

} // namespace

QByteArray detect_charset(const QByteArray &bytes)
{
    std::unique_ptr<uchardet, UchardetDeleter> detector(uchardet_new());
    if (!detector)
        return QByteArray();
    if (uchardet_handle_data(detector.get(), bytes.constData(), size_t(bytes.size())) != 0)
        return QByteArray();
    uchardet_data_end(detector.get());
    const char *name = uchardet_get_charset(detector.get());
    return name ? QByteArray(name) : QByteArray();
}

QTextCodec *codec_for_charset(const QByteArray &charset)
{
    if (charset.isEmpty())
        return nullptr;
    // Names that Qt has no codec for: ICU's EUC-TW converter, which Qt's
    // ICU lookup does not reach, and our own VISCII table.
    if (charset.compare("EUC-TW", Qt::CaseInsensitive) == 0)
        return IcuConverterCodec::find("EUC-TW", "EUC-TW");
    if (charset.compare("VISCII", Qt::CaseInsensitive) == 0)
        return VisciiCodec::instance();
    // uchardet names that Qt does not know under that spelling.
    static const struct
    {
        const char *uchardet_name;
        const char *codec_name;
    } aliases[] = {
        {"ASCII", "US-ASCII"},
        {"UHC", "CP949"},
        {"ISO-8859-11", "TIS-620"},
        {"MAC-CENTRALEUROPE", "x-mac-centraleurroman"},
        {"MAC-CYRILLIC", "x-mac-cyrillic"},
    };
    for (const auto &alias : aliases) {
        if (charset.compare(alias.uchardet_name, Qt::CaseInsensitive) == 0) {
            if (QTextCodec *codec = QTextCodec::codecForName(alias.codec_name))
                return codec;
        }
    }
    return QTextCodec::codecForName(charset);
}

std::optional<QString> decode_strict(const QByteArray &bytes, QTextCodec *codec)
{
    if (!codec)
        return std::nullopt;
    const bool wide = is_wide_unicode(codec);
    QByteArray input = bytes;
    if (wide) {
        if (bytes.size() % code_unit_size(codec) != 0)
            return std::nullopt;
    } else {
        // ICU-backed codecs neither count invalid bytes nor report a sequence
        // cut off at the end; a final line feed makes such a tail surface as
        // a replacement character, which the checks below catch.
        input.append('\n');
    }

    // Default flags: the Unicode codecs read and drop a byte-order mark.
    QTextCodec::ConverterState state;
    QString text = codec->toUnicode(input.constData(), input.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    if (!wide) {
        if (!text.endsWith(QLatin1Char('\n')))
            return std::nullopt;
        text.chop(1);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (has_unpaired_surrogate(text))
        return std::nullopt;

    if (!wide) {
        // ICU puts U+FFFD (or U+001A in some single-byte tables) where bytes do
        // not decode. Such characters may also be genuine; then the text
        // encodes back to exactly the same bytes.
        const bool substituted =
            text.contains(QChar(0xFFFD)) || text.count(QChar(0x1A)) != bytes.count('\x1A');
        if (substituted) {
            QTextCodec::ConverterState encode_state(QTextCodec::IgnoreHeader);
            const QByteArray again =
                codec->fromUnicode(text.constData(), text.size(), &encode_state);
            const QByteArray original = codec->mibEnum() == 106 ? without_utf8_bom(bytes) : bytes;
            if (encode_state.invalidChars > 0 || again != original)
                return std::nullopt;
        }
    }
    return text;
}

QByteArray detect_utf16_without_bom(const QByteArray &bytes)
{
    const Utf8Scan scan = scan_utf8(bytes.constData(), bytes.size());
    if (scan.valid)
        return utf16_by_nuls(scan.nuls_even, scan.nuls_odd, bytes.size(), kUnitsPerNulInUtf8);
    return utf16_of_invalid_utf8(bytes);
}

std::optional<QString> decode_detected(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt; // nothing detected
    const Utf8Scan scan = scan_utf8(bytes.constData(), bytes.size());
    const QByteArray charset = decide_charset(scan, bytes);
    const bool utf16 = charset.startsWith("UTF-16");
    if (scan.valid) {
        if (utf16) {
            if (std::optional<QString> text = decode_strict(bytes, codec_for_charset(charset)))
                return text;
        }
        const int skip = bytes.startsWith(kUtf8Bom) ? 3 : 0;
        return QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip);
    }
    // UTF-16 that does not decode is no text in any other encoding either.
    if (utf16)
        return decode_strict(bytes, codec_for_charset(charset));
    QTextCodec *detected = codec_for_charset(charset);
    if (detected) {
        if (std::optional<QString> text = decode_strict(bytes, detected))
            return text;
    }
    QTextCodec *system = QTextCodec::codecForLocale();
    if (!system || system == detected)
        return std::nullopt;
    return decode_strict(bytes, system);
}

qint64 valid_utf8_prefix(const char *bytes, qint64 size, bool *invalid)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    qint64 i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // no overlong form
            else if (lead == 0xED)
                high = 0x9F; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            *invalid = true;
            return i;
        }
        const qint64 available = std::min<qint64>(length, size - i);
        for (qint64 k = 1; k < available; ++k) {
            const unsigned char b = p[i + k];
            const bool ok = k == 1 ? b >= low && b <= high : (b & 0xC0) == 0x80;
            if (!ok) {
                *invalid = true;
                return i;
            }
        }
        if (available < length)
            return i; // the rest comes with the next piece, or never
        i += length;
    }
    return i;
}

Utf8Scan scan_utf8(const char *bytes, qint64 size)
{
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    constexpr quint64 kLow = 0x7F7F7F7F7F7F7F7FULL;
    constexpr quint64 kEvenBytes = 0x0080008000800080ULL; // bytes 0, 2, 4, 6
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    Utf8Scan scan;
    qint64 i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time, their NULs counted by side.
        if (i + 8 <= size) {
            const quint64 word = qFromLittleEndian<quint64>(p + i);
            if ((word & kHigh) == 0) {
                // Without high bits, adding 0x7F carries into bit 7 of every
                // byte but a NUL.
                const quint64 nuls = ~(word + kLow) & kHigh;
                if (nuls != 0) {
                    const qint64 at_even = qPopulationCount(nuls & kEvenBytes);
                    const qint64 at_odd = qPopulationCount(nuls & ~kEvenBytes);
                    scan.nuls_even += i % 2 == 0 ? at_even : at_odd;
                    scan.nuls_odd += i % 2 == 0 ? at_odd : at_even;
                }
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == 0)
                ++(i % 2 == 0 ? scan.nuls_even : scan.nuls_odd);
            ++i;
            continue;
        }
        scan.ascii = false;
        bool invalid = false;
        // One sequence, as long as its lead byte says (a wrong lead byte is
        // found wrong by itself); then eight bytes at a time again.
        const qint64 length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        const qint64 end = std::min<qint64>(size, i + length);
        const qint64 valid = valid_utf8_prefix(bytes + i, end - i, &invalid);
        if (invalid || valid == 0) {
            scan.valid = false; // a wrong sequence, or one cut off at the end
            return scan;
        }
        i += valid;
    }
    return scan;
}

void Utf8Scanner::merge(const Utf8Scan &part, qint64 offset)
{
    m_scan.valid = m_scan.valid && part.valid;
    m_scan.ascii = m_scan.ascii && part.ascii;
    const bool odd = offset % 2 != 0;
    m_scan.nuls_even += odd ? part.nuls_odd : part.nuls_even;
    m_scan.nuls_odd += odd ? part.nuls_even : part.nuls_odd;
}

void Utf8Scanner::add(const char *bytes, qint64 size)
{
    if (size <= 0)
        return;
    qint64 at = m_offset; // where `bytes` stand in the text
    m_offset += size;
    if (done())
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (m_tail_size > 0) {
        // Complete the cut sequence from the start of this piece and judge
        // it as one; a wrong byte among its rest is found wrong here too.
        // A sequence holds no NUL, so where it stands does not matter.
        const auto lead = static_cast<unsigned char>(m_tail[0]);
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const int take = static_cast<int>(std::min<qint64>(length - m_tail_size, size));
        std::memcpy(m_tail + m_tail_size, bytes, static_cast<size_t>(take));
        m_tail_size += take;
        bytes += take;
        p += take;
        size -= take;
        at += take;
        if (m_tail_size < length)
            return;
        m_tail_size = 0;
        merge(scan_utf8(m_tail, length), 0);
        if (done() || size == 0)
            return;
    }
    // A sequence whose lead byte is among the last three and whose rest is
    // not all here waits for the next piece.
    qint64 cut = size;
    for (qint64 k = 1; k <= std::min<qint64>(3, size); ++k) {
        const unsigned char b = p[size - k];
        if (b < 0x80)
            break;
        if (b >= 0xC0) {
            const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (length > k)
                cut = size - k;
            break;
        }
    }
    merge(scan_utf8(bytes, cut), at);
    if (done())
        return;
    if (cut < size) {
        m_tail_size = static_cast<int>(size - cut);
        std::memcpy(m_tail, bytes + cut, static_cast<size_t>(m_tail_size));
    }
}

Utf8Scan Utf8Scanner::finish() const
{
    Utf8Scan scan = m_scan;
    if (!done() && m_tail_size > 0) {
        // A sequence cut off at the very end.
        scan.ascii = false;
        scan.valid = false;
    }
    return scan;
}

QByteArray charset_of_valid_utf8(const Utf8Scan &scan, qint64 size)
{
    if (scan.has_nul()) {
        const QByteArray utf16 =
            utf16_by_nuls(scan.nuls_even, scan.nuls_odd, size, kUnitsPerNulInUtf8);
        if (!utf16.isEmpty())
            return utf16;
    }
    if (size == 0)
        return QByteArray(); // as the detector says for no bytes
    return scan.ascii ? QByteArrayLiteral("ASCII") : QByteArrayLiteral("UTF-8");
}

bool reads_as_utf8(const Utf8Scan &scan, qint64 size)
{
    return scan.valid && !charset_of_valid_utf8(scan, size).startsWith("UTF-16");
}

QByteArray decide_charset(const Utf8Scan &scan, const QByteArray &bytes)
{
    if (scan.valid)
        return charset_of_valid_utf8(scan, bytes.size());
    const QByteArray utf16 = utf16_of_invalid_utf8(bytes);
    if (!utf16.isEmpty())
        return utf16;
    return detect_charset(bytes);
}

} // namespace text_decoding
