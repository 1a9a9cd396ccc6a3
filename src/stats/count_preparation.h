#pragma once

#include "common/side_work.h"
#include "stats/lemma_map.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// What a count reads besides its text, read on a thread of its own while the
// text is being cut into tokens: the lemma map (checked against its CSV),
// the stop-word list and the syllabus list. None of it depends on the
// tokens, and the core that would otherwise wait does the reading.
//
// Nothing read here reaches the user before the count asks for it: a lemma
// map that cannot be read is kept as a reason, which the count reports at
// the point where it would have read the map itself. The files are read
// when the count starts instead of when tokenizing ends.
//
// The object owns its thread: the destructor (a count that stops, fails or
// ends) waits for it, after asking it to skip what it has not begun. With
// no thread to be had, wait() reads everything on the count's thread.
class CountPreparation final
{
public:
    struct Needs
    {
        bool lemma_map = false; // the count lemmatizes with frequencies
        bool stopwords = false; // the count removes stop words
    };

    explicit CountPreparation(Needs needs);
    ~CountPreparation();
    CountPreparation(const CountPreparation &) = delete;
    CountPreparation &operator=(const CountPreparation &) = delete;

    // Waits until everything is read. Afterwards the accessors may be used.
    // Throws what the reading threw (no memory for the lemma map).
    void wait();

    // The lemma map, or null (with lemma_map_error()) when it cannot be
    // read; null as well when it was not needed.
    const std::shared_ptr<LemmaMap> &lemma_map() const { return m_lemma_map; }
    const QString &lemma_map_error() const { return m_lemma_map_error; }
    const QStringList &stopwords() const { return m_stopwords; }
    const QStringList &my_dagang() const { return m_my_dagang; }

    // Whether counts read these on a thread of their own (the default);
    // when off, they are read in wait(), on the count's thread, as a count
    // always read them.
    static void set_in_parallel(bool on);
    static bool in_parallel();

private:
    void read_all();

    Needs m_needs;
    QString m_lemma_map_path;
    std::atomic<bool> m_abandon{false};
    bool m_read_beside = false; // handed to m_reading, not left to wait()
    bool m_done = false;
    std::shared_ptr<LemmaMap> m_lemma_map;
    QString m_lemma_map_error;
    QStringList m_stopwords;
    QStringList m_my_dagang;
    // Last: ends before what it writes goes.
    SideWork m_reading;
};
