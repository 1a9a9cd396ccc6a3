#pragma once

#include "profile/text_tokens.h"

#include <QString>
#include <functional>
#include <string>

// Where the word tokens of a text stand, and the sentence around one of them
// as a note's field.
namespace text_sentences {

// A sentence keeps at most this many characters, "…" included.
constexpr int kMaxSentence = 300;

using TokenFn = profile::TokenFn;

// The count's tokens with the characters they come from
// (profile::scan_text_tokens, which the names' rule shares).
void scan_tokens(const QString &text, const TokenFn &token);

// Whether `c` ends a sentence: ".", "?", "!" or a line end.
bool ends_sentence(QChar c);

// The sentence that holds the token [begin, end) as HTML: from just after
// the previous end of a sentence to the next one (a mark kept, a line end
// not), runs of white space as one blank, the token wrapped in <b>...</b>
// and everything else HTML-escaped. A sentence longer than kMaxSentence is
// cut around the token, at a blank where one is near, each cut shown as
// "…". Only a few hundred characters on either side are looked at.
QString sentence_field(const QString &text, int begin, int end);

} // namespace text_sentences
