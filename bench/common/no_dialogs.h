#pragma once

#include "toolkit/dialogs.h"

#include <QString>

#include <cstdio>

namespace velmora {

/// The dialog seam for benchmarks: answers every question with a cancel, so
/// nothing blocks, and prints errors.
class NoDialogs : public Dialogs
{
public:
    bool openFile(QWidget *, FileDialogState &) override { return false; }
    bool saveFile(QWidget *, FileDialogState &) override { return false; }
    bool print(QWidget *, QPrinter &) override { return false; }
    bool chooseFont(QWidget *, QFont &, QColor &) override { return false; }
    Answer confirm(QWidget *, const QString &) override { return Answer::Cancel; }
    void showError(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    int execModal(QDialog &) override { return 0; }
};

} // namespace velmora
