#pragma once

#include <QTableWidgetItem>

// A cell of the result table. The seven equal columns cut long meanings, so
// the cell's tooltip shows its whole text. The tooltip is made from the text
// when the view asks for it: a long count pays nothing per row, and the
// tooltip can never disagree with the text.
class ResultCell final : public QTableWidgetItem
{
public:
    explicit ResultCell(const QString &text) : QTableWidgetItem(text) {}

    QVariant data(int role) const override;
    QTableWidgetItem *clone() const override { return new ResultCell(*this); }
};
