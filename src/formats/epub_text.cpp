#include "formats/epub_text.h"

#include "formats/html_text.h"
#include "formats/zip_entry.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <memory>

namespace epub_text {

namespace {

// The container, the package document and the encryption list are small
// even for a book of a thousand chapters.
constexpr qint64 kMaxPackagePart = qint64(16) * 1024 * 1024;
// How far a manifest item's fallback chain is followed.
constexpr int kMaxFallbacks = 8;

enum class Part { Ok, Missing, TooLarge, Unreadable };

Part read_part(zip *archive, const QString &name, qint64 limit, QByteArray *bytes)
{
    bytes->clear();
    std::unique_ptr<zip_entry::EntryDevice> device;
    switch (zip_entry::open(archive, name.toUtf8(), limit, &device)) {
    case zip_entry::OpenResult::Ok:
        break;
    case zip_entry::OpenResult::Missing:
        return Part::Missing;
    case zip_entry::OpenResult::TooLarge:
        return Part::TooLarge;
    case zip_entry::OpenResult::Unreadable:
        return Part::Unreadable;
    }
    *bytes = device->readAll();
    if (device->failed())
        return device->exceeded() ? Part::TooLarge : Part::Unreadable;
    return Part::Ok;
}

// `href` (an IRI reference) resolved against the folder `base` of the
// archive ("" or ending in '/'): percent-escapes decoded, the fragment
// dropped. nullopt when it leaves the archive: another scheme (a remote
// resource, a drive letter) or more ".." than folders.
std::optional<QString> resolve(const QString &base, const QString &href)
{
    QString path = href;
    const int hash = path.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        path.truncate(hash);
    const int colon = path.indexOf(QLatin1Char(':'));
    const int slash = path.indexOf(QLatin1Char('/'));
    if (colon >= 0 && (slash < 0 || colon < slash))
        return std::nullopt;
    path = QUrl::fromPercentEncoding(path.toUtf8());
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(base);
    QStringList kept;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    return kept.join(QLatin1Char('/'));
}

QString folder_of(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A DTD that declares entities: references to them, however many, are
// expanded into one text or attribute before the reader sees it.
bool declares_entities(const QXmlStreamReader &xml)
{
    return xml.tokenType() == QXmlStreamReader::DTD && !xml.entityDeclarations().isEmpty();
}

// The package document's path as the container names it (the first
// rootfile of the package media type, else the first rootfile).
std::optional<QString> package_path(const QByteArray &container)
{
    QXmlStreamReader xml(container);
    QString first;
    while (!xml.atEnd()) {
        xml.readNext();
        if (declares_entities(xml))
            return std::nullopt;
        if (xml.tokenType() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("rootfile"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        const QString path = attrs.value(QLatin1String("full-path")).toString();
        if (path.isEmpty())
            continue;
        if (attrs.value(QLatin1String("media-type")) ==
            QLatin1String("application/oebps-package+xml"))
            return path;
        if (first.isEmpty())
            first = path;
    }
    if (xml.hasError() || first.isEmpty())
        return std::nullopt;
    return first;
}

struct Item
{
    std::optional<QString> path; // nullopt: outside the archive
    QString media_type;
    bool nav = false;
    QString fallback;
};

struct Package
{
    QHash<QString, Item> manifest;
    QStringList spine; // item ids in reading order
    QString toc;       // the NCX's id
};

std::optional<Package> read_package(const QByteArray &opf, const QString &base)
{
    QXmlStreamReader xml(opf);
    Package package;
    bool in_manifest = false;
    bool in_spine = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (declares_entities(xml))
            return std::nullopt;
        if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("manifest"))
                in_manifest = false;
            else if (xml.name() == QLatin1String("spine"))
                in_spine = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (name == QLatin1String("manifest")) {
            in_manifest = true;
        } else if (name == QLatin1String("spine")) {
            in_spine = true;
            package.toc = attrs.value(QLatin1String("toc")).toString();
        } else if (in_manifest && name == QLatin1String("item")) {
            Item item;
            item.path = resolve(base, attrs.value(QLatin1String("href")).toString());
            item.media_type =
                attrs.value(QLatin1String("media-type")).toString().trimmed().toLower();
            item.fallback = attrs.value(QLatin1String("fallback")).toString();
            const QVector<QStringRef> properties = attrs.value(QLatin1String("properties"))
                                                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QStringRef &p : properties)
                item.nav = item.nav || p == QLatin1String("nav");
            package.manifest.insert(attrs.value(QLatin1String("id")).toString(), item);
        } else if (in_spine && name == QLatin1String("itemref")) {
            package.spine.append(attrs.value(QLatin1String("idref")).toString());
        }
    }
    if (xml.hasError())
        return std::nullopt;
    return package;
}

// The archive paths (lower-cased) of the resources that
// META-INF/encryption.xml lists.
std::optional<QSet<QString>> encrypted_paths(const QByteArray &list)
{
    QSet<QString> paths;
    QXmlStreamReader xml(list);
    while (!xml.atEnd()) {
        xml.readNext();
        if (declares_entities(xml))
            return std::nullopt;
        if (xml.tokenType() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("CipherReference"))
            continue;
        const std::optional<QString> path =
            resolve(QString(), xml.attributes().value(QLatin1String("URI")).toString());
        if (path)
            paths.insert(path->toLower());
    }
    if (xml.hasError())
        return std::nullopt;
    return paths;
}

bool is_content(const QString &media_type)
{
    return media_type.isEmpty() || media_type == QLatin1String("application/xhtml+xml") ||
           media_type == QLatin1String("text/html") ||
           media_type == QLatin1String("application/x-dtbook+xml") ||
           media_type == QLatin1String("text/x-oeb1-document");
}

Failure failure_of(html_text::Failure failure)
{
    switch (failure) {
    case html_text::Failure::NoModule:
        return Failure::NoHtmlModule;
    case html_text::Failure::TooLarge:
        return Failure::TooLarge;
    case html_text::Failure::TooDeep:
        return Failure::TooDeep;
    case html_text::Failure::Undecodable:
        return Failure::Undecodable;
    case html_text::Failure::Damaged:
    case html_text::Failure::None:
        break;
    }
    return Failure::Damaged;
}

// A spine document that is missing or cannot be read is damage, not an
// empty chapter.
Failure failure_of(Part part)
{
    return part == Part::TooLarge ? Failure::TooLarge : Failure::Damaged;
}

std::optional<QStringList> read_book(zip *archive, qint64 max_text_size, Failure *failure)
{
    const auto fail = [failure](Failure why) -> std::optional<QStringList> {
        *failure = why;
        return std::nullopt;
    };
    if (!archive)
        return fail(Failure::NotEpub);

    QByteArray bytes;
    const Part mimetype = read_part(archive, QStringLiteral("mimetype"), 1024, &bytes);
    if (mimetype == Part::Ok && bytes.trimmed() != "application/epub+zip")
        return fail(Failure::NotEpub);
    const Part container =
        read_part(archive, QStringLiteral("META-INF/container.xml"), kMaxPackagePart, &bytes);
    if (container == Part::Missing)
        return fail(Failure::NotEpub);
    if (container != Part::Ok)
        return fail(Failure::Damaged);
    const std::optional<QString> named = package_path(bytes);
    if (!named)
        return fail(Failure::Damaged);
    const std::optional<QString> opf_path = resolve(QString(), *named);
    if (!opf_path)
        return fail(Failure::LeavesArchive);
    const Part opf = read_part(archive, *opf_path, kMaxPackagePart, &bytes);
    if (opf != Part::Ok)
        return fail(Failure::Damaged);
    const std::optional<Package> package = read_package(bytes, folder_of(*opf_path));
    if (!package)
        return fail(Failure::Damaged);

    QSet<QString> encrypted;
    const Part encryption =
        read_part(archive, QStringLiteral("META-INF/encryption.xml"), kMaxPackagePart, &bytes);
    if (encryption == Part::Ok) {
        std::optional<QSet<QString>> listed = encrypted_paths(bytes);
        if (!listed)
            return fail(Failure::Damaged);
        encrypted = std::move(*listed);
    } else if (encryption != Part::Missing) {
        return fail(Failure::Damaged);
    }

    QStringList lines;
    qint64 bytes_left = max_text_size;
    for (const QString &id : package->spine) {
        auto found = package->manifest.constFind(id);
        // An image in the spine may name the document that stands for it.
        for (int step = 0; step < kMaxFallbacks && found != package->manifest.constEnd() &&
                           !is_content(found->media_type) && !found->fallback.isEmpty();
             ++step)
            found = package->manifest.constFind(found->fallback);
        if (found == package->manifest.constEnd())
            return fail(Failure::Damaged);
        const Item &item = *found;
        if (item.nav || item.media_type == QLatin1String("application/x-dtbncx+xml") ||
            found.key() == package->toc || !is_content(item.media_type))
            continue;
        if (!item.path)
            return fail(Failure::LeavesArchive);
        if (encrypted.contains(item.path->toLower()))
            return fail(Failure::Encrypted);
        const Part part = read_part(archive, *item.path, bytes_left, &bytes);
        if (part != Part::Ok)
            return fail(failure_of(part));
        bytes_left -= bytes.size();
        html_text::Failure why = html_text::Failure::None;
        std::optional<QStringList> document = html_text::read_xhtml(bytes, &why);
        if (!document)
            return fail(failure_of(why));
        lines.append(*document);
    }
    return lines;
}

std::optional<QStringList> read(zip *archive, qint64 max_text_size, Failure *failure)
{
    Failure ignored = Failure::None;
    Failure &why = failure ? *failure : ignored;
    why = Failure::None;
    return read_book(archive, max_text_size, &why);
}

} // namespace

bool load_module(QString *error)
{
    return zip_entry::load_module(error);
}

std::optional<QStringList> read_lines(const QString &path, qint64 max_text_size, Failure *failure)
{
    return read(zip_entry::open_file(path).get(), max_text_size, failure);
}

std::optional<QStringList> read_lines_from_data(const QByteArray &data, qint64 max_text_size,
                                                Failure *failure)
{
    return read(zip_entry::open_data(data).get(), max_text_size, failure);
}

} // namespace epub_text
