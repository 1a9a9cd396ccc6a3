/*
 * Chooses the .xls or .xlsx reader by a file's first eight bytes, never by its extension, and
 * passes that reader's result and error straight back; it also holds the kind names shown in
 * messages.
 */
#include "formats/word_column.h"

#include "formats/word_column_internal.h"

#include <QFile>

namespace word_column {

QString kind_name(WordCell::Kind kind)
{
    switch (kind) {
    case WordCell::Kind::Text:
        return QStringLiteral("文本");
    case WordCell::Kind::Empty:
        return QStringLiteral("空单元格");
    case WordCell::Kind::Number:
        return QStringLiteral("数字");
    case WordCell::Kind::Date:
        return QStringLiteral("日期");
    case WordCell::Kind::Boolean:
        return QStringLiteral("逻辑值");
    case WordCell::Kind::Error:
        return QStringLiteral("错误值");
    }
    // Reached only by a value outside the enumerators.
    return QString();
}

} // namespace word_column

bool read_word_column(const QString &path, QVector<WordCell> *cells, QString *error)
{
    cells->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开“%1”：%2").arg(path, file.errorString());
        return false;
    }
    // A shorter file yields fewer bytes, which cannot equal the 8-byte OLE2 signature.
    const QByteArray head = file.read(8);
    file.close();

    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray::fromRawData(ole2, 8))
        return word_column::read_xls(path, cells, error);
    // PK 05 06 opens a zip without entries, so an empty archive gets the .xlsx reader's verdict,
    // not the message below.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return word_column::read_xlsx_file(path, cells, error);
    *error = QStringLiteral("“%1”不是 Excel 工作簿（.xls 或 .xlsx）").arg(path);
    return false;
}
