#include "formats/biff8_stream.h"

#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using biff8::store_u16;
using biff8::store_u32;

// Characters as BIFF8 stores them: one byte each when `wide` is false (every
// character then fits in Latin-1), else UTF-16LE.
void store_chars(char *out, const ushort *chars, int count, bool wide)
{
    if (count <= 0)
        return;
    if (wide) {
        qToLittleEndian<quint16>(chars, count, out);
    } else {
        // Keeps only the low byte, so `wide` may be false only if no character is above 0xFF.
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<char>(chars[i]);
    }
}

} // namespace

// The body must already fit in one record: nothing is split here, and the limit is only asserted.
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
    biff8::store_blank(grow(10), row, column, xf);
}

void Biff8Stream::append_cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                              std::uint32_t shared_string)
{
    biff8::store_label_sst(grow(14), row, column, xf, shared_string);
}

// The entries borrow the characters of `strings`, which therefore has to stay unchanged until the
// table is written.
QVector<Biff8Stream::StringAnchor> Biff8Stream::append_sst(const QVector<QString> &strings,
                                                           std::uint32_t total_refs)
{
    std::vector<SstString> entries(static_cast<size_t>(strings.size()));
    for (int i = 0; i < strings.size(); ++i) {
        const QString &text = strings.at(i);
        entries[static_cast<size_t>(i)] = {text.utf16(), text.size(), needs_wide_chars(text)};
    }
    return append_sst(entries.data(), strings.size(), total_refs);
}

qint64 Biff8Stream::sst_size_bound(const SstString *strings, int count)
{
    // Every string in its own width, and a record header and option byte
    // per record (a record carries at least 8,000 bytes of its strings).
    qint64 bound = 8;
    for (int i = 0; i < count; ++i)
        bound += 3 + (strings[i].wide ? 2 : 1) * qint64(strings[i].length);
    // One narrow string of 10,000 characters gives 8 + 3 + 10,000 = 10,011, plus (1 + 2) * 5 = 15
    // for records, so 10,026; writing it takes 10,020 bytes.
    return bound + (bound / 8000 + 2) * 5;
}

QVector<Biff8Stream::StringAnchor> Biff8Stream::append_sst(const SstString *strings, int count,
                                                           std::uint32_t total_refs)
{
    Q_ASSERT(qint64(size()) + sst_size_bound(strings, count) < 0x7FFFFFFF);
    SstWriter writer(m_bytes);
    writer.reserve_anchors(count);
    writer.append(strings, count);
    writer.finish(total_refs);
    return writer.anchors();
}

SstWriter::SstWriter(LargeBuffer &out) : m_out(out)
{
    m_first_record = out.size();
    m_record = m_first_record;
    char *header = out.extend(12);
    store_u16(header, biff8::kSst);
    // Length of the two counts alone; append() overwrites it once strings follow.
    store_u16(header + 2, 8);
    store_u32(header + 4, 0); // counts: filled in by finish()
    store_u32(header + 8, 0);
    m_at = m_record + 12;
}

void SstWriter::append(const SstString *strings, int count)
{
    if (count <= 0)
        return;
    const int first_anchor = m_anchors.size();
    m_anchors.resize(first_anchor + count);
    StringAnchor *const anchors = m_anchors.data() + first_anchor;

    // Room for this part at once, written through one pointer and trimmed
    // after.
    const qint64 bound = Biff8Stream::sst_size_bound(strings, count);
    // Cuts the buffer back to the table's end, so the new room starts exactly at m_at. Anything
    // else added behind the table since the last append would be lost.
    m_out.resize(m_at);
    // Shifted back by m_at so that `base` plus an offset in the buffer is an address. It holds
    // only while the buffer is not resized, hence the single extension by the upper bound.
    char *const base = m_out.extend(static_cast<std::size_t>(bound)) - m_at;

    std::size_t record = m_record;
    std::size_t at = m_at;
    // Body bytes left in the open record. Right after the constructor, at - record is 12, which
    // leaves 8224 - 8 = 8216.
    auto room = [&]() { return biff8::kMaxRecordData - static_cast<int>(at - record - 4); };
    // Closes the open record by storing its real length and starts a CONTINUE record, whose own
    // length is stored when it is closed in turn.
    auto flush = [&]() {
        store_u16(base + record + 2, static_cast<std::uint16_t>(at - record - 4));
        record = at;
        store_u16(base + record, biff8::kContinue);
        at = record + 4;
    };

    for (int i = 0; i < count; ++i) {
        const ushort *chars = strings[i].chars;
        const bool wide = strings[i].wide;
        const int unit = wide ? 2 : 1;
        const int length = strings[i].length;
        // The 3-byte header and the first character (both halves of a
        // surrogate pair) must share a record.
        const int first_char_units = length == 0 ? 0 : QChar::isHighSurrogate(chars[0]) ? 2 : 1;
        // A wide string needs at least 3 + 2 = 5 bytes here, or 7 if it starts with a surrogate
        // pair. No extra option byte follows this flush, because the string's own header brings
        // one.
        if (room() < 3 + first_char_units * unit)
            flush();

        // Taken after the possible flush, so both offsets refer to the record that really holds
        // the string.
        anchors[i].stream_offset = static_cast<std::uint32_t>(at);
        anchors[i].record_offset = static_cast<std::uint16_t>(at - record);

        store_u16(base + at, static_cast<std::uint16_t>(length));
        base[at + 2] = wide ? 0x01 : 0x00;
        at += 3;
        // Most strings fit in what is left of the record.
        if (length * unit <= room()) {
            store_chars(base + at, chars, length, wide);
            at += static_cast<std::size_t>(length * unit);
            continue;
        }
        int done = 0;
        for (;;) {
            // Whole characters only: with 8213 bytes left, a wide string puts 4106 characters here
            // and leaves one byte unused.
            int take = std::min(room() / unit, length - done);
            // Readers decode each piece on its own: keep surrogate pairs whole.
            if (done + take < length && take > 0 && QChar::isHighSurrogate(chars[done + take - 1]))
                --take;
            store_chars(base + at, chars + done, take, wide);
            at += static_cast<std::size_t>(take * unit);
            done += take;
            if (done == length)
                break;
            flush();
            // A string continued in a new record repeats its width flag before the remaining
            // characters.
            base[at++] = wide ? 0x01 : 0x00;
        }
    }
    // The last record gets its length now, though the next append may extend it and store a larger
    // one.
    store_u16(base + record + 2, static_cast<std::uint16_t>(at - record - 4));
    m_out.resize(at);
    m_record = record;
    m_at = at;
}

// The header is found again from its offset, as the buffer may have moved since the constructor.
// The distinct count comes from the anchors, one per string.
void SstWriter::finish(std::uint32_t total_refs)
{
    char *header = m_out.data() + m_first_record;
    store_u32(header + 4, total_refs);
    store_u32(header + 8, static_cast<std::uint32_t>(m_anchors.size()));
}

// For 1025 strings this gives 1152 / 128 = 9 per bucket and so 114 buckets; for 100 strings the
// minimum of 8 applies.
int Biff8Stream::ext_sst_bucket_size(int unique_strings)
{
    // At most 128 buckets, and never fewer than 8 strings in one.
    return std::max(8, (unique_strings + 127) / 128);
}

void Biff8Stream::append_ext_sst(const QVector<StringAnchor> &anchors, std::uint32_t shift)
{
    const int per_bucket = ext_sst_bucket_size(anchors.size());
    QByteArray body;
    put_u16(body, static_cast<std::uint16_t>(per_bucket));
    for (int i = 0; i < anchors.size(); i += per_bucket) {
        put_u32(body, anchors[i].stream_offset + shift);
        put_u16(body, anchors[i].record_offset);
        put_u16(body, 0);
    }
    append_record(biff8::kExtSst, body);
}

void Biff8Stream::patch_u32(int offset, std::uint32_t value)
{
    Q_ASSERT(offset >= 0 && offset + 4 <= size());
    store_u32(m_bytes.data() + offset, value);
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

// A single character above U+00FF makes the whole string wide: é (U+00E9) stays narrow, a curly
// quote (U+2019) does not.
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
    const int at = body.size();
    body.resize(at + count * (wide ? 2 : 1));
    // The address is taken after the resize, which may have moved the body's data.
    store_chars(body.data() + at, text.utf16() + from, count, wide);
}

void Biff8Stream::put_short_string(QByteArray &body, const QString &text)
{
    Q_ASSERT(text.size() <= 255);
    const bool wide = needs_wide_chars(text);
    put_u8(body, static_cast<std::uint8_t>(text.size()));
    put_u8(body, wide ? 0x01 : 0x00);
    put_chars(body, text, 0, text.size(), wide);
}
