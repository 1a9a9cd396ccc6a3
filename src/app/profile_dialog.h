#pragma once

#include "profile/vocabulary_profile.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QCheckBox;
class QLabel;
class QTableWidget;
class QwtPlot;
class QwtPlotCurve;

// The vocabulary profile of the last count's text: headline figures, the
// band and level tables, the known-set choice, the learn-next list and the
// cumulative coverage curve by band with the 95% and 98% lines.
class ProfileDialog final : public QDialog
{
    Q_OBJECT

public:
    // Reports a message (title, text) through the window's message seam.
    using MessageFn = std::function<void(const QString &title, const QString &text)>;

    ProfileDialog(QString text, bool lemmatize, MessageFn message, QWidget *parent = nullptr);

    // Computes the profile for the chosen known set and fills the dialog.
    // Returns false (after reporting) when the data cannot be read.
    bool refresh();
    const profile::VocabularyProfile &current() const { return m_profile; }

    QComboBox *known_choice = nullptr;
    QCheckBox *with_syllabus = nullptr;
    QLabel *summary = nullptr;
    QTableWidget *band_table = nullptr;
    QTableWidget *level_table = nullptr;
    QTableWidget *next_table = nullptr;
    QwtPlot *plot = nullptr;
    QwtPlotCurve *curve = nullptr;

public slots:
    // Writes "词汇分布<timestamp>.xlsx" into the working directory.
    void export_workbook();

private:
    void fill();

    QString m_text;
    bool m_lemmatize = true;
    MessageFn m_message;
    profile::VocabularyProfile m_profile;
};
