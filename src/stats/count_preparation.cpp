#include "stats/count_preparation.h"

#include "stats/word_lists.h"

#include <system_error>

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
    if (!in_parallel())
        return;
    try {
        m_thread = std::thread([this] { read_all(); });
    } catch (const std::system_error &) {
        // No thread to be had: wait() reads everything on the count's thread.
    }
}

CountPreparation::~CountPreparation()
{
    m_abandon.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void CountPreparation::wait()
{
    if (m_done)
        return;
    if (m_thread.joinable())
        m_thread.join();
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
