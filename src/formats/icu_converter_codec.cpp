#include "formats/icu_converter_codec.h"

#include <QMutex>
#include <cstring>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

namespace {

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// What the callbacks put where input does not convert, and how often.
struct Substitution
{
    bool to_null = false;
    int count = 0;
};

void U_CALLCONV substitute_to_unicode(const void *context, UConverterToUnicodeArgs *args,
                                      const char *, int32_t, UConverterCallbackReason reason,
                                      UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR)
        return; // reset, close or clone: nothing to replace
    auto *substitution = static_cast<Substitution *>(const_cast<void *>(context));
    ++substitution->count;
    const UChar replacement = substitution->to_null ? 0 : 0xFFFD;
    *error = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

void U_CALLCONV substitute_from_unicode(const void *context, UConverterFromUnicodeArgs *args,
                                        const UChar *, int32_t, UChar32,
                                        UConverterCallbackReason reason, UErrorCode *error)
{
    if (reason > UCNV_IRREGULAR)
        return;
    auto *substitution = static_cast<Substitution *>(const_cast<void *>(context));
    ++substitution->count;
    const char replacement = substitution->to_null ? '\0' : '?';
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, &replacement, 1, 0, error);
}

Converter open_converter(const QByteArray &icu_name)
{
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open(icu_name.constData(), &error));
    if (U_FAILURE(error))
        converter.reset();
    return converter;
}

// The bytes of a cut-off sequence fit a ConverterState's state_data.
constexpr int kMaxCarried = int(sizeof(QTextCodec::ConverterState::state_data));

} // namespace

IcuConverterCodec::IcuConverterCodec(const char *name, const char *icu_name)
    : m_name(name), m_icu_name(icu_name)
{
}

QTextCodec *IcuConverterCodec::find(const char *name, const char *icu_name)
{
    static QMutex mutex;
    const QMutexLocker locker(&mutex);
    // Made before: Qt's lookup finds a registered codec by its name.
    if (QTextCodec *made = QTextCodec::codecForName(name))
        return made;
    if (!open_converter(icu_name))
        return nullptr;
    return new IcuConverterCodec(name, icu_name);
}

QString IcuConverterCodec::convertToUnicode(const char *in, int length, ConverterState *state) const
{
    QByteArray input = QByteArray::fromRawData(in, length);
    if (state && state->remainingChars > 0 && state->remainingChars <= kMaxCarried) {
        input =
            QByteArray(reinterpret_cast<const char *>(state->state_data), state->remainingChars) +
            input;
    }
    if (state)
        state->remainingChars = 0;
    const Converter converter = open_converter(m_icu_name);
    if (!converter) {
        if (state)
            state->invalidChars += input.size();
        return QString(input.size(), QChar(QChar::ReplacementCharacter));
    }
    Substitution substitution;
    substitution.to_null = state && (state->flags & ConvertInvalidToNull);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), substitute_to_unicode, &substitution, nullptr, nullptr,
                        &error);

    // One UTF-16 unit per byte at most (a surrogate pair comes from four
    // bytes); more room is made if a table ever gives more.
    QString out(input.size() + 1, Qt::Uninitialized);
    const char *source = input.constData();
    const char *const source_end = source + input.size();
    int written = 0;
    // Without a state every call is the whole text: a cut-off sequence at
    // its end is invalid. With one, it waits for the next piece.
    const UBool flush = state == nullptr;
    for (;;) {
        auto *begin = reinterpret_cast<UChar *>(out.data());
        UChar *target = begin + written;
        error = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, begin + out.size(), &source, source_end, nullptr,
                       flush, &error);
        written = int(target - begin);
        if (error != U_BUFFER_OVERFLOW_ERROR)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    if (U_FAILURE(error)) {
        // Not a byte that does not decode (the callback takes those): the
        // converter gave up. What it did not take is invalid.
        substitution.count += int(source_end - source) + 1;
        out += QChar(QChar::ReplacementCharacter);
    }
    if (state) {
        state->invalidChars += substitution.count;
        UErrorCode count_error = U_ZERO_ERROR;
        const int pending = ucnv_toUCountPending(converter.get(), &count_error);
        // The converter holds the last bytes of the input for the next piece.
        if (U_SUCCESS(count_error) && pending > 0 && pending <= kMaxCarried &&
            pending <= input.size()) {
            std::memcpy(state->state_data, input.constData() + input.size() - pending,
                        size_t(pending));
            state->remainingChars = pending;
        }
    }
    return out;
}

QByteArray IcuConverterCodec::convertFromUnicode(const QChar *in, int length,
                                                 ConverterState *state) const
{
    const Converter converter = open_converter(m_icu_name);
    if (!converter) {
        if (state)
            state->invalidChars += length;
        return QByteArray(length, '?');
    }
    Substitution substitution;
    substitution.to_null = state && (state->flags & ConvertInvalidToNull);
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), substitute_from_unicode, &substitution, nullptr, nullptr,
                          &error);

    QByteArray out(UCNV_GET_MAX_BYTES_FOR_STRING(length, ucnv_getMaxCharSize(converter.get())),
                   Qt::Uninitialized);
    const auto *source = reinterpret_cast<const UChar *>(in);
    const UChar *const source_end = source + length;
    int written = 0;
    for (;;) {
        char *begin = out.data();
        char *target = begin + written;
        error = U_ZERO_ERROR;
        // Each piece whole: a high surrogate at its end does not wait for
        // the next one.
        ucnv_fromUnicode(converter.get(), &target, begin + out.size(), &source, source_end, nullptr,
                         true, &error);
        written = int(target - begin);
        if (error != U_BUFFER_OVERFLOW_ERROR)
            break;
        out.resize(out.size() * 2 + 16);
    }
    out.resize(written);
    if (U_FAILURE(error)) {
        substitution.count += int(source_end - source) + 1;
        out += '?';
    }
    if (state)
        state->invalidChars += substitution.count;
    return out;
}
