#include "profile/known_words.h"

#include "common/file_write.h"
#include "stats/word_lists.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>

namespace profile {

QString known_words_file()
{
    return QStringLiteral("./我的熟词.txt");
}

QStringList read_known_words()
{
    return word_lists::read_word_list(known_words_file());
}

bool append_known_words(const QStringList &words, QStringList *added, QString *error)
{
    added->clear();
    const QString path = known_words_file();
    const QString name = QFileInfo(path).fileName();
    QByteArray bytes;
    QFile file(path);
    if (file.exists()) {
        // A list that cannot be read must not be replaced by the new words.
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("无法读取文件“%1”：%2").arg(name, file.errorString());
            return false;
        }
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("无法读取文件“%1”：%2").arg(name, file.errorString());
            return false;
        }
        file.close();
    }
    QTextCodec *codec = QTextCodec::codecForLocale();
    const QStringList entries = word_lists::split_word_list(codec->toUnicode(bytes));
    QSet<QString> held(entries.begin(), entries.end());
#ifdef Q_OS_WIN
    const QByteArray line_end("\r\n");
#else
    const QByteArray line_end("\n");
#endif
    QByteArray appended;
    for (const QString &word : words) {
        if (word.isEmpty() || held.contains(word))
            continue;
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QByteArray encoded = codec->fromUnicode(word.constData(), word.size(), &state);
        if (state.invalidChars > 0 || codec->toUnicode(encoded) != word) {
            *error = QStringLiteral("“%1”无法用系统编码保存，文件“%2”未被修改").arg(word, name);
            added->clear();
            return false;
        }
        held.insert(word);
        appended += encoded + line_end;
        added->append(word);
    }
    if (appended.isEmpty())
        return true;
    // The new words start a line of their own.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += line_end;
    QString why;
    if (!file_write::write_file_atomically(path, bytes + appended, &why)) {
        *error = QStringLiteral("保存失败，文件“%1”未被修改：%2").arg(name, why);
        added->clear();
        return false;
    }
    return true;
}

} // namespace profile
