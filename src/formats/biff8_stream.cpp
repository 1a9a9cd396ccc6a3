#include "formats/biff8_stream.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>

namespace {

void store_u16(char *at, std::uint16_t value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

void store_u32(char *at, std::uint32_t value)
{
    store_u16(at, static_cast<std::uint16_t>(value & 0xFFFF));
    store_u16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

} // namespace

char *Biff8Stream::grow(int bytes)
{
    const int at = m_bytes.size();
    // QByteArray grows its capacity geometrically on resize.
    m_bytes.resize(at + bytes);
    return m_bytes.data() + at;
}

void Biff8Stream::append_record(std::uint16_t type, const QByteArray &body)
{
    Q_ASSERT(body.size() <= biff8::kMaxRecordData);
    char *out = grow(4 + body.size());
    store_u16(out, type);
    store_u16(out + 2, static_cast<std::uint16_t>(body.size()));
    if (!body.isEmpty())
        std::memcpy(out + 4, body.constData(), static_cast<size_t>(body.size()));
}

void Biff8Stream::append_cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf)
{
    char *out = grow(4 + 6);
    store_u16(out, biff8::kBlank);
    store_u16(out + 2, 6);
    store_u16(out + 4, row);
    store_u16(out + 6, column);
    store_u16(out + 8, xf);
}

void Biff8Stream::append_cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                              std::uint32_t shared_string)
{
    char *out = grow(4 + 10);
    store_u16(out, biff8::kLabelSst);
    store_u16(out + 2, 10);
    store_u16(out + 4, row);
    store_u16(out + 6, column);
    store_u16(out + 8, xf);
    store_u32(out + 10, shared_string);
}

QVector<Biff8Stream::StringAnchor> Biff8Stream::append_sst(const QVector<QString> &strings,
                                                           std::uint32_t total_refs)
{
    QVector<StringAnchor> anchors;
    anchors.reserve(strings.size());

    std::uint16_t type = biff8::kSst;
    QByteArray body;
    body.reserve(biff8::kMaxRecordData); // kept across records: resize(0) keeps a reserve
    put_u32(body, total_refs);
    put_u32(body, static_cast<std::uint32_t>(strings.size()));
    auto flush = [&]() {
        append_record(type, body);
        type = biff8::kContinue;
        body.resize(0);
    };

    for (const QString &text : strings) {
        const bool wide = needs_wide_chars(text);
        const int unit = wide ? 2 : 1;
        const int length = text.size();
        // The 3-byte header and the first character (both halves of a
        // surrogate pair) must share a record.
        const int first_char_units = length == 0 ? 0 : text.at(0).isHighSurrogate() ? 2 : 1;
        const int needed = 3 + first_char_units * unit;
        if (biff8::kMaxRecordData - body.size() < needed)
            flush();

        StringAnchor anchor;
        anchor.stream_offset = static_cast<std::uint32_t>(m_bytes.size() + 4 + body.size());
        anchor.record_offset = static_cast<std::uint16_t>(4 + body.size());
        anchors.append(anchor);

        put_u16(body, static_cast<std::uint16_t>(length));
        put_u8(body, wide ? 0x01 : 0x00);
        int done = 0;
        for (;;) {
            const int room = (biff8::kMaxRecordData - body.size()) / unit;
            int take = std::min(room, length - done);
            // Readers decode each piece on its own: keep surrogate pairs whole.
            if (done + take < length && take > 0 && text.at(done + take - 1).isHighSurrogate())
                --take;
            put_chars(body, text, done, take, wide);
            done += take;
            if (done == length)
                break;
            flush();
            put_u8(body, wide ? 0x01 : 0x00);
        }
    }
    flush();
    return anchors;
}

int Biff8Stream::ext_sst_bucket_size(int unique_strings)
{
    // At most 128 buckets, and never fewer than 8 strings in one.
    return std::max(8, (unique_strings + 127) / 128);
}

void Biff8Stream::append_ext_sst(const QVector<StringAnchor> &anchors)
{
    const int per_bucket = ext_sst_bucket_size(anchors.size());
    QByteArray body;
    put_u16(body, static_cast<std::uint16_t>(per_bucket));
    for (int i = 0; i < anchors.size(); i += per_bucket) {
        put_u32(body, anchors[i].stream_offset);
        put_u16(body, anchors[i].record_offset);
        put_u16(body, 0);
    }
    append_record(biff8::kExtSst, body);
}

void Biff8Stream::patch_u32(int offset, std::uint32_t value)
{
    Q_ASSERT(offset >= 0 && offset + 4 <= m_bytes.size());
    for (int i = 0; i < 4; ++i)
        m_bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Biff8Stream::put_u8(QByteArray &body, std::uint8_t value)
{
    body.append(static_cast<char>(value));
}

void Biff8Stream::put_u16(QByteArray &body, std::uint16_t value)
{
    char bytes[2];
    store_u16(bytes, value);
    body.append(bytes, 2);
}

void Biff8Stream::put_u32(QByteArray &body, std::uint32_t value)
{
    char bytes[4];
    store_u32(bytes, value);
    body.append(bytes, 4);
}

bool Biff8Stream::needs_wide_chars(const QString &text)
{
    const ushort *chars = text.utf16();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        if (chars[i] > 0xFF)
            return true;
    }
    return false;
}

void Biff8Stream::put_chars(QByteArray &body, const QString &text, int from, int count, bool wide)
{
    if (count <= 0)
        return;
    const ushort *chars = text.utf16() + from;
    const int at = body.size();
    body.resize(at + count * (wide ? 2 : 1));
    char *out = body.data() + at;
    if (wide) {
        for (int i = 0; i < count; ++i)
            store_u16(out + 2 * i, chars[i]);
    } else {
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<char>(chars[i]);
    }
}

void Biff8Stream::put_short_string(QByteArray &body, const QString &text)
{
    Q_ASSERT(text.size() <= 255);
    const bool wide = needs_wide_chars(text);
    put_u8(body, static_cast<std::uint8_t>(text.size()));
    put_u8(body, wide ? 0x01 : 0x00);
    put_chars(body, text, 0, text.size(), wide);
}
