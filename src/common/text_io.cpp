#include "common/text_io.h"

#include "common/file_write.h"

#include <QFile>
#include <QTextCodec>

namespace text_io {

namespace {

// The first character (a surrogate pair counts as one) that does not come
// back from the code page unchanged; empty if each does on its own.
QString first_unrepresentable(QTextCodec *codec, const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        const QByteArray bytes = codec->fromUnicode(one.constData(), n, &state);
        if (state.invalidChars > 0 || codec->toUnicode(bytes) != one)
            return one;
        i += n - 1;
    }
    return {};
}

} // namespace

ReadStatus read_locale_text(const QString &path, QString &text)
{
    text.clear();
    QFile file(path);
    if (!file.exists())
        return ReadStatus::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return ReadStatus::Unreadable;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return ReadStatus::Unreadable;
    // Text mode: platform line ends read as line feeds.
    bytes.replace("\r\n", "\n");
    QTextCodec *codec = QTextCodec::codecForLocale();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return ReadStatus::Undecodable;
    // Some codecs (the ICU-backed GBK among them) neither count bad bytes nor
    // keep a character cut off at the end: text that does not encode back to
    // the same bytes was not decoded faithfully.
    if (codec->fromUnicode(text) != bytes)
        return ReadStatus::Undecodable;
    return ReadStatus::Ok;
}

bool write_locale_text(const QString &path, const QString &text, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString native = text;
#ifdef Q_OS_WIN
    native.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
#endif
    QTextCodec *codec = QTextCodec::codecForLocale();
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(native.constData(), native.size(), &state);
    // Qt's Windows locale codec never counts what it cannot convert (it
    // writes "?"), so the bytes must also decode back to the same text.
    if (state.invalidChars > 0 || codec->toUnicode(bytes) != native) {
        const QString lost = first_unrepresentable(codec, native);
        return fail(
            QStringLiteral("text cannot be represented in the system code page (%1)%2")
                .arg(QString::fromLatin1(codec->name()),
                     lost.isEmpty() ? QString() : QStringLiteral(": \u201c%1\u201d").arg(lost)));
    }
    QString why;
    if (!file_write::write_file_atomically(path, bytes, &why))
        return fail(why);
    return true;
}

} // namespace text_io
