#include "app/profile_dialog.h"

#include "app/deck_export_button.h"
#include "app/known_words_dialog.h"
#include "app/result_cell.h"
#include "profile/known_words.h"
#include "profile/name_forms.h"
#include "profile/profile_workbook.h"
#include "stats/word_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_draw.h>
#include <qwt_symbol.h>

using namespace profile;

namespace {

// Band labels under the curve's points (0 .. 20).
class BandScaleDraw final : public QwtScaleDraw
{
public:
    // Positions count from 0 but bands from 1: position 0 reads "1k", position 2 reads "3k", and
    // kBandCount itself stands for words outside the list. The tolerance accepts rounding noise in
    // a tick's value, while a position such as 2.5 gets no label.
    QwtText label(double value) const override
    {
        const int band = qRound(value);
        if (band < 0 || band > kBandCount || qAbs(value - band) > 1e-6)
            return QwtText();
        return band == kBandCount ? QwtText(QStringLiteral("表外"))
                                  : QwtText(QStringLiteral("%1k").arg(band + 1));
    }
};

QTableWidget *make_table(const QStringList &header, QWidget *parent)
{
    auto *table = new QTableWidget(0, header.size(), parent);
    table->setHorizontalHeaderLabels(header);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void set_row(QTableWidget *table, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        table->setItem(row, c, new ResultCell(cells.at(c)));
}

// Wide enough for every column at its contents' width and the vertical
// scroll bar, so that the table never scrolls sideways.
void fit_width(QTableWidget *table)
{
    // Measured unstretched: a stretched last section has the width the
    // table gives it, not the width it needs.
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->resizeSections(QHeaderView::ResizeToContents);
    table->setMinimumWidth(header->length() + table->verticalScrollBar()->sizeHint().width() +
                           2 * table->frameWidth());
    header->setStretchLastSection(true);
}

// Tall enough for the header and `rows` rows.
void fit_rows(QTableWidget *table, int rows)
{
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            rows * table->verticalHeader()->defaultSectionSize() +
                            2 * table->frameWidth());
}

// Rows of the learn-next list shown without scrolling.
constexpr int kNextRowsShown = 10;

} // namespace

struct ProfileDialog::Outcome
{
    bool ok = false;
    VocabularyProfile profile;
    QString error;
    std::shared_ptr<const QSet<QByteArray>> name_forms; // found on the way
};

ProfileDialog::ProfileDialog(TokenList tokens, bool lemmatize, MessageFn message, QWidget *parent)
    : QDialog(parent), m_tokens(std::move(tokens)), m_lemmatize(lemmatize),
      m_message(std::move(message)),
      m_compute([](const TokenList &list, const ProfileInput &input, VocabularyProfile *result,
                   QString *error) { return make_profile(list, input, result, error); }),
      m_ask([this](const QString &title, const QString &text) {
          return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No) == QMessageBox::Yes;
      }),
      m_open_known_words([](KnownWordsDialog &dialog) { dialog.exec(); })
{
    // The profile needs the distinct words and what follows them, not the order.
    m_tokens.ids.clear();
    setWindowTitle(QStringLiteral("词汇分布"));
    resize(980, 680);

    known_choice = new QComboBox(this);
    known_choice->setObjectName(QStringLiteral("comboBox_known"));
    known_choice->addItem(QStringLiteral("不设已知词"), QString());
    for (int l = 0; l < kLevelCount; ++l)
        known_choice->addItem(QStringLiteral("已掌握：%1及以下").arg(level_name(l)),
                              QString(QStringLiteral("level:") + level_name(l)));
    for (int top : {1000, 2000, 3000, 5000, 8000})
        known_choice->addItem(QStringLiteral("已掌握：最常用%1词").arg(top),
                              QStringLiteral("top:%1").arg(top));
    with_syllabus = new QCheckBox(QStringLiteral("并上我的大纲词汇"), this);
    with_syllabus->setObjectName(QStringLiteral("checkBox_syllabus"));
    with_names = new QCheckBox(QStringLiteral("人名地名算作已知"), this);
    with_names->setObjectName(QStringLiteral("checkBox_names_known"));
    with_names->setToolTip(
        QStringLiteral("只以大写字母开头、且至少一次出现在句中的词算作人名地名（不做词形还原）"));
    with_known_words = new QCheckBox(QStringLiteral("并上我的熟词"), this);
    with_known_words->setObjectName(QStringLiteral("checkBox_known_words"));
    with_known_words->setChecked(true);
    known_words_button = new QPushButton(QStringLiteral("熟词表"), this);
    known_words_button->setObjectName(QStringLiteral("btn_known_words"));
    mark_known_button = new QPushButton(QStringLiteral("标为熟词"), this);
    mark_known_button->setObjectName(QStringLiteral("btn_mark_known"));
    mark_known_button->setToolTip(QStringLiteral("把选中的词加入我的熟词.txt，并重新计算"));
    mark_known_button->setEnabled(false);
    export_button = new QPushButton(QStringLiteral("导出"), this);
    export_button->setEnabled(false);
    export_button->setObjectName(QStringLiteral("btn_profile_export"));
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("label_profile_summary"));

    band_table = make_table({QStringLiteral("频率段"), QStringLiteral("词数"),
                             QStringLiteral("占比%"), QStringLiteral("累计占比%"),
                             QStringLiteral("词元数"), QStringLiteral("词元占比%")},
                            this);
    // A word counts at its lowest level only: the levels' own columns add
    // up to the cumulative one.
    level_table = make_table({QStringLiteral("考试等级"), QStringLiteral("新增词数"),
                              QStringLiteral("新增占比%"), QStringLiteral("累计占比%")},
                             this);
    for (int c = 1; c <= 2; ++c)
        level_table->horizontalHeaderItem(c)->setToolTip(
            QStringLiteral("每个词只计入它所在的最低等级，各级相加即为累计"));
    next_table = make_table({QStringLiteral("序号"), QStringLiteral("词元"), QStringLiteral("词数"),
                             QStringLiteral("学后覆盖率%"), QStringLiteral("释义")},
                            this);
    next_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    next_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    band_table->setObjectName(QStringLiteral("tableWidget_bands"));
    level_table->setObjectName(QStringLiteral("tableWidget_levels"));
    next_table->setObjectName(QStringLiteral("tableWidget_next"));

    plot = new QwtPlot(this);
    // Qwt's own policy never lets the chart go below its preferred size,
    // which left the learn-next list a few rows.
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plot->setTitle(QStringLiteral("累计覆盖率"));
    plot->setAxisScale(QwtPlot::yLeft, 0, 100, 10);
    plot->setAxisScale(QwtPlot::xBottom, 0, kBandCount, 2);
    plot->setAxisScaleDraw(QwtPlot::xBottom, new BandScaleDraw);
    plot->setCanvasBackground(Qt::white);
    auto *grid = new QwtPlotGrid;
    grid->setPen(QColor(220, 220, 220));
    grid->attach(plot);
    curve = new QwtPlotCurve(QStringLiteral("累计覆盖率"));
    curve->setPen(QColor(33, 110, 200), 2);
    curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(QColor(33, 110, 200)),
                                   QPen(Qt::NoPen), QSize(5, 5)));
    curve->attach(plot);
    // Each label sits under its line, which leaves it inside the plot however
    // near the top the line runs; at opposite ends, so that the two never
    // meet. The 98% label crosses the 95% line: an opaque ground keeps it
    // legible.
    for (double level : {95.0, 98.0}) {
        auto *line = new QwtPlotMarker(QStringLiteral("%1%").arg(level));
        line->setLineStyle(QwtPlotMarker::HLine);
        line->setYValue(level);
        const QColor colour = level < 96 ? QColor(230, 140, 0) : QColor(200, 40, 40);
        line->setLinePen(colour, 1, Qt::DashLine);
        QwtText label(QStringLiteral("%1%").arg(level));
        label.setColor(colour);
        label.setBackgroundBrush(Qt::white);
        line->setLabel(label);
        line->setLabelAlignment((level < 96 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom);
        line->attach(plot);
    }

    auto *choice_row = new QHBoxLayout;
    choice_row->addWidget(known_choice);
    choice_row->addWidget(with_syllabus);
    choice_row->addWidget(with_known_words);
    choice_row->addWidget(known_words_button);
    choice_row->addWidget(with_names);
    choice_row->addStretch();
    choice_row->addWidget(export_button);
    deck_export = new DeckExportButton(m_message, this);
    deck_export->set_options_source([this](deck::DeckOptions *options, QString *error) {
        options->lemmatize = m_lemmatize;
        options->lemma_map = m_lemma_map;
        options->names_known = with_names->isChecked();
        return chosen_known(&options->known, error);
    });
    choice_row->addWidget(deck_export);
    auto *left = new QSplitter(Qt::Vertical);
    left->addWidget(band_table);
    left->addWidget(level_table);
    auto *right = new QSplitter(Qt::Vertical);
    right->addWidget(plot);
    names_table = make_table(
        {QStringLiteral("序号"), QStringLiteral("人名地名"), QStringLiteral("词数")}, this);
    names_table->setObjectName(QStringLiteral("tableWidget_names"));
    // The counts beside the names, the room after them.
    names_table->horizontalHeader()->setStretchLastSection(false);
    names_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lists = new QTabWidget(this);
    lists->setObjectName(QStringLiteral("tabWidget_profile_lists"));
    lists->addTab(next_table, QStringLiteral("下一步要学"));
    lists->addTab(names_table, QStringLiteral("人名地名"));
    lists->setTabEnabled(kNamesTab, false);
    lists->setCornerWidget(mark_known_button, Qt::TopRightCorner);
    right->addWidget(lists);
    // The chart gives up height to the learn-next list, the tables on the
    // left keep their width: the chart takes what a wider dialog adds.
    right->setStretchFactor(0, 2);
    right->setStretchFactor(1, 3);
    auto *body = new QSplitter(Qt::Horizontal);
    body->addWidget(left);
    body->addWidget(right);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addLayout(choice_row);
    layout->addWidget(body, 1);

    connect(known_choice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { refresh(); });
    connect(with_syllabus, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(with_known_words, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(with_names, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(export_button, &QPushButton::clicked, this, &ProfileDialog::export_workbook);
    connect(known_words_button, &QPushButton::clicked, this, &ProfileDialog::open_known_words);
    connect(mark_known_button, &QPushButton::clicked, this, &ProfileDialog::mark_known);
    connect(next_table, &QTableWidget::itemSelectionChanged, this,
            &ProfileDialog::update_mark_button);
}

bool ProfileDialog::chosen_known(KnownSet *known, QString *error) const
{
    const QString set_name = known_choice->currentData().toString();
    if (!set_name.isEmpty() && !add_known_set(set_name, known, error))
        return false;
    if (with_syllabus->isChecked()) {
        known->use_syllabus = true;
        known->syllabus = get_my_dagang_words();
    }
    if (with_known_words->isChecked()) {
        known->use_mine = true;
        known->mine = read_known_words();
    }
    return true;
}

void ProfileDialog::show_names_tab(bool names_known, int names)
{
    lists->setTabEnabled(kNamesTab, names_known);
    lists->setTabText(kNamesTab, names_known ? QStringLiteral("人名地名（%1）").arg(names)
                                             : QStringLiteral("人名地名"));
    if (!names_known && lists->currentIndex() == kNamesTab)
        lists->setCurrentIndex(0);
}

void ProfileDialog::set_text(QString text)
{
    m_text = std::move(text);
    m_name_forms.reset();
    deck_export->set_text(m_text);
}

void ProfileDialog::update_mark_button()
{
    mark_known_button->setEnabled(!m_computing && m_have_profile &&
                                  !next_table->selectionModel()->selectedRows().isEmpty());
}

void ProfileDialog::open_known_words()
{
    KnownWordsDialog dialog(m_message, m_ask, this);
    m_open_known_words(dialog);
    if (dialog.saved() && with_known_words->isChecked())
        refresh();
}

void ProfileDialog::mark_known()
{
    if (!m_have_profile || m_computing)
        return;
    QModelIndexList rows = next_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lemmas;
    for (const QModelIndex &index : rows) {
        if (index.row() < m_profile.next.size())
            lemmas << m_profile.next.at(index.row()).lemma;
    }
    if (lemmas.isEmpty())
        return;
    QStringList added;
    QString error;
    if (!append_known_words(lemmas, &added, &error)) {
        m_message(QStringLiteral("提示"), QStringLiteral("标为熟词失败：%1").arg(error));
        return;
    }
    // The figures follow the list at once: with it in the known set.
    if (with_known_words->isChecked())
        refresh();
    else
        with_known_words->setChecked(true);
}

void ProfileDialog::refresh()
{
    // Whatever is computing now belongs to an older choice.
    const quint64 generation = ++m_generation;
    ProfileInput input;
    input.lemmatize = m_lemmatize;
    input.lemma_map = m_lemma_map;
    input.word_lemmas = m_word_lemmas;
    input.count_meanings = m_count_meanings;
    QString error;
    if (!chosen_known(&input.known, &error)) {
        fail(error);
        return;
    }
    input.names_known = with_names->isChecked();
    const bool find_names = input.names_known && !m_name_forms;
    if (input.names_known && m_name_forms)
        input.name_forms = *m_name_forms;
    show_computing(true);
    // The worker gets its own copies: it may outlive the dialog.
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const Outcome outcome = watcher->result();
        show_computing(false);
        if (!outcome.ok) {
            fail(QStringLiteral("词汇分布无法计算：%1").arg(outcome.error));
            return;
        }
        if (outcome.name_forms)
            m_name_forms = outcome.name_forms;
        m_profile = outcome.profile;
        m_have_profile = true;
        fill();
        export_button->setEnabled(true);
        update_mark_button();
        emit filled();
    });
    watcher->setFuture(
        QtConcurrent::run([tokens = m_tokens, input = std::move(input), compute = m_compute,
                           text = m_text, find_names]() mutable {
            Outcome outcome;
            // The names are told by the text's case, once per dialog.
            if (find_names) {
                input.name_forms = find_name_forms(text);
                outcome.name_forms = std::make_shared<const QSet<QByteArray>>(input.name_forms);
            }
            outcome.ok = compute(tokens, input, &outcome.profile, &outcome.error);
            return outcome;
        }));
}

void ProfileDialog::show_computing(bool computing)
{
    m_computing = computing;
    if (computing) {
        m_have_profile = false;
        summary->setText(QStringLiteral("计算中…"));
    }
    export_button->setEnabled(!computing && m_have_profile);
    for (QWidget *result : {static_cast<QWidget *>(band_table), static_cast<QWidget *>(level_table),
                            static_cast<QWidget *>(next_table), static_cast<QWidget *>(names_table),
                            static_cast<QWidget *>(plot)})
        result->setEnabled(!computing);
    update_mark_button();
}

void ProfileDialog::fail(const QString &reason)
{
    show_computing(false);
    m_have_profile = false;
    export_button->setEnabled(false);
    // The figures on show belong to another choice.
    for (QTableWidget *table : {band_table, level_table, next_table, names_table})
        table->setRowCount(0);
    show_names_tab(false, 0);
    update_mark_button();
    curve->setSamples(QVector<QPointF>());
    plot->replot();
    summary->setText(reason);
    m_message(QStringLiteral("提示"), reason);
    emit failed(reason);
}

void ProfileDialog::fill()
{
    const VocabularyProfile &p = m_profile;
    QString text = QStringLiteral("总词数 %1　词元数 %2　已知词 %3（%4%）　已知词元 %5（%6%）")
                       .arg(p.running_words)
                       .arg(p.distinct_lemmas)
                       .arg(p.known_running)
                       .arg(percent_text(p.share(p.known_running)))
                       .arg(p.known_lemmas)
                       .arg(percent_text(p.lemma_share(p.known_lemmas)));
    int name_running = 0;
    for (const NameRow &name : p.names)
        name_running += name.count;
    if (p.names_known)
        text += QStringLiteral("　其中人名地名 %1（%2%）")
                    .arg(name_running)
                    .arg(percent_text(p.share(name_running)));
    summary->setText(text);

    band_table->setRowCount(p.bands.size());
    QVector<QPointF> points;
    for (int b = 0; b < p.bands.size(); ++b) {
        const BandRow &row = p.bands.at(b);
        set_row(band_table, b,
                {row.label, QString::number(row.running), percent_text(p.share(row.running)),
                 percent_text(p.share(row.cumulative_running)), QString::number(row.lemmas),
                 percent_text(p.lemma_share(row.lemmas))});
        points.append(QPointF(b, p.share(row.cumulative_running)));
    }
    curve->setSamples(points);

    level_table->setRowCount(p.levels.size());
    for (int l = 0; l < p.levels.size(); ++l) {
        const LevelRow &row = p.levels.at(l);
        set_row(level_table, l,
                {row.name, QString::number(row.running), percent_text(p.share(row.running)),
                 percent_text(p.share(row.cumulative_running))});
    }

    // A selection would now stand on other lemmas.
    next_table->clearSelection();
    next_table->setRowCount(p.next.size());
    const int until95 = p.next_until(95.0);
    for (int i = 0; i < p.next.size(); ++i) {
        const NextRow &row = p.next.at(i);
        set_row(next_table, i,
                {QString::number(i + 1), row.lemma, QString::number(row.count),
                 percent_text(p.share(row.covered_after)),
                 QString(row.meaning).replace(QLatin1Char('\n'), QLatin1Char(' '))});
        // The rows that bring coverage to 95% stand out from the rest up to 98%.
        if (i < until95)
            next_table->item(i, 1)->setBackground(QColor(255, 244, 214));
    }
    names_table->setRowCount(p.names.size());
    for (int i = 0; i < p.names.size(); ++i)
        set_row(names_table, i,
                {QString::number(i + 1), p.names.at(i).form, QString::number(p.names.at(i).count)});
    show_names_tab(p.names_known, p.names.size());
    plot->replot();

    // Sized for what they hold: band and level tables read without scrolling
    // sideways, the learn-next list several rows deep.
    fit_width(band_table);
    fit_width(level_table);
    fit_rows(next_table, kNextRowsShown);
}

void ProfileDialog::export_workbook()
{
    if (!m_have_profile)
        return; // nothing for the current choice yet
    const QString name = profile_workbook_name();
    QString error;
    // Meanings taken from the count's rows lost their line feeds.
    VocabularyProfile exported = m_profile;
    // Works on the copy, so the dialog's own profile stays as shown. A failed lookup stops the
    // export before any workbook is written.
    if (!look_up_meanings(&exported, QString(), &error)) {
        m_message(QStringLiteral("提示"), QStringLiteral("词汇分布导出失败：%1").arg(error));
        return;
    }
    // The outcome is reported through m_message alone; unlike fail, a failed export leaves the
    // figures on show and the button enabled, so the user can try again.
    if (write_profile_workbook(exported, name, &error))
        m_message(QStringLiteral("提示"), QStringLiteral("词汇分布已导出：%1").arg(name));
    else
        m_message(QStringLiteral("提示"), QStringLiteral("词汇分布导出失败：%1").arg(error));
}
