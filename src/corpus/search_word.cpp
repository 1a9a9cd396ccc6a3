#include "corpus/search_word.h"

#include "common/settings.h"
#include "common/system_reason.h"
#include "corpus/example_workbook.h"
#include "stats/lemma_map.h"
#include "stats/tokens.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <climits>
#include <new>

namespace search_word {

namespace {

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// Reads a regular file of at most kMaxCorpusFileBytes. The size is checked
// before reading; a file that grew past the limit since is found too large
// all the same.
bool read_bytes(const QString &path, QByteArray *bytes, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("不是普通文件");
        return false;
    }
    if (info.size() > kMaxCorpusFileBytes) {
        *error = QStringLiteral("文件超过 %1 MB，太大，未读取").arg(megabytes(kMaxCorpusFileBytes));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = system_reason::chinese(file.errorString());
        return false;
    }
    *bytes = file.read(info.size() + 1);
    if (bytes->size() > info.size() && file.error() == QFileDevice::NoError)
        bytes->append(file.read(kMaxCorpusFileBytes + 1 - bytes->size()));
    if (file.error() != QFileDevice::NoError) {
        *error = system_reason::chinese(file.errorString());
        return false;
    }
    if (bytes->size() > kMaxCorpusFileBytes) {
        bytes->clear();
        *error = QStringLiteral("文件超过 %1 MB，太大，未读取").arg(megabytes(kMaxCorpusFileBytes));
        return false;
    }
    return true;
}

bool is_continuation(uchar b)
{
    return (b & 0xC0) == 0x80;
}

// "\r\n" and "\r" as "\n", as a text-mode read gives them.
QString unify_line_ends(QString text)
{
    if (text.contains(QLatin1Char('\r'))) {
        // The pair must go first: replacing "\r" alone beforehand would turn each "\r\n" into
        // "\n\n" and add an empty line.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

} // namespace

QString subtitle_folder()
{
    return QStringLiteral("./电影字幕语料");
}
QString article_folder()
{
    return QStringLiteral("./英语文章语料");
}
QString word_file_path()
{
    return QStringLiteral("./words.txt");
}

QString decode_utf8_dropping_invalid(const QByteArray &bytes)
{
    // Works on unsigned bytes so that the range tests and shifts below see 0x80..0xFF as positive
    // values.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const int n = bytes.size();
    QString out;
    out.resize(n); // never more UTF-16 units than bytes
    QChar *dst = out.data();
    int i = 0;
    while (i < n) {
        const uchar b = p[i];
        if (b < 0x80) {
            *dst++ = QChar(b);
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (no overlong
        // forms, no surrogates, nothing past U+10FFFF).
        int len = 0;
        uchar lo = 0x80, hi = 0xBF;
        // Bytes 0x80..0xC1 and 0xF5..0xFF match none of these branches, keep len at 0 and are
        // dropped on their own.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        }
        // The length test stands before the reads of p[i + 1], so a sequence cut off by the end of
        // the data is refused without reading past it. For the bytes E4 41, the second is below
        // 0x80: E4 is dropped and "A" is kept.
        bool valid = len > 0 && i + len <= n && p[i + 1] >= lo && p[i + 1] <= hi;
        for (int k = 2; valid && k < len; ++k)
            valid = is_continuation(p[i + k]);
        if (!valid) {
            // Drop the lead byte only: stray continuation bytes after it are
            // dropped in turn, and anything else starts afresh.
            ++i;
            continue;
        }
        // The mask strips the length bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. E4 BD A0 gives 4, then 0x13D, then 0x4F60.
        char32_t c = b & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        if (c >= 0x10000) {
            *dst++ = QChar(QChar::highSurrogate(c));
            *dst++ = QChar(QChar::lowSurrogate(c));
        } else {
            *dst++ = QChar(static_cast<ushort>(c));
        }
        i += len;
    }
    out.truncate(static_cast<int>(dst - out.constData()));
    return out;
}

bool parse_limit(const QString &text, int *limit)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    // Empty text and a lone sign are refused; as on every failure, *limit keeps its old value.
    if (i == t.size())
        return false;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const ushort c = t.at(i).unicode();
        if (c < '0' || c > '9')
            return false;
        // Accumulation stops once the value has passed INT_MAX, so it stays far inside qint64
        // however many digits follow, while the loop goes on checking them. "99999999999" stops
        // growing at 9999999999 and is clamped to 2147483647 below.
        if (value <= INT_MAX)
            value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    *limit = static_cast<int>(qBound<qint64>(INT_MIN, value, INT_MAX));
    return true;
}

bool read_raw_words(const QString &path, QStringList *words, QString *error)
{
    if (!QFileInfo::exists(path)) {
        *error =
            QStringLiteral("找不到单词文件 %1，请把要整理的单词放进这个文件（UTF-8 编码）后再试。")
                .arg(path);
        return false;
    }
    QByteArray bytes;
    QString reason;
    if (!read_bytes(path, &bytes, &reason)) {
        *error = QStringLiteral("无法读取单词文件 %1：%2").arg(path, reason);
        return false;
    }
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        *error = QStringLiteral("单词文件 %1 不是 UTF-8 编码，请另存为 UTF-8 后再试。").arg(path);
        return false;
    }
    *words = word_tokens(text);
    return true;
}

bool get_orinal_word_list(const QStringList &words, QVector<WordPair> *pairs, QString *error)
{
    // The map is loaded before *pairs is cleared, so a failed load leaves the caller's list as it
    // was.
    LemmaMap map;
    QString reason;
    if (!map.load(LemmaMap::default_path(), &reason)) {
        *error = QStringLiteral("无法读取词形还原表：%1").arg(reason);
        return false;
    }
    pairs->clear();
    pairs->reserve(words.size());
    for (const QString &word : words)
        pairs->append({word, map.lemma(word)});
    return true;
}

bool list_files(const QString &folder, QStringList *paths, QString *error)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        *error =
            QStringLiteral("找不到语料文件夹 %1，请先建立这个文件夹并放入语料文件。").arg(folder);
        return false;
    }
    const QDir dir(folder);
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    paths->clear();
    paths->reserve(names.size());
    for (const QString &name : names)
        paths->append(folder + QLatin1Char('/') + name);
    return true;
}

QStringList split_subtitle_lines(const QString &raw)
{
    const QString text = unify_line_ends(raw);
    QStringList lines;
    int start = 0;
    // "a\nb" gives "a\n" and "b"; a final "\n" adds no empty line after it, and empty text gives
    // no lines.
    while (start < text.size()) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines.append(text.mid(start));
            break;
        }
        lines.append(text.mid(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

namespace {

// A hard-wrapped paragraph: the line ends between two words are the blanks
// that separate them. A run of line ends with a blank beside it, or at the
// start or end of the text, goes without a trace.
QString join_lines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n;) {
        if (text.at(i) != QLatin1Char('\n')) {
            out.append(text.at(i++));
            continue;
        }
        int end = i;
        while (end < n && text.at(end) == QLatin1Char('\n'))
            ++end;
        const bool at_start = i == 0 || (i == 1 && text.at(0) == QChar(0xFEFF));
        if (!at_start && end < n && text.at(i - 1) != QLatin1Char(' ') &&
            text.at(end) != QLatin1Char(' '))
            out.append(QLatin1Char(' '));
        i = end;
    }
    return out;
}

} // namespace

QStringList split_article_sentences(const QString &raw)
{
    QString text = unify_line_ends(raw);
    text.replace(QLatin1String("  "), QLatin1String(" "));
    text = join_lines(text);
    QStringList sentences;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.') || c == QLatin1Char('?')) {
            sentences.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    sentences.append(text.mid(start));
    return sentences;
}

bool read_ass_files(const QString &path, QStringList *lines, QString *error)
{
    QByteArray bytes;
    if (!read_bytes(path, &bytes, error))
        return false;
    *lines = split_subtitle_lines(decode_utf8_dropping_invalid(bytes));
    return true;
}

bool read_file(const QString &path, QStringList *sentences, QString *error)
{
    QByteArray bytes;
    if (!read_bytes(path, &bytes, error))
        return false;
    *sentences = split_article_sentences(decode_utf8_dropping_invalid(bytes));
    return true;
}

bool smart_find(const QString &text, const QString &lemma)
{
    // Six tests, all of them the lemma next to a blank; checked without
    // building the six needles, since the scan calls this per word and entry.
    const QChar blank(QLatin1Char(' '));
    const int n = lemma.size();
    const int size = text.size();
    if (size < n + 1)
        return false;
    if (text.at(n) == blank && QStringView(text).left(n) == QStringView(lemma))
        return true; // 1: begins with the lemma and a blank
    if (text.at(size - n - 1) == blank && QStringView(text).right(n) == QStringView(lemma))
        return true; // 2: ends with a blank and the lemma
    // 3 to 6: a blank, the lemma, then a blank, ".", "," or "?".
    for (int at = text.indexOf(lemma, 1); at >= 0; at = text.indexOf(lemma, at + 1)) {
        if (at + n >= size)
            break;
        if (text.at(at - 1) != blank)
            continue;
        const QChar next = text.at(at + n);
        if (next == blank || next == QLatin1Char('.') || next == QLatin1Char(',') ||
            next == QLatin1Char('?'))
            return true;
    }
    return false;
}

int search_words_in_files(const WordPair &pair, const QString &path, const QString &text,
                          int /*count*/, QVector<ExampleRecord> *records, const MessageFn &send)
{
    // An entry yields at most one record for a word, however often the lemma occurs in it, so the
    // limit counts entries and not occurrences.
    if (!smart_find(text, pair.lemma))
        return 0;
    // Calling an empty std::function throws, so this check lets a search run without messages.
    if (send)
        send(QStringLiteral("查找：  ") + pair.word + QStringLiteral("  ") + text);
    records->append({pair.word, text, path, pair.lemma});
    return 1;
}

namespace {

// One word over all entries from the first, stopping after any entry once the
// count has reached the limit (so a limit of 0 or below tries entry 0 only).
void scan_word(const WordPair &pair, const QVector<CorpusEntry> &all_lines, int limit,
               QVector<ExampleRecord> *records, const MessageFn &send)
{
    int count = 0;
    for (const CorpusEntry &entry : all_lines) {
        count += search_words_in_files(pair, entry.path, entry.text, count, records, send);
        if (count >= limit)
            break;
    }
}

} // namespace

void search_loop_scan(const QVector<WordPair> &pairs, const QVector<CorpusEntry> &all_lines,
                      int limit, QVector<ExampleRecord> *records, const MessageFn &send,
                      const StopFn &stop)
{
    for (const WordPair &pair : pairs) {
        // The stop request is looked at between words, so a word already begun is finished, and
        // the records gathered so far stay in *records.
        if (stop && stop())
            return;
        scan_word(pair, all_lines, limit, records, send);
    }
}

namespace {

bool is_piece_mark(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('?');
}

} // namespace

CorpusIndex::CorpusIndex(const QVector<CorpusEntry> &entries, const QVector<WordPair> &pairs)
{
    // Only the lemmas of this search are kept: one small table to probe per
    // piece instead of postings for every piece of the corpus.
    for (const WordPair &pair : pairs) {
        // Words that share a lemma share one list. The id is the list's position in m_postings, so
        // the insert must come just before the emplace_back that creates that list.
        if (indexable(pair.lemma) && !m_ids.contains(QStringView(pair.lemma))) {
            m_ids.insert(QStringView(pair.lemma), int(m_postings.size()));
            m_postings.emplace_back();
        }
    }
    if (m_ids.isEmpty())
        return;
    for (int e = 0; e < entries.size(); ++e) {
        const QString &text = entries.at(e).text;
        // Every test needs a blank next to the lemma.
        if (!text.contains(QLatin1Char(' ')))
            continue;
        const QStringView view(text);
        int start = 0;
        // An indexable lemma has no blank, so a match must begin a piece and either fill it or
        // stop at its first mark. The piece "go,then" is looked up whole and as "go". Consecutive
        // blanks give empty pieces, which are skipped.
        while (start <= text.size()) {
            int end = text.indexOf(QLatin1Char(' '), start);
            if (end < 0)
                end = text.size();
            const QStringView piece = view.mid(start, end - start);
            if (!piece.isEmpty()) {
                add(piece, e);
                for (int k = 0; k < piece.size(); ++k) {
                    if (is_piece_mark(piece.at(k))) {
                        if (k > 0)
                            add(piece.left(k), e);
                        // Only the first mark counts, since a longer head would contain a mark and
                        // no key does.
                        break;
                    }
                }
            }
            start = end + 1;
        }
    }
}

void CorpusIndex::add(QStringView key, int entry)
{
    const auto it = m_ids.constFind(key);
    if (it == m_ids.constEnd())
        return;
    std::vector<int> &list = m_postings[size_t(it.value())];
    // Entries are added in ascending order, so comparing with the last number is enough to keep
    // the list free of duplicates. Without it, "go go" would list its entry twice and produce two
    // records.
    if (list.empty() || list.back() != entry)
        list.push_back(entry);
}

bool CorpusIndex::indexable(const QString &lemma)
{
    if (lemma.isEmpty())
        return false;
    for (const QChar c : lemma) {
        if (c == QLatin1Char(' ') || is_piece_mark(c))
            return false;
    }
    return true;
}

const std::vector<int> *CorpusIndex::candidates(const QString &lemma) const
{
    // Looking up a view of the lemma compares text, not addresses, so an equal string from
    // elsewhere finds the same list.
    const auto it = m_ids.constFind(QStringView(lemma));
    if (it == m_ids.constEnd() || m_postings[size_t(it.value())].empty())
        return nullptr;
    return &m_postings[size_t(it.value())];
}

void search_loop(const QVector<WordPair> &pairs, const QVector<CorpusEntry> &all_lines, int limit,
                 QVector<ExampleRecord> *records, const MessageFn &send, const StopFn &stop)
{
    const CorpusIndex index(all_lines, pairs);
    for (const WordPair &pair : pairs) {
        if (stop && stop())
            return;
        if (all_lines.isEmpty())
            continue;
        if (limit <= 0 || !CorpusIndex::indexable(pair.lemma)) {
            // The scan stops after the first entry at once when limit <= 0.
            scan_word(pair, all_lines, limit, records, send);
            continue;
        }
        const std::vector<int> *candidates = index.candidates(pair.lemma);
        if (!candidates)
            continue;
        int count = 0;
        for (const int e : *candidates) {
            const CorpusEntry &entry = all_lines.at(e);
            count += search_words_in_files(pair, entry.path, entry.text, count, records, send);
            if (count >= limit)
                break;
        }
    }
}

QStringList completion_banner()
{
    const QString dollars(66, QLatin1Char('$'));
    const QString marks = QStringLiteral("$$");
    return {dollars,
            marks + QString(20, QLatin1Char(' ')) + QStringLiteral("单词整理完成。") +
                QString(29, QLatin1Char(' ')) + marks,
            marks + settings::corpus_contact() + marks, dollars};
}

CorpusRead read_corpus_folder(const QString &folder, bool subtitles, QVector<CorpusEntry> *entries,
                              const MessageFn &send, const StopFn &stop,
                              const QString &refused_tail, QString *error)
{
    QStringList listed;
    if (!list_files(folder, &listed, error))
        return CorpusRead::Failed;
    // Only regular files are read: opening a pipe waits for a writer that
    // never comes, and a device such as /dev/zero never ends. Sizes are
    // checked before anything is read.
    QStringList paths;
    qint64 total = 0;
    for (const QString &path : listed) {
        const QFileInfo info(path);
        if (info.isDir()) {
            if (send)
                send(QStringLiteral("跳过子文件夹 %1：只读取语料文件夹里的文件。").arg(path));
            continue;
        }
        if (info.exists() && !info.isFile()) {
            if (send)
                send(QStringLiteral("跳过 %1：不是普通文件。").arg(path));
            continue;
        }
        if (info.size() > kMaxCorpusFileBytes) {
            *error = QStringLiteral("语料文件 %1 超过 %2 MB，太大，未读取%3。")
                         .arg(path, megabytes(kMaxCorpusFileBytes), refused_tail);
            return CorpusRead::Failed;
        }
        total += info.size();
        paths << path;
    }
    if (total > kMaxCorpusBytes) {
        *error = QStringLiteral("语料文件夹 %1 中的文件合计超过 %2 MB，太大，未读取%3。")
                     .arg(folder, megabytes(kMaxCorpusBytes), refused_tail);
        return CorpusRead::Failed;
    }
    for (const QString &path : qAsConst(paths)) {
        if (stop && stop())
            return CorpusRead::Stopped;
        QStringList units;
        QString reason;
        const bool ok =
            subtitles ? read_ass_files(path, &units, &reason) : read_file(path, &units, &reason);
        if (!ok) {
            *error = QStringLiteral("无法读取语料文件 %1：%2").arg(path, reason);
            return CorpusRead::Failed;
        }
        entries->reserve(entries->size() + units.size());
        for (const QString &unit : qAsConst(units))
            entries->append({unit, path});
    }
    return CorpusRead::Read;
}

namespace {

bool search_job(int content_type, int sen_num, SearchData &data, const MessageFn &send,
                const StopFn &stop, QString *error)
{
    const auto stopped = [&] {
        if (stop && stop()) {
            *error = QStringLiteral("例句整理已中止，未写入工作簿。");
            return true;
        }
        return false;
    };
    send(QStringLiteral("你已设置每个单词导出%1个例句").arg(sen_num));
    data.big_word.clear();
    data.all_lines.clear();
    data.workbook_path.clear();

    QStringList words;
    if (!read_raw_words(word_file_path(), &words, error))
        return false;
    QVector<WordPair> pairs;
    if (!get_orinal_word_list(words, &pairs, error))
        return false;
    send(QStringLiteral("正在努力整理字幕文件例句"));

    const bool subtitles = content_type == kSubtitleMode;
    data.yuliao_folder = subtitles ? subtitle_folder() : article_folder();
    switch (read_corpus_folder(data.yuliao_folder, subtitles, &data.all_lines, send, stop,
                               QStringLiteral("，也未写入工作簿"), error)) {
    case CorpusRead::Read:
        break;
    case CorpusRead::Stopped:
        stopped(); // gives the reason
        return false;
    case CorpusRead::Failed:
        return false;
    }
    send(QStringLiteral("正在努力统计单词中，请喝口茶稍等一会儿"));

    search_loop(pairs, data.all_lines, sen_num, &data.big_word, send, stop);
    if (stopped())
        return false;

    const bool saved = subtitles
                           ? excel_color(data.big_word, send, &data.workbook_path, error)
                           : output_excel_article(data.big_word, send, &data.workbook_path, error);
    if (!saved)
        return false;
    for (const QString &line : completion_banner())
        send(line);
    return true;
}

} // namespace

bool run_example_search(int content_type, int sen_num, SearchData &data, const MessageFn &send,
                        const StopFn &stop, QString *error)
{
    try {
        return search_job(content_type, sen_num, data, send, stop, error);
    } catch (const std::bad_alloc &) {
        // The corpus and the records are held in memory: a job that needs
        // more than there is ends here, with what it held given back.
        data.big_word = QVector<ExampleRecord>();
        data.all_lines = QVector<CorpusEntry>();
        *error = QStringLiteral("内存不足：语料或例句太多，无法在内存中整理，未写入工作簿。"
                                "请减少语料文件或单词后再试。");
        return false;
    }
}

} // namespace search_word
