#include "profile/text_tokens.h"

namespace profile {

void scan_text_tokens(const QString &text, const TokenFn &token)
{
    const QChar *chars = text.constData();
    const int n = text.size();
    std::string run;
    int run_begin = 0;
    const auto end_run = [&](int at) {
        if (run.empty())
            return true;
        const bool go_on = token(run_begin, at, run);
        run.clear();
        return go_on;
    };
    for (int i = 0; i < n;) {
        char32_t c = chars[i].unicode();
        int width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && chars[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(chars[i], chars[i + 1]);
            width = 2;
        }
        // As the tokenizer folds: ASCII, U+0130 (full mapping "i" and a
        // combining dot, which ends the run) and whatever lower-cases to a-z.
        char letter = 0;
        if (c < 0x80) {
            const char32_t lower = c | 0x20;
            if (lower >= 'a' && lower <= 'z')
                letter = static_cast<char>(lower);
        } else if (c == 0x130) {
            letter = 'i';
        } else {
            const char32_t lower = QChar::toLower(c);
            if (lower >= 'a' && lower <= 'z')
                letter = static_cast<char>(lower);
        }
        if (letter) {
            if (run.empty())
                run_begin = i;
            run.push_back(letter);
        }
        if (!letter || c == 0x130) {
            if (!end_run(letter ? i + width : i))
                return;
        }
        i += width;
    }
    end_run(n);
}

} // namespace profile
