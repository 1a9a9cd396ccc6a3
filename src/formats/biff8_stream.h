#pragma once

#include "common/large_buffer.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// Record identifiers of the BIFF8 records this writer emits.
namespace biff8 {
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kPrecision = 0x000E;
constexpr std::uint16_t kBookBool = 0x00DA;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kExtSst = 0x00FF;
constexpr std::uint16_t kDefColWidth = 0x0055;
constexpr std::uint16_t kColInfo = 0x007D;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kWindow2 = 0x023E;

// Largest record body; longer data goes on in CONTINUE records.
constexpr int kMaxRecordData = 8224;

// Little-endian stores into a buffer that already has room.
inline void store_u16(char *at, std::uint16_t value)
{
    at[0] = static_cast<char>(value & 0xFF);
    at[1] = static_cast<char>(value >> 8);
}

inline void store_u32(char *at, std::uint32_t value)
{
    store_u16(at, static_cast<std::uint16_t>(value & 0xFFFF));
    store_u16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A BLANK record (10 bytes) or a LABELSST record (14 bytes) at `out`;
// returns the byte after it.
inline char *store_blank(char *out, std::uint16_t row, std::uint16_t column, std::uint16_t xf)
{
    store_u16(out, kBlank);
    store_u16(out + 2, 6);
    store_u16(out + 4, row);
    store_u16(out + 6, column);
    store_u16(out + 8, xf);
    return out + 10;
}

inline char *store_label_sst(char *out, std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                             std::uint32_t shared_string)
{
    store_u16(out, kLabelSst);
    store_u16(out + 2, 10);
    store_u16(out + 4, row);
    store_u16(out + 6, column);
    store_u16(out + 8, xf);
    store_u32(out + 10, shared_string);
    return out + 14;
}
} // namespace biff8

// One string of a shared string table as BIFF8 stores it: its UTF-16
// characters (owned elsewhere) and whether any of them is past Latin-1, so
// that it must be stored two bytes a character.
struct SstString
{
    const ushort *chars = nullptr;
    int length = 0;
    bool wide = false;
};

// A shared string table (SST and CONTINUE records) written into `out` in
// steps: each append goes on where the last one stopped, so a table whose
// first strings are known early can be written in parts, and the bytes are
// those of writing it in one go. finish() fills in the counts of the SST
// header. `out` may move between appends, never during one.
class SstWriter
{
public:
    // Where one shared string begins: its offset in `out` and its offset
    // from the start of the record (header included) that holds it.
    struct StringAnchor
    {
        std::uint32_t stream_offset = 0;
        std::uint16_t record_offset = 0;
    };

    // Begins the SST record at the end of `out`.
    explicit SstWriter(LargeBuffer &out);
    SstWriter(const SstWriter &) = delete;
    SstWriter &operator=(const SstWriter &) = delete;

    // Room for this many anchors in all, so appends do not allocate.
    void reserve_anchors(int strings) { m_anchors.reserve(strings); }
    void append(const SstString *strings, int count);
    void finish(std::uint32_t total_refs);

    int string_count() const { return m_anchors.size(); }
    const QVector<StringAnchor> &anchors() const { return m_anchors; }

private:
    LargeBuffer &m_out;
    std::size_t m_first_record = 0;
    std::size_t m_record = 0; // header of the record being filled
    std::size_t m_at = 0;     // next byte of its body
    QVector<StringAnchor> m_anchors;
};

// A growing BIFF8 byte stream: little-endian records of a 4-byte header
// (type, length) and a body of at most 8224 bytes.
class Biff8Stream
{
public:
    // Where one shared string begins: its absolute stream offset and its
    // offset from the start of the record (header included) that holds it.
    using StringAnchor = SstWriter::StringAnchor;

    // The bytes so far, without a copy: valid until the stream changes.
    QByteArray bytes() const { return QByteArray::fromRawData(m_bytes.data(), size()); }
    LargeBuffer take_buffer() { return std::move(m_bytes); }
    int size() const { return static_cast<int>(m_bytes.size()); }

    void append_record(std::uint16_t type, const QByteArray &body);
    // Cell records stored straight into the stream: BLANK, and LABELSST
    // with the index of its shared string.
    void append_cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf);
    void append_cell(std::uint16_t row, std::uint16_t column, std::uint16_t xf,
                     std::uint32_t shared_string);
    void reserve(int bytes) { m_bytes.reserve(static_cast<std::size_t>(bytes)); }
    // Makes room for `bytes` more bytes at the end, to be filled through the
    // returned pointer; `truncate` gives back what was not used.
    char *extend(int bytes) { return grow(bytes); }
    void truncate(int size) { m_bytes.resize(static_cast<std::size_t>(size)); }

    // Writes the shared string table as SST and CONTINUE records. A string
    // header never straddles two records and a two-byte character is never
    // split; a string cut at a record end goes on after a fresh option byte.
    // Returns where each string starts, for EXTSST.
    QVector<StringAnchor> append_sst(const QVector<QString> &strings, std::uint32_t total_refs);
    QVector<StringAnchor> append_sst(const SstString *strings, int count, std::uint32_t total_refs);
    // The most bytes append_sst can take for these strings.
    static qint64 sst_size_bound(const SstString *strings, int count);

    // EXTSST: one bucket per `strings_per_bucket` strings, pointing at the
    // first string of each bucket, `shift` added to its stream offset (for
    // a table written apart from the records before it).
    void append_ext_sst(const QVector<StringAnchor> &anchors, std::uint32_t shift = 0);

    // Overwrites four bytes at `offset` (used for BOUNDSHEET stream offsets).
    void patch_u32(int offset, std::uint32_t value);

    static int ext_sst_bucket_size(int unique_strings);

    // Body helpers.
    static void put_u8(QByteArray &body, std::uint8_t value);
    static void put_u16(QByteArray &body, std::uint16_t value);
    static void put_u32(QByteArray &body, std::uint32_t value);
    // Compressed (one byte per character) when every character fits in
    // Latin-1, else UTF-16LE.
    static bool needs_wide_chars(const QString &text);
    static void put_chars(QByteArray &body, const QString &text, int from, int count, bool wide);
    // ShortXLUnicodeString: 8-bit character count, option byte, characters.
    static void put_short_string(QByteArray &body, const QString &text);

private:
    // Makes room for `bytes` more bytes at the end and returns where they start.
    char *grow(int bytes) { return m_bytes.extend(static_cast<std::size_t>(bytes)); }

    LargeBuffer m_bytes;
};
