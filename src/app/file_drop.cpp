// The statistics tab takes files dropped on its text pane or its result
// table: the readable documents are counted as the document count counts
// chosen files, and the others are named in one box.

#include "app/mainwindow.h"
#include "stats/document_reader.h"
#include "stats/run_thread.h"
#include "stats/word_lists.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The files of one drop, handed on once the drop has returned.
class DroppedFiles final : public QEvent
{
public:
    explicit DroppedFiles(const QStringList &dropped) : QEvent(kind()), paths(dropped) {}
    static QEvent::Type kind()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    const QStringList paths;
};

// Takes the drags of files over a widget before the widget does (a text
// pane would insert the file's name), and hands the dropped ones on.
class FileDropFilter final : public QObject
{
public:
    FileDropFilter(MainWindow *window, QObject *parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!drag->mimeData()->hasUrls())
                return QObject::eventFilter(watched, event);
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData()->hasUrls())
                return QObject::eventFilter(watched, event);
            QStringList paths;
            for (const QUrl &url : drop->mimeData()->urls())
                paths << (url.isLocalFile() ? url.toLocalFile() : url.toDisplayString());
            drop->acceptProposedAction();
            // The program the files come from waits until the drop returns:
            // the count and the box come after it. A posted event, which Qt
            // owns (and drops with the filter), where a queued call's slot
            // object looks leaked to clang-tidy's analyzer.
            QCoreApplication::postEvent(this, new DroppedFiles(paths));
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() != DroppedFiles::kind())
            return QObject::event(event);
        m_window->files_dropped(static_cast<DroppedFiles *>(event)->paths);
        return true;
    }

private:
    MainWindow *m_window;
};

} // namespace

QString MainWindow::readable_documents_filter()
{
    return QStringLiteral(
        "可统计的文档 (*.txt *.docx *.pdf *.epub *.srt *.vtt *.ass *.ssa *.html *.htm)");
}

void MainWindow::wire_file_drops()
{
    // Owned by the window; installed on both panes (a loop over the two
    // would leave clang-tidy's analyzer a path on which it is never used).
    auto *filter = new FileDropFilter(this, this);
    const auto take_drops = [filter](QAbstractScrollArea *area) {
        area->setAcceptDrops(true);
        area->viewport()->setAcceptDrops(true);
        area->installEventFilter(filter);
        area->viewport()->installEventFilter(filter);
    };
    take_drops(textEdit);
    take_drops(tableWidget);
}

void MainWindow::files_dropped(const QStringList &paths)
{
    QStringList documents;
    QStringList others;
    for (const QString &path : paths)
        (document_kind(path) != DocumentKind::None ? documents : others) << path;
    if (!documents.isEmpty()) {
        // As a press of the count button in document mode with these files
        // chosen: the toggles as they stand, the table cleared, a running
        // count replaced.
        QString error;
        if (!word_lists::ensure_stopword_file(&error))
            qWarning().noquote() << "cannot create stopword.txt:" << error;
        copy_run_flags();
        ++m_table_generation;
        tableWidget->clear();
        tableWidget->setRowCount(1);
        tableWidget->setHorizontalHeaderLabels(result_header_labels(QStringLiteral("词典大纲")));
        forget_profile_tokens();
        start_count(make_run_thread(documents, QString(), 1));
    }
    if (!others.isEmpty()) {
        for (QString &path : others)
            path = QDir::toNativeSeparators(path);
        message_box(QStringLiteral("提示"),
                    QStringLiteral("以下文件不是可统计的文档（txt、docx、pdf、epub、srt、vtt、"
                                   "ass、ssa、html、htm），未统计：\n%1")
                        .arg(others.join(QLatin1Char('\n'))));
    }
}
