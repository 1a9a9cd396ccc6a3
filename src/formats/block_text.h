#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// The lines of an (X)HTML body as a reader sees them: one line per block
// element (paragraphs, headings, list items, quotations, divisions, table
// cells...) and per line break, white space collapsed as a browser shows
// it (kept inside `pre`, whose line ends end lines), blank lines left out.
// The head, scripts, style sheets, templates and the like are not text.
// The same rules serve both parsers: the XML reader of content documents
// and the lenient HTML parser.
class BlockText final
{
public:
    // An element opens (its local name, any case) or closes: every close
    // belongs to the latest open that is not closed.
    void open(QStringView name);
    void open_latin1(const char *name);
    void close();
    void text(QStringView text);

    // The lines so far, the one being gathered included.
    QStringList take_lines();

private:
    enum class Kind : unsigned char { Inline, Block, Break, Pre, Skip };
    static Kind kind_of(const char *name, int size);
    void push(Kind kind);
    void end_line();

    std::vector<Kind> m_open;
    int m_skipping = 0; // open elements whose content is not text
    int m_pre = 0;      // open `pre` elements
    QString m_line;
    bool m_space = false; // white space met since the last character
    QStringList m_lines;
};
