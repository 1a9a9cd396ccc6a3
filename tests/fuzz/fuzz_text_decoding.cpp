// libFuzzer target for the decoding of text files of unknown encoding: the
// UTF-16 recognition, the detector, strict decoding and the fallback to the
// system code page (GBK here, as on a Chinese Windows). Not part of the CTest
// suite. Build and run from the repository root:
//
//   clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -Isrc \
//       tests/fuzz/fuzz_text_decoding.cpp src/formats/text_decoding.cpp \
//       $(pkg-config --cflags --libs Qt5Core uchardet) -o /tmp/fuzz_text_decoding
//   mkdir -p /tmp/text-corpus && /usr/bin/python3 \
//       tests/fixtures/documents/make_documents.py /tmp/text-corpus
//   /tmp/fuzz_text_decoding -max_len=8192 /tmp/text-corpus

#include "formats/text_decoding.h"

#include <QByteArray>
#include <QTextCodec>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool chinese_system = [] {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
        return true;
    }();
    (void)chinese_system;

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    volatile int total = 0;
    total += text_decoding::detect_utf16_without_bom(bytes).size();
    if (const auto text = text_decoding::decode_detected(bytes))
        total += text->size();
    // Strict decoding with the codecs that differ most in how they fail.
    for (const char *name : {"UTF-8", "GB18030", "UTF-16LE", "UTF-32BE", "Shift_JIS"}) {
        if (const auto text =
                text_decoding::decode_strict(bytes, QTextCodec::codecForName(name)))
            total += text->size();
    }
    (void)total;
    return 0;
}
