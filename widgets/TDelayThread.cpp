/*
 * Hands the action to a single-shot QTimer tied to the context object.
 */
#include "widgets/TDelayThread.h"

#include <QTimer>

void TDelayThread::Create(int delayMs, QObject* context, std::function<void()> onDone) {
    QTimer::singleShot(delayMs, context, std::move(onDone));
}
