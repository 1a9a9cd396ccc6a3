#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// One keyword search at the resource search service: the request form, the
// service address, and the blocking POST that the results tab and
// `lexmora-cli search` both run.
namespace netsearch {

// Where the service is and the two credentials it expects. The credentials
// go into the request form only: never log, show or store them.
struct SearchSettings
{
    QString address;
    QString app_key;
    QString open_id;
};

// The build's settings, each overridable by its environment variable.
SearchSettings build_search_settings();

// The five-field form in its order, application/x-www-form-urlencoded:
// UTF-8 percent-encoding, a space written as "+", the keyword as it stands.
QByteArray search_form(const QString &app_key, const QString &open_id, const QString &keyword);

// The address followed by "data/skydriverdata/get" (a missing final slash
// is supplied). An empty or unusable address gives an empty URL and sets
// *problem to the line the pane shows.
QUrl search_endpoint(const QString &address, QString *problem);

// The line for an empty keyword field.
QString empty_keyword_line();

// How long one search may take before it is given up.
constexpr int default_search_timeout_ms = 15000;

// The longest reply that is read. A page of 20 hits is some kilobytes; a
// longer reply is given up as it arrives, never held whole.
constexpr qint64 default_max_reply_bytes = qint64(16) << 20;

// What one search gives the results pane: `lines` first, then `failure`
// when the search could not be completed.
struct SearchOutcome
{
    QStringList lines;
    QString failure;
};

// Performs one search and waits for its reply in a local event loop that
// holds back user input, so the calling window stays blocked as a whole.
// An empty keyword or an unusable address sends nothing.
SearchOutcome search_resources(const SearchSettings &settings, const QString &keyword,
                               int timeout_ms = default_search_timeout_ms,
                               qint64 max_reply_bytes = default_max_reply_bytes);

} // namespace netsearch
