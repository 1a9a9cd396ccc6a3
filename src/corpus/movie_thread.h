#pragma once

#include "corpus/search_word.h"

#include <QString>
#include <QThread>

// The example-sentence worker: gets the mode and the limit at construction,
// runs the search of search_word, and reports only through its signal. The
// search's state (big_word, all_lines, yuliao_folder) lives in SearchData.
class MovieThread : public QThread, public search_word::SearchData
{
    Q_OBJECT

public:
    explicit MovieThread(int content_type = 1, int sen_num = 1, QObject *parent = nullptr);
    ~MovieThread() override;

    void main_func(int content_type, int sen_num);

    const int content_type;
    const int sen_num;

signals:
    void set_movie_text_show_signal(const QString &text);

protected:
    void run() override;
};
