#include "corpus/transcode.h"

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

bool is_wide_unicode(const QTextCodec *codec)
{
    const int mib = codec->mibEnum();
    return (mib >= 1013 && mib <= 1015) || (mib >= 1017 && mib <= 1019);
}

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
    QString text;
    if (is_wide_unicode(codec)) {
        // Qt's own UTF-16/32 codecs: a cut-off code unit at the end is held
        // back (and so dropped), an out-of-range one becomes U+FFFD and counts
        // as invalid; unpaired surrogates pass through and are removed here.
        QTextCodec::ConverterState state;
        text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars > 0)
            text.remove(QChar(0xFFFD));
        remove_unpaired_surrogates(text);
    } else {
        text = decode_piece(bytes, codec);
        if (may_hold_substitutes(text, bytes)) {
            // Something may not decode: go line by line, so that only the
            // lines that do not encode back to their own bytes lose their
            // substitutes. A line feed never is a trail byte in these
            // encodings, so cutting after it splits no character.
            text.clear();
            int start = 0;
            while (start < bytes.size()) {
                int end = bytes.indexOf('\n', start);
                end = end < 0 ? bytes.size() : end + 1;
                const QByteArray piece = bytes.mid(start, end - start);
                QString line = decode_piece(piece, codec);
                if (may_hold_substitutes(line, piece) && codec->fromUnicode(line) != piece) {
                    line.remove(QChar(0xFFFD));
                    if (line.count(QChar(0x1A)) != piece.count('\x1A'))
                        line.remove(QChar(0x1A));
                }
                text += line;
                start = end;
            }
        }
        remove_unpaired_surrogates(text);
    }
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

    const QByteArray charset = text_decoding::detect_charset(bytes);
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

    const QByteArray utf8 = QByteArray(utf8_bom) + decode_dropping_invalid(bytes, codec).toUtf8();
    // Written aside in the same folder and renamed over the old file, with
    // its permissions; on any failure the old file stays byte for byte.
    QSaveFile out(file_path);
    if (!out.open(QIODevice::WriteOnly))
        return TranscodeOutcome::NotWritten;
    if (out.write(utf8) != utf8.size()) {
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
            std::fputs(line.toUtf8().append('\n').constData(), stderr);
            std::fflush(stderr);
        }
        return;
    }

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
