#include "stats/lemma_corrections.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

namespace lemma_corrections {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// One word of a pair: trimmed, a-z (capitals lowered); empty when it is
// anything else.
std::string word_of(const char *begin, const char *end)
{
    while (begin < end && is_blank(*begin))
        ++begin;
    while (end > begin && is_blank(end[-1]))
        --end;
    std::string word;
    for (const char *c = begin; c < end; ++c) {
        const char lower = (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
        if (lower < 'a' || lower > 'z')
            return std::string();
        word.push_back(lower);
    }
    return word;
}

} // namespace

QString file()
{
    return QStringLiteral("./我的词形还原.txt");
}

bool read(std::vector<Correction> *corrections, QString *error)
{
    corrections->clear();
    const QString path = file();
    const QString name = QFileInfo(path).fileName();
    QFile in(path);
    if (!in.exists())
        return true;
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取词形还原修正表“%1”：%2").arg(name, in.errorString());
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *error = QStringLiteral("无法读取词形还原修正表“%1”：%2").arg(name, in.errorString());
        return false;
    }
    return parse(bytes, name, corrections, error);
}

bool parse(const QByteArray &file_bytes, const QString &name, std::vector<Correction> *corrections,
           QString *error)
{
    corrections->clear();
    QByteArray bytes = file_bytes;
    // Only ASCII matters outside comments, so any code page the system uses
    // reads the same; a UTF-8 byte-order mark is no part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const char *at = bytes.constData();
    const char *const stop = at + bytes.size();
    for (int line = 1; at < stop; ++line) {
        const char *end = at;
        while (end < stop && *end != '\n' && *end != '\r')
            ++end;
        const char *content_end = end;
        for (const char *c = at; c < end; ++c) {
            if (*c == '#') {
                content_end = c;
                break;
            }
        }
        const char *first = at;
        while (first < content_end && is_blank(*first))
            ++first;
        if (first < content_end) {
            const char *comma = std::find(first, content_end, ',');
            Correction pair;
            if (comma != content_end && std::find(comma + 1, content_end, ',') == content_end) {
                pair.form = word_of(first, comma);
                pair.lemma = word_of(comma + 1, content_end);
            }
            if (pair.form.empty() || pair.lemma.empty()) {
                *error =
                    QStringLiteral("词形还原修正表“%1”第%2行有误：“%3”（每行应为“词形,原形”，"
                                   "如 left,leave）")
                        .arg(name)
                        .arg(line)
                        .arg(QString::fromLocal8Bit(first, int(content_end - first)).trimmed());
                corrections->clear();
                return false;
            }
            corrections->push_back(std::move(pair));
        }
        // A line ends at LF, CR LF or CR.
        at = end;
        if (at < stop && *at == '\r') {
            ++at;
            if (at < stop && *at == '\n')
                ++at;
        } else if (at < stop && *at == '\n') {
            ++at;
        }
    }
    return true;
}

QStringList corrected_forms(const QString &lemma, const QStringList &forms,
                            const std::vector<Correction> &corrections)
{
    // The last correction of a form holds.
    QHash<QString, QString> corrected;
    for (const Correction &c : corrections)
        corrected.insert(QString::fromStdString(c.form), QString::fromStdString(c.lemma));
    QStringList out;
    for (const QString &form : forms) {
        const auto it = corrected.constFind(form);
        if (it == corrected.cend() || it.value() == lemma)
            out << form;
    }
    for (const Correction &c : corrections) {
        const QString form = QString::fromStdString(c.form);
        if (form != lemma && corrected.value(form) == lemma && !out.contains(form))
            out << form;
    }
    return out;
}

} // namespace lemma_corrections
