#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The words of subtitle files: the text of every cue, one line per line of
// the cue as it is shown, without numbers, timings, styling or markup.
namespace subtitle_text {

enum class Format {
    SubRip, // .srt
    WebVtt, // .vtt
    Ass,    // .ass and .ssa
};

enum class Failure {
    None,
    Undecodable,   // its character encoding is not recognised
    NotThisFormat, // text, but no subtitles of that format: no timing line
                   // (.srt), no WEBVTT signature (.vtt), no [Events] (.ass)
};

// SubRip: every line of the file but the cue numbers and timing lines.
// WebVTT: the lines of the cues; the header and the NOTE, STYLE and REGION
// blocks are not text, nor are cue identifiers and settings. In both, tags
// (<i>, <font ...>, <v Name>, <c.class>, <00:01.000>) and {\...} override
// codes are removed and character references decoded.
// ASS and SSA: the Text field of each Dialogue line of [Events], by the
// field order of that section's Format line; override blocks {...} removed
// (and what a drawing block {\p1} draws), \N and \n break the line, \h is a
// space. Lines left empty are left out.
// nullopt when the text is not of the format (see NotThisFormat); text of
// white space only has no lines.
std::optional<QStringList> lines_of(const QString &text, Format format);

// The same for a file's bytes, decoded as a text file is
// (text_decoding::decode_detected: byte-order marks, UTF-16 without one,
// UTF-8, the detector, the system code page).
std::optional<QStringList> read_lines(const QByteArray &bytes, Format format,
                                      Failure *failure = nullptr);

// One line of cue text of SubRip or WebVTT, tags and override codes
// removed, character references decoded, trimmed.
QString clean_cue_line(const QString &line);

} // namespace subtitle_text
