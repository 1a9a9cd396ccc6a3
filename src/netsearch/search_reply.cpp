// Reading a reply. The titles' HTML goes to formats/html_text, which loads
// the HTML text module.

#include "netsearch/search_reply.h"

#include "formats/html_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextCodec>
#include <cstring>

namespace netsearch {
namespace {

// codecForName() returns null for a name it does not know, and the result is used without a test,
// so pass only names of codecs Qt has built in, as the UTF-16 and UTF-32 names below are.
QString decode_with(const char *codec_name, const QByteArray &bytes)
{
    QTextCodec *codec = QTextCodec::codecForName(codec_name);
    // The byte-order mark is removed by the caller; IgnoreHeader keeps a
    // second one as text, as a JSON parser would see it.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->toUnicode(bytes.constData(), bytes.size(), &state);
}

// One line whatever a field holds: a line break in a hit would forge
// result lines of its own.
QString one_line(QString field)
{
    for (QChar &c : field) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return field;
}

QString skipped_hit_line(int number, const QString &what)
{
    return QStringLiteral("跳过第 %1 条结果：%2").arg(number).arg(what);
}

} // namespace

QByteArray json_text_as_utf8(const QByteArray &body)
{
    // The size is passed in because some of the marks contain zero bytes, at which a C string
    // comparison would stop.
    const auto starts = [&body](const char *prefix, int size) {
        return body.size() >= size && std::memcmp(body.constData(), prefix, size_t(size)) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3))
        return body.mid(3);
    if (starts("\x00\x00\xFE\xFF", 4))
        return decode_with("UTF-32BE", body.mid(4)).toUtf8();
    // This test must come before the UTF-16LE one: FF FE 00 00 also starts with FF FE, and would
    // otherwise be read as UTF-16 with a leading null character.
    if (starts("\xFF\xFE\x00\x00", 4))
        return decode_with("UTF-32LE", body.mid(4)).toUtf8();
    if (starts("\xFE\xFF", 2))
        return decode_with("UTF-16BE", body.mid(2)).toUtf8();
    if (starts("\xFF\xFE", 2))
        return decode_with("UTF-16LE", body.mid(2)).toUtf8();

    // Without a mark: the first character is ASCII, so the zero bytes around
    // it tell the width and the byte order.
    const auto zero = [&body](int i) { return body.at(i) == '\0'; };
    // The four-byte patterns are tried first because UTF-32LE also passes the two-byte test below.
    // "{" is 7B 00 00 00 in UTF-32LE, while "{}" in UTF-16LE is 7B 00 7D 00, whose third byte is
    // not zero, so it falls through to the next block.
    if (body.size() >= 4) {
        if (zero(0) && zero(1) && zero(2) && !zero(3))
            return decode_with("UTF-32BE", body).toUtf8();
        if (!zero(0) && zero(1) && zero(2) && zero(3))
            return decode_with("UTF-32LE", body).toUtf8();
    }
    if (body.size() >= 2) {
        if (zero(0) && !zero(1))
            return decode_with("UTF-16BE", body).toUtf8();
        if (!zero(0) && zero(1))
            return decode_with("UTF-16LE", body).toUtf8();
    }
    return body;
}

QString html_fragment_text(const QString &html)
{
    return html_text::fragment_text(html).value_or(QString());
}

QString result_line(const QString &file_name, const QString &url)
{
    return QStringLiteral("文件：") + one_line(file_name) + QStringLiteral("    下载链接:     ") +
           one_line(url);
}

ReplyLines parse_search_reply(const QByteArray &body)
{
    ReplyLines reply;
    if (body.trimmed().isEmpty()) {
        reply.failure = QStringLiteral("搜索失败：资源搜索服务的回复是空的。");
        return reply;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json_text_as_utf8(body), &error);
    if (error.error != QJsonParseError::NoError) {
        reply.failure =
            QStringLiteral("搜索失败：资源搜索服务的回复不是有效的 JSON（%1，位置 %2）。")
                .arg(error.errorString())
                .arg(error.offset);
        return reply;
    }
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (!document.isObject() || !data.isObject()) {
        reply.failure = QStringLiteral("搜索失败：资源搜索服务的回复中没有 data 对象。");
        return reply;
    }
    const QJsonValue result = data.toObject().value(QLatin1String("result"));
    if (!result.isArray()) {
        reply.failure = QStringLiteral("搜索失败：资源搜索服务的回复中没有 result 列表。");
        return reply;
    }

    const QJsonArray hits = result.toArray();
    // Without the HTML module every title would show as empty: say why.
    QString module_error;
    if (!hits.isEmpty() && !html_text::load_module(&module_error)) {
        reply.failure = QStringLiteral("搜索失败：%1").arg(module_error);
        return reply;
    }
    reply.hits = hits.size();
    int number = 0;
    for (const QJsonValue &hit_value : hits) {
        ++number;
        if (!hit_value.isObject()) {
            reply.lines << skipped_hit_line(number, QStringLiteral("不是对象。"));
            ++reply.skipped;
            continue;
        }
        const QJsonObject hit = hit_value.toObject();
        const QJsonValue title = hit.value(QLatin1String("title"));
        const QJsonValue url = hit.value(QLatin1String("url"));
        QStringList bad;
        if (!title.isString())
            bad << QStringLiteral("title");
        if (!url.isString())
            bad << QStringLiteral("url");
        if (!bad.isEmpty()) {
            reply.lines << skipped_hit_line(number, bad.join(QStringLiteral("、")) +
                                                        QStringLiteral(" 缺失或不是文本。"));
            ++reply.skipped;
            continue;
        }
        const QString title_html = title.toString();
        if (title_html.size() > max_title_length) {
            reply.lines << skipped_hit_line(
                number, QStringLiteral("title 过长（超过 %1 个字符）。").arg(max_title_length));
            ++reply.skipped;
            continue;
        }
        reply.lines << result_line(html_fragment_text(title_html), url.toString());
    }
    return reply;
}

} // namespace netsearch
