/*
 * Downcasts the registered application core; a core of another type gives null.
 */
#include "app/TulApp.h"

#include "app/CTULExecApp.h"

CTULExecApp* TulApp() { return dynamic_cast<CTULExecApp*>(AppCore()); }
