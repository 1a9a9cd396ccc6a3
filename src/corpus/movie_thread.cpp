/*
 * Runs one example search on a worker thread: run starts main_func, which turns the search's
 * messages into signals and its stop test into the thread's interruption flag.
 */
#include "corpus/movie_thread.h"

#include <QtDebug>

MovieThread::MovieThread(int content_type, int sen_num, QObject *parent)
    : QThread(parent), content_type(content_type), sen_num(sen_num)
{
}

MovieThread::~MovieThread()
{
    // Blocks until run has returned, because the search still writes to the SearchData base.
    wait();
}

void MovieThread::run()
{
    main_func(content_type, sen_num);
}

void MovieThread::main_func(int content_type, int sen_num)
{
    const auto send = [this](const QString &text) { emit set_movie_text_show_signal(text); };
    const auto stop = [this] { return isInterruptionRequested(); };
    QString error;
    if (!search_word::run_example_search(content_type, sen_num, *this, send, stop, &error)) {
        // The pane is the only report of this job.
        qInfo("example search ended early: %s", qUtf8Printable(error));
        emit set_movie_text_show_signal(error);
    }
}
