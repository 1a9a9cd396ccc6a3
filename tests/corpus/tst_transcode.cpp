// Transcoding of the corpus folders: single files, the walk, the window's
// button and lexmora-cli. Legacy-encoded fixtures are made by iconv at test
// time; rewritten files are checked with Python's decoders.

#include "app/mainwindow.h"
#include "corpus/movie_thread.h"
#include "corpus/transcode.h"

#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>
#include <atomic>
#include <map>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../small_filesystem.h"

// An address-space limit cannot go with AddressSanitizer's shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define LEXMORA_NO_ADDRESS_LIMIT
#endif

namespace {

// Each test builds a small corpus in a fresh temporary folder, runs the transcoding over it and
// compares the resulting bytes with what was put in. The same behaviour is reached at four levels:
// decode_dropping_invalid on bytes, transcode_file on one file, convert_dir and transcode_corpus
// on folders, and finally the window's button and the command-line program. Folder names are
// relative, so init() has to change the current directory before anything is written. Expected
// text comes from iconv and Python rather than from the code under test, so an error in its
// decoding cannot hide itself.
const QByteArray utf8_mark("\xEF\xBB\xBF");

// Each character here must exist in GBK, because iconv stops with an error at one that does not
// and gbk() then returns nothing.
const QString chinese_text =
    QStringLiteral("第一课 Lesson One\n"
                   "今天我们学习新的单词和句子。The weather is nice today.\n"
                   "老师说：请大家认真听讲，不要说话。\n"
                   "我们一起读课文，然后回答问题。Let us read together.\n");

// `utf8` re-encoded by iconv; empty on failure.
QByteArray iconv_from_utf8(const QByteArray &utf8, const char *to)
{
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                          QStringLiteral("-t"), QString::fromLatin1(to)});
    // This fails when the iconv program is not installed; the caller then gets the same empty
    // result as for a failed conversion.
    if (!iconv.waitForStarted())
        return QByteArray();
    iconv.write(utf8);
    // iconv reads until its input ends. With the channel left open it would wait for more, and the
    // wait below would run into its time limit.
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished(60000) || iconv.exitCode() != 0)
        return QByteArray();
    return iconv.readAllStandardOutput();
}

QByteArray gbk(const QString &text)
{
    return iconv_from_utf8(text.toUtf8(), "GBK");
}

// Creates the missing parent folders and replaces a file that is already there.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QFile buffers, so write() can report the full count for bytes that have not reached the
    // disk. flush() brings such a failure out, for instance when the disk is full.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives a marker text instead of empty bytes, so it cannot pass
    // for a file that is expected to be empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Python's verdict on a rewritten file: "same" when it starts with the mark
// and its rest, strictly decoded as UTF-8, equals `original` decoded with
// `encoding` (and `errors`), otherwise what went wrong.
QByteArray python_compare(const QString &original, const QString &converted,
                          const QString &encoding, const QString &errors = QStringLiteral("strict"))
{
    // Exactly three bytes are skipped before decoding. A second byte-order mark would stay in the
    // text as a character and make the answer "differs".
    static const char script[] = "import sys\n"
                                 "orig, conv, enc, errors = sys.argv[1:5]\n"
                                 "new = open(conv, 'rb').read()\n"
                                 "if not new.startswith(b'\\xef\\xbb\\xbf'):\n"
                                 "    print('no byte-order mark'); sys.exit(0)\n"
                                 "want = open(orig, 'rb').read().decode(enc, errors)\n"
                                 "got = new[3:].decode('utf-8')\n"
                                 "print('same' if got == want else 'differs')\n";
    QProcess py;
    // LEXMORA_PYTHON chooses the interpreter; unset or empty, it falls back to the system one.
    py.start(
        QString::fromLocal8Bit(qgetenv("LEXMORA_PYTHON").isEmpty() ? QByteArray("/usr/bin/python3")
                                                                   : qgetenv("LEXMORA_PYTHON")),
        {QStringLiteral("-c"), QString::fromLatin1(script), original, converted, encoding, errors});
    if (!py.waitForFinished(120000))
        return "python did not finish";
    // Error output is appended to the answer, so a traceback shows up in the failed comparison and
    // cannot equal "same".
    return py.readAllStandardOutput().trimmed() + py.readAllStandardError().trimmed();
}

// Every file below `root` (links not followed) with its bytes and its
// modification time: equal snapshots mean nothing was rewritten.
std::map<QString, QPair<QByteArray, qint64>> snapshot(const QString &root)
{
    std::map<QString, QPair<QByteArray, qint64>> files;
    // Hidden and System are needed to see dot files and special files at all. Links to folders are
    // not entered, because FollowSymlinks is not given.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The System filter also lists pipes, and reading one here could block.
        if (info.isSymLink() || !info.isFile())
            continue;
        // The time is kept beside the bytes because a rewrite with identical contents would show
        // only there.
        files[path] = {read_file(path), info.lastModified().toMSecsSinceEpoch()};
    }
    return files;
}

// Hidden files are included so that a temporary file with a leading dot is found too. Subfolders
// are not listed.
QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// A status of -1 means that the program did not start or did not finish in time, and -2 that it
// crashed. Other values are its exit code, so none of the failures can look like a 0.
struct CliResult
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

CliResult run_cli(const QStringList &args)
{
    QProcess cli;
    // The program is given no folder, so it looks for the corpus folders below its working
    // directory, which is the test's temporary one.
    cli.setWorkingDirectory(QDir::currentPath());
    cli.start(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), args);
    CliResult result;
    if (!cli.waitForFinished(120000))
        return result;
    result.status = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
    result.out = cli.readAllStandardOutput();
    result.err = cli.readAllStandardError();
    return result;
}

// Stand-ins for the window's workers: an example-sentence worker that the
// transcoding must wait for, and one that it need not. Each runs until
// released.
class HeldSearch : public MovieThread
{
    Q_OBJECT
public:
    QSemaphore release;
    void run() override { release.acquire(); }
};

// Waits just as HeldSearch does but is not a MovieThread; that difference in type is what the two
// rows of the window test rest on.
class OtherThread : public QThread
{
    Q_OBJECT
public:
    QSemaphore release;
    void run() override { release.acquire(); }
};

} // namespace

// Lets the outcome be stored in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(TranscodeOutcome)

class TestTranscode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void check_need_convert_names_data();
    void check_need_convert_names();
    void single_files_data();
    void single_files();
    void real_size_rewrites_data();
    void real_size_rewrites();
    void lenient_decoding_data();
    void lenient_decoding();
    void megabytes_of_gbk();
    void megabytes_with_invalid_bytes();
    void long_utf8_is_left_alone_data();
    void long_utf8_is_left_alone();
    void too_large_files_are_named_and_skipped_data();
    void too_large_files_are_named_and_skipped();
    void size_limit_is_inclusive();
#ifdef Q_OS_UNIX
    void fifo_is_not_opened();
#endif
#ifdef Q_OS_LINUX
    void memory_running_out_skips_the_file();
#endif
    void permissions_data();
    void permissions();
#ifdef Q_OS_UNIX
    void failed_write_leaves_old_file();
#endif
    void small_file_on_full_disk_leaves_old_file();
    void walk_reaches_every_depth_and_only_text_files();
    void missing_folder_gives_console_line();
    void window_transcodes_both_folders();
    void window_and_running_worker_data();
    void window_and_running_worker();
    void too_large_file_on_the_pane_data();
    void too_large_file_on_the_pane();
    void cli_transcodes_and_second_run_changes_nothing();

private:
    // Replaced before each test row, so that rows cannot see each other's files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous;
};

// QtTest calls this before each test function and before each row of a table, so relative paths
// start from an empty folder every time.
void TestTranscode::init()
{
    m_previous = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestTranscode::cleanup()
{
    // The current directory is moved away first, since the next statement deletes the folder.
    // Staying inside would leave the process in a directory that no longer exists.
    QDir::setCurrent(m_previous);
    m_dir.reset();
}

// The ending counts with its dot and in any case, and it has to be the last part of the name:
// "notes_txt" and "a.txt.bak" are both refused.
void TestTranscode::check_need_convert_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("transcodable");
    QTest::addRow("txt") << "a.txt" << true;
    QTest::addRow("upper-case ASS") << "EP01.ASS" << true;
    QTest::addRow("mixed-case ssa") << "x.SsA" << true;
    QTest::addRow("Chinese name") << "第一课.Txt" << true;
    QTest::addRow("srt") << "EP01.srt" << false;
    QTest::addRow("ending without the dot") << "notes_txt" << false;
    QTest::addRow("txt not at the end") << "a.txt.bak" << false;
}

void TestTranscode::check_need_convert_names()
{
    QFETCH(QString, name);
    QFETCH(bool, transcodable);
    QCOMPARE(check_need_convert(name), transcodable);
}

void TestTranscode::single_files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<TranscodeOutcome>("outcome");
    // Python's name for the input, when rewritten and Python has a codec.
    QTest::addColumn<QString>("encoding");

    const QByteArray utf8 = chinese_text.toUtf8();
    const QByteArray gbk_text = gbk(chinese_text);
    QVERIFY(!gbk_text.isEmpty());
    QByteArray crlf_utf8 = utf8;
    crlf_utf8.replace("\n", "\r\n");
    const QByteArray crlf_gbk = iconv_from_utf8(crlf_utf8, "GBK");
    QVERIFY(crlf_gbk.contains("\r\n"));
    const QByteArray ascii("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello there\r\n"
                           "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Bye\n");

    const QString gbk_name = QStringLiteral("gbk");
    QTest::addRow("GBK Chinese and English")
        << "lesson.txt" << gbk_text << utf8_mark + utf8 << TranscodeOutcome::Rewritten << gbk_name;
    QTest::addRow("GBK with CR LF keeps CR LF") << "lesson.txt" << crlf_gbk << utf8_mark + crlf_utf8
                                                << TranscodeOutcome::Rewritten << gbk_name;
    QTest::addRow("UTF-8 without mark")
        << "ep.ass" << utf8 << utf8 << TranscodeOutcome::AlreadyUtf8 << QString();
    QTest::addRow("UTF-8 with mark") << "ep.ass" << utf8_mark + utf8 << utf8_mark + utf8
                                     << TranscodeOutcome::AlreadyUtf8 << QString();
    // Short UTF-8 with one character past ASCII: the detector alone calls
    // these WINDOWS-1250, WINDOWS-1258 or IBM852, and they were rewritten
    // garbled for good.
    for (const char *line : {"We met at the caf\xC3\xA9 near the station.\r\n",
                             "And it\xE2\x80\x99s time to go home.\r\n",
                             "\xE2\x80\x9CYes,\xE2\x80\x9D she said. Na\xC3\xAFve.\n"})
        QTest::addRow("short UTF-8: %s", line) << "ep.txt" << QByteArray(line) << QByteArray(line)
                                               << TranscodeOutcome::AlreadyUtf8 << QString();
    QTest::addRow("ASCII gets the mark only")
        << "ep.ssa" << ascii << utf8_mark + ascii << TranscodeOutcome::Rewritten << "ascii";
    // ASCII is never read as HZ (it was, into Chinese) nor as ISO-2022.
    const QByteArray hz("~{<:Ky2;S{#,NpJ)l6HK!#~} hello\r\n");
    QTest::addRow("ASCII with HZ escapes gets the mark only")
        << "hz.txt" << hz << utf8_mark + hz << TranscodeOutcome::Rewritten << "ascii";
    const QByteArray escapes("\x1B$B$3$s$K$A$O\x1B(B hello world\n");
    QTest::addRow("ASCII with ISO-2022 escapes gets the mark only")
        << "jp.txt" << escapes << utf8_mark + escapes << TranscodeOutcome::Rewritten << "ascii";
    const QByteArray nul("apple banana\0 ch", 16);
    QTest::addRow("ASCII with a NUL gets the mark only")
        << "nul_byte.txt" << nul << utf8_mark + nul << TranscodeOutcome::Rewritten << "ascii";
    QTest::addRow("empty") << "empty.txt" << QByteArray() << QByteArray()
                           << TranscodeOutcome::NoEncoding << QString();
    // Charsets the detector names that Qt has no codec for (iconv writes them).
    const QByteArray traditional =
        QStringLiteral("我們今天去學校上課，老師講了很多有趣的故事。"
                       "這個城市的天氣很好，人們都喜歡在公園裡散步。\r\n")
            .repeated(3)
            .toUtf8();
    QTest::addRow("EUC-TW") << "tw.txt" << iconv_from_utf8(traditional, "EUC-TW")
                            << utf8_mark + traditional << TranscodeOutcome::Rewritten << QString();
    const QByteArray vietnamese =
        QStringLiteral("Tiếng Việt là ngôn ngữ chính thức của Việt Nam. Người Việt sử dụng "
                       "chữ Quốc ngữ để viết tiếng Việt hằng ngày.\n")
            .repeated(2)
            .toUtf8();
    QTest::addRow("VISCII") << "vi.ass" << iconv_from_utf8(vietnamese, "VISCII")
                            << utf8_mark + vietnamese << TranscodeOutcome::Rewritten << QString();
    // The decoder's mark is not carried into the text: one mark, not two.
    const QByteArray utf16 = iconv_from_utf8(utf8, "UTF-16");
    QVERIFY(utf16.startsWith("\xFF\xFE") || utf16.startsWith("\xFE\xFF"));
    QTest::addRow("UTF-16 with mark")
        << "wide.txt" << utf16 << utf8_mark + utf8 << TranscodeOutcome::Rewritten << "utf-16";
    // Without a mark, told by its NULs as the readers tell it.
    QTest::addRow("UTF-16LE without mark, Chinese")
        << "wide.txt" << iconv_from_utf8(utf8, "UTF-16LE") << utf8_mark + utf8
        << TranscodeOutcome::Rewritten << "utf-16-le";
    const QByteArray english("It's time to go home.\r\nSee you.\r\n");
    QTest::addRow("UTF-16BE without mark, English")
        << "wide.txt" << iconv_from_utf8(english, "UTF-16BE") << utf8_mark + english
        << TranscodeOutcome::Rewritten << "utf-16-be";
}

void TestTranscode::single_files()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(TranscodeOutcome, outcome);
    QFETCH(QString, encoding);

    QVERIFY(write_file(name, input));
    QVERIFY(write_file(QStringLiteral("original.bin"), input));
    QCOMPARE(transcode_file(name), outcome);
    QCOMPARE(read_file(name), expected);
    if (outcome == TranscodeOutcome::Rewritten && !encoding.isEmpty())
        QCOMPARE(python_compare(QStringLiteral("original.bin"), name, encoding),
                 QByteArray("same"));
    // Done once, nothing is left to do.
    QVERIFY(transcode_file(name) != TranscodeOutcome::Rewritten);
    QCOMPARE(read_file(name), expected);
    QCOMPARE(leftovers(QStringLiteral(".")).size(), 2);
}

void TestTranscode::real_size_rewrites_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("encoding"); // Python's name for it

    // Megabytes in one line: written in slices cut after a space.
    QString spaced;
    for (int i = 0; spaced.size() < 1500000; ++i)
        spaced += QStringLiteral("第%1句 我们一起读课文 We read together, “ok” ").arg(i);
    QTest::addRow("GBK, one line of megabytes") << gbk(spaced) << "gbk";
    // No line feed and no byte below 0x30: one slice, the whole file.
    const QString solid = QStringLiteral("我们一起读课文然后回答问题").repeated(120000);
    QTest::addRow("GBK, one line without spaces") << gbk(solid) << "gbk";
    QTest::addRow("Latin-1, one line of megabytes")
        << iconv_from_utf8(QByteArray("Le caf\xC3\xA9 na\xC3\xAF"
                                      "f co\xC3\xBB"
                                      "te cher. ")
                               .repeated(100000),
                           "ISO-8859-1")
        << "latin-1";
    // ASCII keeps its bytes behind the mark, escapes and all.
    QByteArray ascii;
    for (int i = 0; ascii.size() < 3 * 1024 * 1024; ++i) {
        const QByteArray line =
            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,~{Hello~} there " +
            QByteArray::number(i) + "\r\n";
        ascii += line; // appended with room to grow
    }
    QTest::addRow("ASCII subtitles of megabytes") << ascii << "ascii";
    QTest::addRow("UTF-16LE without mark, megabytes")
        << iconv_from_utf8(chinese_text.toUtf8().repeated(20000), "UTF-16LE") << "utf-16-le";
}

void TestTranscode::real_size_rewrites()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, encoding);
    QVERIFY(input.size() > 1000000);
    QVERIFY(write_file(QStringLiteral("original.bin"), input));
    QVERIFY(write_file(QStringLiteral("英语文章语料/big.txt"), input));
    convert_dir(QStringLiteral("./英语文章语料"));
    QCOMPARE(python_compare(QStringLiteral("original.bin"), QStringLiteral("英语文章语料/big.txt"),
                            encoding),
             QByteArray("same"));
    if (encoding == QLatin1String("ascii"))
        QCOMPARE(read_file(QStringLiteral("英语文章语料/big.txt")), utf8_mark + input);
}

void TestTranscode::lenient_decoding_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    const QByteArray ni_hao = gbk(QStringLiteral("你好"));
    // Two bytes per character; the row that cuts the sequence short with left(3) depends on it.
    QCOMPARE(ni_hao.size(), 4);
    // 0xFF cannot begin a character in GB18030. It alone is dropped, and the line end before it
    // and the text after it stay.
    QTest::addRow("stray byte between lines")
        << QByteArray("GB18030") << ni_hao + "\r\n\xFFok\r\n" + ni_hao
        << QStringLiteral("你好\r\nok\r\n你好");
    // A line feed cannot be the second byte of a pair. Only the lead byte may be dropped, or two
    // lines would run together.
    QTest::addRow("lead byte before a line feed")
        << QByteArray("GB18030") << ni_hao + "\x81\nok" << QStringLiteral("你好\nok");
    // The three bytes are one whole character and the first half of the next, so the half is
    // dropped at the end of input.
    QTest::addRow("sequence cut off at the end")
        << QByteArray("GB18030") << QByteArray("ok\n") + ni_hao.left(3) << QStringLiteral("ok\n你");
    // A genuine U+FFFD (it encodes back to its own bytes) is text, kept.
    const QByteArray replacement = iconv_from_utf8("\xEF\xBF\xBD", "GB18030");
    QVERIFY(!replacement.isEmpty());
    // The "b" is a literal of its own because it is a hexadecimal digit and would otherwise be
    // read as part of the escape before it.
    QTest::addRow("genuine replacement character kept")
        << QByteArray("GB18030") << QByteArray("a") + replacement + "\n\xFF" + "b"
        << QStringLiteral("a\uFFFD\nb");
    // The decoder's mark is not text; the file gets one mark, not two.
    const QByteArray marked = iconv_from_utf8("\xEF\xBB\xBF"
                                              "ok",
                                              "GB18030");
    // Makes sure that iconv kept the mark, as its four-byte GB18030 form. Without this check the
    // row could pass on plain "ok".
    QCOMPARE(marked, QByteArray("\x84\x31\x95\x33"
                                "ok"));
    QTest::addRow("GB18030 byte-order mark")
        << QByteArray("GB18030") << marked << QStringLiteral("ok");
    // The length is given because the bytes contain zeros, at which a plain literal would end. The
    // units are "a", a high surrogate with no partner, and "b"; only the middle one is dropped.
    QTest::addRow("UTF-16 unpaired surrogate") << QByteArray("UTF-16LE")
                                               << QByteArray("a\0\x00\xD8"
                                                             "b\0",
                                                             6)
                                               << QStringLiteral("ab");
    // Five bytes make two units and a half, so the lone "c" has no second byte and is dropped.
    QTest::addRow("UTF-16 odd byte at the end")
        << QByteArray("UTF-16LE") << QByteArray("a\0b\0c", 5) << QStringLiteral("ab");
}

void TestTranscode::lenient_decoding()
{
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QTextCodec *codec = QTextCodec::codecForName(charset);
    // codecForName returns null for a charset this Qt does not know, and the row stops here
    // instead of passing null on.
    QVERIFY(codec);
    QCOMPARE(decode_dropping_invalid(input, codec), expected);
}

void TestTranscode::megabytes_of_gbk()
{
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("第%1行：The quick brown fox 跳过了那只懒狗。\r\n").arg(i);
    const QByteArray input = gbk(text);
    // Keeps the test honest about its size, and also stops it when iconv has failed and the input
    // is empty.
    QVERIFY(input.size() > 1500000);
    QVERIFY(write_file(QStringLiteral("英语文章语料/big.txt"), input));
    QVERIFY(write_file(QStringLiteral("original.bin"), input));

    // Goes through the folder walk instead of transcode_file. The copy for Python lies outside the
    // folder being walked.
    convert_dir(QStringLiteral("./英语文章语料"));
    const QByteArray out = read_file(QStringLiteral("英语文章语料/big.txt"));
    // There is one CR LF per generated line, so a pair lost or doubled anywhere in the file
    // changes the count.
    QCOMPARE(out.count("\r\n"), 40000);
    QCOMPARE(python_compare(QStringLiteral("original.bin"), QStringLiteral("英语文章语料/big.txt"),
                            QStringLiteral("gbk")),
             QByteArray("same"));
}

void TestTranscode::megabytes_with_invalid_bytes()
{
    // Bytes that do not decode, scattered through a large file, are dropped
    // where they stand; every other line comes through whole.
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += QStringLiteral("第%1句：我们一起读课文。We read together.\n").arg(i);
    const QByteArray clean = gbk(text);
    QList<QByteArray> lines = clean.split('\n');
    for (int i = 0; i < lines.size(); i += 997)
        lines[i].insert(lines[i].indexOf("We"), '\xFF');
    const QByteArray input = lines.join('\n');
    QVERIFY(input.size() > 1500000);
    QVERIFY(write_file(QStringLiteral("original.bin"), input));
    QVERIFY(write_file(QStringLiteral("big.txt"), input));
    QCOMPARE(transcode_file(QStringLiteral("big.txt")), TranscodeOutcome::Rewritten);
    // Python's "ignore" drops the undecodable bytes too, so two independent decoders have to agree
    // on what is left.
    QCOMPARE(python_compare(QStringLiteral("original.bin"), QStringLiteral("big.txt"),
                            QStringLiteral("gb18030"), QStringLiteral("ignore")),
             QByteArray("same"));
    // The inserted bytes were the only damage, so the result must equal the text from before they
    // were put in.
    QCOMPARE(read_file(QStringLiteral("big.txt")), utf8_mark + text.toUtf8());
}

void TestTranscode::long_utf8_is_left_alone_data()
{
    QTest::addColumn<QByteArray>("input");
    // A long subtitle in plain English with one non-ASCII character: the
    // detector alone (uchardet 0.0.7) names WINDOWS-1250 for the accent and
    // WINDOWS-1258 for the quote, and the file would come out garbled.
    QByteArray lines;
    for (int i = 0; i < 1000; ++i)
        lines += "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,I never thought we would "
                 "get this far, said the captain.\r\n";
    QTest::addRow("one accented letter") << lines + "Caf\xC3\xA9 au lait.\r\n";
    QTest::addRow("one curly quote") << lines + "It\xE2\x80\x99s fine.\r\n";
    QTest::addRow("one curly quote, with mark") << utf8_mark + lines + "It\xE2\x80\x99s fine.\r\n";
    // Megabytes of Chinese and English subtitles.
    QByteArray subtitles;
    for (int i = 0; subtitles.size() < 3 * 1024 * 1024; ++i)
        subtitles += QStringLiteral("Dialogue: 0,0:%1:00.00,0:%1:02.00,Default,,0,0,0,,"
                                    "我们一起读课文。\\NLet us read together, “café”.\r\n")
                         .arg(i % 60, 2, 10, QLatin1Char('0'))
                         .toUtf8();
    QTest::addRow("megabytes of Chinese subtitles") << subtitles;
}

// Long valid UTF-8 is UTF-8, whatever the detector would make of it: the
// file stays byte for byte.
void TestTranscode::long_utf8_is_left_alone()
{
    QFETCH(QByteArray, input);
    // A short input would not show the behaviour meant here, so a table row that shrinks below 64
    // KiB fails.
    QVERIFY(input.size() >= 64 * 1024);
    QVERIFY(write_file(QStringLiteral("电影字幕语料/ep.ass"), input));
    QCOMPARE(transcode_file(QStringLiteral("电影字幕语料/ep.ass")), TranscodeOutcome::AlreadyUtf8);
    // The file is tried again through the walk, which must leave it alone just as the direct call
    // did.
    convert_dir(QStringLiteral("./电影字幕语料"));
    QCOMPARE(read_file(QStringLiteral("电影字幕语料/ep.ass")), input);
}

void TestTranscode::too_large_files_are_named_and_skipped_data()
{
    QTest::addColumn<qint64>("size");
    // Sparse files: they take no room on the disk, and are never read.
    QTest::addRow("1.1 GB") << qint64(1100) * 1000 * 1000;
    QTest::addRow("one byte over the limit") << kMaxTranscodeBytes + 1;
}

// A file over the limit is refused before it is read, named on the pane
// with the limit, and the walk goes on with the next files.
void TestTranscode::too_large_files_are_named_and_skipped()
{
    QFETCH(qint64, size);
    const QString huge = QStringLiteral("电影字幕语料/a/huge.txt");
    QVERIFY(write_file(huge, "Dialogue: one long line"));
    {
        QFile file(huge);
        QVERIFY(file.resize(size));
    }
    const QByteArray input = gbk(chinese_text);
    for (const char *name : {"a/later.txt", "b/next.ass"})
        QVERIFY(write_file(QStringLiteral("电影字幕语料/") + QLatin1String(name), input));

    QStringList pane;
    convert_dir(QStringLiteral("./电影字幕语料"), {},
                [&pane](const QString &line) { pane << line; });
    QCOMPARE(pane.size(), 1);
    QVERIFY2(pane.first().contains(QStringLiteral("huge.txt")) &&
                 pane.first().contains(QStringLiteral("256 MB")),
             qPrintable(pane.first()));
    QCOMPARE(pane.first(), transcode_too_large_line(QStringLiteral("./电影字幕语料/a/huge.txt")));
    QCOMPARE(QFileInfo(huge).size(), size);
    QCOMPARE(transcode_file(huge), TranscodeOutcome::TooLarge);
    for (const char *name : {"a/later.txt", "b/next.ass"})
        QCOMPARE(read_file(QStringLiteral("电影字幕语料/") + QLatin1String(name)),
                 utf8_mark + chinese_text.toUtf8());
}

void TestTranscode::size_limit_is_inclusive()
{
    const QByteArray input = gbk(chinese_text);
    QVERIFY(write_file(QStringLiteral("over.txt"), input));
    QCOMPARE(transcode_file(QStringLiteral("over.txt"), input.size() - 1),
             TranscodeOutcome::TooLarge);
    QCOMPARE(read_file(QStringLiteral("over.txt")), input);
    QCOMPARE(transcode_file(QStringLiteral("over.txt"), input.size()), TranscodeOutcome::Rewritten);
    QCOMPARE(read_file(QStringLiteral("over.txt")), utf8_mark + chinese_text.toUtf8());
}

#ifdef Q_OS_UNIX
// Opening a pipe would wait for a writer; a file turned into one between
// the walk's listing and the reading is not opened either.
void TestTranscode::fifo_is_not_opened()
{
    QCOMPARE(mkfifo("pipe.txt", 0644), 0);
    std::atomic<bool> finished(false);
    TranscodeOutcome outcome = TranscodeOutcome::Rewritten;
    std::thread call([&] {
        outcome = transcode_file(QStringLiteral("pipe.txt"));
        finished = true;
    });
    // Should it block, a writer that comes and goes lets it end.
    for (int i = 0; i < 200 && !finished; ++i)
        QThread::msleep(25);
    const bool blocked = !finished;
    if (blocked) {
        const int fd = open("pipe.txt", O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    call.join();
    QVERIFY2(!blocked, "the pipe was opened");
    QCOMPARE(outcome, TranscodeOutcome::Unreadable);
}
#endif

#ifdef Q_OS_LINUX
// Memory that runs out on one file (here an address-space limit under the
// file's size) names that file on the pane; the walk goes on, and the file
// stays as it was.
void TestTranscode::memory_running_out_skips_the_file()
{
#ifdef LEXMORA_NO_ADDRESS_LIMIT
    QSKIP("an address-space limit cannot go with AddressSanitizer");
#endif
    const QString big = QStringLiteral("英语文章语料/a_big.txt");
    const qint64 size = 200 * 1024 * 1024;
    QVERIFY(write_file(big, "words"));
    {
        QFile file(big);
        QVERIFY(file.resize(size)); // sparse
    }
    const QByteArray input = gbk(chinese_text);
    QVERIFY(write_file(QStringLiteral("英语文章语料/b_small.txt"), input));

    // Room for the small file, not for the big one.
    QFile statm(QStringLiteral("/proc/self/statm"));
    QVERIFY(statm.open(QIODevice::ReadOnly));
    const qint64 pages = statm.readAll().split(' ').first().toLongLong();
    QVERIFY(pages > 0);
    struct rlimit old_limit;
    QCOMPARE(getrlimit(RLIMIT_AS, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = rlim_t(pages * sysconf(_SC_PAGESIZE) + 96 * 1024 * 1024);
    QStringList pane;
    QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
    transcode_corpus({}, [&pane](const QString &line) { pane << line; });
    setrlimit(RLIMIT_AS, &old_limit);

    QCOMPARE(pane,
             QStringList{QStringLiteral("文件“./英语文章语料/a_big.txt”转码时内存不足，未转码。")});
    QCOMPARE(QFileInfo(big).size(), size);
    QCOMPARE(read_file(QStringLiteral("英语文章语料/b_small.txt")),
             utf8_mark + chinese_text.toUtf8());
    QCOMPARE(leftovers(QStringLiteral("英语文章语料")),
             (QStringList{QStringLiteral("a_big.txt"), QStringLiteral("b_small.txt")}));
}
#endif

void TestTranscode::permissions_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("rewritten");
    QTest::addRow("owner read-write, group read")
        << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup) << true;
    // Nobody may write to this file, so the walk must leave its contents as they are and not
    // replace it.
    QTest::addRow("read-only") << int(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)
                               << false;
}

void TestTranscode::permissions()
{
    QFETCH(int, permissions);
    QFETCH(bool, rewritten);
    const QString path = QStringLiteral("电影字幕语料/ep.txt");
    const QByteArray input = gbk(chinese_text);
    QVERIFY(write_file(path, input));
    QVERIFY(QFile::setPermissions(path, QFile::Permissions(permissions)));
    // Read back instead of reusing the requested value, because QFile also reports flags for the
    // current user that were not asked for.
    const QFile::Permissions perms = QFile::permissions(path);

    convert_dir(QStringLiteral("./电影字幕语料"));
    QCOMPARE(read_file(path), rewritten ? utf8_mark + chinese_text.toUtf8() : input);
    // A new file put in place of the old one would start with default permissions, so equality
    // shows that they were carried over.
    QCOMPARE(QFile::permissions(path), perms);
    QCOMPARE(leftovers(QStringLiteral("电影字幕语料")), QStringList{QStringLiteral("ep.txt")});
    // Makes the read-only file writable again before cleanup() deletes the folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

#ifdef Q_OS_UNIX
void TestTranscode::failed_write_leaves_old_file()
{
    // A file size limit makes every write past it fail, as a full disk does.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += chinese_text;
    const QByteArray input = gbk(text);
    const QString path = QStringLiteral("英语文章语料/ep.txt");
    QVERIFY(write_file(path, input));

    struct rlimit old_limit;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit limit = old_limit;
    // Half of the input size. The UTF-8 result is larger than the GBK input, since a Chinese
    // character takes three bytes instead of two, so writing it fails partway. Reading the old
    // file is not affected by the limit.
    limit.rlim_cur = rlim_t(input.size() / 2);
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
    // the write returns an error instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const TranscodeOutcome outcome = transcode_file(path);
    // The limit and the handler are put back before the first comparison. A failed QCOMPARE leaves
    // the function at once, and the later tests would then run under the small limit.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    QCOMPARE(outcome, TranscodeOutcome::NotWritten);
    QCOMPARE(read_file(path), input);
    QCOMPARE(leftovers(QStringLiteral("英语文章语料")), QStringList{QStringLiteral("ep.txt")});
    // Without the limit the same file goes through.
    QCOMPARE(transcode_file(path), TranscodeOutcome::Rewritten);
}
#endif

void TestTranscode::small_file_on_full_disk_leaves_old_file()
{
    const QString dir = small_fs::mounted_dir();
    // Without a small file system this pass only starts the test again by name on one and takes
    // over its result. The string must therefore match the name of this function. The second pass
    // gets a folder here and does the real work below.
    if (dir.isEmpty()) {
        QByteArray log;
        const int status = small_fs::run_on_small_fs(
            QStringLiteral("small_file_on_full_disk_leaves_old_file"), &log);
        QVERIFY2(status == 0, log.constData());
        return;
    }
    // Under 16 KiB: a buffered write would fail only at commit, unseen.
    const QByteArray input = gbk(chinese_text);
    QVERIFY(input.size() < 16 * 1024);
    const QString path = dir + QStringLiteral("/ep.txt");
    QVERIFY(write_file(path, input));
    // The disk is filled only after the file is written, otherwise there would be no room for the
    // file itself.
    QVERIFY(small_fs::fill_up(dir));
    QCOMPARE(transcode_file(path), TranscodeOutcome::NotWritten);
    QCOMPARE(read_file(path), input);
    // "filler" is what fill_up() leaves behind. Sorting by name fixes the order for the
    // comparison.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("ep.txt"), QStringLiteral("filler")}));
}

void TestTranscode::walk_reaches_every_depth_and_only_text_files()
{
    const QByteArray input = gbk(chinese_text);
    const QByteArray done = utf8_mark + chinese_text.toUtf8();
    const QString root = QStringLiteral("电影字幕语料");
    // All of these get the same GBK bytes, so whether one changes depends only on its name and
    // place. Upper-case endings, a hidden folder and five levels of nesting are among them.
    for (const char *name :
         {"top.txt", "EP01.ASS", "a/LESSON.TXT", "a/b/LESSON.TXT", "a/b/c/d/e/deep.ssa",
          ".hidden/x.txt", "EP01.srt", "a/b/EP01.srt", "a/notes.doc"})
        QVERIFY(write_file(root + QLatin1Char('/') + QLatin1String(name), input));
    // A link to a folder is not followed; a link to a file is followed only
    // to a file inside the corpus folder.
    QVERIFY(write_file(QStringLiteral("elsewhere/outside.txt"), input));
    // The target lies outside the corpus folder, so if the walk entered the link, outside.txt
    // would be rewritten.
    QVERIFY(QFile::link(QDir::current().absoluteFilePath(QStringLiteral("elsewhere")),
                        root + QStringLiteral("/linked")));
    QVERIFY(write_file(QStringLiteral("target.txt"), input));
    QVERIFY(QFile::link(QDir::current().absoluteFilePath(QStringLiteral("target.txt")),
                        root + QStringLiteral("/a/outside_link.txt")));
    // The .srt ending keeps this file from being transcoded under its own name. If it changes,
    // that can only have come through link.txt.
    QVERIFY(write_file(root + QStringLiteral("/a/inside.srt"), input));
    QVERIFY(QFile::link(QDir::current().absoluteFilePath(root + QStringLiteral("/a/inside.srt")),
                        root + QStringLiteral("/a/link.txt")));
#ifdef Q_OS_UNIX
    // Opening a pipe would wait for a writer that never comes.
    QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("/pipe.txt")).constData(), 0644), 0);
#endif

    convert_dir(QStringLiteral("./") + root);

    for (const char *name : {"top.txt", "EP01.ASS", "a/LESSON.TXT", "a/b/LESSON.TXT",
                             "a/b/c/d/e/deep.ssa", ".hidden/x.txt"})
        QVERIFY2(read_file(root + QLatin1Char('/') + QLatin1String(name)) == done, name);
    for (const char *name : {"EP01.srt", "a/b/EP01.srt", "a/notes.doc"})
        QVERIFY2(read_file(root + QLatin1Char('/') + QLatin1String(name)) == input, name);
    QCOMPARE(read_file(QStringLiteral("elsewhere/outside.txt")), input);
    QCOMPARE(read_file(QStringLiteral("target.txt")), input);
    // Rewritten through the link, which stays a link.
    QCOMPARE(read_file(root + QStringLiteral("/a/inside.srt")), done);
    QVERIFY(QFileInfo(root + QStringLiteral("/a/link.txt")).isSymLink());
}

// The temporary folder is empty, so both corpus folders are missing. Each gives one line through
// the callback, the subtitle folder first, and the run goes on to the second after the first has
// failed.
void TestTranscode::missing_folder_gives_console_line()
{
    QStringList lines;
    transcode_corpus([&lines](const QString &line) { lines << line; });
    QCOMPARE(lines, QStringList({QStringLiteral("[error] dir: ./电影字幕语料 do not exit"),
                                 QStringLiteral("[error] dir: ./英语文章语料 do not exit")}));
}

void TestTranscode::window_transcodes_both_folders()
{
    // Only the article folder: the subtitle folder is reported on the
    // console, and the pane still ends with the completion paragraph.
    const QByteArray input = gbk(chinese_text);
    QVERIFY(write_file(QStringLiteral("英语文章语料/unit1/LESSON.TXT"), input));
    QVERIFY(write_file(QStringLiteral("英语文章语料/EP01.srt"), input));
    MainWindow w;
    // Old text that the click must clear: the pane is compared as a whole below, so anything left
    // of it would show.
    w.textEdit_3->setPlainText(QStringLiteral("an earlier search"));
    // The work is finished when the click returns, so the results can be checked straight away
    // without waiting for a signal.
    QTest::mouseClick(w.pushButton_utf8, Qt::LeftButton);

    QCOMPARE(w.textEdit_3->toPlainText(),
             QStringLiteral("正在将字幕文件转码为utf8格式。\n文件转码在添加新字幕文件的时候运行"
                            "一次即可。\n不必每次都转码。\n转码已完成。请开始下一步操作"));
    QCOMPARE(read_file(QStringLiteral("英语文章语料/unit1/LESSON.TXT")),
             utf8_mark + chinese_text.toUtf8());
    QCOMPARE(read_file(QStringLiteral("英语文章语料/EP01.srt")), input);
    // A missing folder is only reported, not created.
    QVERIFY(!QDir(QStringLiteral("电影字幕语料")).exists());
    // A wait cursor set during the work has to be taken off again, also when one of the folders is
    // missing.
    QVERIFY(!QApplication::overrideCursor());
}

void TestTranscode::window_and_running_worker_data()
{
    QTest::addColumn<bool>("search");
    QTest::addRow("example-sentence search running") << true;
    QTest::addRow("another job running") << false;
}

void TestTranscode::window_and_running_worker()
{
    QFETCH(bool, search);
    const QByteArray input = gbk(chinese_text);
    const QString path = QStringLiteral("电影字幕语料/ep.ass");
    QVERIFY(write_file(path, input));

    MainWindow w;
    std::unique_ptr<QThread> worker;
    QSemaphore *release = nullptr;
    if (search) {
        auto movie = std::make_unique<HeldSearch>();
        release = &movie->release;
        worker = std::move(movie);
    } else {
        auto other = std::make_unique<OtherThread>();
        release = &other->release;
        worker = std::move(other);
    }
    QThread *raw = worker.get();
    w.set_current_worker(std::move(worker));
    raw->start();
    w.textEdit_3->setPlainText(QStringLiteral("查找：  apple"));

    QTest::mouseClick(w.pushButton_utf8, Qt::LeftButton);
    const QString pane = w.textEdit_3->toPlainText();
    const QByteArray after = read_file(path);
    QVERIFY(raw->isRunning());
    release->release();
    QVERIFY(raw->wait(10000));

    if (search) {
        // Refused: the search's messages stay and the file is untouched.
        QCOMPARE(after, input);
        QVERIFY(pane.startsWith(QStringLiteral("查找：  apple\n")));
        QVERIFY(pane.contains(QStringLiteral("未转码")));
        // Once the search has ended the button works.
        QTest::mouseClick(w.pushButton_utf8, Qt::LeftButton);
        QCOMPARE(read_file(path), utf8_mark + chinese_text.toUtf8());
        QVERIFY(
            w.textEdit_3->toPlainText().endsWith(QStringLiteral("转码已完成。请开始下一步操作")));
    } else {
        // What the file holds instead, and the pane's lines.
        QVERIFY2(after == utf8_mark + chinese_text.toUtf8(),
                 qPrintable(QStringLiteral("%1 bytes, starting %2; pane: %3")
                                .arg(after.size())
                                .arg(QString::fromLatin1(after.left(8).toHex()))
                                .arg(pane)));
        QVERIFY(pane.startsWith(QStringLiteral("正在将字幕文件转码为utf8格式。")));
    }
}

void TestTranscode::too_large_file_on_the_pane_data()
{
    QTest::addColumn<bool>("window"); // else lexmora-cli, whose stdout is the pane
    QTest::addRow("window") << true;
    QTest::addRow("lexmora-cli") << false;
}

void TestTranscode::too_large_file_on_the_pane()
{
    QFETCH(bool, window);
    const QString huge = QStringLiteral("英语文章语料/huge.ass");
    QVERIFY(write_file(huge, "Dialogue"));
    {
        QFile file(huge);
        QVERIFY(file.resize(qint64(1) << 30)); // sparse
    }
    const QByteArray input = gbk(chinese_text);
    QVERIFY(write_file(QStringLiteral("英语文章语料/later.txt"), input));
    const QStringList expected =
        transcode_start_lines() +
        QStringList{QStringLiteral("文件“%1”超过 256 MB，超出转码能处理的大小，未转码。")
                        .arg(QDir::toNativeSeparators(QStringLiteral("./英语文章语料/huge.ass"))),
                    transcode_done_line()};
    if (window) {
        MainWindow w;
        QTest::mouseClick(w.pushButton_utf8, Qt::LeftButton);
        QCOMPARE(w.textEdit_3->toPlainText(), expected.join(QLatin1Char('\n')));
    } else {
        const CliResult cli = run_cli({QStringLiteral("transcode")});
        QCOMPARE(cli.status, 0);
        QCOMPARE(QString::fromUtf8(cli.out), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    QCOMPARE(QFileInfo(huge).size(), qint64(1) << 30);
    QCOMPARE(read_file(QStringLiteral("英语文章语料/later.txt")),
             utf8_mark + chinese_text.toUtf8());
}

void TestTranscode::cli_transcodes_and_second_run_changes_nothing()
{
    // Both folders, every kind of file the action meets.
    QByteArray crlf = chinese_text.toUtf8();
    crlf.replace("\n", "\r\n");
    // The set mixes files to be rewritten with files to be left alone: an .srt, a marked and an
    // unmarked UTF-8 file and an empty one.
    const struct
    {
        const char *path;
        QByteArray bytes;
    } files[] = {
        {"电影字幕语料/s01/EP01.ass", iconv_from_utf8(crlf, "GBK")},
        {"电影字幕语料/s01/EP01.srt", gbk(chinese_text)},
        {"电影字幕语料/s01/EP02.ass", utf8_mark + chinese_text.toUtf8()},
        {"电影字幕语料/ascii.ssa", "Hello\r\nWorld\r\n"},
        {"英语文章语料/a/b/LESSON.TXT", gbk(chinese_text)},
        {"英语文章语料/empty.txt", QByteArray()},
        {"英语文章语料/utf8.txt", chinese_text.toUtf8()},
    };
    for (const auto &f : files)
        QVERIFY(write_file(QString::fromUtf8(f.path), f.bytes));

    // The same four paragraphs as in the window's pane, here as lines that each end in a line
    // feed.
    const QByteArray pane_lines = "正在将字幕文件转码为utf8格式。\n"
                                  "文件转码在添加新字幕文件的时候运行一次即可。\n"
                                  "不必每次都转码。\n"
                                  "转码已完成。请开始下一步操作\n";
    CliResult first = run_cli({QStringLiteral("transcode")});
    QCOMPARE(first.status, 0);
    QCOMPARE(first.out, pane_lines);
    // Standard error is reserved for missing folders, and both exist in this run.
    QCOMPARE(first.err, QByteArray());

    QCOMPARE(read_file(QStringLiteral("电影字幕语料/s01/EP01.ass")), utf8_mark + crlf);
    QCOMPARE(read_file(QStringLiteral("电影字幕语料/s01/EP01.srt")), gbk(chinese_text));
    QCOMPARE(read_file(QStringLiteral("电影字幕语料/s01/EP02.ass")),
             utf8_mark + chinese_text.toUtf8());
    QCOMPARE(read_file(QStringLiteral("电影字幕语料/ascii.ssa")), utf8_mark + "Hello\r\nWorld\r\n");
    QCOMPARE(read_file(QStringLiteral("英语文章语料/a/b/LESSON.TXT")),
             utf8_mark + chinese_text.toUtf8());
    QCOMPARE(read_file(QStringLiteral("英语文章语料/empty.txt")), QByteArray());
    // Unmarked UTF-8 keeps its bytes, while the ASCII file checked above gained a mark.
    QCOMPARE(read_file(QStringLiteral("英语文章语料/utf8.txt")), chinese_text.toUtf8());

    // Rewrites would show in the contents or the modification times.
    const auto before = snapshot(QStringLiteral("."));
    // The times are compared in milliseconds, so a short pause is needed for a rewrite in the
    // second run to get a different one.
    QTest::qWait(20);
    CliResult second = run_cli({QStringLiteral("transcode")});
    QCOMPARE(second.status, 0);
    QCOMPARE(second.out, pane_lines);
    // Equal snapshots also show that no file was added or removed.
    QVERIFY(snapshot(QStringLiteral(".")) == before);

    // A missing folder: the console line on standard error, the rest as usual.
    QVERIFY(QDir(QStringLiteral("电影字幕语料")).removeRecursively());
    CliResult third = run_cli({QStringLiteral("transcode")});
    // A missing folder does not count as failure: the exit code stays 0 and standard output keeps
    // its four lines.
    QCOMPARE(third.status, 0);
    QCOMPARE(third.out, pane_lines);
    QCOMPARE(third.err, QByteArray("[error] dir: ./电影字幕语料 do not exit\n"));
}

// A full QApplication is needed here because two of the tests create a MainWindow and click in it.
QTEST_MAIN(TestTranscode)
#include "tst_transcode.moc"
