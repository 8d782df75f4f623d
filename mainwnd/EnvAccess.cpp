/*
 * Answers three small questions for the main window, treating a null environment as no adapter and
 * no service.
 */
#include "mainwnd/EnvAccess.h"

#include "core/device/ovDigest.h"
#include "core/runtime/ovEnv.h"

bool HasSelectedAdapter(const ovEnv* env) { return env && env->GetAdapterPos() != nullptr; }

bool IsOwnTftpServiceRunning(ovEnv* env) { return env && env->IsTftpServiceRunning(); }

int SecurityModeOf(unsigned long word) { return static_cast<int>(ovDigest::SecurityMode(static_cast<DWORD>(word & 0xFF))); }
