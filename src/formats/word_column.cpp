#include "formats/word_column.h"

#include "formats/word_column_internal.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cmath>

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

QString number_text(double value)
{
    return QString::number(value, 'g', 15);
}

bool is_builtin_date_format(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A number format shows a date or time when it has date or time codes
// outside quoted text, escapes and bracketed colours or locales.
bool is_date_format_code(const QString &code)
{
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"'))
                quoted = false;
            continue;
        }
        if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i;
        } else if (ch == QLatin1Char('[')) {
            const int close = code.indexOf(QLatin1Char(']'), i);
            if (close < 0)
                return false;
            const QString inside = code.mid(i + 1, close - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time.
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size() &&
                QStringLiteral("hms").contains(inside.at(0)))
                return true;
            i = close;
        } else if (QStringLiteral("dmyhsDMYHS").contains(ch)) {
            return true;
        }
    }
    return false;
}

QString serial_date_text(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return number_text(serial);
    qint64 whole = qint64(std::floor(serial));
    qint64 seconds = qint64(std::llround((serial - double(whole)) * 86400.0));
    if (seconds >= 86400) {
        ++whole;
        seconds -= 86400;
    }
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(whole);
    else if (whole >= 61)
        date = QDate(1899, 12, 30).addDays(whole);
    else if (whole == 60)
        return QStringLiteral("1900-02-29"); // a day the 1900 date system counts
    else
        date = QDate(1899, 12, 31).addDays(whole);
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (whole == 0 && seconds > 0)
        return time.toString(QStringLiteral("HH:mm:ss"));
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           time.toString(QStringLiteral("HH:mm:ss"));
}

QString too_long_text(int row, qint64 length)
{
    return QStringLiteral("第一列第 %1 行的文本有 %2 个字符，超过单元格最多 %3 个字符的上限")
        .arg(row + 1)
        .arg(length)
        .arg(max_text_length);
}

QString not_regular_file(const QString &path)
{
    return QStringLiteral("“%1”不是普通文件（而是文件夹、管道或设备），无法作为工作簿读取")
        .arg(path);
}

void end_at_last_value(QVector<WordCell> *cells)
{
    int end = cells->size();
    while (end > 0 && cells->at(end - 1).kind == WordCell::Kind::Empty)
        --end;
    cells->resize(end);
}

} // namespace word_column

bool read_word_column(const QString &path, QVector<WordCell> *cells, QString *error)
{
    cells->clear();
    // Opening a pipe or a device would wait for a writer or never end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = word_column::not_regular_file(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开“%1”：%2").arg(path, file.errorString());
        return false;
    }
    const QByteArray head = file.read(8);
    file.close();

    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray::fromRawData(ole2, 8))
        return word_column::read_xls(path, cells, error);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return word_column::read_xlsx_file(path, cells, error);
    if (head.startsWith("%PDF-")) {
        *error = QStringLiteral("“%1”是 PDF 文档，不是 Excel 工作簿（.xls 或 .xlsx）").arg(path);
        return false;
    }
    *error = QStringLiteral("“%1”不是 Excel 工作簿（.xls 或 .xlsx）").arg(path);
    return false;
}
