#include "formats/html_text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Pages come from make_pages.py (pandoc, iconv), written afresh for every
// run; NAME.expected beside a page holds its lines. The rules of lines are
// checked on small documents through both parsers, which must agree.
class HtmlTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void bothParsers_data();
    void bothParsers();
    void xmlOnly_data();
    void xmlOnly();
    void htmlOnly_data();
    void htmlOnly();
    void pages_data();
    void pages();
    void deepNesting_data();
    void deepNesting();
    void withoutModule();
    void ownEntitiesRefused();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    void withoutModuleFolder();

    QTemporaryDir m_fixtures;
    QTemporaryDir m_empty;
};

Q_DECLARE_METATYPE(html_text::Failure)

namespace {

QByteArray xhtml(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Head title</title>"
           "<style>p { color: red }</style></head><body>" +
           body + "</body></html>";
}

QStringList lines(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

void HtmlTextTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QVERIFY(m_empty.isValid());
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_pages.py"), m_fixtures.path()});
    QVERIFY2(maker.waitForFinished(300000), "fixture script did not finish");
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

void HtmlTextTest::cleanup()
{
    html_text::set_module_folder_for_tests(QString());
}

void HtmlTextTest::withoutModuleFolder()
{
    html_text::set_module_folder_for_tests(m_empty.path());
}

void HtmlTextTest::bothParsers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expected"); // lines, '|' between them in the rows

    QTest::newRow("paragraphs and headings")
        << QByteArray("<h1>Title</h1><p>one</p><p>two</p><h6>small</h6>")
        << lines("Title|one|two|small");
    QTest::newRow("inline elements join")
        << QByteArray("<p>bold<b>ly</b> <i>went</i><span> on</span></p>")
        << lines("boldly went on");
    QTest::newRow("white space collapsed, no-break space kept")
        << QByteArray("<p>  a \n\t b&#160;&#160;c  </p>") << lines("a b\u00a0\u00a0c");
    QTest::newRow("text around a nested block")
        << QByteArray("<div>outer<div>inner</div>tail</div>") << lines("outer|inner|tail");
    QTest::newRow("line breaks") << QByteArray("<p>one<br/>two<br/><br/>three</p>")
                                 << lines("one|two|three");
    QTest::newRow("lists, nested")
        << QByteArray(
               "<ul><li>one<ul><li>two</li></ul></li><li>three</li></ul><ol><li>four</li></ol>")
        << lines("one|two|three|four");
    QTest::newRow("table cells and caption")
        << QByteArray("<table><caption>cap</caption><tr><th>h1</th><th>h2</th></tr>"
                      "<tr><td>a <b>b</b></td><td>c</td></tr></table>")
        << lines("cap|h1|h2|a b|c");
    QTest::newRow("quotation, definitions, sections")
        << QByteArray("<section><blockquote>said</blockquote><dl><dt>term</dt><dd>meaning</dd></dl>"
                      "<aside>note</aside></section>")
        << lines("said|term|meaning|note");
    QTest::newRow("pre keeps its lines")
        << QByteArray("<pre>a  b\n\n   c\n</pre><p>after</p>") << lines("a  b|c|after");
    QTest::newRow("scripts, styles, templates, noscript are no text")
        << QByteArray("<p>kept</p><script>var x = 'gone';</script><style>p{}</style>"
                      "<template><p>gone</p></template><noscript><p>gone</p></noscript><p>too</p>")
        << lines("kept|too");
    QTest::newRow("empty blocks left out")
        << QByteArray("<p> </p><p>&#160;</p><div><p></p></div><p>x</p>") << lines("x");
    QTest::newRow("entities and comments")
        << QByteArray("<p>a &amp; b &lt;c&gt; &#x4E2D;&#25991;<!-- hidden --> d</p>")
        << lines("a & b <c> \u4e2d\u6587 d");
    QTest::newRow("unknown elements are inline")
        << QByteArray("<p><custom-tag>x</custom-tag>y<hr/>z</p>") << lines("xy|z");
    QTest::newRow("no text") << QByteArray("") << QStringList();
}

void HtmlTextTest::bothParsers()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);
    const QByteArray document = xhtml(body);
    html_text::Failure failure = html_text::Failure::Damaged;
    QCOMPARE(html_text::read_html(document, &failure), std::optional<QStringList>(expected));
    QCOMPARE(failure, html_text::Failure::None);
    // Well-formed XHTML is read by XML alone: without the HTML module.
    withoutModuleFolder();
    QCOMPARE(html_text::read_xhtml(document, &failure), std::optional<QStringList>(expected));
    QCOMPARE(failure, html_text::Failure::None);
}

void HtmlTextTest::xmlOnly_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CDATA is text") << xhtml("<p><![CDATA[a <b> c]]></p>") << lines("a <b> c");
    QTest::newRow("empty title and script in the head")
        << QByteArray("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title/>"
                      "<script src=\"x.js\"/></head><body><p>body text</p></body></html>")
        << lines("body text");
    QTest::newRow("UTF-16 with its mark")
        << QByteArray("\xFF\xFE<\0p\0>\0x\0<\0/\0p\0>\0", 18) << lines("x");
}

void HtmlTextTest::xmlOnly()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    withoutModuleFolder();
    QCOMPARE(html_text::read_xhtml(document), std::optional<QStringList>(expected));
}

void HtmlTextTest::htmlOnly_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("paragraphs and items without end tags")
        << QByteArray("<p>one<p>two<ul><li>three<li>four</ul>") << lines("one|two|three|four");
    QTest::newRow("upper-case tags, no html or body")
        << QByteArray("<TITLE>t</TITLE><P>Shout</P><DIV>ed</DIV>") << lines("Shout|ed");
    QTest::newRow("named entities that XML lacks")
        << QByteArray("<p>a&nbsp;b&mdash;c&hellip; &copy;</p>")
        << lines("a\u00a0b\u2014c\u2026 \u00a9");
    QTest::newRow("'>' inside a quoted attribute")
        << QByteArray("<p title=\"a > b\">text</p>") << lines("text");
    QTest::newRow("script holding markup")
        << QByteArray("<p>a</p><script>document.write('<p>b</p>')</script><p>c</p>")
        << lines("a|c");
}

void HtmlTextTest::htmlOnly()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, expected);
    QCOMPARE(html_text::read_html(document), std::optional<QStringList>(expected));
    // Not XML: read_xhtml falls back to the HTML parser.
    QCOMPARE(html_text::read_xhtml(document), std::optional<QStringList>(expected));
}

void HtmlTextTest::pages_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("pandoc") << "pandoc.html";
    QTest::newRow("pandoc, several MB") << "big.html";
    QTest::newRow("GBK named by meta charset") << "gbk_meta.html";
    QTest::newRow("GB2312 named by a Content-Type meta") << "gb2312_content_type.html";
    QTest::newRow("Big5 named by meta charset") << "big5_meta.html";
    QTest::newRow("GBK named by an XML declaration") << "xml_declaration.html";
    QTest::newRow("UTF-16 with a byte-order mark") << "utf16.html";
    QTest::newRow("UTF-16 without a byte-order mark") << "utf16_nobom.html";
}

void HtmlTextTest::pages()
{
    QFETCH(QString, page);
    QFile file(fixture(page));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QFile expected_file(fixture(page + QStringLiteral(".expected")));
    QVERIFY(expected_file.open(QIODevice::ReadOnly));
    const QStringList expected =
        QString::fromUtf8(expected_file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(html_text::read_html(file.readAll()), std::optional<QStringList>(expected));
}

// Both uses of the parser, documents and fragments (search reply titles),
// are refused past the same estimate of its work.
void HtmlTextTest::deepNesting_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("fragment"); // its text as a fragment
    const auto repeat = [](const char *piece, int times) {
        QByteArray out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    QTest::newRow("100,000 nested divisions") << repeat("<div>", 100000) << true << QByteArray();
    QTest::newRow("100,000 nested spans, closed")
        << repeat("<span>", 100000) + repeat("</span>", 100000) << true << QByteArray();
    QTest::newRow("100,000 divisions side by side")
        << repeat("<div>x</div>", 100000) << false << repeat("x", 100000);
    QTest::newRow("100,000 paragraphs without end tags")
        << repeat("<p>x", 100000) << false << repeat("x", 100000);
    QTest::newRow("100,000 divisions inside a script")
        << "<script>" + repeat("<div>", 100000) + "</script><p>x</p>" << false
        << repeat("<div>", 100000) + "x";
    QTest::newRow("5,000 unclosed font tags, then text")
        << repeat("<font>", 5000) + repeat("<p>x</p>", 5000) << false << repeat("x", 5000);
}

void HtmlTextTest::deepNesting()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    QFETCH(QByteArray, fragment);
    QCOMPARE(html_text::parse_work(document) > html_text::max_parse_work, refused);
    html_text::Failure failure = html_text::Failure::None;
    const std::optional<QStringList> got = html_text::read_html(document, &failure);
    QCOMPARE(!got, refused);
    QCOMPARE(failure, refused ? html_text::Failure::TooDeep : html_text::Failure::None);

    failure = html_text::Failure::Damaged;
    const std::optional<QString> text =
        html_text::fragment_text(QString::fromUtf8(document), &failure);
    QCOMPARE(failure, refused ? html_text::Failure::TooDeep : html_text::Failure::None);
    QCOMPARE(text, refused ? std::optional<QString>()
                           : std::optional<QString>(QString::fromUtf8(fragment)));
}

// A page needs the module; the refusal names it.
void HtmlTextTest::withoutModule()
{
    withoutModuleFolder();
    QString reason;
    QVERIFY(!html_text::load_module(&reason));
    QVERIFY2(reason.contains(html_text::module_file_name()), qPrintable(reason));
    html_text::Failure failure = html_text::Failure::None;
    QCOMPARE(html_text::read_html("<p>x</p>", &failure), std::nullopt);
    QCOMPARE(failure, html_text::Failure::NoModule);
    failure = html_text::Failure::None;
    QCOMPARE(html_text::fragment_text(QStringLiteral("<em>x</em>"), &failure), std::nullopt);
    QCOMPARE(failure, html_text::Failure::NoModule);
}

// A few bytes of references to an entity of the document's own DTD can say
// gigabytes, which the XML reader expands before any limit here sees them.
void HtmlTextTest::ownEntitiesRefused()
{
    QByteArray references;
    for (int i = 0; i < 20000; ++i)
        references += "&w;";
    const QByteArray document = "<?xml version=\"1.0\"?><!DOCTYPE html [<!ENTITY w \"" +
                                QByteArray(4000, 'w') + "\">]><html><body><p>" + references +
                                "</p></body></html>";
    html_text::Failure failure = html_text::Failure::None;
    QCOMPARE(html_text::read_xhtml(document, &failure), std::nullopt);
    QCOMPARE(failure, html_text::Failure::Damaged);
}

QTEST_GUILESS_MAIN(HtmlTextTest)
#include "tst_html_text.moc"
