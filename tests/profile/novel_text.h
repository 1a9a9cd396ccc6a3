#pragma once

// Jane Austen's Emma (public domain), as Debian ships it in the package
// r-cran-janeaustenr: scripts/setup.sh fetches the .deb (never installed)
// into tools/.cache, and tools/prose_texts.py, a reader of its R data, gives
// the novel's lines joined with line feeds.

#include <QDir>
#include <QProcess>
#include <QString>

namespace novel_text {

// The text of Emma; empty, with the reason in `error`, when it cannot be had.
inline QString emma(QString *error)
{
    const QDir cache(QStringLiteral(LEXMORA_SOURCE_DIR "/tools/.cache"));
    const QStringList debs =
        cache.entryList({QStringLiteral("r-cran-janeaustenr_*.deb")}, QDir::Files, QDir::Name);
    if (debs.isEmpty()) {
        *error = QStringLiteral("r-cran-janeaustenr is not in tools/.cache: run scripts/setup.sh");
        return QString();
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-B"), QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "sys.path.insert(0, sys.argv[1])\n"
                                 "import prose_texts\n"
                                 "text = prose_texts.austen_novels(sys.argv[2])['emma']\n"
                                 "sys.stdout.buffer.write(text.encode('utf-8'))\n"),
                  QStringLiteral(LEXMORA_SOURCE_DIR "/tools"), cache.filePath(debs.last())});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        *error = QStringLiteral("prose_texts.py failed: ") +
                 QString::fromUtf8(python.readAllStandardError());
        return QString();
    }
    return QString::fromUtf8(python.readAllStandardOutput());
}

} // namespace novel_text
