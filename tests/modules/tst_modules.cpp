// Every module loaded on first use (common/module_loader), one row each:
// kept out of the programs, loaded from the running program's own folder the
// first time its work is done, and, when it is missing or unusable, every
// user of it failing with a reason that names the module, the folder and the
// cause (never a crash, an empty result or a partial file), in the functions
// and in lexmora-cli. The row "none" holds work that needs no module.

#include "audio/audio_compilation.h"
#include "audio/ffmpeg_audio.h"
#include "audio/pronunciation_download.h"
#include "audio/voice_client.h"
#include "audio_fixtures.h"
#include "common/http_client.h"
#include "corpus/example_workbook.h"
#include "corpus_fixture.h"
#include "deck/deck_export.h"
#include "deck_fixture.h"
#include "formats/docx_text.h"
#include "formats/html_text.h"
#include "formats/pdf_text.h"
#include "formats/word_column.h"
#include "formats/xlsxwriter_loader.h"
#include "formats/zip_entry.h"
#include "loopback_http_server.h"
#include "netsearch/resource_search.h"
#include "netsearch/search_reply.h"
#include "profile/profile_workbook.h"
#include "profile/vocabulary_profile.h"
#include "stats/document_reader.h"
#include "unusable_module.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>

using unusable_module::own_mappings;

namespace {

// ------------------------------------------------------------- fixtures

constexpr int long_pdf_pages = 400;
constexpr int xlsx_rows = 800;
constexpr int xls_rows = 700;
constexpr int hit_count = 600;
constexpr int next_rows = 3000;
constexpr int page_paragraphs = 500;

// Input files made once, by writers we did not write, in a folder that the
// child processes of loaded_on_first_use are given.
class Fixtures
{
public:
    bool make(const QString &folder)
    {
        m_folder = folder;
        const auto python = [](const QStringList &args) {
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QStringLiteral("/usr/bin/python3"), args);
            return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                   p.exitCode() == 0;
        };
        // pages.pdf and many.docx (300 paragraphs from python-docx, its text beside it).
        return fixtures::make_tone_mp3(440, 22050, 1, 0.5, path("tone.mp3")) &&
               python({QStringLiteral(LEXMORA_SOURCE_DIR
                                      "/tests/fixtures/documents/make_documents.py"),
                       folder}) &&
               python({QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/make_long_pdf.py"),
                       path("long.pdf"), QString::number(long_pdf_pages)}) &&
               // words.xlsx from openpyxl: hundreds of rows, shared strings.
               python({QStringLiteral("-c"),
                       QStringLiteral(
                           "import sys, openpyxl\n"
                           "wb = openpyxl.Workbook()\n"
                           "for i in range(int(sys.argv[2])):\n"
                           "    wb.active.cell(row=i + 1, column=1, value='word%d' % (i % 97))\n"
                           "    wb.active.cell(row=i + 1, column=2, value=i)\n"
                           "wb.save(sys.argv[1])\n"),
                       path("words.xlsx"), QString::number(xlsx_rows)}) &&
               // words.xls from xlwt: hundreds of text cells (Chinese among
               // them) and a number column beside them; other.xls a short
               // list for comparing; formulas.xls from the word-column fixtures.
               python({QStringLiteral("-c"),
                       QStringLiteral(
                           "import sys, xlwt\n"
                           "sys.path.insert(0, sys.argv[3])\n"
                           "import make_workbooks\n"
                           "make_workbooks.write_xls_formulas(sys.argv[1] + '/formulas.xls')\n"
                           "def save(path, words):\n"
                           "    wb = xlwt.Workbook(encoding='utf-8')\n"
                           "    ws = wb.add_sheet('words')\n"
                           "    for row, word in enumerate(words):\n"
                           "        ws.write(row, 0, word)\n"
                           "        ws.write(row, 1, row)\n"
                           "    wb.save(path)\n"
                           "n = int(sys.argv[2])\n"
                           "save(sys.argv[1] + '/words.xls',\n"
                           "     ['词%d' % i if i % 50 == 0 else 'word%d' % i for i in range(n)])\n"
                           "save(sys.argv[1] + '/other.xls', ['word1', 'word2', 'extra'])\n"),
                       folder, QString::number(xls_rows),
                       QStringLiteral(LEXMORA_SOURCE_DIR "/tests/fixtures/workbooks")}) &&
               StatsWorkspace::write_file(path("one.txt"), "Apple\n") &&
               StatsWorkspace::write_file(path("page.html"), page_html());
    }
    void use(const QString &folder) { m_folder = folder; }
    QString folder() const { return m_folder; }
    QString path(const char *name) const
    {
        return m_folder + QLatin1Char('/') + QLatin1String(name);
    }

    // A saved page whose paragraphs have no end tags, as pages often do:
    // only an HTML parser reads it.
    static QByteArray page_html()
    {
        QByteArray page = "<html><head><title>Page</title></head><body>";
        for (int i = 0; i < page_paragraphs; ++i)
            page += "<p>paragraph " + QByteArray::number(i) + " &amp; more";
        return page;
    }
    static QString page_text()
    {
        QString text;
        for (int i = 0; i < page_paragraphs; ++i)
            text += QStringLiteral("paragraph %1 & more\n").arg(i);
        return text;
    }

    // Column A of words.xlsx and of words.xls.
    static QStringList xlsx_words()
    {
        QStringList words;
        for (int i = 0; i < xlsx_rows; ++i)
            words << QStringLiteral("word%1").arg(i % 97);
        return words;
    }
    static QStringList xls_words()
    {
        QStringList words;
        for (int i = 0; i < xls_rows; ++i)
            words << (i % 50 == 0 ? QStringLiteral("词%1") : QStringLiteral("word%1")).arg(i);
        return words;
    }

private:
    QString m_folder;
};

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList texts(const QVector<WordCell> &cells)
{
    QStringList out;
    for (const WordCell &cell : cells)
        out << cell.text;
    return out;
}

// The cells as "kind letter:text", as in tst_word_column.
QStringList describe(const QVector<WordCell> &cells)
{
    QStringList out;
    for (const WordCell &cell : cells) {
        const char *kind = "?";
        switch (cell.kind) {
        case WordCell::Kind::Text:
            kind = "T";
            break;
        case WordCell::Kind::Empty:
            kind = "E";
            break;
        case WordCell::Kind::Number:
            kind = "N";
            break;
        case WordCell::Kind::Date:
            kind = "D";
            break;
        case WordCell::Kind::Boolean:
            kind = "B";
            break;
        case WordCell::Kind::Error:
            kind = "X";
            break;
        }
        out.append(QLatin1String(kind) + QLatin1Char(':') + cell.text);
    }
    return out;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A fresh working folder for the length of a scope.
class WorkFolder
{
public:
    WorkFolder() : m_previous(QDir::currentPath()) { QDir::setCurrent(m_dir.path()); }
    ~WorkFolder() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Checks a reason a user of the module gave.
using Check = std::function<void(const QString &reason)>;

// A job of lexmora-cli that needs the module, run in a fresh folder by a
// copy of the program whose folder has no module, then by the program in
// the build folder.
// Another job of lexmora-cli that needs the module and gives the same reason.
struct OtherJob
{
    QStringList args;
    const char *input = nullptr; // the file the reason names beside the module
};

struct CliJob
{
    QStringList args;               // empty: no job needs this module alone
    QVector<OtherJob> also_refused; // more jobs that give the same reason
    const char *input = nullptr;    // the file the reason names beside the module
    QStringList written;            // name filters of what the job writes
    int requests = 0;               // what the job sends to the search server
    // Puts the job's input into `work`; a lemma map, where the job needs
    // one, into the resource folder `resources`.
    void (*prepare)(const Fixtures &, const QString &work, const QString &resources) = nullptr;
    // Checks the run of the program in the build folder.
    void (*done)(const Fixtures &, const unusable_module::Run &, const QString &work) = nullptr;
};

struct ModuleRow
{
    explicit ModuleRow(const char *row_name) : name(row_name) {}
    ModuleRow(const char *row_name, QString (*module_file_name)(), bool (*load_module)(QString *),
              void (*set_module_folder)(const QString &), const char *reason_label)
        : name(row_name), file_name(module_file_name), load(load_module),
          set_folder(set_module_folder), label(reason_label)
    {
    }

    const char *name;
    // The functions its library gives (common/module_loader.h); null in "none".
    QString (*file_name)() = nullptr;
    bool (*load)(QString *error) = nullptr;
    void (*set_folder)(const QString &folder) = nullptr;
    const char *label = nullptr; // how the reason names it
    // What the module alone brings: no program needs them at start.
    QByteArrayList libraries;
    // Of those, what this suite sees arrive with the module.
    QByteArrayList arrive;
    // What comes neither at start nor with the module.
    QByteArrayList never;
    void (*not_yet)(const Fixtures &) = nullptr; // work that does not load it
    // Its work, done right: the first use, which loads it, and the use
    // after a refusal, which must load it again.
    void (*use)(const Fixtures &) = nullptr;
    // Every user of it when it cannot be loaded.
    void (*refused)(const Fixtures &, const Check &) = nullptr;
    CliJob cli;
};

#define MODULE_FUNCTIONS(ns) ns::module_file_name, ns::load_module, ns::set_module_folder_for_tests

void copy_fixture(const Fixtures &f, const char *name, const QString &work)
{
    QVERIFY(QFile::copy(f.path(name), work + QLatin1Char('/') + QLatin1String(name)));
}

// ------------------------------------------------------------- FFmpeg

// A decode, and a compilation of one file in a fresh working folder.
void ffmpeg_use(const Fixtures &f)
{
    AudioDecoder decoder;
    QString error;
    QVERIFY2(decoder.open(f.path("tone.mp3"), &error), qPrintable(error));
    QCOMPARE(decoder.format().sample_rate, 22050);
    QCOMPARE(decoder.format().channels, 1);

    WorkFolder work;
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QVERIFY(QFile::copy(f.path("tone.mp3"), QStringLiteral("mp3/00001_tone.mp3")));
    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 0, 1);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    QVERIFY(QFile::exists(outcome.file_name));
}

void ffmpeg_refused(const Fixtures &f, const Check &check)
{
    AudioDecoder decoder;
    QString error;
    QVERIFY(!decoder.open(f.path("tone.mp3"), &error));
    check(error);
    QCOMPARE(decoder.format().sample_rate, 0);
    error.clear();
    QVERIFY(!decoder.decode({22050, 1, 2}, 1, {}, &error));
    QVERIFY(!error.isEmpty());

    Mp3Encoder encoder;
    QBuffer out;
    QVERIFY(out.open(QIODevice::ReadWrite));
    error.clear();
    QVERIFY(!encoder.open(&out, {22050, 1, 2}, &error));
    check(error);
    QCOMPARE(encoder.sample_format(), -1);
    error.clear();
    QVERIFY(!encoder.finish(&error));
    QVERIFY(!error.isEmpty());

    // The compilation reports the module, not the first file, and writes nothing.
    WorkFolder work;
    QVERIFY(QDir().mkpath(QStringLiteral("mp3")));
    QVERIFY(QFile::copy(f.path("tone.mp3"), QStringLiteral("mp3/00001_tone.mp3")));
    const CompileOutcome outcome = output_mp3(QStringLiteral("mp3"), 0, 1);
    QVERIFY(!outcome.ok);
    check(outcome.message);
    QCOMPARE(QDir().entryList(QDir::Files), QStringList());
}

ModuleRow ffmpeg_row()
{
    ModuleRow row("ffmpeg", MODULE_FUNCTIONS(ffmpeg_audio), "无法加载音频模块“");
    row.libraries = {"libavformat", "libavcodec", "libswresample", "libavutil"};
    row.arrive = row.libraries;
    row.use = ffmpeg_use;
    row.refused = ffmpeg_refused;
    row.cli.args =
        QStringList{QStringLiteral("compile"), QStringLiteral("--pause"), QStringLiteral("0")};
    row.cli.written = QStringList{QStringLiteral("合成单词*")};
    row.cli.prepare = [](const Fixtures &f, const QString &work, const QString &) {
        QVERIFY(QDir(work).mkpath(QStringLiteral("mp3")));
        QVERIFY(QFile::copy(f.path("tone.mp3"), work + QStringLiteral("/mp3/00001_tone.mp3")));
    };
    row.cli.done = [](const Fixtures &, const unusable_module::Run &, const QString &work) {
        QCOMPARE(QDir(work).entryList({QStringLiteral("合成单词*")}, QDir::Files).size(), 1);
    };
    return row;
}

// ------------------------------------------------------------- PDF

// A document of hundreds of pages comes back whole and in page order.
void pdf_use(const Fixtures &f)
{
    const DocumentText document = read_document(f.path("long.pdf"));
    QCOMPARE(document.refused, QString());
    const QStringList words =
        document.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QCOMPARE(words.size(), long_pdf_pages * (4 + 39 * 11));
    QCOMPARE(document.text.count(QLatin1Char('\f')), long_pdf_pages);
    const QRegularExpression marker(QStringLiteral("^page\\d+$"));
    int next_page = 1;
    for (const QString &word : words) {
        if (marker.match(word).hasMatch())
            QCOMPARE(word, QStringLiteral("page%1").arg(next_page++));
    }
    QCOMPARE(next_page, long_pdf_pages + 1);

    const QString pdf = f.path("pages.pdf");
    const DocumentText read = read_document(pdf);
    QCOMPARE(read.refused, QString());
    QVERIFY2(read.text.contains(QLatin1String("\f")), qPrintable(read.text));
    QCOMPARE(pdf_text::read_text(pdf), std::optional<QString>(read.text));
}

void pdf_refused(const Fixtures &f, const Check &check)
{
    const QString pdf = f.path("pages.pdf");
    QCOMPARE(pdf_text::read_text_from_data(file_bytes(pdf)), std::nullopt);
    QCOMPARE(pdf_text::read_text(pdf), std::nullopt);

    // The count is told why the document gave no words.
    const DocumentText refused = read_document(pdf);
    QCOMPARE(refused.text, QString());
    check(refused.refused);
    QVERIFY2(refused.refused.contains(QDir::toNativeSeparators(pdf)), qPrintable(refused.refused));
}

// `text` of the file fails with the reason, and so does `count`.
ModuleRow pdf_row()
{
    ModuleRow row("pdf", MODULE_FUNCTIONS(pdf_text), "无法加载 PDF 模块“");
    row.libraries = {"libpoppler"};
    row.arrive = row.libraries;
    row.use = pdf_use;
    row.refused = pdf_refused;
    row.cli.args = QStringList{QStringLiteral("text"), QStringLiteral("pages.pdf")};
    row.cli.also_refused = {
        {QStringList{QStringLiteral("count"), QStringLiteral("pages.pdf")}, "pages.pdf"}};
    row.cli.input = "pages.pdf";
    row.cli.prepare = [](const Fixtures &f, const QString &work, const QString &) {
        copy_fixture(f, "pages.pdf", work);
    };
    row.cli.done = [](const Fixtures &f, const unusable_module::Run &r, const QString &) {
        QCOMPARE(r.out, read_file(f.path("pages.pdf")).toUtf8());
        QVERIFY(r.out.size() > 20);
    };
    return row;
}

// ------------------------------------------------------------- zip

const QVector<search_word::ExampleRecord> example_records{
    {QStringLiteral("go"), QStringLiteral("I go home"), QStringLiteral("./英语文章语料/a.txt"),
     QStringLiteral("go")}};

// What reads archives and what writes them: documents, word lists, the
// example workbooks and the study deck's package.
void zip_use(const Fixtures &f)
{
    const DocumentText document = read_document(f.path("many.docx"));
    QCOMPARE(document.refused, QString());
    QCOMPARE(document.text.toUtf8(), file_bytes(f.path("many.docx.expected")));

    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(f.path("words.xlsx"), &cells, &error), qPrintable(error));
    QCOMPARE(texts(cells), Fixtures::xlsx_words());

    StatsWorkspace ws;
    QString written;
    QVERIFY2(search_word::output_excel_article(
                 example_records, [](const QString &) {}, &written, &error),
             qPrintable(error));
    QCOMPARE(corpus_fixture::dump_xlsx(written).value("cells").toObject().size(), 3);

    QVERIFY(deck_fixture::write(ws));
    deck::ExportResult result;
    QVERIFY2(deck::export_deck(QString::fromUtf8(deck_fixture::kText), deck::DeckOptions(),
                               deck::ExportCallbacks(), &result, &error),
             qPrintable(error));
    QCOMPARE(deck_fixture::export_leftovers().size(), 2);
}

void zip_refused(const Fixtures &f, const Check &check)
{
    // A document: the count is told why it gave no words.
    const QString docx = f.path("many.docx");
    QCOMPARE(docx_text::read_paragraphs(docx), std::nullopt);
    QCOMPARE(docx_text::read_paragraphs_from_data(file_bytes(docx)), std::nullopt);
    const DocumentText refused = read_document(docx);
    QCOMPARE(refused.text, QString());
    check(refused.refused);
    QVERIFY2(refused.refused.contains(QDir::toNativeSeparators(docx)), qPrintable(refused.refused));

    // A word list: refused with the reason, not read as an empty column.
    const QString xlsx = f.path("words.xlsx");
    QVector<WordCell> cells{WordCell{}};
    QString error;
    QVERIFY(!read_word_column(xlsx, &cells, &error));
    QVERIFY(cells.isEmpty());
    check(error);
    QVERIFY2(error.contains(xlsx), qPrintable(error));
    zip_entry::DataOpen opened = zip_entry::DataOpen::Ok;
    QVERIFY(!zip_entry::open_data(file_bytes(xlsx), &opened));
    QCOMPARE(opened, zip_entry::DataOpen::NoModule);
    QVERIFY(!word_column::read_xlsx_data(file_bytes(xlsx), &cells, &error));
    check(error);

    // The example workbook: the failure the job reports, and no file.
    StatsWorkspace ws;
    QString path;
    error.clear();
    QVERIFY(!search_word::output_excel_article(
        example_records, [](const QString &) {}, &path, &error));
    QVERIFY2(error.startsWith(QStringLiteral("例句工作簿保存失败：")), qPrintable(error));
    check(error);
    QVERIFY(path.isEmpty());
    QCOMPARE(entries(ws.work()), QStringList());

    // The study deck: refused, and nothing of the export left.
    QVERIFY(deck_fixture::write(ws));
    deck::ExportResult result;
    error.clear();
    QVERIFY(!deck::export_deck(QString::fromUtf8(deck_fixture::kText), deck::DeckOptions(),
                               deck::ExportCallbacks(), &result, &error));
    check(error);
    QCOMPARE(deck_fixture::export_leftovers(), QStringList());
}

ModuleRow zip_row()
{
    ModuleRow row("zip", MODULE_FUNCTIONS(zip_entry), "无法加载 zip 模块“");
    row.libraries = {"libzip", "libcrypto"};
    row.arrive = row.libraries;
    // The example workbooks are written without libxlsxwriter.
    row.never = {"libfreexl", "libxlsxwriter"};
    row.use = zip_use;
    row.refused = zip_refused;
    row.cli.args = QStringList{QStringLiteral("text"), QStringLiteral("many.docx")};
    row.cli.also_refused = {
        {QStringList{QStringLiteral("count"), QStringLiteral("many.docx")}, "many.docx"},
        {QStringList{QStringLiteral("examples"), QStringLiteral("--articles")}},
        {QStringList{QStringLiteral("deck"), QStringLiteral("text.txt")}}};
    row.cli.input = "many.docx";
    row.cli.written = QStringList{QStringLiteral("*.xls"), QStringLiteral(".lexmora-*"),
                                  QStringLiteral("单词卡片*"), QStringLiteral("*.part")};
    row.cli.prepare = [](const Fixtures &f, const QString &work, const QString &) {
        copy_fixture(f, "many.docx", work);
        QVERIFY(StatsWorkspace::write_file(work + QStringLiteral("/words.txt"), "went"));
        QVERIFY(QDir(work).mkdir(QStringLiteral("英语文章语料")));
        QVERIFY(StatsWorkspace::write_file(work + QStringLiteral("/英语文章语料/a.txt"),
                                           "I go home. We go.\n"));
        QVERIFY(
            StatsWorkspace::write_file(work + QStringLiteral("/text.txt"), deck_fixture::kText));
    };
    row.cli.done = [](const Fixtures &f, const unusable_module::Run &r, const QString &) {
        QCOMPARE(r.out, read_file(f.path("many.docx")).toUtf8());
        QVERIFY(r.out.size() > 20000);
    };
    return row;
}

// ------------------------------------------------------------- libxlsxwriter

// A profile whose learn-next list is real size and whose every sheet uses
// each format the writer sets up (bold, percent, wrapped text, the chart).
profile::VocabularyProfile sample_profile()
{
    using namespace profile;
    VocabularyProfile p;
    p.running_words = 100000;
    p.distinct_lemmas = 5000;
    p.known_running = 40000;
    p.known_lemmas = 1000;
    int cumulative = 0;
    for (int b = 0; b <= kBandCount; ++b) {
        cumulative += 100000 / (kBandCount + 1);
        p.bands.append(BandRow{band_label(b), 100000 / (kBandCount + 1), cumulative, 200});
    }
    for (int l = 0; l < kLevelCount; ++l)
        p.levels.append(LevelRow{level_name(l), 1000, 1000 * (l + 1)});
    for (int i = 0; i < next_rows; ++i)
        p.next.append(NextRow{QStringLiteral("w%1").arg(i), 10, 40000 + 10 * (i + 1),
                              QStringLiteral("n. 词%1\nv. 行%1").arg(i)});
    return p;
}

// What an independent reader sees of the formats: per sheet, the cell
// styles of a few cells, the column widths, and the chart's XML.
QJsonObject read_formats(const QString &path)
{
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import json, sys, zipfile, openpyxl\n"
                        "wb = openpyxl.load_workbook(sys.argv[1])\n"
                        "a, b = wb.worksheets\n"
                        "def style(c): return [c.value, c.font.b, c.number_format, "
                        "bool(c.alignment.wrap_text)]\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "out = {'header': style(a['A1']), 'share': style(a['C3']),\n"
                        "       'band_header': style(a['A6']), 'meaning': style(b['D2']),\n"
                        "       'last_next': [c.value for c in b[b.max_row]],\n"
                        "       'widths': [round(a.column_dimensions['A'].width), "
                        "round(b.column_dimensions['D'].width)],\n"
                        "       'chart': z.read([n for n in z.namelist() if "
                        "n.startswith('xl/charts/')][0]).decode()}\n"
                        "print(json.dumps(out))\n"),
         path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("openpyxl failed: %s", python.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Every call the writer makes goes through the module's table, so every
// format it asks for must be in the file an independent reader opens.
void xlsxwriter_use(const Fixtures &)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile.xlsx"));
    QString error;
    QVERIFY2(profile::write_profile_workbook(sample_profile(), path, &error), qPrintable(error));
    const QJsonObject book = read_formats(path);
    QCOMPARE(book.value("header").toArray(),
             (QJsonArray{QStringLiteral("总词数"), true, QStringLiteral("General"), false}));
    QCOMPARE(book.value("share").toArray(),
             (QJsonArray{40.0, false, QStringLiteral("0.00"), false}));
    QCOMPARE(book.value("band_header").toArray().at(1), QJsonValue(true));
    QCOMPARE(book.value("meaning").toArray(), (QJsonArray{QStringLiteral("n. 词0\nv. 行0"), false,
                                                          QStringLiteral("General"), true}));
    QCOMPARE(book.value("last_next").toArray(),
             (QJsonArray{next_rows, QStringLiteral("w%1").arg(next_rows - 1), 10,
                         QStringLiteral("n. 词%1\nv. 行%1").arg(next_rows - 1), 70.0}));
    QCOMPARE(book.value("widths").toArray(), (QJsonArray{15, 41}));
    const QString chart = book.value("chart").toString();
    QCOMPARE(chart.count(QStringLiteral("<c:ser>")), 3);
    QCOMPARE(chart.count(QStringLiteral("<a:prstDash val=\"dash\"/>")), 2);
    for (const char *part : {"<c:max val=\"100\"/>", "<c:min val=\"0\"/>", "累计覆盖率", "频率段"})
        QVERIFY2(chart.contains(QString::fromUtf8(part)), part);
}

void xlsxwriter_refused(const Fixtures &, const Check &check)
{
    // The profile workbook: the failure, no file, and an older file of that name stays.
    StatsWorkspace ws;
    QString error;
    const QString target = QDir(ws.work()).filePath(QStringLiteral("profile.xlsx"));
    QVERIFY(StatsWorkspace::write_file(target, "older"));
    QVERIFY(!profile::write_profile_workbook(sample_profile(), target, &error));
    check(error);
    QCOMPARE(entries(ws.work()), QStringList{QStringLiteral("profile.xlsx")});
    QCOMPARE(StatsWorkspace::read_bytes(target), QByteArray("older"));
}

// The profile fails with the reason and leaves no workbook.
ModuleRow xlsxwriter_row()
{
    ModuleRow row("xlsxwriter", MODULE_FUNCTIONS(xlsxwriter_loader), "无法加载 xlsx 模块“");
    row.libraries = {"libxlsxwriter"};
    row.arrive = row.libraries;
    row.never = {"libzip"};
    row.use = xlsxwriter_use;
    row.refused = xlsxwriter_refused;
    row.cli.args = QStringList{QStringLiteral("profile"), QStringLiteral("one.txt")};
    row.cli.written = QStringList{QStringLiteral("词汇分布*"), QStringLiteral("profile-*")};
    row.cli.prepare = [](const Fixtures &f, const QString &work, const QString &) {
        copy_fixture(f, "one.txt", work);
    };
    row.cli.done = [](const Fixtures &, const unusable_module::Run &r, const QString &work) {
        QVERIFY2(r.out.startsWith("summary\t1\t1\n"), r.out.constData());
        QCOMPARE(QDir(work).entryList({QStringLiteral("词汇分布*.xlsx")}, QDir::Files).size(), 1);
    };
    return row;
}

// ------------------------------------------------------------- HTML

// A reply of many hits whose titles carry markup, references and comments.
QByteArray big_reply()
{
    QJsonArray hits;
    for (int i = 0; i < hit_count; ++i)
        hits.append(QJsonObject{
            {QStringLiteral("title"),
             QStringLiteral("<em>word%1</em> 第%1集 &amp; <!-- no --><b>more</b>").arg(i)},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/f/%1").arg(i)}});
    const QJsonObject data{{QStringLiteral("result"), hits}};
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson();
}

QStringList big_reply_lines()
{
    QStringList lines;
    for (int i = 0; i < hit_count; ++i)
        lines << netsearch::result_line(QStringLiteral("word%1 第%1集 & more").arg(i),
                                        QStringLiteral("http://127.0.0.1/f/%1").arg(i));
    return lines;
}

// The one HTML module serves web pages and EPUB chapters as documents and
// the titles of search replies.

// Well-formed XHTML (an EPUB chapter) is read by XML alone, and a reply
// without hits needs no parser.
void html_text_not_yet(const Fixtures &)
{
    QCOMPARE(html_text::read_xhtml("<html><body><p>one</p><p>two</p></body></html>"),
             std::optional<QStringList>(QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    const netsearch::ReplyLines none = netsearch::parse_search_reply(R"({"data":{"result":[]}})");
    QCOMPARE(none.failure, QString());
    QCOMPARE(none.hits, 0);
}

void html_text_use(const Fixtures &f)
{
    const DocumentText document = read_document(f.path("page.html"));
    QCOMPARE(document.refused, QString());
    QCOMPARE(document.text, Fixtures::page_text());

    const netsearch::ReplyLines reply = netsearch::parse_search_reply(big_reply());
    QCOMPARE(reply.failure, QString());
    QCOMPARE(reply.hits, hit_count);
    QCOMPARE(reply.lines, big_reply_lines());
}

// A page is refused with the reason, never read as an empty text; the
// results pane shows one failure line, not hundreds of empty titles.
void html_text_refused(const Fixtures &f, const Check &check)
{
    html_text::Failure failure = html_text::Failure::None;
    QCOMPARE(html_text::read_html(file_bytes(f.path("page.html")), &failure), std::nullopt);
    QCOMPARE(failure, html_text::Failure::NoModule);
    const QString page = f.path("page.html");
    const DocumentText refused = read_document(page);
    QCOMPARE(refused.text, QString());
    check(refused.refused);
    QVERIFY2(refused.refused.contains(QDir::toNativeSeparators(page)), qPrintable(refused.refused));

    QCOMPARE(html_text::fragment_text(QStringLiteral("<em>a</em>"), &failure), std::nullopt);
    QCOMPARE(failure, html_text::Failure::NoModule);
    const netsearch::ReplyLines failed = netsearch::parse_search_reply(big_reply());
    QVERIFY2(failed.failure.startsWith(QStringLiteral("搜索失败：")), qPrintable(failed.failure));
    check(failed.failure);
    QCOMPARE(failed.lines, QStringList());
}

ModuleRow html_text_row()
{
    ModuleRow row("html_text", MODULE_FUNCTIONS(html_text), "无法加载 HTML 模块“");
    row.libraries = {"libgumbo"};
    row.arrive = row.libraries;
    row.not_yet = html_text_not_yet;
    row.use = html_text_use;
    row.refused = html_text_refused;
    row.cli.args = QStringList{QStringLiteral("text"), QStringLiteral("page.html")};
    row.cli.also_refused = {
        {QStringList{QStringLiteral("count"), QStringLiteral("page.html")}, "page.html"}};
    row.cli.input = "page.html";
    row.cli.prepare = [](const Fixtures &f, const QString &work, const QString &) {
        copy_fixture(f, "page.html", work);
    };
    row.cli.done = [](const Fixtures &, const unusable_module::Run &r, const QString &) {
        QCOMPARE(QString::fromUtf8(r.out), Fixtures::page_text());
    };
    return row;
}

// ------------------------------------------------------------- network

const QByteArray search_reply = "{\"data\":{\"result\":[{\"title\":\"<em>英语教程</"
                                "em>.pdf\",\"url\":\"https://pan.example/s/1\"}]}}";
const QString search_line =
    QStringLiteral("文件：英语教程.pdf    下载链接:     https://pan.example/s/1");
const QString search_app_key = QStringLiteral("AppKey12Abcd");
const QString search_open_id = QStringLiteral("OpenId16AbcdEfgh");

netsearch::SearchSettings settings_for(const QString &address)
{
    return {address, search_app_key, search_open_id};
}

// Refused before anything is sent: the module is not needed yet.
void network_not_yet(const Fixtures &)
{
    const netsearch::SearchOutcome unset =
        netsearch::search_resources(settings_for(QString()), QStringLiteral("英语"));
    QVERIFY(!unset.failure.isEmpty());
}

void network_use(const Fixtures &)
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(search_reply);
    const netsearch::SearchOutcome outcome =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.lines, QStringList{search_line});
    QCOMPARE(server.requests.size(), 1);
}

// Both network features fail with the reason: nothing sent, nothing lost.
void network_refused(const Fixtures &, const Check &check)
{
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(search_reply);
    const netsearch::SearchOutcome search =
        netsearch::search_resources(settings_for(server.address()), QStringLiteral("英语"));
    QVERIFY(search.lines.isEmpty());
    QVERIFY2(search.failure.startsWith(QStringLiteral("搜索失败：")), qPrintable(search.failure));
    check(search.failure);

    // The pronunciation request fails with the same reason and stores nothing.
    WorkFolder work;
    VoiceClient client(server.address(), work.path(), VoiceLimits{2000});
    const VoiceReply voice = client.get_mp3(0, QStringLiteral("apple"));
    QVERIFY(!voice.stored);
    QCOMPARE(voice.status, QString());
    check(voice.failure);
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());

    // The download stops before the pronunciation folder is archived: the
    // files downloaded earlier stay where they are.
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("mp3/0apple.mp3"), "ID3"));
    qputenv("LEXMORA_VOICE_URL", server.address().toUtf8());
    QStringList messages;
    DownloadCallbacks callbacks;
    callbacks.message = [&](const QString &text) { messages.append(text); };
    const bool downloaded = run_download(QStringLiteral("words.xls"), 0, callbacks, 2000);
    qunsetenv("LEXMORA_VOICE_URL");
    QVERIFY(!downloaded);
    QCOMPARE(messages.size(), 1);
    check(messages.first());
    QCOMPARE(QDir().entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("mp3")});
    QVERIFY(QFile::exists(QStringLiteral("mp3/0apple.mp3")));
    QCOMPARE(server.requests.size(), 0);
}

ModuleRow network_row()
{
    ModuleRow row("network", MODULE_FUNCTIONS(http_client), "无法加载网络模块“");
    row.libraries = {"libQt5Network", "libgssapi_krb5", "libkrb5"};
    // None to see arrive: this suite links Qt Network itself, for its server.
    row.not_yet = network_not_yet;
    row.use = network_use;
    row.refused = network_refused;
    row.cli.args = QStringList{QStringLiteral("search"), QStringLiteral("英语")};
    row.cli.requests = 1;
    row.cli.done = [](const Fixtures &, const unusable_module::Run &r, const QString &) {
        QCOMPARE(QString::fromUtf8(r.out).trimmed(), search_line);
    };
    return row;
}

// ------------------------------------------------------------- no module

// .xls word columns are read by our own code alone: text cells and formula
// results (which need the sheet's own records) both read.
void none_use(const Fixtures &f)
{
    QVector<WordCell> cells;
    QString error;
    QVERIFY2(read_word_column(f.path("words.xls"), &cells, &error), qPrintable(error));
    for (const WordCell &cell : cells)
        QCOMPARE(cell.kind, WordCell::Kind::Text);
    QCOMPARE(texts(cells), Fixtures::xls_words());
    QVERIFY2(read_word_column(f.path("formulas.xls"), &cells, &error), qPrintable(error));
    QCOMPARE(describe(cells),
             (QStringList{QStringLiteral("T:word"), QStringLiteral("N:2"), QStringLiteral("B:TRUE"),
                          QStringLiteral("X:#N/A"), QStringLiteral("T:")}));
}

// .xls lists: no program links or loads a library for them (FreeXL, libgsf
// and GLib's object libraries are test-only references).
ModuleRow none_row()
{
    ModuleRow row("none");
    row.never = {"libfreexl", "libgsf", "libgobject",  "libgio",
                 "libxml2",   "libzip", "lexmora_ole", "lexmora_freexl"};
    row.use = none_use;
    return row;
}

// ------------------------------------------------------------- the table

const QVector<ModuleRow> &modules()
{
    static const QVector<ModuleRow> rows{ffmpeg_row(),     pdf_row(),       zip_row(),
                                         xlsxwriter_row(), html_text_row(), network_row(),
                                         none_row()};
    return rows;
}

void add_module_column()
{
    QTest::addColumn<int>("row");
}

const ModuleRow &fetch_row()
{
    QFETCH(int, row);
    return modules().at(row);
}

// Set in the child processes of loaded_on_first_use: the fixtures' folder.
const char *const fixtures_variable = "LEXMORA_MODULES_FIXTURES";

} // namespace

class TestModules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void loaded_on_first_use_data();
    void loaded_on_first_use();
    void programs_do_not_link_data();
    void programs_do_not_link();
    void unusable_module_is_refused_data();
    void unusable_module_is_refused();
    void cli_reports_a_missing_module_data();
    void cli_reports_a_missing_module();
    void cli_without_modules_runs_other_jobs_data();
    void cli_without_modules_runs_other_jobs();

private:
    QTemporaryDir m_folder;
    Fixtures m_fixtures;
    bool m_child = false;
};

void TestModules::initTestCase()
{
    const QString given = qEnvironmentVariable(fixtures_variable);
    m_child = !given.isEmpty();
    if (m_child) {
        m_fixtures.use(given);
        return;
    }
    QVERIFY(m_folder.isValid());
    QVERIFY(m_fixtures.make(m_folder.path()));
}

void TestModules::cleanup()
{
    for (const ModuleRow &m : modules()) {
        if (m.set_folder)
            m.set_folder(QString());
    }
}

void TestModules::loaded_on_first_use_data()
{
    add_module_column();
    for (int i = 0; i < modules().size(); ++i)
        QTest::addRow("%s", modules().at(i).name) << i;
}

// Each row runs in a process of its own, which links the libraries as the
// programs do: what another row's module brought (libcrypto comes with
// FFmpeg and libxlsxwriter too) would hide what this one brings.
void TestModules::loaded_on_first_use()
{
    const ModuleRow &m = fetch_row();
    if (!m_child) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(fixtures_variable), m_fixtures.folder());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString function = QStringLiteral("loaded_on_first_use:") + QLatin1String(m.name);
        // The report into a file: on Windows QtTest sends a report meant for
        // standard output to the debugger when the process has no console,
        // as a child of a test run without one has not.
        const QString report =
            m_folder.filePath(QStringLiteral("report-%1.txt").arg(QLatin1String(m.name)));
        child.start(QCoreApplication::applicationFilePath(),
                    {function, QStringLiteral("-o"), report + QStringLiteral(",txt")});
        QVERIFY(child.waitForFinished(300000));
        QFile report_file(report);
        const QByteArray output =
            child.readAll() + (report_file.open(QIODevice::ReadOnly) ? report_file.readAll()
                                                                     : QByteArray("no report"));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 output.constData());
        QVERIFY2(
            output.contains("PASS   : TestModules::" + function.toUtf8().replace(':', '(') + ')'),
            output.constData());
        return;
    }

    const QByteArray module_name = m.file_name ? m.file_name().toUtf8() : QByteArray();
    QVERIFY(m.file_name == nullptr || module_name.startsWith("lexmora_" + QByteArray(m.name)));
#ifdef Q_OS_LINUX
    // The process's own mappings tell what is loaded: a Linux view.
    const auto absent = [&](const QByteArray &mapped) {
        QVERIFY(module_name.isEmpty() || !mapped.contains(module_name));
        for (const QByteArray &library : m.arrive + m.never)
            QVERIFY2(!mapped.contains(library), library.constData());
    };
    const QByteArray before = own_mappings();
    QVERIFY(before.contains("libQt5Core"));
    absent(before);
#endif
    if (m.not_yet) {
        m.not_yet(m_fixtures);
#ifdef Q_OS_LINUX
        absent(own_mappings());
#endif
    }

    m.use(m_fixtures);

#ifdef Q_OS_LINUX
    const QByteArray after = own_mappings();
    if (!module_name.isEmpty())
        QVERIFY(after.contains(QByteArray(LEXMORA_BIN_DIR "/") + module_name));
    for (const QByteArray &library : m.arrive)
        QVERIFY2(after.contains(library), library.constData());
    for (const QByteArray &library : m.never)
        QVERIFY2(!after.contains(library), library.constData());
#endif
}

void TestModules::programs_do_not_link_data()
{
    add_module_column();
    QTest::addColumn<QString>("program");
    for (int i = 0; i < modules().size(); ++i) {
        for (const char *program : {"lexmora-cli", "lexmora"})
            QTest::addRow("%s: %s", modules().at(i).name, program)
                << i << QStringLiteral(LEXMORA_BIN_DIR "/") + QLatin1String(program);
    }
}

// The dynamic loader's list of what each program needs at start (what ldd shows).
void TestModules::programs_do_not_link()
{
    const ModuleRow &m = fetch_row();
    QFETCH(QString, program);
    const QByteArray needed = unusable_module::needed_at_start(program);
    QVERIFY2(needed.contains("libQt5Core"), needed.constData());
    for (const QByteArray &library : m.libraries + m.never)
        QVERIFY2(!needed.contains(library), library.constData());
}

void TestModules::unusable_module_is_refused_data()
{
    add_module_column();
    QTest::addColumn<QString>("stand_in");
    QTest::addColumn<QString>("cause");  // the loader's cause, in Chinese
    QTest::addColumn<QString>("detail"); // a pattern of the loader's own words after it
    // Where the detail gives the module's number and this build's: how far
    // the stand-in's is off (0: no numbers).
    QTest::addColumn<int>("skew");
    const QString not_loaded = QStringLiteral("”：模块文件不存在或无法载入（");
    const QString other_build = QStringLiteral("”：模块与本程序不是同一次构建的，请重新安装（");
    for (int i = 0; i < modules().size(); ++i) {
        const ModuleRow &m = modules().at(i);
        if (!m.file_name)
            continue;
        const QString built =
            QStringLiteral(UNUSABLE_MODULE_DIR "/") + QLatin1String(m.name) + QStringLiteral("_");
        QTest::addRow("%s: missing", m.name) << i << QString() << not_loaded << QString() << 0;
        QTest::addRow("%s: not a library", m.name)
            << i << QStringLiteral("garbage") << not_loaded << QString() << 0;
        QTest::addRow("%s: no entry table", m.name)
            << i << QStringLiteral(UNUSABLE_MODULE_WITHOUT_ENTRY)
            << QStringLiteral(" 中没有入口表 ")
            << QStringLiteral("lexmora_%1_entry_table").arg(QLatin1String(m.name)) << 0;
        // The stand-ins tell the next version, or a table one pointer longer.
        QTest::addRow("%s: another version", m.name)
            << i << built + QStringLiteral("other_version" UNUSABLE_MODULE_SUFFIX) << other_build
            << QStringLiteral("is from another build: version (\\d+), expected (\\d+)）") << 1;
        QTest::addRow("%s: another table size", m.name)
            << i << built + QStringLiteral("other_size" UNUSABLE_MODULE_SUFFIX) << other_build
            << QStringLiteral("is from another build: its entry table has (\\d+) bytes, "
                              "expected (\\d+)）")
            << int(sizeof(void *));
    }
}

void TestModules::unusable_module_is_refused()
{
    const ModuleRow &m = fetch_row();
    QFETCH(QString, stand_in);
    QFETCH(QString, cause);
    QFETCH(QString, detail);
    QFETCH(int, skew);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(unusable_module::place(stand_in, folder.filePath(m.file_name())));
    m.set_folder(folder.path());

    // Every reason names the module, the folder it was looked for in
    // (QLibrary's own text carries the path) and the specific cause, in
    // Chinese first and in the loader's own words after it.
    const Check check = [&](const QString &error) {
        QVERIFY2(error.contains(QString::fromUtf8(m.label) + m.file_name() + QStringLiteral("”：")),
                 qPrintable(error));
        QVERIFY2(error.contains(folder.path()), qPrintable(error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        const QRegularExpressionMatch words = QRegularExpression(detail).match(error);
        QVERIFY2(words.hasMatch(), qPrintable(error));
        if (skew != 0)
            QCOMPARE(words.captured(1).toInt() - words.captured(2).toInt(), skew);
    };
    QString error;
    QVERIFY(!m.load(&error));
    check(error);
    if (QTest::currentTestFailed())
        return;
    m.refused(m_fixtures, check);
    if (QTest::currentTestFailed())
        return;

    // Back to the program's folder: the failed attempt left nothing behind.
    m.set_folder(QString());
    m.use(m_fixtures);
}

void TestModules::cli_reports_a_missing_module_data()
{
    add_module_column();
    for (int i = 0; i < modules().size(); ++i) {
        if (!modules().at(i).cli.args.isEmpty())
            QTest::addRow("%s", modules().at(i).name) << i;
    }
}

// A copy of lexmora-cli whose folder has no module: the job fails with the
// reason on standard error, writes nothing and sends nothing, while the
// program in the build folder does the job. The copy looks only in its own
// folder, even with the build folder (which holds the module) on the
// library search path.
void TestModules::cli_reports_a_missing_module()
{
    const ModuleRow &m = fetch_row();
    const CliJob &job = m.cli;
    unusable_module::CliWithoutModules copy;
    QTemporaryDir work;
    QTemporaryDir resources;
    QVERIFY(copy.ready() && work.isValid() && resources.isValid());
    if (job.prepare) {
        job.prepare(m_fixtures, work.path(), resources.path());
        if (QTest::currentTestFailed())
            return;
    }
    // Every job may reach the network: a search server that counts requests.
    LoopbackHttpServer server;
    QVERIFY(server.listen());
    server.reply_json(search_reply);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LEXMORA_SEARCH_URL"), server.address());
    env.insert(QStringLiteral("LEXMORA_SEARCH_APPKEY"), search_app_key);
    env.insert(QStringLiteral("LEXMORA_SEARCH_OPENID"), search_open_id);
    if (!entries(resources.path()).isEmpty())
        env.insert(QStringLiteral("LEXMORA_RESOURCE_DIR"), resources.path());
    const auto run = [&](const QString &program, const QStringList &args) {
        return unusable_module::run_program(program, args, work.path(), env);
    };
    const auto names_the_module = [&](const QString &err, const char *input) {
        return err.contains(m.file_name()) && err.contains(copy.folder()) &&
               (!input || err.contains(QLatin1String(input)));
    };

    unusable_module::Run r = run(copy.path(), job.args);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QByteArray());
    QVERIFY2(names_the_module(r.err, job.input), qPrintable(r.err));
    for (const OtherJob &other : job.also_refused) {
        r = run(copy.path(), other.args);
        QVERIFY2(r.status == 1, qPrintable(other.args.join(QLatin1Char(' ')) + r.err));
        QVERIFY2(names_the_module(r.err, other.input), qPrintable(r.err));
    }
    if (!job.written.isEmpty())
        QCOMPARE(
            QDir(work.path())
                .entryList(job.written, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    QTest::qWait(200); // a connection the copy made would be read by now
    QCOMPARE(server.requests.size(), 0);

    r = run(QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli"), job.args);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(!names_the_module(r.err, job.input), qPrintable(r.err));
    QCOMPARE(server.requests.size(), job.requests);
    job.done(m_fixtures, r, work.path());
}

void TestModules::cli_without_modules_runs_other_jobs_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("workbook"); // how the name of the workbook written begins
    QTest::addColumn<bool>("prints_name"); // the job's output is that name
    QTest::addColumn<bool>("same_bytes");  // false: the workbook holds the time of the job
    QTest::addRow("compare .xls lists")
        << QStringList{QStringLiteral("words.xls"), QStringLiteral("other.xls")}
        << QStringList{QStringLiteral("compare"), QStringLiteral("--xls"),
                       QStringLiteral("words.xls"), QStringLiteral("other.xls")}
        << QStringLiteral("单词文件对比结果") << true << false;
    QTest::addRow("count a .txt") << QStringList{QStringLiteral("one.txt")}
                                  << QStringList{QStringLiteral("count"), QStringLiteral("one.txt")}
                                  << QStringLiteral("单词统计结果") << false << true;
}

// The jobs that need no module run in a copy of lexmora-cli whose folder has
// none, and write their workbook as the program in the build folder does.
void TestModules::cli_without_modules_runs_other_jobs()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, args);
    QFETCH(QString, workbook);
    QFETCH(bool, prints_name);
    QFETCH(bool, same_bytes);
    unusable_module::CliWithoutModules copy;
    QVERIFY(copy.ready());
    QVector<QByteArray> written;
    for (const QString &program : {copy.path(), QStringLiteral(LEXMORA_BIN_DIR "/lexmora-cli")}) {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        for (const QString &name : inputs)
            QVERIFY(
                QFile::copy(m_fixtures.folder() + QLatin1Char('/') + name, work.filePath(name)));
        const unusable_module::Run r = unusable_module::run_program(program, args, work.path());
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QStringList made =
            QDir(work.path()).entryList({workbook + QStringLiteral("*.xls")}, QDir::Files);
        QCOMPARE(made.size(), 1);
        if (prints_name)
            QCOMPARE(QString::fromUtf8(r.out).trimmed(), made.first());
        written << file_bytes(work.filePath(made.first()));
        QVERIFY(written.last().startsWith("\xD0\xCF\x11\xE0"));
    }
    if (same_bytes)
        QVERIFY(written.first() == written.last());
}

QTEST_GUILESS_MAIN(TestModules)
#include "tst_modules.moc"
