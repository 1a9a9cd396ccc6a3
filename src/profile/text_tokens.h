#pragma once

#include <QString>
#include <functional>
#include <string>

namespace profile {

// Called for every word token in text order with the UTF-16 range it covers
// and its lower-case letters; returning false ends the scan.
using TokenFn = std::function<bool(int begin, int end, const std::string &letters)>;

// The tokens of the count (tokenize in stats/tokens.h): the text lower-cased
// by the full Unicode case mapping, every maximal run of a-z one token; here
// with the characters each one comes from, so that what the text shows
// (its case, what stands before it) can be told.
void scan_text_tokens(const QString &text, const TokenFn &token);

} // namespace profile
