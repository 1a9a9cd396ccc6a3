#include "corpus/transcode.h"

#include "common/console_output.h"
#include "formats/text_decoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

const QStringList convertfiletypes = {QStringLiteral(".ssa"), QStringLiteral(".ass"),
                                      QStringLiteral(".txt")};

namespace {

const char utf8_bom[] = "\xEF\xBB\xBF";

void remove_unpaired_surrogates(QString &text)
{
    int out = 0;
    const int n = text.size();
    QChar *data = text.data();
    for (int i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c.isHighSurrogate() && i + 1 < n && data[i + 1].isLowSurrogate()) {
            data[out++] = c;
            data[out++] = data[++i];
        } else if (!c.isSurrogate()) {
            data[out++] = c;
        }
    }
    text.truncate(out);
}

// ICU puts U+FFFD (or U+001A in some single-byte tables) where bytes do not
// decode. Such characters can also be genuine text.
bool may_hold_substitutes(const QString &text, const QByteArray &bytes)
{
    return text.contains(QChar(0xFFFD)) || text.count(QChar(0x1A)) != bytes.count('\x1A');
}

// Decodes one piece of an ASCII-compatible encoding. A line feed is put
// after it so that a multi-byte sequence cut off at its end surfaces as a
// substitute instead of being held back by the decoder.
QString decode_piece(const QByteArray &piece, QTextCodec *codec)
{
    QByteArray input = piece;
    input.append('\n');
    QString text = codec->toUnicode(input);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// How a codec's input may be cut. Wide Unicode codecs go through Qt's own
// decoders; stateful ones (the ISO-2022 family, HZ) carry shifts across
// lines and are decoded in one go; every other encoding that the detector
// names is ASCII-compatible, and a line feed never is a trail byte in it, so
// cutting after one splits no character.
enum class Shape { Wide, Stateful, Lines };

Shape shape_of(const QTextCodec *codec)
{
    const int mib = codec->mibEnum();
    if ((mib >= 1013 && mib <= 1015) || (mib >= 1017 && mib <= 1019))
        return Shape::Wide;
    const QByteArray name = codec->name().toUpper();
    if (name.startsWith("ISO-2022") || name.startsWith("HZ"))
        return Shape::Stateful;
    return Shape::Lines;
}

// A piece whose substitutes are not genuine (it does not encode back to its
// own bytes) loses them.
void drop_substitutes(QString &text, const QByteArray &bytes, QTextCodec *codec)
{
    if (!may_hold_substitutes(text, bytes) || codec->fromUnicode(text) == bytes)
        return;
    text.remove(QChar(0xFFFD));
    if (text.count(QChar(0x1A)) != bytes.count('\x1A'))
        text.remove(QChar(0x1A));
}

// Lines shape: in one go when nothing looks substituted, otherwise line by
// line, so that only the lines that hold an invalid sequence lose
// substitutes.
QString decode_lines(const QByteArray &bytes, QTextCodec *codec)
{
    QString text = decode_piece(bytes, codec);
    if (!may_hold_substitutes(text, bytes))
        return text;
    text.clear();
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray piece = bytes.mid(start, end - start);
        QString line = decode_piece(piece, codec);
        drop_substitutes(line, piece, codec);
        text += line;
        start = end;
    }
    remove_unpaired_surrogates(text);
    return text;
}

QString decode_whole(const QByteArray &bytes, QTextCodec *codec)
{
    QString text;
    if (shape_of(codec) == Shape::Wide) {
        // Qt's own UTF-16/32 codecs: a cut-off code unit at the end is held
        // back (and so dropped), an out-of-range one becomes U+FFFD and counts
        // as invalid; unpaired surrogates pass through.
        QTextCodec::ConverterState state;
        text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars > 0)
            text.remove(QChar(0xFFFD));
    } else {
        // No line feed put after it: in a stateful encoding it could be read
        // in the shifted state.
        text = codec->toUnicode(bytes);
        drop_substitutes(text, bytes, codec);
    }
    remove_unpaired_surrogates(text);
    return text;
}

// Where a slice of Lines-shaped bytes that starts at `start` ends: after a
// line feed from `start + slice` on; in a line that goes on for another
// slice, after the first byte below 0x30 (a space, a tab, a carriage
// return), which in none of these encodings is part of a character of
// several bytes (GB18030's four-byte forms hold digits, hence 0x30). So a
// file of one long line goes in slices too.
int slice_end(const QByteArray &bytes, int start, int slice)
{
    if (bytes.size() - start <= slice)
        return bytes.size();
    const char *data = bytes.constData();
    const int from = start + slice;
    const int look = std::min(slice, bytes.size() - from);
    if (const void *feed = std::memchr(data + from, '\n', static_cast<size_t>(look)))
        return static_cast<int>(static_cast<const char *>(feed) - data) + 1;
    for (int i = from; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(data[i]) < 0x30)
            return i + 1;
    }
    return bytes.size();
}

// Writes `bytes` decoded with `codec` to `out` as UTF-8, without a leading
// byte-order mark. Lines-shaped input goes in slices, so that memory stays
// near the size of the file instead of several times it.
bool write_decoded(QSaveFile &out, const QByteArray &bytes, QTextCodec *codec)
{
    if (shape_of(codec) != Shape::Lines) {
        const QByteArray utf8 = decode_dropping_invalid(bytes, codec).toUtf8();
        return out.write(utf8) == utf8.size();
    }
    const int slice = 1 << 20;
    int start = 0;
    while (start < bytes.size()) {
        const int end = slice_end(bytes, start, slice);
        QString text = decode_lines(bytes.mid(start, end - start), codec);
        if (start == 0 && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        const QByteArray utf8 = text.toUtf8();
        if (out.write(utf8) != utf8.size())
            return false;
        start = end;
    }
    return true;
}

} // namespace

bool check_need_convert(const QString &name)
{
    const QString lower = name.toLower();
    for (const QString &ending : convertfiletypes) {
        if (lower.endsWith(ending))
            return true;
    }
    return false;
}

QString decode_dropping_invalid(const QByteArray &bytes, QTextCodec *codec)
{
    QString text =
        shape_of(codec) == Shape::Lines ? decode_lines(bytes, codec) : decode_whole(bytes, codec);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

TranscodeOutcome transcode_file(const QString &file_path, qint64 max_bytes)
{
    // Opening a FIFO blocks until a writer comes, and a device such as
    // /dev/zero never ends: only regular files (or links to them) are read.
    const QFileInfo info(file_path);
    if (!info.isFile())
        return TranscodeOutcome::Unreadable;
    if (info.size() > max_bytes)
        return TranscodeOutcome::TooLarge;
    QFile in(file_path);
    if (!in.open(QIODevice::ReadOnly))
        return TranscodeOutcome::Unreadable;
    // As long as the file was, and one byte more: a file that has grown
    // since is read on to the limit, and one byte past it to tell that it
    // went past.
    QByteArray bytes = in.read(info.size() + 1);
    if (bytes.size() > info.size() && in.error() == QFileDevice::NoError)
        bytes += in.read(max_bytes + 1 - bytes.size());
    if (in.error() != QFileDevice::NoError)
        return TranscodeOutcome::Unreadable;
    if (bytes.size() > max_bytes)
        return TranscodeOutcome::TooLarge;
    in.close();

    // The rule of every reader of text files: valid UTF-8 is UTF-8, short
    // or long, whatever the detector would make of one accented letter or
    // curly apostrophe; pure ASCII is ASCII (it gets the mark and keeps its
    // bytes, "~{" and ESC included, never read as HZ or ISO-2022); UTF-16
    // without a mark is told by its NULs; the detector decides the rest.
    const text_decoding::Utf8Scan scan = text_decoding::scan_utf8(bytes.constData(), bytes.size());
    const QByteArray charset = text_decoding::decide_charset(scan, bytes);
    if (charset.isEmpty())
        return TranscodeOutcome::NoEncoding;
    if (charset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return TranscodeOutcome::AlreadyUtf8;
    const bool ascii = scan.valid && charset == "ASCII";
    QTextCodec *codec = ascii ? nullptr : text_decoding::codec_for_charset(charset);
    if (!ascii && !codec)
        return TranscodeOutcome::UnknownCodec;

    // A file marked read-only stays as it is, even for a user (such as an
    // administrator) whom the system would let write it.
    if (!(QFileInfo(file_path).permissions() & QFileDevice::WriteOwner))
        return TranscodeOutcome::NotWritten;

    // Written aside in the same folder and renamed over the old file, with
    // its permissions; on any failure the old file stays byte for byte.
    // Unbuffered, as in common/file_write: a buffered write that fails only
    // when flushed at commit() would go unseen and replace the file with a
    // truncated one on a full disk. Should memory run out on the way, the
    // unfinished file is discarded as `out` goes.
    QSaveFile out(file_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return TranscodeOutcome::NotWritten;
    const bool written = out.write(utf8_bom, 3) == 3 && (ascii ? out.write(bytes) == bytes.size()
                                                               : write_decoded(out, bytes, codec));
    if (!written) {
        out.cancelWriting();
        out.commit();
        return TranscodeOutcome::NotWritten;
    }
    return out.commit() ? TranscodeOutcome::Rewritten : TranscodeOutcome::NotWritten;
}

QString transcode_too_large_line(const QString &file_path, qint64 max_bytes)
{
    return QStringLiteral("文件“%1”超过 %2 MB，超出转码能处理的大小，未转码。")
        .arg(QDir::toNativeSeparators(file_path))
        .arg(max_bytes / (1024 * 1024));
}

void convert_encoding_to_utf_8(const QString &file_path)
{
    // Gives nothing: any failure leaves the file as it was.
    try {
        transcode_file(file_path);
    } catch (const std::bad_alloc &) {
    }
}

namespace {

void to_pane(const PaneSink &pane, const QString &line)
{
    if (pane) {
        pane(line);
    } else {
        std::fputs(line.toUtf8().append('\n').constData(), stderr);
        std::fflush(stderr);
    }
}

// One file of the walk: a file that is too large, or on which memory runs
// out, is named on the pane; every other failure passes silently.
void convert_file(const QString &path, const PaneSink &pane)
{
    TranscodeOutcome outcome;
    try {
        outcome = transcode_file(path);
    } catch (const std::bad_alloc &) {
        to_pane(
            pane,
            QStringLiteral("文件“%1”转码时内存不足，未转码。").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (outcome == TranscodeOutcome::TooLarge)
        to_pane(pane, transcode_too_large_line(path));
}

} // namespace

void convert_dir(const QString &dir_path, const ConsoleSink &console, const PaneSink &pane)
{
    if (!QFileInfo::exists(dir_path)) {
        const QString line = QStringLiteral("[error] dir: %1 do not exit").arg(dir_path);
        if (console) {
            console(line);
        } else {
            console_output::write(stderr, line.toUtf8().append('\n'));
            std::fflush(stderr);
        }
        return;
    }

    // A link to a file is followed only to a file inside the folder: the
    // transcoding changes corpus files, nothing elsewhere.
    const QString root = QFileInfo(dir_path).canonicalFilePath() + QLatin1Char('/');

    // Depth first with an explicit stack (no recursion on deep trees): a
    // folder's files, then each sub-folder in name order with all below it.
    std::vector<QString> pending{dir_path};
    while (!pending.empty()) {
        const QString folder = pending.back();
        pending.pop_back();
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        std::vector<QString> sub_folders;
        for (const QFileInfo &entry : entries) {
            const QString path = folder + QLatin1Char('/') + entry.fileName();
            if (entry.isDir()) {
                if (!entry.isSymLink())
                    sub_folders.push_back(path);
            } else if (entry.isFile() && check_need_convert(entry.fileName())) {
                // Only regular files: a pipe or device named like a text file
                // would block or never end.
                if (!entry.isSymLink() || entry.canonicalFilePath().startsWith(root))
                    convert_file(path, pane);
            }
        }
        pending.insert(pending.end(), sub_folders.rbegin(), sub_folders.rend());
    }
}

QStringList transcode_folders()
{
    return {QStringLiteral("./电影字幕语料"), QStringLiteral("./英语文章语料")};
}

QStringList transcode_start_lines()
{
    return {QStringLiteral("正在将字幕文件转码为utf8格式。"),
            QStringLiteral("文件转码在添加新字幕文件的时候运行一次即可。"),
            QStringLiteral("不必每次都转码。")};
}

QString transcode_done_line()
{
    return QStringLiteral("转码已完成。请开始下一步操作");
}

void transcode_corpus(const ConsoleSink &console, const PaneSink &pane)
{
    for (const QString &folder : transcode_folders()) {
        try {
            convert_dir(folder, console, pane);
        } catch (const std::bad_alloc &) {
            to_pane(pane, QStringLiteral("转码“%1”时内存不足，其中的文件未全部转码。")
                              .arg(QDir::toNativeSeparators(folder)));
        }
    }
}
