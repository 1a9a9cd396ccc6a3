#pragma once

// Every charset name that the detection can give: what uchardet 0.0.7
// reports (the names its probers carry) and what detect_utf16_without_bom
// adds. Each with a text that only that charset holds well, and the
// independent encoder that writes it for the tests: a Python codec, or
// glibc's iconv where Python has none.

#include <QString>
#include <vector>

namespace detector_charsets {

struct Charset
{
    const char *name;    // as the detector spells it
    const char *encoder; // "python:CODEC" or "iconv:NAME"
    QString sample;
};

inline const std::vector<Charset> &all()
{
    static const QString polish = QStringLiteral("Zażółć gęślą jaźń");
    static const QString russian = QStringLiteral("Съешь же ещё этих мягких булок");
    static const QString japanese = QStringLiteral("日本語の文章 apple");
    static const QString korean = QStringLiteral("한국어 문장 apple");
    static const QString traditional = QStringLiteral("繁體中文 apple");
    static const QString simplified = QStringLiteral("简体中文 apple");
    static const QString thai = QStringLiteral("ภาษาไทย apple");
    static const std::vector<Charset> table = {
        {"ASCII", "python:ascii", QStringLiteral("plain words, 123.\tend")},
        {"UTF-8", "python:utf-8", QStringLiteral("汉字 façade \U0001F350")},
        {"UTF-16", "python:utf-16", QStringLiteral("汉字 façade \U0001F350")},
        {"UTF-16LE", "python:utf-16-le", QStringLiteral("pear 梨")},
        {"UTF-16BE", "python:utf-16-be", QStringLiteral("pear 梨")},
        {"UTF-32", "python:utf-32", QStringLiteral("汉字 \U0001F350")},
        {"GB18030", "python:gb18030", simplified + QStringLiteral(" \u20ac \U00020000")},
        {"HZ-GB-2312", "python:hz", simplified},
        {"ISO-2022-CN", "iconv:ISO-2022-CN", simplified},
        {"BIG5", "python:big5", traditional},
        {"EUC-TW", "iconv:EUC-TW", traditional},
        {"EUC-JP", "python:euc_jp", japanese},
        {"SHIFT_JIS", "python:shift_jis", japanese},
        {"ISO-2022-JP", "python:iso2022_jp", japanese},
        {"EUC-KR", "python:euc_kr", korean},
        // A syllable that only the Windows extension of EUC-KR holds.
        {"UHC", "python:cp949", korean + QStringLiteral(" 똠방각하")},
        {"ISO-2022-KR", "python:iso2022_kr", korean},
        {"ISO-8859-1", "python:iso8859_1", QStringLiteral("café naïve señor ß")},
        {"ISO-8859-2", "python:iso8859_2", polish},
        {"ISO-8859-3", "python:iso8859_3", QStringLiteral("Ħ ħ Ġ ġ Ż ż ĉ ĝ ĥ ĵ ŝ ŭ")},
        {"ISO-8859-4", "python:iso8859_4", QStringLiteral("ā ē ī ū ŗ ķ ļ ņ")},
        {"ISO-8859-5", "python:iso8859_5", russian},
        {"ISO-8859-6", "python:iso8859_6", QStringLiteral("نص عربي")},
        {"ISO-8859-7", "python:iso8859_7", QStringLiteral("Ελληνικό κείμενο")},
        {"ISO-8859-8", "python:iso8859_8", QStringLiteral("טקסט עברי")},
        {"ISO-8859-9", "python:iso8859_9", QStringLiteral("Türkçe ğış İ")},
        {"ISO-8859-10", "python:iso8859_10", QStringLiteral("ā ē ī ū ŋ ŧ ð")},
        {"ISO-8859-11", "python:iso8859_11", thai},
        {"ISO-8859-13", "python:iso8859_13", QStringLiteral("ą č ę ė į š ų ū ž")},
        {"ISO-8859-15", "python:iso8859_15", QStringLiteral("café \u20ac œ Ÿ")},
        {"ISO-8859-16", "python:iso8859_16", QStringLiteral("Ș ș Ț ț \u20ac")},
        {"TIS-620", "python:tis_620", thai},
        {"KOI8-R", "python:koi8_r", russian},
        {"IBM852", "python:cp852", polish},
        {"IBM855", "python:cp855", russian},
        {"IBM866", "python:cp866", russian},
        {"MAC-CENTRALEUROPE", "python:mac_latin2", polish},
        {"MAC-CYRILLIC", "python:mac_cyrillic", russian},
        {"VISCII", "iconv:VISCII", QStringLiteral("Tiếng Việt có dấu")},
        {"WINDOWS-1250", "python:cp1250", polish + QStringLiteral(" \u20ac")},
        {"WINDOWS-1251", "python:cp1251", russian + QStringLiteral(" \u20ac")},
        {"WINDOWS-1252", "python:cp1252", QStringLiteral("café \u20ac \u201cquoted\u201d")},
        {"WINDOWS-1253", "python:cp1253", QStringLiteral("Ελληνικό \u20ac")},
        {"WINDOWS-1255", "python:cp1255", QStringLiteral("טקסט עברי \u20aa")},
        {"WINDOWS-1256", "python:cp1256", QStringLiteral("نص عربي \u20ac")},
        {"WINDOWS-1257", "python:cp1257", QStringLiteral("ą č ę ė \u20ac")},
        // Vietnamese in this code page is written with combining tone marks.
        {"WINDOWS-1258", "python:cp1258", QStringLiteral("Vi\u00ea\u0323t \u20ac")},
    };
    return table;
}

} // namespace detector_charsets
