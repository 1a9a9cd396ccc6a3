#include "formats/text_decoding.h"

#include <QTextCodec>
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
    const int size = bytes.size();
    if (size < 2 || size % 2 != 0)
        return QByteArray();
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QByteArray(); // has a byte-order mark: the detector knows it
    const char *data = bytes.constData();
    qint64 zero_even = 0; // NULs at even offsets: high bytes of UTF-16BE
    qint64 zero_odd = 0;  // at odd offsets: high bytes of UTF-16LE
    for (int i = 0; i < size; i += 2) {
        zero_even += data[i] == 0;
        zero_odd += data[i + 1] == 0;
    }
    // At least one unit in eight Latin (so Chinese text with some spaces and
    // digits counts), and NULs in the other byte rare: binary data has them
    // on both sides alike, UTF-32 on both sides too.
    const qint64 units = size / 2;
    auto pattern = [units](qint64 high, qint64 low) {
        return high > 0 && high * 8 >= units && low * 8 <= high;
    };
    if (pattern(zero_odd, zero_even))
        return QByteArrayLiteral("UTF-16LE");
    if (pattern(zero_even, zero_odd))
        return QByteArrayLiteral("UTF-16BE");
    return QByteArray();
}

std::optional<QString> decode_detected(const QByteArray &bytes)
{
    // NULs in that pattern are never text in any other encoding.
    const QByteArray utf16 = detect_utf16_without_bom(bytes);
    if (!utf16.isEmpty())
        return decode_strict(bytes, codec_for_charset(utf16));
    QTextCodec *detected =
        codec_for_charset(decide_charset(scan_utf8(bytes.constData(), bytes.size()), bytes));
    if (detected) {
        if (std::optional<QString> text = decode_strict(bytes, detected))
            return text;
    }
    // Empty input stays "nothing detected".
    QTextCodec *system = QTextCodec::codecForLocale();
    if (bytes.isEmpty() || !system || system == detected)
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
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    // Non-zero when one of the eight bytes is zero.
    const auto zero_byte = [](quint64 word) { return (word - kOnes) & ~word & kHigh; };
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    Utf8Scan scan;
    qint64 i = 0;
    while (i < size) {
        // Eight plain ASCII bytes at a time: none high, NUL, ESC or '~'.
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, p + i, 8);
            if ((word & kHigh) == 0 && !zero_byte(word) && !zero_byte(word ^ (kOnes * 0x1B)) &&
                !zero_byte(word ^ (kOnes * '~'))) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == 0) {
                scan.has_nul = true;
                return scan;
            }
            if (b == 0x1B || (b == '~' && i + 1 < size && p[i + 1] == '{'))
                scan.escapes = true;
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

void Utf8Scanner::merge(const Utf8Scan &part)
{
    m_scan.valid = m_scan.valid && part.valid;
    m_scan.has_nul = m_scan.has_nul || part.has_nul;
    m_scan.ascii = m_scan.ascii && part.ascii;
    m_scan.escapes = m_scan.escapes || part.escapes;
}

void Utf8Scanner::add(const char *bytes, qint64 size)
{
    if (done() || size <= 0)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    if (m_tilde) {
        m_tilde = false;
        if (p[0] == '{')
            m_scan.escapes = true;
    }
    if (m_tail_size > 0) {
        // Complete the cut sequence from the start of this piece and judge
        // it as one; a wrong byte among its rest is found wrong here too.
        const auto lead = static_cast<unsigned char>(m_tail[0]);
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const int take = static_cast<int>(std::min<qint64>(length - m_tail_size, size));
        std::memcpy(m_tail + m_tail_size, bytes, static_cast<size_t>(take));
        m_tail_size += take;
        bytes += take;
        p += take;
        size -= take;
        if (m_tail_size < length)
            return;
        m_tail_size = 0;
        merge(scan_utf8(m_tail, length));
        if (done() || size == 0) {
            // '~' may have completed the sequence (a wrong one then).
            return;
        }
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
    merge(scan_utf8(bytes, cut));
    if (done())
        return;
    if (cut < size) {
        m_tail_size = static_cast<int>(size - cut);
        std::memcpy(m_tail, bytes + cut, static_cast<size_t>(m_tail_size));
    } else {
        m_tilde = p[size - 1] == '~';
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

bool needs_detector(const Utf8Scan &scan, qint64 size)
{
    if (scan.has_nul || !scan.valid)
        return true;
    if (scan.ascii)
        return scan.escapes; // the 7-bit ISO-2022 and HZ encodings
    // In a long text, bytes of another multi-byte or 8-bit encoding that
    // happen to form valid UTF-8 throughout do not occur, while the
    // detector's time grows with the text; short texts keep its judgement.
    return size < kUtf8WithoutDetectorBytes;
}

QByteArray decide_charset(const Utf8Scan &scan, const QByteArray &bytes)
{
    if (needs_detector(scan, bytes.size()))
        return detect_charset(bytes);
    if (bytes.isEmpty())
        return QByteArray(); // as the detector says for no bytes
    return scan.ascii ? QByteArrayLiteral("ASCII") : QByteArrayLiteral("UTF-8");
}

} // namespace text_decoding
