#pragma once

#include <QString>
#include <functional>
#include <string>

// Where the word tokens of a text stand, and the sentence around one of them
// as a note's field.
namespace text_sentences {

// A sentence keeps at most this many characters, "…" included.
constexpr int kMaxSentence = 300;

// Called for every word token in text order with the UTF-16 range it covers
// and its lower-case letters; returning false ends the scan.
using TokenFn = std::function<bool(int begin, int end, const std::string &letters)>;

// The tokens of the count (tokenize in stats/tokens.h): the text lower-cased
// by the full Unicode case mapping, every maximal run of a-z one token; here
// with the characters each one comes from.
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
