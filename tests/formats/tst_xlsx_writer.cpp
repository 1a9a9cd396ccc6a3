// The .xlsx writer read back by openpyxl and from its raw XML
// (xlsx_cells.py): texts as a spreadsheet program shows them, whatever
// characters they hold; the sheet's cells, fonts, order and widths; the
// cell limit. The example workbooks' suite compares whole workbooks with
// libxlsxwriter's.

#include "formats/xlsx_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace xlsx_writer;

namespace {

const Font red_bold{true, 0xFFFF0000};

QJsonObject read_back(const QString &path)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(LEXMORA_SOURCE_DIR "/tests/formats/xlsx_cells.py"), path});
    if (!py.waitForFinished(120000) || py.exitCode() != 0) {
        qWarning("xlsx_cells.py failed: %s", py.readAllStandardError().constData());
        return QJsonObject();
    }
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QJsonArray run(const QString &text, bool bold, const QString &color = QString())
{
    return QJsonArray{text, bold, color.isEmpty() ? QJsonValue() : QJsonValue(color)};
}

struct TextCase
{
    const char *name;
    QString text;
    QString shown; // what a spreadsheet program shows, and openpyxl reads
};

QString units(std::initializer_list<ushort> codes)
{
    QString out;
    for (const ushort c : codes)
        out += QChar(c);
    return out;
}

const QVector<TextCase> &text_cases()
{
    static const QVector<TextCase> cases = [] {
        QVector<TextCase> c;
        const auto same = [&c](const char *name, const QString &text) {
            c.append({name, text, text});
        };
        same("plain", QStringLiteral("hello world"));
        same("markup", QStringLiteral("a & b <c> ]]> \"q\" 'a' &amp;"));
        // A parser reads a raw carriage return as a line feed.
        same("carriage returns", QStringLiteral("a\rb\r\nc"));
        same("tab and line feed at the ends", QStringLiteral("\tx\ny\t"));
        same("blanks at the ends", QStringLiteral("  x  "));
        same("emoji and Chinese", QStringLiteral("😀 你好，世界"));
        same("replacement character", QStringLiteral("a\uFFFDb"));
        same("not escapes", QStringLiteral("_x004_ _xZZZZ_ _X0041_ _x0041 x0041_"));
        const QString control = QStringLiteral("a") + units({0x01}) + QStringLiteral("b") +
                                units({0x1F}) + QStringLiteral("c") + units({0x7F});
        const QString replaced = QStringLiteral("a\uFFFDb\uFFFDc") + units({0x7F});
        c.append({"control characters", control, replaced});
        c.append({"non-characters", units({0xFFFE, 0xFFFF}), QStringLiteral("\uFFFD\uFFFD")});
        c.append({"lone surrogates", units({0xD800, 'a', 0xDC00}), QStringLiteral("?a?")});
        // Left as it stands, a spreadsheet program would show "A é aB".
        same("escape-like text", QStringLiteral("_x0041_ _x00e9_ a__x0042_"));
        return c;
    }();
    return cases;
}

// What a text becomes: U+FFFD for what XML 1.0 cannot carry, "?" for a
// lone surrogate.
QString as_written(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c.isSurrogate()) {
            out += QLatin1Char('?');
        } else if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE ||
                   u == 0xFFFF) {
            out += QChar(0xFFFD);
        } else {
            out += c;
        }
    }
    return out;
}

// The <t> texts of the shared strings part, each item's runs joined, the
// _xHHHH_ escapes decoded as a spreadsheet program decodes them.
QStringList shared_texts(const QByteArray &part, QString *error)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QStringList items;
    QXmlStreamReader xml(part);
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            text.clear();
        else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == QLatin1String("si"))
            items << text;
    }
    if (xml.hasError())
        *error = xml.errorString();
    for (QString &item : items) {
        QString decoded;
        int last = 0;
        for (auto it = escape.globalMatch(item); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            decoded += item.mid(last, m.capturedStart() - last);
            decoded += QChar(m.captured(1).toUShort(nullptr, 16));
            last = m.capturedEnd();
        }
        item = decoded + item.mid(last);
    }
    return items;
}

} // namespace

class TestXlsxWriter : public QObject
{
    Q_OBJECT

private slots:
    void cell_names_data();
    void cell_names();
    void stored_widths_data();
    void stored_widths();
    void texts_read_back_data();
    void texts_read_back();
    void random_texts_parse_back();
    void sheet_cells_fonts_and_widths();
    void long_texts_are_cut();

private:
    QTemporaryDir m_dir;
    QJsonObject m_texts; // the workbook of text_cases(), read once
};

void TestXlsxWriter::cell_names_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArray>("name");
    QTest::addRow("first") << 0 << 0 << QByteArray("A1");
    QTest::addRow("last single letter") << 0 << 25 << QByteArray("Z1");
    QTest::addRow("first two letters") << 0 << 26 << QByteArray("AA1");
    QTest::addRow("last two letters") << 9 << 701 << QByteArray("ZZ10");
    QTest::addRow("first three letters") << 0 << 702 << QByteArray("AAA1");
    QTest::addRow("last cell of a sheet")
        << kMaxRows - 1 << kMaxColumns - 1 << QByteArray("XFD1048576");
}

void TestXlsxWriter::cell_names()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QByteArray, name);
    QCOMPARE(cell_name(row, column), name);
}

void TestXlsxWriter::stored_widths_data()
{
    QTest::addColumn<double>("characters");
    QTest::addColumn<double>("stored");
    QTest::addRow("20") << 20.0 << 20.7109375;
    QTest::addRow("60") << 60.0 << 60.7109375;
    QTest::addRow("a spreadsheet's default 8.43") << 8.43 << 9.140625;
    QTest::addRow("half a character") << 0.5 << 1.2109375;
}

void TestXlsxWriter::stored_widths()
{
    QFETCH(double, characters);
    QFETCH(double, stored);
    QCOMPARE(stored_width(characters), stored);
}

void TestXlsxWriter::texts_read_back_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < text_cases().size(); ++i)
        QTest::addRow("%s", text_cases().at(i).name) << i;
}

// Each text as a plain cell (column A) and as the first run of a rich one
// (column B, a red bold "!" after it).
void TestXlsxWriter::texts_read_back()
{
    QFETCH(int, index);
    if (m_texts.isEmpty()) {
        Workbook book;
        for (int i = 0; i < text_cases().size(); ++i) {
            book.write_text(i, 0, text_cases().at(i).text);
            book.write_rich_text(
                i, 1, {{text_cases().at(i).text, Font()}, {QStringLiteral("!"), red_bold}});
        }
        const QString path = m_dir.filePath(QStringLiteral("texts.xlsx"));
        const zip_writer::Outcome saved = book.save(path);
        QVERIFY2(saved.ok(), qPrintable(saved.reason));
        m_texts = read_back(path);
        QVERIFY(!m_texts.isEmpty());
    }
    const TextCase &c = text_cases().at(index);
    const QJsonObject cells = m_texts.value("cells").toObject();
    const QJsonObject plain = cells.value(QString::fromLatin1(cell_name(index, 0))).toObject();
    QCOMPARE(plain.value("text").toString(), c.shown);
    QCOMPARE(plain.value("value").toString(), c.shown);
    QVERIFY(plain.value("runs").isNull());
    const QJsonObject rich = cells.value(QString::fromLatin1(cell_name(index, 1))).toObject();
    QCOMPARE(rich.value("runs").toArray(),
             (QJsonArray{run(c.shown, false), run(QStringLiteral("!"), true, "FFFF0000")}));
    QCOMPARE(rich.value("value").toString(), c.shown + QLatin1Char('!'));
}

// Texts of any UTF-16 units, underscores and "_x" among them: every part
// stays well-formed XML, and each text reads back as written.
void TestXlsxWriter::random_texts_parse_back()
{
    QRandomGenerator rng(1905);
    const QString pieces = QStringLiteral("_x0Ff_&<>\r\n\t ");
    Workbook book;
    QStringList expected;
    for (int i = 0; i < 3000; ++i) {
        QString text;
        for (int n = rng.bounded(1, 40); n > 0; --n) {
            const int pick = rng.bounded(10);
            if (pick < 5)
                text += pieces.at(rng.bounded(pieces.size()));
            else if (pick < 7)
                text += QChar(ushort(rng.bounded(0x20)));
            else if (pick < 8)
                text += QChar(ushort(0xD800 + rng.bounded(0x800))); // surrogates, paired or not
            else
                text += QChar(ushort(rng.bounded(0x10000)));
        }
        // A text never seen before, so that each is its own item.
        text += QString::number(i);
        if (i % 2 == 0) {
            book.write_text(i, 0, text);
            expected << as_written(text);
            continue;
        }
        // Two runs, not cut inside a pair: each run is a text of its own.
        const int cut =
            text.size() > 5 && text.at(4).isHighSurrogate() && text.at(5).isLowSurrogate() ? 6 : 5;
        book.write_rich_text(i, 0, {{text.left(cut), Font()}, {text.mid(cut), red_bold}});
        expected << as_written(text.left(cut)) + as_written(text.mid(cut));
    }
    for (const zip_writer::Entry &part : book.parts()) {
        QXmlStreamReader xml(part.bytes);
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(QString::fromLatin1(part.name) + QLatin1String(": ") +
                                             xml.errorString()));
        if (part.name != "xl/sharedStrings.xml")
            continue;
        QString error;
        const QStringList texts = shared_texts(part.bytes, &error);
        QCOMPARE(error, QString());
        QCOMPARE(texts.size(), expected.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(texts.at(i), expected.at(i));
    }
}

void TestXlsxWriter::sheet_cells_fonts_and_widths()
{
    Workbook book(QStringLiteral("例句 & \"书\""));
    book.set_column_width(0, 0, 20);
    book.set_column_width(1, 3, 60);
    book.set_column_width(2, 2, 30); // replaces the middle of the last
    // Out of order, one cell written twice, one text in two cells.
    book.write_text(5, 2, QStringLiteral("c"));
    book.write_text(5, 0, QStringLiteral("a"));
    book.write_text(2, 1, QStringLiteral("first"));
    book.write_text(5, 1, QStringLiteral("b"));
    book.write_text(2, 1, QStringLiteral("replaced"));
    book.write_text(7, 0, QStringLiteral("red"), red_bold);
    book.write_text(7, 1, QStringLiteral("bold"), Font{true, 0});
    book.write_text(7, 2, QStringLiteral("b"));
    book.write_text(kMaxRows - 1, kMaxColumns - 1, QStringLiteral("corner"));
    // Outside the sheet: not written.
    for (const auto &[row, column] :
         {std::pair<int, int>{-1, 0}, {kMaxRows, 0}, {0, kMaxColumns}, {0, -1}})
        book.write_text(row, column, QStringLiteral("outside"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheet.xlsx"));
    const zip_writer::Outcome saved = book.save(path);
    QVERIFY2(saved.ok(), qPrintable(saved.reason));
    const QJsonObject back = read_back(path);
    QCOMPARE(back.value("title").toString(), QStringLiteral("例句 & \"书\""));
    QCOMPARE(
        back.value("widths").toObject(),
        (QJsonObject{{"A", 20.7109375}, {"B", 60.7109375}, {"C", 30.7109375}, {"D", 60.7109375}}));
    QCOMPARE(back.value("dimension").toString(), QStringLiteral("A3:XFD1048576"));
    QCOMPARE(back.value("rows").toArray(), (QJsonArray{3, 6, 8, 1048576}));
    // "first" stays in the table, unused; "b" is there once.
    QCOMPARE(back.value("unique").toInt(), 8);
    const QJsonObject cells = back.value("cells").toObject();
    QCOMPARE(cells.keys(), (QStringList{"A6", "A8", "B3", "B6", "B8", "C6", "C8", "XFD1048576"}));
    const auto cell = [&cells](const char *name) {
        const QJsonObject c = cells.value(QLatin1String(name)).toObject();
        return QJsonArray{c.value("value"), c.value("bold"), c.value("color")};
    };
    QCOMPARE(cell("B3"), (QJsonArray{"replaced", false, QJsonValue()}));
    QCOMPARE(cell("A6"), (QJsonArray{"a", false, QJsonValue()}));
    QCOMPARE(cell("C6"), (QJsonArray{"c", false, QJsonValue()}));
    QCOMPARE(cell("A8"), (QJsonArray{"red", true, "FFFF0000"}));
    QCOMPARE(cell("B8"), (QJsonArray{"bold", true, QJsonValue()}));
    QCOMPARE(cell("C8"), (QJsonArray{"b", false, QJsonValue()}));
    QCOMPARE(cell("XFD1048576"), (QJsonArray{"corner", false, QJsonValue()}));
}

// A cell holds 32,767 characters: longer texts are cut there, never inside
// a surrogate pair; a rich text's runs are cut together.
void TestXlsxWriter::long_texts_are_cut()
{
    Workbook book;
    const QString emoji_at_the_limit =
        QString(kMaxCellText - 1, QLatin1Char('a')) + QStringLiteral("😀tail");
    book.write_text(0, 0, emoji_at_the_limit);
    book.write_text(1, 0, QString(40000, QLatin1Char('b')));
    book.write_rich_text(2, 0,
                         {{QString(30000, QLatin1Char('c')), Font()},
                          {QString(5000, QLatin1Char('d')), red_bold},
                          {QStringLiteral("gone"), Font()}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    const zip_writer::Outcome saved = book.save(path);
    QVERIFY2(saved.ok(), qPrintable(saved.reason));
    const QJsonObject cells = read_back(path).value("cells").toObject();
    QCOMPARE(cells.value("A1").toObject().value("value").toString(),
             QString(kMaxCellText - 1, QLatin1Char('a')));
    QCOMPARE(cells.value("A2").toObject().value("value").toString(),
             QString(kMaxCellText, QLatin1Char('b')));
    QCOMPARE(cells.value("A3").toObject().value("runs").toArray(),
             (QJsonArray{run(QString(30000, QLatin1Char('c')), false),
                         run(QString(kMaxCellText - 30000, QLatin1Char('d')), true, "FFFF0000")}));
}

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsx_writer.moc"
