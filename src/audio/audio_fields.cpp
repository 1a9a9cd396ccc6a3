#include "audio/audio_fields.h"

#include <limits>

bool parse_whole_number(const QString &text, int *value)
{
    const QString t = text.trimmed();
    int pos = 0;
    bool negative = false;
    if (pos < t.size() && (t[pos] == QLatin1Char('+') || t[pos] == QLatin1Char('-'))) {
        negative = t[pos] == QLatin1Char('-');
        ++pos;
    }
    if (pos == t.size())
        return false;
    qint64 magnitude = 0;
    for (; pos < t.size(); ++pos) {
        // Any decimal digit, so a full-width ２ typed through an input method counts.
        const int digit = t[pos].digitValue();
        if (t[pos].category() != QChar::Number_DecimalDigit || digit < 0)
            return false;
        magnitude = magnitude * 10 + digit;
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // One above the int maximum passes here because -2147483648 is a valid int; the check on
        // the signed result then refuses +2147483648.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max())
        return false;
    *value = int(result);
    return true;
}

QString check_audio_fields(const QString &dl_interval, const QString &pl_interval,
                           const QString &repeat_time)
{
    const struct
    {
        const QString &text;
        const char16_t *name;
    } fields[] = {{dl_interval, u"下载间隔时间（秒）"},
                  {pl_interval, u"单词播放间隔（秒）"},
                  {repeat_time, u"单词重复次数(次)"}};
    for (const auto &field : fields) {
        int value = 0;
        if (!parse_whole_number(field.text, &value) || value < 0)
            return QStringLiteral("“%1”须为0或更大的整数，当前为“%2”。")
                .arg(QString::fromUtf16(field.name), field.text.trimmed());
    }
    // Heard 0 times, no word would be in the compiled audio: the same rule,
    // in the same words, as the compilation's own check.
    int repeat = 0;
    parse_whole_number(repeat_time, &repeat);
    if (repeat <= 0)
        return QStringLiteral("单词重复次数须大于0，请在“单词重复次数(次)”中填写1或更大的整数，"
                              "当前为“%1”。")
            .arg(repeat_time.trimmed());
    return QString();
}
