#pragma once

#include "ui_WF_UI.h"

#include <QMainWindow>
#include <QStringList>
#include <QThread>

#include <memory>

// The main window: the layout comes from WF_UI.ui (Ui_MainWindow); this
// class adds the wiring, the start values, the mode menu, the current worker
// and the slots that receive the workers' signals.
class MainWindow : public QMainWindow, public Ui_MainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Input mode: 0 documents, 1 pasted text.
    int in_mode_action = 0;
    // Menu toggle states, 1 on and 0 off.
    int huanyuan_mode_action = 1;
    int cipintongji_mode_action = 1;
    // Highlightings started so far.
    int color_cnt = 0;
    // Run flags handed to the next count, copied from the toggles.
    int huanyuan_mode = 1;
    int cipintongji_enable = 1;

    // The current worker, shared by every job of every tab.
    std::unique_ptr<QThread> thread;

    // Stores a new current worker. The one it replaces is destroyed only
    // after its run has ended: this blocks until then.
    void set_current_worker(std::unique_ptr<QThread> worker);

    // Dialog seam: the paths chosen in the statistics tab's multi-file
    // dialog, empty when cancelled. Tests override it.
    virtual QStringList openfile(QWidget *parent);

public slots:
    void doc_in_action_checked();
    void cp_in_action_checked();
    void huanyuan_action_checked();
    void cipintongji_action_checked();
    void quit_APP();

protected:
    // True when the signal being delivered comes from a worker that has
    // since been replaced: its late rows belong to a table already cleared.
    bool from_replaced_worker() const;

private:
    void copy_run_flags();
    void wire_buttons();
};
