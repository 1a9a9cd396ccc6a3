#include "stats/markup_documents.h"

#include "formats/epub_text.h"
#include "formats/html_text.h"
#include "formats/subtitle_text.h"

#include <QDir>
#include <QFile>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// One line feed after every line: the words of the last line stay apart
// from those of a document read after this one.
DocumentText as_text(const QStringList &lines)
{
    // Reserved once: `text += line + ...` through QStringBuilder reserves
    // exactly the new length at every line, and a C library whose realloc
    // copies (Windows', the sanitizers') then copies the whole text each
    // time, hours for a book.
    qint64 size = 0;
    for (const QString &line : lines)
        size += line.size() + 1;
    QString text;
    text.reserve(int(size));
    for (const QString &line : lines) {
        text.append(line);
        text.append(QLatin1Char('\n'));
    }
    return {text, QString()};
}

DocumentText refused(const QString &message)
{
    return {QString(), message};
}

// The whole file, up to `limit` bytes (one more tells a file that grew past
// it since its size was checked).
bool read_bytes(const QString &path, qint64 limit, QByteArray *bytes, DocumentText *failure)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = refused(QStringLiteral("无法打开文档“%1”（%2），未读取。")
                               .arg(native(path), file.errorString()));
        return false;
    }
    *bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        *failure = {QString(),
                    QStringLiteral("读取文档“%1”时出错（%2），未读取。")
                        .arg(native(path), file.errorString()),
                    true};
        return false;
    }
    if (bytes->size() > limit) {
        *failure = refused(QStringLiteral("文档“%1”超过 %2 MB，超出本程序能处理的大小，未读取。")
                               .arg(native(path))
                               .arg(limit / (1024 * 1024)));
        return false;
    }
    return true;
}

DocumentText read_epub(const QString &path)
{
    const QString name = native(path);
    // Without the zip module the book would read as nothing: say why.
    QString reason;
    if (!epub_text::load_module(&reason))
        return refused(QStringLiteral("EPUB 电子书“%1”未读取：%2").arg(name, reason));
    epub_text::Failure failure = epub_text::Failure::None;
    const std::optional<QStringList> lines =
        epub_text::read_lines(path, epub_text::default_max_text_size, &failure);
    if (lines)
        return as_text(*lines);
    using F = epub_text::Failure;
    switch (failure) {
    case F::NotEpub:
        return refused(QStringLiteral("“%1”不是 EPUB 电子书（不是 zip 压缩包，或其中没有 "
                                      "META-INF/container.xml），未读取。")
                           .arg(name));
    case F::TooLarge:
        return refused(
            QStringLiteral("电子书“%1”的正文超过 %2 MB，超出本程序能处理的大小，未读取。")
                .arg(name)
                .arg(epub_text::default_max_text_size / (1024 * 1024)));
    case F::LeavesArchive:
        return refused(
            QStringLiteral("无法读取 EPUB 电子书“%1”：其中的文件指向电子书之外，未读取。")
                .arg(name));
    case F::Encrypted:
        return refused(
            QStringLiteral("EPUB 电子书“%1”受加密（DRM）保护，无法读取其正文，未读取。").arg(name));
    case F::NoHtmlModule:
        html_text::load_module(&reason);
        return refused(QStringLiteral("EPUB 电子书“%1”未读取：%2").arg(name, reason));
    case F::TooDeep:
        return refused(
            QStringLiteral("无法读取 EPUB 电子书“%1”：其中网页的标记嵌套过深，未读取。").arg(name));
    case F::Undecodable:
        return refused(
            QStringLiteral("无法识别 EPUB 电子书“%1”中网页的文字编码，未读取。").arg(name));
    case F::Damaged:
    case F::None:
        break;
    }
    return refused(QStringLiteral("无法读取 EPUB 电子书“%1”：文件已损坏，未读取。").arg(name));
}

DocumentText read_subtitles(const QString &path, DocumentKind kind)
{
    QByteArray bytes;
    DocumentText failed;
    if (!read_bytes(path, kMaxDocumentBytes, &bytes, &failed))
        return failed;
    const subtitle_text::Format format =
        kind == DocumentKind::SubRip   ? subtitle_text::Format::SubRip
        : kind == DocumentKind::WebVtt ? subtitle_text::Format::WebVtt
                                       : subtitle_text::Format::Ass;
    subtitle_text::Failure failure = subtitle_text::Failure::None;
    const std::optional<QStringList> lines = subtitle_text::read_lines(bytes, format, &failure);
    if (lines)
        return as_text(*lines);
    const QString name = native(path);
    if (failure == subtitle_text::Failure::Undecodable)
        return refused(
            QStringLiteral("无法识别字幕“%1”的文字编码（或其中有无法解码的字节），未读取。")
                .arg(name));
    switch (format) {
    case subtitle_text::Format::SubRip:
        return refused(QStringLiteral("“%1”不是 SRT 字幕（其中没有时间轴），未读取。").arg(name));
    case subtitle_text::Format::WebVtt:
        return refused(
            QStringLiteral("“%1”不是 WebVTT 字幕（没有以 WEBVTT 开头），未读取。").arg(name));
    case subtitle_text::Format::Ass:
        break;
    }
    return refused(
        QStringLiteral("“%1”不是 ASS/SSA 字幕（其中没有 [Events] 部分），未读取。").arg(name));
}

DocumentText read_page(const QString &path)
{
    QByteArray bytes;
    DocumentText failed;
    if (!read_bytes(path, html_text::max_html_bytes, &bytes, &failed))
        return failed;
    html_text::Failure failure = html_text::Failure::None;
    const std::optional<QStringList> lines = html_text::read_html(bytes, &failure);
    if (lines)
        return as_text(*lines);
    const QString name = native(path);
    switch (failure) {
    case html_text::Failure::NoModule: {
        QString reason;
        html_text::load_module(&reason);
        return refused(QStringLiteral("网页“%1”未读取：%2").arg(name, reason));
    }
    case html_text::Failure::TooDeep:
        return refused(QStringLiteral("无法读取网页“%1”：标记嵌套过深，未读取。").arg(name));
    case html_text::Failure::TooLarge:
        return refused(QStringLiteral("文档“%1”超过 %2 MB，超出本程序能处理的大小，未读取。")
                           .arg(name)
                           .arg(html_text::max_html_bytes / (1024 * 1024)));
    case html_text::Failure::Undecodable:
    case html_text::Failure::Damaged:
    case html_text::Failure::None:
        break;
    }
    return refused(
        QStringLiteral("无法识别网页“%1”的文字编码（或其中有无法解码的字节），未读取。").arg(name));
}

} // namespace

DocumentKind markup_document_kind(QStringView suffix)
{
    static const struct
    {
        const char *suffix;
        DocumentKind kind;
    } kinds[] = {
        {"epub", DocumentKind::Epub}, {"srt", DocumentKind::SubRip}, {"vtt", DocumentKind::WebVtt},
        {"ass", DocumentKind::Ass},   {"ssa", DocumentKind::Ass},    {"html", DocumentKind::Html},
        {"htm", DocumentKind::Html},
    };
    for (const auto &k : kinds) {
        if (suffix.compare(QLatin1String(k.suffix), Qt::CaseInsensitive) == 0)
            return k.kind;
    }
    return DocumentKind::None;
}

qint64 markup_file_limit(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Epub:
        return -1;
    case DocumentKind::Html:
        return html_text::max_html_bytes;
    default:
        return kMaxDocumentBytes;
    }
}

DocumentText read_markup_document(const QString &path, DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::Epub:
        return read_epub(path);
    case DocumentKind::SubRip:
    case DocumentKind::WebVtt:
    case DocumentKind::Ass:
        return read_subtitles(path, kind);
    case DocumentKind::Html:
        return read_page(path);
    default:
        break;
    }
    return {};
}

QString readable_kinds_text()
{
    return QStringLiteral("也不是 epub 电子书、srt/vtt/ass/ssa 字幕或 html/htm 网页");
}
