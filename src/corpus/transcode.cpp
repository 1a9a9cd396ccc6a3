#include "corpus/transcode.h"
#include "common/console_output.h"

#include "formats/text_decoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <cstdio>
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

// Writes `bytes` decoded with `codec` to `out` as UTF-8, without a leading
// byte-order mark. Lines-shaped input goes in slices of whole lines, so that
// memory stays near the size of the file instead of several times it.
bool write_decoded(QSaveFile &out, const QByteArray &bytes, QTextCodec *codec)
{
    if (shape_of(codec) != Shape::Lines) {
        const QByteArray utf8 = decode_dropping_invalid(bytes, codec).toUtf8();
        return out.write(utf8) == utf8.size();
    }
    const int slice = 1 << 20;
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.size();
        if (bytes.size() - start > slice) {
            const int feed = bytes.indexOf('\n', start + slice);
            if (feed >= 0)
                end = feed + 1;
        }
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

TranscodeOutcome transcode_file(const QString &file_path)
{
    QFile in(file_path);
    if (!in.open(QIODevice::ReadOnly))
        return TranscodeOutcome::Unreadable;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return TranscodeOutcome::Unreadable;
    in.close();

    // The rule the count reads documents by: long valid UTF-8 is UTF-8
    // without asking the detector, which takes a long subtitle with a
    // single accented letter for a Windows code page and would garble it;
    // pure ASCII is ASCII (and gets the mark); everything else is the
    // detector's verdict, as before.
    const QByteArray charset = text_decoding::decide_charset(
        text_decoding::scan_utf8(bytes.constData(), bytes.size()), bytes);
    if (charset.isEmpty())
        return TranscodeOutcome::NoEncoding;
    if (charset.compare("UTF-8", Qt::CaseInsensitive) == 0)
        return TranscodeOutcome::AlreadyUtf8;
    QTextCodec *codec = text_decoding::codec_for_charset(charset);
    if (!codec)
        return TranscodeOutcome::UnknownCodec;

    // A file marked read-only stays as it is, even for a user (such as an
    // administrator) whom the system would let write it.
    if (!(QFileInfo(file_path).permissions() & QFileDevice::WriteOwner))
        return TranscodeOutcome::NotWritten;

    // Written aside in the same folder and renamed over the old file, with
    // its permissions; on any failure the old file stays byte for byte.
    // Unbuffered, as in common/file_write: a buffered write that fails only
    // when flushed at commit() would go unseen and replace the file with a
    // truncated one on a full disk.
    QSaveFile out(file_path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return TranscodeOutcome::NotWritten;
    if (out.write(utf8_bom, 3) != 3 || !write_decoded(out, bytes, codec)) {
        out.cancelWriting();
        out.commit();
        return TranscodeOutcome::NotWritten;
    }
    return out.commit() ? TranscodeOutcome::Rewritten : TranscodeOutcome::NotWritten;
}

void convert_encoding_to_utf_8(const QString &file_path)
{
    transcode_file(file_path);
}

void convert_dir(const QString &dir_path, const ConsoleSink &console)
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
                    convert_encoding_to_utf_8(path);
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

void transcode_corpus(const ConsoleSink &console)
{
    for (const QString &folder : transcode_folders())
        convert_dir(folder, console);
}
