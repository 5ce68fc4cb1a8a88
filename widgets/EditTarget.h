#pragma once
// A control the main window's Cut, Copy, Paste and Clear act on (the data grids). The edit actions
// are enabled while such a control, or a child of it, has the keyboard focus.

#include <QWidget>

class TEditTarget {
public:
    virtual ~TEditTarget() = default;
    virtual void CutToClipboard() = 0;
    virtual void CopyToClipboard() = 0;
    virtual void PasteFromClipboard() = 0;
    virtual void DeleteSelection() = 0;
};

// The edit target that holds `focus`, or nothing.
inline TEditTarget* EditTargetOf(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (auto* target = dynamic_cast<TEditTarget*>(w)) return target;
    return nullptr;
}
