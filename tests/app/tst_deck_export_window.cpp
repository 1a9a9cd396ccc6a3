// "导出Anki卡片" in the vocabulary-profile dialog, offscreen: the options
// asked for through the seam, the export on its worker with its progress
// bar, the saved file reported; a cancelled choice; closing the dialog
// stops a running export and leaves no file; after a count in the window
// the notes quote the counted text.

#include "app/deck_export_button.h"
#include "app/mainwindow.h"
#include "app/profile_dialog.h"
#include "audio_fixtures.h"
#include "deck_fixture.h"
#include "stats/tokens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

namespace {

TokenList fixture_tokens()
{
    return tokenize(QString::fromUtf8(deck_fixture::kText));
}

QStringList note_fields(const QJsonObject &dump, int field)
{
    QStringList out;
    for (const QJsonValue &note : dump.value(QStringLiteral("notes")).toArray())
        out << note.toObject().value(QStringLiteral("fields")).toArray().at(field).toString();
    return out;
}

QString own_deck_name(const QJsonObject &dump)
{
    const QJsonObject decks =
        dump.value(QStringLiteral("col")).toObject().value(QStringLiteral("decks")).toObject();
    for (auto it = decks.begin(); it != decks.end(); ++it) {
        if (it.key() != QLatin1String("1"))
            return it.value().toObject().value(QStringLiteral("name")).toString();
    }
    return QString();
}

// Presses the button with `choice` as the user's answer; the reported
// package, or empty when the export failed.
QString export_with(DeckExportButton *button, const DeckChoice &choice)
{
    button->set_ask([choice](DeckChoice *asked) {
        *asked = choice;
        return true;
    });
    QSignalSpy done(button, &DeckExportButton::exported);
    QSignalSpy failed(button, &DeckExportButton::export_failed);
    button->button->click();
    if (!QTest::qWaitFor([&] { return done.size() + failed.size() > 0; }, 60000))
        return QString();
    return done.isEmpty() ? QString() : done.first().first().toString();
}

class DeckWindow : public MainWindow
{
public:
    QStringList messages;
    QStringList paths;
    QString package;
    void message_box(const QString &title, const QString &text) override
    {
        messages << title + QLatin1Char('|') + text;
    }
    QStringList openfile(QWidget *) override { return paths; }
    void open_profile_dialog(ProfileDialog &dialog) override
    {
        QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.computing(); }, 30000));
        DeckChoice choice;
        choice.audio = false;
        package = export_with(dialog.deck_export, choice);
    }
};

} // namespace

class TestDeckExportWindow : public QObject
{
    Q_OBJECT

private slots:
    void options_dialog();
    void export_from_the_dialog();
    void closing_the_dialog_stops_the_export();
    void notes_quote_the_counted_text_data();
    void notes_quote_the_counted_text();
    void names_and_known_words_reach_the_deck();
};

void TestDeckExportWindow::options_dialog()
{
    DeckChoice start;
    start.deck_name = QStringLiteral("阅读");
    start.limit = 40;
    start.min_count = 2;
    start.examples = true;
    start.download = true;
    DeckOptionsDialog dialog(start);
    QCOMPARE(dialog.choice().deck_name, QStringLiteral("阅读"));
    QCOMPARE(dialog.choice().limit, 40);
    QCOMPARE(dialog.choice().min_count, 2);
    QVERIFY(dialog.choice().examples);
    QVERIFY(dialog.choice().download);
    QCOMPARE(dialog.limit->specialValueText(), QStringLiteral("全部")); // 0: every note
    // No sounds: none fetched either, and the box says so.
    dialog.audio->setChecked(false);
    QVERIFY(!dialog.download->isEnabled());
    QVERIFY(!dialog.choice().audio);
    QVERIFY(!dialog.choice().download);
    // A blank name is the default deck's.
    dialog.deck_name->setText(QStringLiteral("  "));
    QCOMPARE(dialog.choice().deck_name, QStringLiteral("Lexmora"));
    dialog.min_count->setValue(0);
    QCOMPARE(dialog.choice().min_count, 1);
}

void TestDeckExportWindow::export_from_the_dialog()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(QDir().mkdir(QStringLiteral("mp3")));
    QVERIFY(StatsWorkspace::write_file(QStringLiteral("mp3/00000run.mp3"), "a sound"));
    QStringList messages;
    ProfileDialog dialog(fixture_tokens(), true,
                         [&messages](const QString &title, const QString &text) {
                             messages << title + QLatin1Char('|') + text;
                         });
    dialog.known_choice->setCurrentIndex(
        dialog.known_choice->findData(QStringLiteral("level:中考")));
    QVERIFY(dialog.deck_export);
    QCOMPARE(dialog.deck_export->button->text(), QStringLiteral("导出Anki卡片"));
    dialog.deck_export->set_text(QString::fromUtf8(deck_fixture::kText));

    // Cancelled: nothing happens.
    dialog.deck_export->set_ask([](DeckChoice *) { return false; });
    dialog.deck_export->button->click();
    QVERIFY(!dialog.deck_export->exporting());
    QVERIFY(messages.isEmpty());

    DeckChoice choice;
    choice.deck_name = QStringLiteral("我的牌组");
    choice.limit = 3;
    dialog.deck_export->set_ask([choice](DeckChoice *asked) {
        *asked = choice;
        return true;
    });
    QSignalSpy done(dialog.deck_export, &DeckExportButton::exported);
    QSignalSpy stages(dialog.deck_export->progress, &QProgressBar::valueChanged);
    dialog.deck_export->button->click();
    // Running: the bar shows, the button waits.
    QVERIFY(dialog.deck_export->exporting());
    QVERIFY(!dialog.deck_export->button->isEnabled());
    QVERIFY(!dialog.deck_export->progress->isHidden());
    QVERIFY(done.wait(60000));
    QVERIFY(dialog.deck_export->button->isEnabled());
    QVERIFY(dialog.deck_export->progress->isHidden());
    QVERIFY(!stages.isEmpty());
    const QString package = done.first().first().toString();
    QCOMPARE(messages,
             QStringList{
                 QStringLiteral("提示|Anki卡片已导出：%1（3张卡片，1个发音文件）").arg(package)});

    // The learn-next list of the chosen known set (中考 and below), cut to 3.
    const QJsonObject dump = deck_fixture::dump(package);
    QCOMPARE(own_deck_name(dump), QStringLiteral("我的牌组"));
    QCOMPARE(note_fields(dump, 0), (QStringList{"run", "mouse", "b"}));
    QCOMPARE(note_fields(dump, 5), (QStringList{"[sound:lexmora_run.mp3]", "", ""}));
}

void TestDeckExportWindow::closing_the_dialog_stops_the_export()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    fixtures::VoiceServer server(QStringLiteral("{\"hang\": [1]}"));
    QVERIFY(server.port() > 0);
    qputenv("LEXMORA_VOICE_URL", server.url().toUtf8());
    auto *dialog =
        new ProfileDialog(fixture_tokens(), true, [](const QString &, const QString &) {});
    dialog->deck_export->set_text(QString::fromUtf8(deck_fixture::kText));
    DeckChoice choice;
    choice.download = true;
    dialog->deck_export->set_ask([choice](DeckChoice *asked) {
        *asked = choice;
        return true;
    });
    dialog->deck_export->button->click();
    // The first request hangs at the service; the user closes the dialog.
    QVERIFY(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 30000));
    QVERIFY(!deck_fixture::export_leftovers().isEmpty()); // the sounds' folder
    delete dialog;
    qunsetenv("LEXMORA_VOICE_URL");
    QCOMPARE(deck_fixture::export_leftovers(), QStringList());
}

void TestDeckExportWindow::notes_quote_the_counted_text_data()
{
    QTest::addColumn<bool>("documents");
    QTest::addColumn<bool>("switch_mode");
    QTest::addRow("pasted text") << false << false;
    QTest::addRow("document") << true << false;
    // The pane shows the mode's start text now; the count's text stays.
    QTest::addRow("document, then the mode switched") << true << true;
}

void TestDeckExportWindow::notes_quote_the_counted_text()
{
    QFETCH(bool, documents);
    QFETCH(bool, switch_mode);
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    DeckWindow w;
    if (documents) {
        QVERIFY(ws.write_file(QStringLiteral("text.txt"), deck_fixture::kText));
        w.paths = QStringList{QStringLiteral("text.txt")};
    } else {
        w.cp_in_action->trigger();
        w.textEdit->setPlainText(QString::fromUtf8(deck_fixture::kText));
    }
    w.btn_wordcount->click();
    QVERIFY(w.thread);
    QVERIFY(w.thread->wait(60000));
    QCoreApplication::processEvents();
    QTRY_VERIFY(!w.showing_count());
    QVERIFY(w.profile_ready);
    if (switch_mode)
        w.cp_in_action->trigger();
    w.profile_action->trigger();
    QVERIFY2(!w.package.isEmpty(), qPrintable(w.messages.join('\n')));
    const QJsonObject dump = deck_fixture::dump(w.package);
    // Nothing known: every lemma, each with its first sentence.
    QCOMPARE(note_fields(dump, 0),
             (QStringList{"run", "mouse", "cat", "a", "b", "the", "dog", "do", "zebra"}));
    QCOMPARE(note_fields(dump, 3).at(0), QStringLiteral("The cats <b>ran</b>."));
    QCOMPARE(note_fields(dump, 3).at(1), QStringLiteral("<b>Mice</b>, mice, a mouse"));
}

// The dialog's choices go to the deck as they go to the profile: the
// known-words list and names known.
void TestDeckExportWindow::names_and_known_words_reach_the_deck()
{
    StatsWorkspace ws;
    QVERIFY(deck_fixture::write(ws));
    QVERIFY(ws.write_file(QStringLiteral("我的熟词.txt"), "cats"));
    const QString text = QStringLiteral("The cats met Mice. Then Mice ran.");
    ProfileDialog dialog(tokenize(text), true, [](const QString &, const QString &) {});
    dialog.set_text(text);
    DeckChoice choice;
    choice.audio = false;
    const QString plain = export_with(dialog.deck_export, choice);
    QVERIFY(!plain.isEmpty());
    QCOMPARE(note_fields(deck_fixture::dump(plain), 0),
             (QStringList{"mouse", "the", "met", "then", "run"}));
    // Gone, so that an export within the same second may take its name.
    for (const QString &file : deck_fixture::export_leftovers())
        QVERIFY(QFile::remove(file));
    dialog.with_names->setChecked(true);
    QVERIFY(QTest::qWaitFor([&dialog] { return !dialog.computing(); }, 30000));
    const QString named = export_with(dialog.deck_export, choice);
    QVERIFY(!named.isEmpty());
    QCOMPARE(note_fields(deck_fixture::dump(named), 0), (QStringList{"the", "met", "then", "run"}));
}

QTEST_MAIN(TestDeckExportWindow)
#include "tst_deck_export_window.moc"
