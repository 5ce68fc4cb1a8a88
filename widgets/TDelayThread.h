#pragma once
// Defers an action by a number of milliseconds, so that a command chosen from a popup menu takes
// effect after the menu has closed. A single-shot timer does the waiting; nothing blocks.

#include <QObject>
#include <functional>

class TDelayThread {
public:
    // Runs `onDone` in the GUI thread after `delayMs`; dropped if `context` is destroyed first.
    static void Create(int delayMs, QObject* context, std::function<void()> onDone);
};

// The delay of the t-T chart's "&Delete Point" and "Clear &All".
inline constexpr int kPopupCommandDelayMs = 200;
