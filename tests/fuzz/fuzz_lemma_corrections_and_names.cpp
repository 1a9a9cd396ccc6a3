// libFuzzer target for two readers of the learner's own files and texts:
// the lemma corrections (我的词形还原.txt) and the names found in a text.
// Checks what must hold whatever the bytes: every correction is two words
// of a-z, a failure names a line, and every name is a token of the text.
// Built and run by the fuzz build (tests/fuzz/CMakeLists.txt).

#include "profile/name_forms.h"
#include "profile/text_tokens.h"
#include "stats/lemma_corrections.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool all_letters(const std::string &word)
{
    if (word.empty())
        return false;
    for (const char c : word) {
        if (c < 'a' || c > 'z')
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    std::vector<lemma_corrections::Correction> corrections;
    QString error;
    if (lemma_corrections::parse(bytes, QStringLiteral("f.txt"), &corrections, &error)) {
        for (const auto &c : corrections) {
            if (!all_letters(c.form) || !all_letters(c.lemma))
                std::abort();
        }
    } else if (!corrections.empty() || !error.contains(QStringLiteral("f.txt"))) {
        std::abort();
    }

    const QString text = QString::fromUtf8(bytes);
    QSet<QByteArray> tokens;
    profile::scan_text_tokens(text, [&](int begin, int end, const std::string &letters) {
        if (begin < 0 || end > text.size() || begin >= end || !all_letters(letters))
            std::abort();
        tokens.insert(QByteArray(letters.data(), int(letters.size())));
        return true;
    });
    for (const QByteArray &name : profile::find_name_forms(text)) {
        if (!tokens.contains(name))
            std::abort();
    }
    return 0;
}
