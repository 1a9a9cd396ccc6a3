#include "stats/count_preparation.h"

#include "stats/word_lists.h"

namespace {

std::atomic<bool> g_in_parallel{true};

} // namespace

void CountPreparation::set_in_parallel(bool on)
{
    g_in_parallel.store(on);
}

bool CountPreparation::in_parallel()
{
    return g_in_parallel.load();
}

CountPreparation::CountPreparation(Needs needs) : m_needs(needs)
{
    // Resolved here: the resource folder may depend on the application
    // object, which belongs to another thread.
    if (m_needs.lemma_map)
        m_lemma_map_path = LemmaMap::default_path();
    m_read_beside = in_parallel();
    if (m_read_beside)
        m_reading.start([this] { read_all(); });
}

CountPreparation::~CountPreparation()
{
    m_abandon.store(true);
}

void CountPreparation::wait()
{
    if (m_done)
        return;
    if (m_read_beside)
        m_reading.join();
    else
        read_all();
    m_done = true;
}

void CountPreparation::read_all()
{
    // Each step is skipped once the count has gone without it.
    if (m_needs.lemma_map && !m_abandon.load()) {
        auto map = std::make_shared<LemmaMap>();
        if (map->load(m_lemma_map_path, &m_lemma_map_error))
            m_lemma_map = std::move(map);
    }
    if (m_needs.stopwords && !m_abandon.load())
        m_stopwords = get_stopwords();
    if (!m_abandon.load())
        m_my_dagang = get_my_dagang_words();
}
