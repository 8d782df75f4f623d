/*
 * Keeps the process-wide logger pointer in an atomic, without owning it.
 */
#include "core/base/TulLog.h"

#include <atomic>

namespace {
std::atomic<ovLogger*> g_logger{nullptr};
}

ovLogger* TulLogger() { return g_logger.load(); }

void SetTulLogger(ovLogger* logger) { g_logger.store(logger); }
