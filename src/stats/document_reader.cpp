#include "stats/document_reader.h"

#include "common/large_buffer.h"
#include "common/side_work.h"
#include "formats/docx_text.h"
#include "formats/pdf_text.h"
#include "formats/text_decoding.h"
#include "stats/markup_documents.h"
#include "stats/tokens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextDecoder>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Kind = DocumentKind;

Kind kind_of(const QString &path)
{
    return document_kind(path);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString too_large(const QString &path, qint64 limit)
{
    return QStringLiteral("文档“%1”超过 %2 MB，超出本程序能处理的大小，未读取。")
        .arg(native(path))
        .arg(limit / (1024 * 1024));
}

// A .txt past what is read whole: say how such a text can still be counted.
QString text_too_large(const QString &path)
{
    return too_large(path, kMaxDocumentBytes) +
           QStringLiteral("（超过 %1 MB 的文本文档须为 UTF-8 编码，且不显示全文，最大 %2 MB。）")
               .arg(kMaxDocumentBytes / (1024 * 1024))
               .arg(kMaxStreamedTextBytes / (1024 * 1024));
}

TextReadHook &text_read_hook()
{
    static TextReadHook hook;
    return hook;
}

// Asks the hook before a read; a non-empty reason fails the read.
QString hooked_failure(TextReading reading, const QFile &file)
{
    const TextReadHook &hook = text_read_hook();
    return hook ? hook(file.fileName(), reading, file.pos()) : QString();
}

// Fills `data` as far as the file goes; -1, with the reason, when a read
// fails.
qint64 read_slice(QFile &file, char *data, qint64 size, TextReading reading, QString *reason)
{
    *reason = hooked_failure(reading, file);
    if (!reason->isEmpty())
        return -1;
    const qint64 n = file.read(data, size);
    if (n < 0)
        *reason = file.errorString();
    return n;
}

QString read_failed(const QString &path, const QString &reason)
{
    return QStringLiteral("读取文档“%1”时出错（%2），未读取。").arg(native(path), reason);
}

QString cannot_open(const QString &path, const QString &reason)
{
    return QStringLiteral("无法打开文档“%1”（%2），未读取。").arg(native(path), reason);
}

QString changed_while_read(const QString &path)
{
    return read_failed(path, QStringLiteral("文档在读取过程中被改动"));
}

DocumentText read_text_document(const QString &path)
{
    // Read, not mapped: a mapped file that another program truncates
    // meanwhile would end the process. At most kMaxDocumentBytes + 1 bytes,
    // so that a file that grew past the limit since its size was checked
    // is still found too large.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), cannot_open(path, file.errorString())};
    QString reason = hooked_failure(TextReading::Whole, file);
    const QByteArray bytes = reason.isEmpty() ? file.read(kMaxDocumentBytes + 1) : QByteArray();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError)
        reason = file.errorString();
    // Part of the text is no text: the user learns that the count lacks it.
    if (!reason.isEmpty())
        return {QString(), read_failed(path, reason), true};
    if (bytes.size() > kMaxDocumentBytes)
        return {QString(), text_too_large(path)};
    // An empty file is an empty text; other bytes that decode to nothing
    // would pass for one.
    if (bytes.isEmpty())
        return {};
    std::optional<QString> text = text_decoding::decode_detected(bytes);
    if (!text)
        return {QString(), QStringLiteral("无法识别文档“%1”的文字编码（或其中有无法解码的字节），"
                                          "未读取。")
                               .arg(native(path))};
    return {std::move(*text), QString()};
}

DocumentText read_word_document(const QString &path)
{
    bool too_large = false;
    const std::optional<QStringList> paragraphs =
        docx_text::read_paragraphs(path, docx_text::default_max_part_size, &too_large);
    if (too_large)
        return {QString(),
                QStringLiteral("文档“%1”的正文超过 %2 MB，超出本程序能处理的大小，未读取。")
                    .arg(native(path))
                    .arg(docx_text::default_max_part_size / (1024 * 1024))};
    if (!paragraphs)
        return {QString(), QStringLiteral("无法读取 Word 文档“%1”：文件已损坏，或不是 .docx 文档，"
                                          "未读取。")
                               .arg(native(path))};
    // A space before every paragraph keeps words of neighbouring paragraphs,
    // and of a document read before this one, apart. Reserved once: through
    // QStringBuilder `text += ' ' + paragraph` reserves exactly the new
    // length each time, and where realloc copies (Windows, the sanitizers)
    // the whole text is copied at every paragraph.
    qint64 size = 0;
    for (const QString &paragraph : *paragraphs)
        size += 1 + paragraph.size();
    QString text;
    text.reserve(int(size));
    for (const QString &paragraph : *paragraphs) {
        text.append(QLatin1Char(' '));
        text.append(paragraph);
    }
    return {text, QString()};
}

} // namespace

DocumentKind document_kind(const QString &path)
{
    // The extension of the file name, not a marker anywhere in the path: a
    // folder "my.txt.files" does not make its PDFs text.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return Kind::None;
    const QStringRef suffix = name.midRef(dot + 1);
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return Kind::Text;
    if (suffix.compare(QLatin1String("docx"), Qt::CaseInsensitive) == 0)
        return Kind::Word;
    if (suffix.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return Kind::Pdf;
    return markup_document_kind(QStringView(name).mid(dot + 1));
}

QString refusal_before_reading(const QString &path, qint64 text_limit)
{
    const Kind kind = kind_of(path);
    if (kind == Kind::None)
        return QStringLiteral("“%1”不是 txt、docx 或 pdf 文档，%2，未读取。")
            .arg(native(path), readable_kinds_text());
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文档“%1”不存在，未读取。").arg(native(path));
    // Opening a FIFO blocks until a writer comes, and a device such as
    // /dev/zero never ends: only regular files (or links to them) are read.
    if (!info.isFile())
        return QStringLiteral("“%1”不是普通文件，未读取。").arg(native(path));
    // The main part of a .docx is limited as it is inflated; its archive
    // may be large for its pictures.
    if (kind == Kind::Text && info.size() > text_limit) {
        // Past what is ever read, or only past what is read whole.
        if (info.size() > kMaxStreamedTextBytes || text_limit >= kMaxStreamedTextBytes)
            return too_large(path, kMaxStreamedTextBytes);
        return text_too_large(path);
    }
    if (kind == Kind::Pdf && info.size() > kMaxDocumentBytes)
        return too_large(path, kMaxDocumentBytes);
    if (kind != Kind::Text && kind != Kind::Word && kind != Kind::Pdf) {
        const qint64 limit = markup_file_limit(kind);
        if (limit >= 0 && info.size() > limit)
            return too_large(path, limit);
    }
    return QString();
}

QString refusal_of_total(const QStringList &paths, qint64 limit)
{
    qint64 total = 0;
    for (const QString &path : paths) {
        // An archive's text is limited as it is inflated.
        if (kind_of(path) != Kind::Word && kind_of(path) != Kind::Epub)
            total += QFileInfo(path).size();
    }
    if (total <= limit)
        return QString();
    return QStringLiteral("所选文档合计超过 %1 MB，超出本程序一次能处理的大小，未读取。")
        .arg(limit / (1024 * 1024));
}

DocumentText read_document(const QString &path)
{
    const QString refused = refusal_before_reading(path);
    if (!refused.isEmpty())
        return {QString(), refused};

    switch (kind_of(path)) {
    case Kind::Text:
        return read_text_document(path);
    case Kind::Word: {
        // Without the zip module the document would read as empty: say why.
        QString reason;
        if (!docx_text::load_module(&reason))
            return {QString(), QStringLiteral("Word 文档“%1”未读取：%2").arg(native(path), reason)};
        return read_word_document(path);
    }
    case Kind::Pdf: {
        // Without the PDF module the document would read as empty: say why.
        QString reason;
        if (!pdf_text::load_module(&reason))
            return {QString(), QStringLiteral("PDF 文档“%1”未读取：%2").arg(native(path), reason)};
        std::optional<QString> text = pdf_text::read_text(path);
        if (!text)
            return {QString(), QStringLiteral("无法读取 PDF 文档“%1”：文件已损坏、有密码保护，"
                                              "或不是 PDF 文档，未读取。")
                                   .arg(native(path))};
        return {std::move(*text), QString()};
    }
    case Kind::None:
        break;
    default:
        return read_markup_document(path, kind_of(path));
    }
    return {};
}

QString read_file(const QString &path)
{
    return read_document(path).text;
}

void set_text_read_hook(TextReadHook hook)
{
    text_read_hook() = std::move(hook);
}

namespace {

// Pieces of a slice judged and then cut into tokens while still in the cache.
constexpr qint64 kPieceBytes = 64 * 1024;

// The text of bytes being cut into tokens, decoded as they pass, for a
// caller that shows it: the same text that read_document gives for a UTF-8
// document (QString::fromUtf8 after its byte-order mark), without reading
// or decoding the bytes again. A sequence cut at the end of a piece waits in
// the decoder for the next. The text goes into `room`, which holds a UTF-16
// unit for every byte (no UTF-8 sequence gives more units than it has
// bytes): the parts of a document read at once each fill their own room of
// one text. Does nothing without a room.
class TextOfBytes
{
public:
    // `from_start`: the bytes begin the document (after its byte-order
    // mark), where fromUtf8 drops one more mark; elsewhere a mark is a
    // character.
    TextOfBytes(QChar *room, bool from_start) : m_room(room)
    {
        if (m_room)
            m_decoder.reset(QTextCodec::codecForName("UTF-8")->makeDecoder(
                from_start ? QTextCodec::DefaultConversion : QTextCodec::IgnoreHeader));
    }
    void add(const char *bytes, qint64 size)
    {
        if (!m_room)
            return;
        // Decoded a little at a time and copied in: a small piece's own text
        // reuses the same memory each time, where a large one takes fresh
        // pages.
        constexpr qint64 kDecodeBytes = 16 * 1024;
        for (qint64 at = 0; at < size; at += kDecodeBytes) {
            const QString piece = m_decoder->toUnicode(
                bytes + at, static_cast<int>(std::min(kDecodeBytes, size - at)));
            std::copy(piece.cbegin(), piece.cend(), m_room + m_used);
            m_used += piece.size();
        }
    }
    // The units written so far.
    qint64 used() const { return m_used; }

private:
    QChar *m_room;
    qint64 m_used = 0;
    std::unique_ptr<QTextDecoder> m_decoder;
};

// A read in the single pass serves both the check of the bytes and their
// cutting into tokens: the hook is asked for both.
qint64 read_checked_slice(QFile &file, char *data, qint64 size, QString *reason)
{
    *reason = hooked_failure(TextReading::Check, file);
    if (!reason->isEmpty())
        return -1;
    return read_slice(file, data, size, TextReading::Tokens, reason);
}

// The bytes [from, to) of a document, read, judged and cut into tokens in
// one pass. Two parts that live side by side are written by two threads at
// every token: each has cache lines of its own, or they would share one.
struct alignas(128) Part
{
    enum class Outcome {
        Done,
        Stopped, // the stop request said stop, or the other part gave up
        NotUtf8, // a wrong sequence: the document is for read_document
        Failed,  // `failure` says why
    };
    qint64 from = 0;
    qint64 to = 0;
    // Allocated by the thread that starts the reading, as is the room in
    // `tokens`: a thread of its own would take them from a heap of its own
    // whose every page is touched fresh.
    LargeBuffer buffer;
    Tokenizer tokens;
    text_decoding::Utf8Scanner scanner;
    // Where the part's text goes, when the caller wants the document's
    // text, and how much of it there is once read.
    QChar *text_room = nullptr;
    qint64 text_size = 0;
    Outcome outcome = Outcome::Done;
    QString failure;
};

// Reads a part in slices that end at multiples of the slice size. `quit`
// is set by the other part when it gives up, and set here for it.
void read_part(QFile &file, const QString &path, Part &part, const StopFn &stop,
               std::atomic<bool> &quit)
{
    const auto end_with = [&](Part::Outcome outcome, const QString &failure = QString()) {
        part.outcome = outcome;
        part.failure = failure;
        if (outcome != Part::Outcome::Done)
            quit.store(true, std::memory_order_relaxed);
    };
    if (!file.seek(part.from))
        return end_with(Part::Outcome::Failed, read_failed(path, file.errorString()));
    char *const buffer = part.buffer.data();
    // The first part's text starts after the byte-order mark.
    TextOfBytes text(part.text_room, part.from == 0);
    qint64 at = part.from;
    while (at < part.to) {
        if (quit.load(std::memory_order_relaxed) || stop_requested(stop))
            return end_with(Part::Outcome::Stopped);
        const qint64 slice_end = (at / Tokenizer::kSliceBytes + 1) * Tokenizer::kSliceBytes;
        QString reason;
        const qint64 n =
            read_checked_slice(file, buffer, std::min(part.to, slice_end) - at, &reason);
        if (n < 0)
            return end_with(Part::Outcome::Failed, read_failed(path, reason));
        if (n == 0)
            return end_with(Part::Outcome::Failed, changed_while_read(path)); // cut short
        // read_file's text has no byte-order mark.
        const qint64 skip =
            at == 0 && n >= 3 && std::memcmp(buffer, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
        for (qint64 k = 0; k < n; k += kPieceBytes) {
            const qint64 size = std::min(kPieceBytes, n - k);
            part.scanner.add(buffer + k, size);
            // Bytes that are not UTF-8 are for read_file to judge.
            if (part.scanner.done())
                return end_with(Part::Outcome::NotUtf8);
            const qint64 from = std::max(k, skip);
            part.tokens.feed_utf8(buffer + from, k + size - from);
            text.add(buffer + from, k + size - from);
        }
        at += n;
    }
    part.text_size = text.used();
}

// Where a document of `size` bytes is cut in two: just after an ASCII byte
// near its middle that is no letter, so that no run and no character
// crosses the cut; -1 when none is found there. Read without the hook: a read that fails here only
// keeps the document in one part, and the parts' own reads meet the failure.
qint64 two_part_cut(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const qint64 middle = size / 2;
    char window[4096];
    if (!file.seek(middle))
        return -1;
    const qint64 n = file.read(window, sizeof window);
    for (qint64 i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(window[i]);
        const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
        if (b < 0x80 && !letter)
            return middle + i + 1;
    }
    return -1;
}

// The scan of two parts cut after an ASCII byte, as one (each part's
// scanner counts its NULs' sides from where it starts in the document).
text_decoding::Utf8Scan joined(const text_decoding::Utf8Scan &first,
                               const text_decoding::Utf8Scan &second)
{
    text_decoding::Utf8Scan scan;
    scan.valid = first.valid && second.valid;
    scan.ascii = first.ascii && second.ascii;
    scan.nuls_even = first.nuls_even + second.nuls_even;
    scan.nuls_odd = first.nuls_odd + second.nuls_odd;
    return scan;
}

// Documents of one slice, and a tokenizer waiting for the rest of a character:
// read twice in slices into one buffer, once to judge the bytes, once to
// cut them into tokens straight into `tokenizer`. The second reading must
// find as many bytes as the first.
FeedResult feed_in_two_passes(QFile &file, const QString &path, Tokenizer &tokenizer,
                              const StopFn &stop, qint64 limit,
                              const std::function<FeedResult(const QString &)> &fail,
                              QString *text_out)
{
    QByteArray buffer(static_cast<int>(Tokenizer::kSliceBytes), Qt::Uninitialized);
    QString reason;
    text_decoding::Utf8Scanner scanner;
    qint64 total = 0;
    bool bom = false;
    for (;;) {
        const qint64 n =
            read_slice(file, buffer.data(), buffer.size(), TextReading::Check, &reason);
        if (n < 0)
            return fail(read_failed(path, reason));
        if (n == 0)
            break;
        if (total == 0 && n >= 3)
            bom = std::memcmp(buffer.constData(), "\xEF\xBB\xBF", 3) == 0;
        total += n;
        // Grown past the limit since its size was checked.
        if (total > limit)
            return FeedResult::NotTaken;
        scanner.add(buffer.constData(), n);
        if (scanner.done())
            return FeedResult::NotTaken;
        if (stop_requested(stop))
            return FeedResult::Fed; // nothing fed; the caller drops the tokens
    }
    // Not UTF-8, or UTF-16 by its NULs: for read_file to decode.
    if (!text_decoding::reads_as_utf8(scanner.finish(), total))
        return FeedResult::NotTaken;
    if (!file.seek(0))
        return fail(read_failed(path, file.errorString()));

    qint64 skip = bom ? 3 : 0; // read_file's text has no byte-order mark
    QString text;
    if (text_out)
        text = QString(static_cast<int>(total), Qt::Uninitialized);
    TextOfBytes decoded(text_out ? text.data() : nullptr, true);
    qint64 left = total;
    while (left > 0) {
        if (stop_requested(stop))
            return FeedResult::Fed;
        const qint64 n = read_slice(file, buffer.data(), std::min<qint64>(buffer.size(), left),
                                    TextReading::Tokens, &reason);
        if (n < 0)
            return fail(read_failed(path, reason));
        if (n == 0)
            return fail(changed_while_read(path)); // cut short since the check
        left -= n;
        const qint64 from = std::min(skip, n);
        skip -= from;
        tokenizer.feed_utf8(buffer.constData() + from, n - from);
        decoded.add(buffer.constData() + from, n - from);
    }
    // Grown since the check: its end was neither judged nor fed.
    char extra;
    const qint64 more = read_slice(file, &extra, 1, TextReading::Tokens, &reason);
    if (more < 0)
        return fail(read_failed(path, reason));
    if (more > 0)
        return fail(changed_while_read(path));
    if (text_out) {
        text.truncate(static_cast<int>(decoded.used()));
        text_out->append(text);
    }
    return FeedResult::Fed;
}

// Kept in order, the tokens grow with the text, and so does a text that is
// wanted: then no more than what is read whole. Otherwise only the distinct
// words grow.
qint64 feed_limit(const Tokenizer &tokenizer, bool text_wanted)
{
    return tokenizer.order() == Tokenizer::Order::Keep || text_wanted ? kMaxDocumentBytes
                                                                      : kMaxStreamedTextBytes;
}

// One pass: the bytes are judged and cut into tokens as they are read, into
// tokenizers of their own; they join `tokenizer` only once the whole
// document has proved to be UTF-8. A large document is read in two parts at
// once, the second with its own handle, opened here in `second_file`.
std::vector<Part> planned_parts(const QString &path, qint64 size, const Tokenizer &tokenizer,
                                qint64 two_parts_from, QFile &second_file)
{
    std::vector<Part> parts(1);
    parts[0].to = size;
    parts[0].tokens = tokenizer.continuation();
    if (size >= std::max(two_parts_from, 2 * Tokenizer::kSliceBytes)) {
        const qint64 cut = two_part_cut(path, size);
        if (cut > 0 && cut < size && second_file.open(QIODevice::ReadOnly)) {
            parts.resize(2);
            parts[0].to = cut;
            parts[1].from = cut;
            parts[1].to = size;
            parts[1].tokens = Tokenizer(tokenizer.order());
            parts[1].scanner = text_decoding::Utf8Scanner(cut);
        }
    }
    return parts;
}

// The buffers, and the text's room when it is wanted: one string with a
// unit for every byte, which each part fills from its first byte on.
void make_room(std::vector<Part> &parts, QString *whole_text)
{
    for (Part &part : parts) {
        part.buffer.resize(static_cast<std::size_t>(Tokenizer::kSliceBytes));
        if (whole_text)
            part.text_room = whole_text->data() + part.from;
    }
    // The second part's table is made big enough here, where its pages come
    // from the heap this thread has used before; the first part's grows as
    // its words come, which keeps it small while the common words arrive.
    if (parts.size() == 2)
        parts[1].tokens.reserve(Tokenizer::expected_words(parts[1].to - parts[1].from));
}

// The second part beside the first, or after it when no thread can be had;
// whichever part throws stops the other.
void read_parts(QFile &file, QFile &second_file, const QString &path, std::vector<Part> &parts,
                const StopFn &stop)
{
    std::atomic<bool> quit(false);
    const auto read_stopping_other = [&](QFile &part_file, Part &part) {
        try {
            read_part(part_file, path, part, stop, quit);
        } catch (...) {
            quit.store(true);
            throw;
        }
    };
    SideWork second;
    if (parts.size() == 2)
        second.start([&] { read_stopping_other(second_file, parts[1]); });
    read_stopping_other(file, parts[0]);
    second.join();
}

// As one reading from the start would meet them: the first part's trouble
// before the second's. Stopped, by the user or after the other part's
// trouble, only when neither part met worse.
const Part *first_trouble(const std::vector<Part> &parts)
{
    const Part *stopped = nullptr;
    for (const Part &part : parts) {
        switch (part.outcome) {
        case Part::Outcome::Done:
            continue;
        case Part::Outcome::NotUtf8:
        case Part::Outcome::Failed:
            return &part;
        case Part::Outcome::Stopped:
            if (!stopped)
                stopped = &part;
            continue;
        }
    }
    return stopped;
}

// Grown since its size was taken: its end was neither judged nor fed. The
// reason, or empty when the file ends at `size`.
QString growth_since_sized(QFile &file, const QString &path, qint64 size)
{
    QString reason;
    char extra;
    if (!file.seek(size))
        return read_failed(path, file.errorString());
    const qint64 more = read_checked_slice(file, &extra, 1, &reason);
    if (more < 0)
        return read_failed(path, reason);
    if (more > 0)
        return changed_while_read(path);
    return QString();
}

// Not UTF-16 by its NULs, which is for read_file to decode.
bool parts_read_as_utf8(std::vector<Part> &parts, qint64 size)
{
    text_decoding::Utf8Scan scan = parts[0].scanner.finish();
    if (parts.size() == 2)
        scan = joined(scan, parts[1].scanner.finish());
    return text_decoding::reads_as_utf8(scan, size);
}

// The parts' tokens into `tokenizer` and, when wanted, their text after
// `text`: the second's text moved to follow the first's.
void join_parts(std::vector<Part> &parts, Tokenizer &tokenizer, QString &whole_text, QString *text)
{
    for (Part &part : parts)
        tokenizer.append(std::move(part.tokens));
    if (!text)
        return;
    qint64 units = parts[0].text_size;
    if (parts.size() == 2) {
        QChar *const room = whole_text.data();
        std::memmove(room + units, room + parts[1].from,
                     static_cast<std::size_t>(parts[1].text_size) * sizeof(QChar));
        units += parts[1].text_size;
    }
    whole_text.truncate(static_cast<int>(units));
    text->append(whole_text);
}

} // namespace

FeedResult feed_utf8_text_document(const QString &path, Tokenizer &tokenizer, const StopFn &stop,
                                   QString *failure, qint64 two_parts_from, QString *text)
{
    const std::function<FeedResult(const QString &)> fail = [&](const QString &message) {
        if (failure)
            *failure = message;
        return FeedResult::Failed;
    };
    if (kind_of(path) != Kind::Text)
        return FeedResult::NotTaken;
    const qint64 limit = feed_limit(tokenizer, text != nullptr);
    // What is not taken here goes to read_document, which reads it or says
    // why not.
    if (!refusal_before_reading(path, limit).isEmpty())
        return FeedResult::NotTaken;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FeedResult::NotTaken;
    const qint64 size = file.size();
    if (size > limit)
        return FeedResult::NotTaken;
    // A document of one slice is judged whole before it is cut: reading it
    // twice costs little, and a file rewritten in between is cut as it is
    // then. So is a document that must join a character cut at the end of
    // the one before.
    if (size <= Tokenizer::kSliceBytes || !tokenizer.can_continue_apart())
        return feed_in_two_passes(file, path, tokenizer, stop, limit, fail, text);

    // Each part must find the bytes the size promised and the end must come
    // there: a file cut short or grown meanwhile, or a read that fails, ends
    // the feed as Failed. A file rewritten in place at the same length may
    // give wrong tokens, never worse: feed_utf8 takes any bytes.
    QFile second_file(path);
    std::vector<Part> parts = planned_parts(path, size, tokenizer, two_parts_from, second_file);
    QString whole_text;
    if (text)
        whole_text = QString(static_cast<int>(size), Qt::Uninitialized);
    make_room(parts, text ? &whole_text : nullptr);
    read_parts(file, second_file, path, parts, stop);
    if (const Part *trouble = first_trouble(parts)) {
        switch (trouble->outcome) {
        case Part::Outcome::NotUtf8:
            return FeedResult::NotTaken;
        case Part::Outcome::Failed:
            return fail(trouble->failure);
        default:
            return FeedResult::Fed; // stopped: nothing fed; the caller drops the tokens
        }
    }
    const QString growth = growth_since_sized(file, path, size);
    if (!growth.isEmpty())
        return fail(growth);
    if (!parts_read_as_utf8(parts, size))
        return FeedResult::NotTaken;
    join_parts(parts, tokenizer, whole_text, text);
    return FeedResult::Fed;
}
