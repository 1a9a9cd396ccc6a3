#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QSpinBox;

// What the user chooses for a study deck before it is exported.
struct DeckChoice
{
    QString deck_name = QStringLiteral("Lexmora");
    int limit = 0; // 0: all
    int min_count = 1;
    bool examples = false;
    bool audio = true;
    bool download = false;
};

// The small options dialog of "导出Anki卡片": deck name, limit, minimum
// count, corpus examples, sounds, and fetching the missing sounds.
class DeckOptionsDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit DeckOptionsDialog(const DeckChoice &start, QWidget *parent = nullptr);
    DeckChoice choice() const;

    QLineEdit *deck_name = nullptr;
    QSpinBox *limit = nullptr;
    QSpinBox *min_count = nullptr;
    QCheckBox *examples = nullptr;
    QCheckBox *audio = nullptr;
    QCheckBox *download = nullptr;
};
