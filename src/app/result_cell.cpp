#include "app/result_cell.h"

QVariant ResultCell::data(int role) const
{
    if (role != Qt::ToolTipRole)
        return QTableWidgetItem::data(role);
    const QString shown = text();
    if (shown.isEmpty())
        return QVariant();
    // Given as escaped rich text: markup characters in a meaning show as
    // themselves, its line breaks stay, and a long text wraps in the tip.
    return QString(QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() +
                   QStringLiteral("</p>"));
}
