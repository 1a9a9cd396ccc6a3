#include "formats/subtitle_text.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

// Files come from make_subtitles.py (FFmpeg writes the ASS and WebVTT
// files, iconv the GBK and Big5 ones), written afresh for every run;
// NAME.expected beside a file holds its lines. The rules are checked on
// small texts in tables.
class SubtitleTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void cueLine_data();
    void cueLine();
    void subRip_data();
    void subRip();
    void webVtt_data();
    void webVtt();
    void ass_data();
    void ass();
    void files_data();
    void files();
    void refusedBytes();

private:
    void check(subtitle_text::Format format);

    QTemporaryDir m_fixtures;
};

namespace {

QStringList lines(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

// nullopt stands for "not of the format".
using Lines = std::optional<QStringList>;

} // namespace

Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(subtitle_text::Format)

void SubtitleTextTest::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_subtitles.py"), m_fixtures.path()});
    QVERIFY2(maker.waitForFinished(300000), "fixture script did not finish");
    QCOMPARE(maker.exitStatus(), QProcess::NormalExit);
    QCOMPARE(maker.exitCode(), 0);
}

void SubtitleTextTest::cueLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("styling tags") << "<i>in</i> <b>bold</b> <u>under</u>"
                                  << "in bold under";
    QTest::newRow("font with attributes") << "<font color=\"#ff0000\" size=\"3\">red</font> end"
                                          << "red end";
    QTest::newRow("voice, class, language") << "<v Roger Bingham>We are <c.yellow.bg>here</c>"
                                               "<lang en-GB>now</lang>"
                                            << "We are herenow";
    QTest::newRow("timestamps inside a cue") << "Never <00:00:01.500>drink <01:02.000>liquid"
                                             << "Never drink liquid";
    QTest::newRow("ruby") << "<ruby>\u6f22<rt>kan</rt></ruby>"
                          << "\u6f22kan";
    QTest::newRow("override codes") << "{\\an8}{\\i1}top{\\i0} line"
                                    << "top line";
    QTest::newRow("references") << "Fish &amp; chips &lt;b&gt; &quot;q&quot; caf&#233; &#x4E2D;"
                                << "Fish & chips <b> \"q\" caf\u00e9 \u4e2d";
    QTest::newRow("no-break space, direction marks") << "a&nbsp;b&lrm;c"
                                                     << "a\u00a0b\u200ec";
    QTest::newRow("'<' and '&' that start nothing") << "1 < 2 & 3 <3 you &unknown; &#0;"
                                                    << "1 < 2 & 3 <3 you &unknown; &#0;";
    QTest::newRow("a tag without its end") << "before <i unfinished"
                                           << "before <i unfinished";
    QTest::newRow("braces without a backslash") << "{not code}"
                                                << "{not code}";
    QTest::newRow("blanks around") << "  <i> </i>  "
                                   << "";
}

void SubtitleTextTest::cueLine()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(subtitle_text::clean_cue_line(line), expected);
}

void SubtitleTextTest::check(subtitle_text::Format format)
{
    QFETCH(QString, text);
    QFETCH(Lines, expected);
    QCOMPARE(subtitle_text::lines_of(text, format), expected);
}

void SubtitleTextTest::subRip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("numbers and timings go, lines of a cue stay")
        << "1\n00:00:01,000 --> 00:00:02,000\nFirst line\nsecond line\n\n"
           "2\n00:00:03,000 --> 00:00:04,000\n<i>Third</i>\n"
        << Lines(lines("First line|second line|Third"));
    QTest::newRow("Windows and old Mac line ends")
        << "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r00:00:03,000 --> "
           "00:00:04,000\rTwo\r"
        << Lines(lines("One|Two"));
    QTest::newRow("no blank line between cues")
        << "1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n"
        << Lines(lines("One|Two"));
    QTest::newRow("coordinates, points for commas, blank lines inside a cue")
        << "7\n00:00:01.000 --> 00:00:02.000 X1:100 X2:200 Y1:1 Y2:2\nOne\n\n\nstill one\n"
        << Lines(lines("One|still one"));
    QTest::newRow("a number that is text") << "1\n00:00:01,000 --> 00:00:02,000\n1984\n"
                                           << Lines(lines("1984"));
    QTest::newRow("entities and override codes")
        << "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}Tom &amp; Jerry\n"
        << Lines(lines("Tom & Jerry"));
    QTest::newRow("empty") << "" << Lines(QStringList());
    QTest::newRow("blanks only") << " \n\r\n" << Lines(QStringList());
    QTest::newRow("prose, no timing") << "Just a text file\nwith an .srt name\n" << Lines();
}

void SubtitleTextTest::subRip()
{
    check(subtitle_text::Format::SubRip);
}

void SubtitleTextTest::webVtt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("header, identifiers, settings")
        << "WEBVTT - A film\nKind: captions\nLanguage: en\n\n"
           "intro\n00:01.000 --> 00:02.000 align:start position:10%\n<v Anna>Hello</v>\nthere\n\n"
           "00:00:03.000 --> 00:00:04.000 line:0\nGoodbye\n"
        << Lines(lines("Hello|there|Goodbye"));
    QTest::newRow("comments, style sheets, regions")
        << "WEBVTT\n\nNOTE one line\n\nNOTE\nseveral\nlines\n\n"
           "STYLE\n::cue { color: yellow }\n\nREGION\nid:fred width:40%\n\n"
           "00:01.000 --> 00:02.000 region:fred\nOnly this\n"
        << Lines(lines("Only this"));
    QTest::newRow("a timing inside a cue starts the next")
        << "WEBVTT\n\n00:01.000 --> 00:02.000\nOne\n00:03.000 --> 00:04.000\nTwo\n"
        << Lines(lines("One|Two"));
    QTest::newRow("byte-order mark, Windows line ends, header after a tab")
        << "\uFEFFWEBVTT\tx\r\n\r\n00:01.000 --> 00:02.000\r\nOne &amp; two\r\n"
        << Lines(lines("One & two"));
    QTest::newRow("a block without a timing is no cue")
        << "WEBVTT\n\nstray text\n\n00:01.000 --> 00:02.000\nkept\n"
        << Lines(lines("kept"));
    QTest::newRow("only the header") << "WEBVTT\n" << Lines(QStringList());
    QTest::newRow("empty") << "" << Lines(QStringList());
    QTest::newRow("no signature") << "1\n00:00:01,000 --> 00:00:02,000\nSubRip by another name\n"
                                  << Lines();
    QTest::newRow("signature not alone") << "WEBVTTX\n\n00:01.000 --> 00:02.000\nx\n" << Lines();
}

void SubtitleTextTest::webVtt()
{
    check(subtitle_text::Format::WebVtt);
}

void SubtitleTextTest::ass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Lines>("expected");
    const QString head =
        QStringLiteral("[Script Info]\nTitle: Dialogue: not this\nScriptType: v4.00+\n\n"
                       "[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n");
    const QString format = QStringLiteral(
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    QTest::newRow("Text field with commas, other sections ignored")
        << head + format +
               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,Bob,0,0,0,,Well, well, well.\n"
               "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,not shown\n"
        << Lines(lines("Well, well, well."));
    QTest::newRow("override blocks, line breaks, hard spaces")
        << head + format +
               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,20)\\i1}One{\\i0}\\Ntwo"
               "\\nthree\\hfour\n"
        << Lines(lines("One|two|three four"));
    QTest::newRow("drawings are no text")
        << head + format +
               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Sign {\\p1}m 0 0 l 100 0 100 100"
               "{\\p0}here\n"
        << Lines(lines("Sign here"));
    QTest::newRow("Format in another order")
        << head +
               "Format: Layer, Style, Name, Start, End, Effect, MarginL, MarginR, MarginV, Text\n"
               "Dialogue: 0,Default,Ann,0:00:01.00,0:00:02.00,,0,0,0,Reordered, still\n"
        << Lines(lines("Reordered, still"));
    QTest::newRow("Text before other fields")
        << head + "Format: Start, End, Text, Style, Name\n"
                  "Dialogue: 0:00:01.00,0:00:02.00,Middle, with comma,Default,Ann\n"
        << Lines(lines("Middle, with comma"));
    QTest::newRow("SSA, no Format line, any case")
        << "[Script Info]\nScriptType: v4.00\n\n[EVENTS]\n"
           "dialogue: Marked=0,0:00:01.00,0:00:02.00,*Default,,0000,0000,0000,,Old style\n"
        << Lines(lines("Old style"));
    QTest::newRow("too few fields") << head + format + "Dialogue: 0,0:00:01.00,Short\n"
                                    << Lines(QStringList());
    QTest::newRow("Dialogue outside Events")
        << "[Script Info]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,no\n[Events]\n"
        << Lines(QStringList());
    QTest::newRow("Windows line ends")
        << "[Events]\r\n" + format + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One\r\n"
        << Lines(lines("One"));
    QTest::newRow("no Events section") << "[Script Info]\nTitle: x\n" << Lines();
}

void SubtitleTextTest::ass()
{
    check(subtitle_text::Format::Ass);
}

void SubtitleTextTest::files_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<subtitle_text::Format>("format");
    QTest::addColumn<bool>("chinese_system"); // the system code page is GBK
    using F = subtitle_text::Format;
    QTest::newRow("two hours of SubRip") << "two_hours.srt" << F::SubRip << false;
    QTest::newRow("the same film, ASS by FFmpeg") << "two_hours.ass" << F::Ass << false;
    QTest::newRow("the same film, WebVTT by FFmpeg") << "two_hours.vtt" << F::WebVtt << false;
    QTest::newRow("Windows line ends, byte-order mark") << "crlf_bom.srt" << F::SubRip << false;
    QTest::newRow("GBK SubRip") << "gbk.srt" << F::SubRip << false;
    QTest::newRow("Big5 SubRip") << "big5.srt" << F::SubRip << false;
    QTest::newRow("GBK WebVTT") << "gbk.vtt" << F::WebVtt << false;
    QTest::newRow("WebVTT by FFmpeg") << "bilingual.vtt" << F::WebVtt << false;
    QTest::newRow("UTF-16 ASS with its mark") << "utf16.ass" << F::Ass << false;
    QTest::newRow("UTF-16 SSA without a mark") << "utf16_nobom.ssa" << F::Ass << false;
    QTest::newRow("short GBK on a Chinese system") << "gbk_short.srt" << F::SubRip << true;
}

void SubtitleTextTest::files()
{
    QFETCH(QString, file);
    QFETCH(subtitle_text::Format, format);
    QFETCH(bool, chinese_system);
    QTextCodec *const system = QTextCodec::codecForLocale();
    if (chinese_system)
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
    const auto restore = qScopeGuard([system] { QTextCodec::setCodecForLocale(system); });
    QFile input(m_fixtures.filePath(file));
    QVERIFY(input.open(QIODevice::ReadOnly));
    QFile expected(m_fixtures.filePath(file + QStringLiteral(".expected")));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    subtitle_text::Failure failure = subtitle_text::Failure::Undecodable;
    QCOMPARE(subtitle_text::read_lines(input.readAll(), format, &failure),
             Lines(QString::fromUtf8(expected.readAll()).split(QLatin1Char('\n'))));
    QCOMPARE(failure, subtitle_text::Failure::None);
}

void SubtitleTextTest::refusedBytes()
{
    using F = subtitle_text::Failure;
    F failure = F::None;
    // Half a UTF-16 code unit: no encoding decodes it.
    QCOMPARE(subtitle_text::read_lines(QByteArray("\xFF\xFE\x41", 3), subtitle_text::Format::SubRip,
                                       &failure),
             std::nullopt);
    QCOMPARE(failure, F::Undecodable);
    QCOMPARE(subtitle_text::read_lines("plain words\n", subtitle_text::Format::Ass, &failure),
             std::nullopt);
    QCOMPARE(failure, F::NotThisFormat);
    QCOMPARE(subtitle_text::read_lines(QByteArray(), subtitle_text::Format::WebVtt, &failure),
             Lines(QStringList()));
    QCOMPARE(failure, F::None);
}

QTEST_GUILESS_MAIN(SubtitleTextTest)
#include "tst_subtitle_text.moc"
