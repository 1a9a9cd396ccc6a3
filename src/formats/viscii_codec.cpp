#include "formats/viscii_codec.h"

#include "formats/viscii_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Characters to bytes, sorted by character.
using Reverse = std::array<std::pair<char16_t, unsigned char>, 256>;

const Reverse &reverse_table()
{
    static const Reverse table = [] {
        Reverse t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = {viscii::kToUnicode[b], static_cast<unsigned char>(b)};
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

} // namespace

QTextCodec *VisciiCodec::instance()
{
    static VisciiCodec *const codec = new VisciiCodec;
    return codec;
}

QString VisciiCodec::convertToUnicode(const char *in, int length, ConverterState *) const
{
    QString out(length, Qt::Uninitialized);
    QChar *to = out.data();
    for (int i = 0; i < length; ++i)
        to[i] = QChar(viscii::kToUnicode[static_cast<unsigned char>(in[i])]);
    return out;
}

QByteArray VisciiCodec::convertFromUnicode(const QChar *in, int length, ConverterState *state) const
{
    const Reverse &table = reverse_table();
    const char replacement = state && (state->flags & ConvertInvalidToNull) ? '\0' : '?';
    QByteArray out;
    out.reserve(length);
    int invalid = 0;
    for (int i = 0; i < length; ++i) {
        const char16_t c = in[i].unicode();
        const auto found = std::lower_bound(table.begin(), table.end(), c,
                                            [](const std::pair<char16_t, unsigned char> &entry,
                                               char16_t key) { return entry.first < key; });
        if (found != table.end() && found->first == c) {
            out += char(found->second);
            continue;
        }
        // A character past the BMP is one replacement, not two.
        if (in[i].isHighSurrogate() && i + 1 < length && in[i + 1].isLowSurrogate())
            ++i;
        out += replacement;
        ++invalid;
    }
    if (state)
        state->invalidChars += invalid;
    return out;
}
