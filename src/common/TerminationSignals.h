#pragma once
// SIGINT, SIGTERM and SIGHUP turned into an ordinary event: the program ends
// through its normal exit path (files closed, event loop left, exit status
// 0) instead of being killed in the middle of whatever it was doing.

#include <QObject>
#include <functional>

namespace lumi {

// Runs `action` once, in `context`'s event loop, when the first of those
// signals arrives. Called once per program; the handlers stay installed for
// the life of the process.
void OnTerminationSignal(QObject* context, std::function<void()> action);

} // namespace lumi
