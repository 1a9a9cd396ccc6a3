#pragma once

#include <QString>
#include <functional>

class QPlainTextEdit;

// Viewing and saving a word-list file of the working folder in an editor,
// in the system code page: the settings tab's two lists and the profile
// dialog's known-words list.
namespace word_list_editor {

using MessageFn = std::function<void(const QString &title, const QString &text)>;
// A yes/no question; true for yes.
using AskFn = std::function<bool(const QString &title, const QString &text)>;

// Shows the file in `editor`, one entry a line; a missing file is first
// made with `default_text`. Returns whether the editor now holds the file's
// text (also when part of it could not be decoded, which is said).
bool show(const QString &path, const QString &default_text, QPlainTextEdit *editor,
          const MessageFn &message);

// Saves the editor's text to the file. `loaded`: whether the editor holds
// the file's text (shown or saved before); if not, replacing a list that
// holds words is asked first. Returns whether the file was written.
bool save(const QString &path, QPlainTextEdit *editor, bool loaded, const MessageFn &message,
          const AskFn &ask);

} // namespace word_list_editor
