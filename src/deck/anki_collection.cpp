#include "deck/anki_collection.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>
#include <sqlite3.h>

namespace anki_collection {

namespace {

// The digits of Anki's base-91 guids.
const char kBase91[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<=>?@[]^_`{|}~";

quint64 sha1_prefix(const QByteArray &bytes)
{
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    return qFromBigEndian<quint64>(digest.constData());
}

// A connection and its statements, closed and finalized on every path.
class Database
{
public:
    ~Database()
    {
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }

    bool open(const QString &path, QString *error)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            *error = QStringLiteral("cannot create %1: %2")
                         .arg(path, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                         : QString::fromUtf8(sqlite3_errstr(rc)));
            return false;
        }
        return true;
    }

    // SQL of our own, never text from outside.
    bool exec(const char *sql, QString *error)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        return false;
    }

    sqlite3_stmt *prepare(const char *sql, QString *error)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return nullptr;
        }
        m_statements.push_back(statement);
        return statement;
    }

    QString last_error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// Binds one row's values in order (1-based, as SQLite counts) and runs it.
class Row
{
public:
    explicit Row(sqlite3_stmt *statement) : m_statement(statement)
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    Row &operator<<(qint64 value)
    {
        m_ok = m_ok && sqlite3_bind_int64(m_statement, ++m_index, value) == SQLITE_OK;
        return *this;
    }
    Row &operator<<(const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        m_ok = m_ok && sqlite3_bind_text(m_statement, ++m_index, utf8.constData(), utf8.size(),
                                         SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    bool run() { return m_ok && sqlite3_step(m_statement) == SQLITE_DONE; }

private:
    sqlite3_stmt *m_statement;
    int m_index = 0;
    bool m_ok = true;
};

const char kSchema[] =
    "CREATE TABLE col (id integer primary key, crt integer not null, mod integer not null,"
    " scm integer not null, ver integer not null, dty integer not null, usn integer not null,"
    " ls integer not null, conf text not null, models text not null, decks text not null,"
    " dconf text not null, tags text not null);"
    "CREATE TABLE notes (id integer primary key, guid text not null, mid integer not null,"
    " mod integer not null, usn integer not null, tags text not null, flds text not null,"
    " sfld integer not null, csum integer not null, flags integer not null,"
    " data text not null);"
    "CREATE TABLE cards (id integer primary key, nid integer not null, did integer not null,"
    " ord integer not null, mod integer not null, usn integer not null, type integer not null,"
    " queue integer not null, due integer not null, ivl integer not null,"
    " factor integer not null, reps integer not null, lapses integer not null,"
    " left integer not null, odue integer not null, odid integer not null,"
    " flags integer not null, data text not null);"
    "CREATE TABLE revlog (id integer primary key, cid integer not null, usn integer not null,"
    " ease integer not null, ivl integer not null, lastIvl integer not null,"
    " factor integer not null, time integer not null, type integer not null);"
    "CREATE TABLE graves (usn integer not null, oid integer not null, type integer not null);"
    "CREATE INDEX ix_notes_usn on notes (usn);"
    "CREATE INDEX ix_cards_usn on cards (usn);"
    "CREATE INDEX ix_revlog_usn on revlog (usn);"
    "CREATE INDEX ix_cards_nid on cards (nid);"
    "CREATE INDEX ix_cards_sched on cards (did, queue, due);"
    "CREATE INDEX ix_revlog_cid on revlog (cid);"
    "CREATE INDEX ix_notes_csum on notes (csum);";

// A field as Anki sorts and checks it: markup removed, the usual entities read.
QString stripped(const QString &html)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(tags);
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.trimmed();
}

// The first eight hex digits of the SHA-1 of the first field: Anki's
// duplicate check reads it.
qint64 field_checksum(const QString &first_field)
{
    return qint64(sha1_prefix(stripped(first_field).toUtf8()) >> 32);
}

QJsonObject deck_json(qint64 id, const QString &name, qint64 mod_s)
{
    const QJsonArray today{0, 0};
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("mod"), mod_s},
                       {QStringLiteral("usn"), 0},
                       {QStringLiteral("desc"), QString()},
                       {QStringLiteral("dyn"), 0},
                       {QStringLiteral("conf"), 1},
                       {QStringLiteral("collapsed"), false},
                       {QStringLiteral("browserCollapsed"), false},
                       {QStringLiteral("newToday"), today},
                       {QStringLiteral("revToday"), today},
                       {QStringLiteral("lrnToday"), today},
                       {QStringLiteral("timeToday"), today},
                       {QStringLiteral("extendNew"), 10},
                       {QStringLiteral("extendRev"), 50}};
}

QJsonObject model_json(const NoteType &type, qint64 id, qint64 did, qint64 mod_s)
{
    QJsonArray fields;
    for (int i = 0; i < type.fields.size(); ++i)
        fields.append(QJsonObject{{QStringLiteral("name"), type.fields.at(i)},
                                  {QStringLiteral("ord"), i},
                                  {QStringLiteral("sticky"), false},
                                  {QStringLiteral("rtl"), false},
                                  {QStringLiteral("font"), QStringLiteral("Arial")},
                                  {QStringLiteral("size"), 20},
                                  {QStringLiteral("media"), QJsonArray()}});
    const QJsonObject card{{QStringLiteral("name"), QStringLiteral("Card 1")},
                           {QStringLiteral("ord"), 0},
                           {QStringLiteral("qfmt"), type.front},
                           {QStringLiteral("afmt"), type.back},
                           {QStringLiteral("bqfmt"), QString()},
                           {QStringLiteral("bafmt"), QString()},
                           {QStringLiteral("did"), QJsonValue::Null},
                           {QStringLiteral("bfont"), QString()},
                           {QStringLiteral("bsize"), 0}};
    QJsonArray front_fields;
    for (const int f : type.front_fields)
        front_fields.append(f);
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), type.name},
        {QStringLiteral("type"), 0},
        {QStringLiteral("mod"), mod_s},
        {QStringLiteral("usn"), 0},
        {QStringLiteral("sortf"), 0},
        {QStringLiteral("did"), did},
        {QStringLiteral("tmpls"), QJsonArray{card}},
        {QStringLiteral("flds"), fields},
        {QStringLiteral("css"), type.css},
        {QStringLiteral("latexPre"),
         QStringLiteral("\\documentclass[12pt]{article}\n\\special{papersize=3in,5in}\n"
                        "\\usepackage[utf8]{inputenc}\n\\usepackage{amssymb,amsmath}\n"
                        "\\pagestyle{empty}\n\\setlength{\\parindent}{0in}\n"
                        "\\begin{document}\n")},
        {QStringLiteral("latexPost"), QStringLiteral("\\end{document}")},
        {QStringLiteral("latexsvg"), false},
        {QStringLiteral("tags"), QJsonArray()},
        {QStringLiteral("vers"), QJsonArray()},
        // Which fields make card 0: any of the front's.
        {QStringLiteral("req"), QJsonArray{QJsonArray{0, QStringLiteral("any"), front_fields}}}};
}

QJsonObject deck_options_json()
{
    return QJsonObject{
        {QStringLiteral("id"), 1},
        {QStringLiteral("name"), QStringLiteral("Default")},
        {QStringLiteral("mod"), 0},
        {QStringLiteral("usn"), 0},
        {QStringLiteral("maxTaken"), 60},
        {QStringLiteral("autoplay"), true},
        {QStringLiteral("timer"), 0},
        {QStringLiteral("replayq"), true},
        {QStringLiteral("dyn"), false},
        {QStringLiteral("new"), QJsonObject{{QStringLiteral("bury"), false},
                                            {QStringLiteral("delays"), QJsonArray{1.0, 10.0}},
                                            {QStringLiteral("initialFactor"), 2500},
                                            {QStringLiteral("ints"), QJsonArray{1, 4, 0}},
                                            {QStringLiteral("order"), 1},
                                            {QStringLiteral("perDay"), 20},
                                            {QStringLiteral("separate"), true}}},
        {QStringLiteral("rev"), QJsonObject{{QStringLiteral("bury"), false},
                                            {QStringLiteral("ease4"), 1.3},
                                            {QStringLiteral("ivlFct"), 1.0},
                                            {QStringLiteral("maxIvl"), 36500},
                                            {QStringLiteral("perDay"), 200},
                                            {QStringLiteral("hardFactor"), 1.2},
                                            {QStringLiteral("fuzz"), 0.05},
                                            {QStringLiteral("minSpace"), 1}}},
        {QStringLiteral("lapse"), QJsonObject{{QStringLiteral("delays"), QJsonArray{10.0}},
                                              {QStringLiteral("leechAction"), 1},
                                              {QStringLiteral("leechFails"), 8},
                                              {QStringLiteral("minInt"), 1},
                                              {QStringLiteral("mult"), 0.0}}}};
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QString stable_guid(const QStringList &key_parts)
{
    quint64 value = sha1_prefix(key_parts.join(QChar(0x1f)).toUtf8());
    QString digits;
    do {
        digits.prepend(QLatin1Char(kBase91[value % 91]));
        value /= 91;
    } while (value != 0);
    return digits;
}

qint64 stable_id(const QString &key)
{
    // 10^12 ms is 2001: ids from there up to 2033 look like Anki's own.
    constexpr qint64 kFirst = 1000000000000LL;
    return kFirst + qint64(sha1_prefix(key.toUtf8()) % quint64(kFirst));
}

qint64 note_type_id(const NoteType &type)
{
    return stable_id(QStringList{QStringLiteral("note type"), type.name,
                                 type.fields.join(QChar(0x1f)), type.front, type.back, type.css}
                         .join(QChar(0x1e)));
}

qint64 deck_id(const QString &deck_name)
{
    return stable_id(QStringLiteral("deck") + QChar(0x1e) + deck_name);
}

bool write_collection(const QString &path, const Collection &collection, const StopFn &stop,
                      QString *error)
{
    Database db;
    if (!db.open(path, error))
        return false;
    const auto failed = [&](const QString &what) {
        *error = QStringLiteral("cannot write the collection (%1): %2").arg(what, db.last_error());
        return false;
    };
    QString reason;
    // A file that is packed and removed at once: no journal, no syncs.
    if (!db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;", &reason) ||
        !db.exec(kSchema, &reason)) {
        *error = QStringLiteral("cannot write the collection: %1").arg(reason);
        return false;
    }

    const qint64 now_ms = collection.now_ms;
    const qint64 now_s = now_ms / 1000;
    const qint64 mid = note_type_id(collection.type);
    const qint64 did = deck_id(collection.deck_name);
    // The day starts at 4 a.m. for Anki: the collection was made on that day.
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(now_ms);
    QDateTime day_start(made.date(), QTime(4, 0));
    if (day_start > made)
        day_start = day_start.addDays(-1);
    const QJsonObject conf{{QStringLiteral("activeDecks"), QJsonArray{did}},
                           {QStringLiteral("curDeck"), did},
                           {QStringLiteral("curModel"), mid},
                           {QStringLiteral("nextPos"), collection.notes.size() + 1},
                           {QStringLiteral("newSpread"), 0},
                           {QStringLiteral("collapseTime"), 1200},
                           {QStringLiteral("timeLim"), 0},
                           {QStringLiteral("estTimes"), true},
                           {QStringLiteral("dueCounts"), true},
                           {QStringLiteral("sortType"), QStringLiteral("noteFld")},
                           {QStringLiteral("sortBackwards"), false},
                           {QStringLiteral("addToCur"), true},
                           {QStringLiteral("schedVer"), 1}};
    const QJsonObject models{{QString::number(mid), model_json(collection.type, mid, did, now_s)}};
    const QJsonObject decks{{QStringLiteral("1"), deck_json(1, QStringLiteral("Default"), now_s)},
                            {QString::number(did), deck_json(did, collection.deck_name, now_s)}};
    const QJsonObject dconf{{QStringLiteral("1"), deck_options_json()}};

    sqlite3_stmt *col =
        db.prepare("INSERT INTO col VALUES (1, ?, ?, ?, 11, 0, 0, 0, ?, ?, ?, ?, ?)", &reason);
    sqlite3_stmt *notes =
        db.prepare("INSERT INTO notes VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, 0, '')", &reason);
    sqlite3_stmt *cards = db.prepare(
        "INSERT INTO cards VALUES (?, ?, ?, 0, ?, 0, 0, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, '')",
        &reason);
    if (!col || !notes || !cards) {
        *error = QStringLiteral("cannot write the collection: %1").arg(reason);
        return false;
    }
    if (!(Row(col) << day_start.toSecsSinceEpoch() << now_ms << now_ms << compact(conf)
                   << compact(models) << compact(decks) << compact(dconf) << QStringLiteral("{}"))
             .run())
        return failed(QStringLiteral("col"));

    // Note and card ids from the time of making: a later package's ids come
    // after these.
    for (int i = 0; i < collection.notes.size(); ++i) {
        if ((i & 255) == 0 && stop_requested(stop)) {
            *error = QStringLiteral("stopped");
            return false;
        }
        const Note &note = collection.notes.at(i);
        const QString first = note.fields.value(0);
        const QString tags =
            note.tags.isEmpty()
                ? QString()
                : QLatin1Char(' ') + note.tags.join(QLatin1Char(' ')) + QLatin1Char(' ');
        const qint64 id = now_ms + i;
        if (!(Row(notes) << id << note.guid << mid << now_s << tags << note.fields.join(QChar(0x1f))
                         << stripped(first) << field_checksum(first))
                 .run())
            return failed(QStringLiteral("notes"));
        if (!(Row(cards) << id << id << did << now_s << qint64(i) + 1).run())
            return failed(QStringLiteral("cards"));
    }
    if (!db.exec("COMMIT", &reason)) {
        *error = QStringLiteral("cannot write the collection: %1").arg(reason);
        return false;
    }
    return true;
}

} // namespace anki_collection
