// Reading the resource search service's reply: encodings, the JSON shape,
// the text of HTML titles and the lines each reply gives.

#include "netsearch/search_reply.h"

#include <QProcess>
#include <QtTest>

namespace {

// Bytes of `text` in `encoding`, written by Python's codecs rather than ours.
QByteArray python_encode(const QString &text, const QString &encoding)
{
    QProcess python;
    // The environment variable can name another interpreter. The encoding travels as an argument
    // and the text through standard input, so neither has to be quoted inside the script.
    python.start(qEnvironmentVariable("LEXMORA_PYTHON", QStringLiteral("/usr/bin/python3")),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; sys.stdout.buffer.write("
                                 "sys.stdin.buffer.read().decode('utf-8').encode(sys.argv[1]))"),
                  encoding});
    python.write(text.toUtf8());
    // The script reads until end of file. Without this close it would wait for more input, and the
    // wait below would run its full 30 seconds.
    python.closeWriteChannel();
    // A missing interpreter, a time-out and an unknown codec all end in an empty array, which the
    // caller has to check.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QByteArray();
    return python.readAllStandardOutput();
}

// Both arguments are raw JSON values, so a caller writes the quotes itself. That lets a row pass
// the number 5 where text is expected.
QByteArray hit(const QByteArray &title, const QByteArray &url)
{
    return "{\"title\":" + title + ",\"url\":" + url + "}";
}

QByteArray reply_with(const QList<QByteArray> &hits)
{
    QByteArray joined;
    // The comma goes in front of each hit but the first, so an empty list gives an empty array.
    for (const QByteArray &h : hits)
        joined += (joined.isEmpty() ? "" : ",") + h;
    // The total of 99 matches no row's number of hits, so a reader that relied on it would give
    // wrong lines.
    return "{\"code\":0,\"data\":{\"total\":99,\"result\":[" + joined + "]}}";
}

} // namespace

// The first three slots cover the text of a title on its own, the rest the whole path from the
// bytes of a reply to its lines. No server is involved and the tests share no state.
class TestSearchReply : public QObject
{
    Q_OBJECT

private slots:
    void title_text_data();
    void title_text();
    void deeply_nested_title();
    void reply_lines_data();
    void reply_lines();
    void reply_encodings_data();
    void reply_encodings();
    void large_reply();
};

void TestSearchReply::title_text_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::addRow("plain") << QStringLiteral("英语教程.pdf") << QStringLiteral("英语教程.pdf");
    QTest::addRow("emphasis") << QStringLiteral("<em>英语教程</em>.pdf")
                              << QStringLiteral("英语教程.pdf");
    // One attribute is in double quotes and one in single quotes; neither may end up in the text.
    QTest::addRow("styled span")
        << QStringLiteral("新概念<span style=\"color:red\" class='k'>英语</span>第一册.mp3")
        << QStringLiteral("新概念英语第一册.mp3");
    QTest::addRow("ampersand reference")
        << QStringLiteral("Tom &amp; Jerry.mkv") << QStringLiteral("Tom & Jerry.mkv");
    // Hexadecimal 4E2D is 中 and decimal 25991, which is 6587 in hexadecimal, is 文. The decoded <b>
    // is text and must not be read again as a tag, and the no-break space stays U+00A0 instead of
    // becoming a plain space.
    QTest::addRow("numeric and named references")
        << QStringLiteral("&#x4E2D;&#25991;&lt;b&gt;&quot;&nbsp;")
        << QStringLiteral("中文<b>\"\u00A0");
    // HTML accepts some old names without the semicolon. The space after the name belongs to the
    // text and is kept.
    QTest::addRow("legacy reference without semicolon")
        << QStringLiteral("&copy 2020") << QStringLiteral("© 2020");
    // No reference begins with this T, so the ampersand stands for itself.
    QTest::addRow("bare ampersand") << QStringLiteral("AT&T") << QStringLiteral("AT&T");
    QTest::addRow("comment") << QStringLiteral("英语<!-- 广告 -->教程.pdf")
                             << QStringLiteral("英语教程.pdf");
    QTest::addRow("unclosed tags")
        << QStringLiteral("<b>bold <i>and italic") << QStringLiteral("bold and italic");
    // An end tag with no matching start adds no text and must not swallow what follows it.
    QTest::addRow("stray end tags")
        << QStringLiteral("a</p>b</em>c</div>") << QStringLiteral("abc");
    // A less-than sign followed by a space does not open a tag, so the whole text stays.
    QTest::addRow("lone less-than") << QStringLiteral("1 < 2 > 0") << QStringLiteral("1 < 2 > 0");
    QTest::addRow("white space kept") << QStringLiteral("  two  spaces\tand a tab \n")
                                      << QStringLiteral("  two  spaces\tand a tab \n");
    // The space between the two elements is a text of its own. Dropping blank texts would give
    // "ab".
    QTest::addRow("white space between elements")
        << QStringLiteral("<em>a</em> <em>b</em>") << QStringLiteral("a b");
    // A comment that is never closed runs to the end of the title, so only the part before it is
    // left.
    QTest::addRow("unterminated comment")
        << QStringLiteral("name<!-- rest") << QStringLiteral("name");
    QTest::addRow("empty") << QString() << QString();
}

void TestSearchReply::title_text()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(netsearch::html_fragment_text(html), text);
}

void TestSearchReply::deeply_nested_title()
{
    // As deep as a title within the length limit can nest.
    const int depth = netsearch::max_title_length / 4;
    QString html;
    for (int i = 0; i < depth; ++i)
        html += i % 2 ? QStringLiteral("<i>x") : QStringLiteral("<b>x");
    QVERIFY(html.size() <= netsearch::max_title_length);
    // There is one x for each level, so text lost at any depth changes the length.
    QCOMPARE(netsearch::html_fragment_text(html), QString(depth, QLatin1Char('x')));
}

void TestSearchReply::reply_lines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("failure"); // a part of the failure line; empty for none

    const QByteArray ok1 = hit("\"<em>英语</em>教程.pdf\"", "\"https://pan.example/s/1\"");
    const QByteArray ok3 = hit("\"Tom &amp; Jerry\"", "\"https://pan.example/s/3\"");
    const QString line1 =
        QStringLiteral("文件：英语教程.pdf    下载链接:     https://pan.example/s/1");
    const QString line3 =
        QStringLiteral("文件：Tom & Jerry    下载链接:     https://pan.example/s/3");

    QTest::addRow("hits in order")
        << reply_with({ok1, ok3}) << QStringList{line1, line3} << QString();
    QTest::addRow("empty result") << reply_with({}) << QStringList() << QString();
    QTest::addRow("other members ignored")
        << QByteArray("{\"msg\":\"ok\",\"data\":{\"page\":1,\"result\":[{\"size\":7,\"url\":"
                      "\"u\",\"title\":\"t\",\"ext\":[1,2]}]},\"extra\":null}")
        << QStringList{QStringLiteral("文件：t    下载链接:     u")} << QString();
    QTest::addRow("link shown unchanged")
        << reply_with({hit("\"a\"", "\"http://h/x?a=1&amp;b=%20&lt; \\u00e9\"")})
        << QStringList{QStringLiteral("文件：a    下载链接:     http://h/x?a=1&amp;b=%20&lt; é")}
        << QString();
    QTest::addRow("empty title") << reply_with({hit("\"\"", "\"u\"")})
                                 << QStringList{QStringLiteral("文件：    下载链接:     u")}
                                 << QString();
    QTest::addRow("title missing, others kept")
        << reply_with({ok1, "{\"url\":\"https://pan.example/s/2\"}", ok3})
        << QStringList{line1, QStringLiteral("跳过第 2 条结果：title 缺失或不是文本。"), line3}
        << QString();
    QTest::addRow("url not text")
        << reply_with({hit("\"a\"", "5"), ok1})
        << QStringList{QStringLiteral("跳过第 1 条结果：url 缺失或不是文本。"), line1} << QString();
    QTest::addRow("title null and url missing")
        << reply_with({"{\"title\":null}"})
        << QStringList{QStringLiteral("跳过第 1 条结果：title、url 缺失或不是文本。")} << QString();
    const QByteArray longest = "<b>" + QByteArray(netsearch::max_title_length - 7, 'y') + "</b>";
    QTest::addRow("title at the length limit")
        << reply_with({hit("\"" + longest + "\"", "\"u\"")})
        << QStringList{QStringLiteral("文件：") +
                       QString(netsearch::max_title_length - 7, QLatin1Char('y')) +
                       QStringLiteral("    下载链接:     u")}
        << QString();
    QTest::addRow("title over the length limit, others kept")
        << reply_with({hit("\"" + longest + "z\"", "\"u\""), ok3})
        << QStringList{QStringLiteral("跳过第 1 条结果：title 过长（超过 8192 个字符）。"), line3}
        << QString();
    // A field may hold anything; a result line stays one line.
    QTest::addRow("line breaks in the link")
        << reply_with(
               {hit("\"a\"", "\"https://pan.example/s/1\\r\\n文件：假    下载链接:     evil\""),
                ok3})
        << QStringList{QStringLiteral(
                           "文件：a    下载链接:     https://pan.example/s/1  文件：假    "
                           "下载链接:     evil"),
                       line3}
        << QString();
    QTest::addRow("control characters and separators in both fields")
        << reply_with({hit("\"x&#10;y\\tz\\u2028w\\u2029v&#13;\"",
                           "\"h\\u0000t\\u001bt\\u007fp\\u000b\\f.\\u0085\"")})
        << QStringList{QStringLiteral("文件：x y z w v     下载链接:     h t t p  . ")}
        << QString();
    QTest::addRow("hit not an object")
        << reply_with({"\"text\"", ok3})
        << QStringList{QStringLiteral("跳过第 1 条结果：不是对象。"), line3} << QString();

    QTest::addRow("empty body") << QByteArray("  \r\n") << QStringList()
                                << QStringLiteral("回复是空的");
    QTest::addRow("html error page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                     << QStringList() << QStringLiteral("不是有效的 JSON");
    QTest::addRow("truncated") << reply_with({ok1}).left(40) << QStringList()
                               << QStringLiteral("不是有效的 JSON");
    QTest::addRow("trailing garbage")
        << reply_with({ok1}) + " }" << QStringList() << QStringLiteral("不是有效的 JSON");
    QTest::addRow("invalid UTF-8") << QByteArray("{\"data\":{\"result\":[{\"title\":\"\xC3\x28\","
                                                 "\"url\":\"u\"}]}}")
                                   << QStringList() << QStringLiteral("不是有效的 JSON");
    QTest::addRow("top level array") << QByteArray("[{\"data\":{\"result\":[]}}]") << QStringList()
                                     << QStringLiteral("没有 data");
    QTest::addRow("data missing") << QByteArray("{\"code\":401,\"msg\":\"bad key\"}")
                                  << QStringList() << QStringLiteral("没有 data");
    QTest::addRow("data null") << QByteArray("{\"data\":null}") << QStringList()
                               << QStringLiteral("没有 data");
    QTest::addRow("result missing")
        << QByteArray("{\"data\":{\"total\":0}}") << QStringList() << QStringLiteral("没有 result");
    QTest::addRow("result not an array") << QByteArray("{\"data\":{\"result\":{\"0\":{}}}}")
                                         << QStringList() << QStringLiteral("没有 result");
}

void TestSearchReply::reply_lines()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    QFETCH(QString, failure);
    const netsearch::ReplyLines reply = netsearch::parse_search_reply(body);
    // The lines are compared for failed replies too, which must give none.
    QCOMPARE(reply.lines, lines);
    if (failure.isEmpty()) {
        QCOMPARE(reply.failure, QString());
    } else {
        QVERIFY2(reply.failure.startsWith(QStringLiteral("搜索失败：")), qPrintable(reply.failure));
        QVERIFY2(reply.failure.contains(failure), qPrintable(reply.failure));
        QVERIFY(!reply.failure.contains(QLatin1Char('\n')));
    }
}

void TestSearchReply::reply_encodings_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<bool>("mark");
    // Python's "utf-16" and "utf-32" write a little-endian mark; the others none.
    QTest::addRow("UTF-8") << "utf-8" << false;
    QTest::addRow("UTF-8 with mark") << "utf-8-sig" << true;
    QTest::addRow("UTF-16LE with mark") << "utf-16" << true;
    // Without a mark the zero bytes tell the encodings apart. The text starts with a line feed and
    // a space: 0A 00 20 00 is UTF-16LE, 00 0A 00 20 is UTF-16BE, 0A 00 00 00 is UTF-32LE and 00 00
    // 00 0A is UTF-32BE.
    QTest::addRow("UTF-16LE") << "utf-16-le" << false;
    QTest::addRow("UTF-16BE") << "utf-16-be" << false;
    QTest::addRow("UTF-16BE with mark") << "utf-16-be" << true;
    // This mark, FF FE 00 00, begins with the UTF-16LE mark FF FE, so the longer one has to be
    // tested first.
    QTest::addRow("UTF-32LE with mark") << "utf-32" << true;
    QTest::addRow("UTF-32LE") << "utf-32-le" << false;
    QTest::addRow("UTF-32BE") << "utf-32-be" << false;
}

void TestSearchReply::reply_encodings()
{
    QFETCH(QString, encoding);
    QFETCH(bool, mark);
    // The text mixes ASCII, é, Chinese and a character outside the BMP, so its characters take
    // from one to four bytes in UTF-8 and one or two units in UTF-16.
    QString json = QStringLiteral("\n {\"data\":{\"result\":[{\"title\":\"<em>英语</em>教程 "
                                  "😀.pdf\",\"url\":\"http://h/é\"}]}}");
    // The mark becomes FE FF when encoded. Only this row needs it added: for the others the codec
    // writes it, and their mark column merely describes the row.
    if (mark && encoding == QLatin1String("utf-16-be"))
        json.prepend(QChar(0xFEFF));
    const QByteArray body = python_encode(json, encoding);
    // Stops here when Python failed, which would otherwise look like a fault in the parser.
    QVERIFY(!body.isEmpty());
    QCOMPARE(netsearch::parse_search_reply(body).lines,
             QStringList{QStringLiteral("文件：英语教程 😀.pdf    下载链接:     http://h/é")});
}

void TestSearchReply::large_reply()
{
    // Far beyond a page of 20 hits: long titles full of markup and references.
    const int count = 3000;
    QByteArray body = "{\"data\":{\"result\":[";
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // 280 characters ending in a space. That space and the one after the em element both stay,
        // so the expected line has two spaces before the ampersand.
        const QByteArray words = QByteArray("lesson ").repeated(40);
        // The triple backslash puts an escaped quote into the JSON, so the title itself holds
        // class="t". The raw ampersand in the link must come through unchanged.
        body += (i ? "," : "") + hit("\"<p class=\\\"t\\\">第" + n + "课 <em>" + words +
                                         "</em> &amp; <b>英语</b><!--c-->\"",
                                     "\"https://pan.example/s/" + n + "?pwd=a&b\"");
        // The first arg() fills both places marked %1, in the title and in the link, and the
        // second fills %2.
        expected << QStringLiteral(
                        "文件：第%1课 %2 & 英语    下载链接:     https://pan.example/s/%1?pwd=a&b")
                        .arg(i)
                        .arg(QString::fromLatin1(words));
    }
    body += "]}}";
    // The repeated words alone come to 840000 bytes; markup and links bring the rest. The check
    // keeps the test large if the pieces are changed.
    QVERIFY(body.size() > 1000000);
    const netsearch::ReplyLines reply = netsearch::parse_search_reply(body);
    QCOMPARE(reply.failure, QString());
    QCOMPARE(reply.hits, count);
    QCOMPARE(reply.lines, expected);
}

QTEST_GUILESS_MAIN(TestSearchReply)
#include "tst_search_reply.moc"
