#include "stats/document_reader.h"

#include "formats/docx_text.h"
#include "formats/pdf_text.h"
#include "formats/text_decoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

enum class Kind { None, Text, Word, Pdf };

Kind kind_of(const QString &path)
{
    // Markers anywhere in the path, case-sensitive, tested in this order.
    if (path.contains(QLatin1String(".txt")))
        return Kind::Text;
    if (path.contains(QLatin1String(".docx")))
        return Kind::Word;
    if (path.contains(QLatin1String(".pdf")))
        return Kind::Pdf;
    return Kind::None;
}

QString too_large(const QString &path)
{
    return QStringLiteral("文档“%1”超过 %2 MB，超出本程序能处理的大小，未读取。")
        .arg(QDir::toNativeSeparators(path))
        .arg(kMaxDocumentBytes / (1024 * 1024));
}

DocumentText read_text_document(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The size checked before may have grown since: read one byte past the
    // limit at most.
    const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return {};
    if (bytes.size() > kMaxDocumentBytes)
        return {QString(), too_large(path)};
    file.close();
    return {text_decoding::decode_detected(bytes).value_or(QString()), QString()};
}

QString read_word_document(const QString &path)
{
    const std::optional<QStringList> paragraphs = docx_text::read_paragraphs(path);
    if (!paragraphs)
        return QString();
    // A space before every paragraph keeps words of neighbouring paragraphs,
    // and of a document read before this one, apart.
    QString text;
    for (const QString &paragraph : *paragraphs)
        text += QLatin1Char(' ') + paragraph;
    return text;
}

} // namespace

DocumentText read_document(const QString &path)
{
    const Kind kind = kind_of(path);
    if (kind == Kind::None)
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Opening a FIFO blocks until a writer comes, and a device such as
    // /dev/zero never ends: only regular files (or links to them) are read.
    if (!info.isFile())
        return {QString(), QStringLiteral("“%1”不是普通文件，未读取。")
                               .arg(QDir::toNativeSeparators(path))};
    // The main part of a .docx is limited as it is inflated; its archive
    // may be large for its pictures.
    if (kind != Kind::Word && info.size() > kMaxDocumentBytes)
        return {QString(), too_large(path)};

    switch (kind) {
    case Kind::Text:
        return read_text_document(path);
    case Kind::Word:
        return {read_word_document(path), QString()};
    case Kind::Pdf:
        return {pdf_text::read_text(path).value_or(QString()), QString()};
    case Kind::None:
        break;
    }
    return {};
}

QString read_file(const QString &path)
{
    return read_document(path).text;
}
