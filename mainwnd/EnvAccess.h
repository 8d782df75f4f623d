#pragma once
// What the main window reads of the network environment, from code that sees no window headers.
class ovEnv;

// An adapter is selected.
bool HasSelectedAdapter(const ovEnv* env);
// The program's own TFTP service runs (or is starting).
bool IsOwnTftpServiceRunning(ovEnv* env);
// The security mode 0 to 4 of a password-security word (its low byte's table row).
int SecurityModeOf(unsigned long word);
