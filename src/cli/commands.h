#pragma once

#include <QStringList>

// One function per lexmora-cli verb. Each takes the verb and its arguments
// (args.first() is the verb) and returns the exit status.
namespace cli {

int run_count(const QStringList &args);
int run_text(const QStringList &args);
int run_compare(const QStringList &args);
int run_examples(const QStringList &args);
int run_transcode(const QStringList &args);
int run_search(const QStringList &args);
int run_download(const QStringList &args);
int run_compile(const QStringList &args);
int run_profile(const QStringList &args);
int run_deck(const QStringList &args);

} // namespace cli
